#pragma once

#include "platform/InstanceRequest.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

// The running application on the session bus: the freedesktop interface
// org.freedesktop.Application, exported at the application's object path
// under the application's bus name (SingleInstance owns the name).
//
//   Activate(a{sv} platform_data)                       bring the application forward
//   Open(as uris, a{sv} platform_data)                  open addresses and files
//   ActivateAction(s name, av parameter, a{sv} platform_data)
//
// Every call becomes an InstanceRequest for the handler, which answers at
// once; a refused request (or a request beyond the bounds of
// InstanceRequest) answers the D-Bus error errorRefused with the Italian
// message of the refusal, an action nobody handles errorUnknownAction.
// Parameters of an action are texts; a parameter of another type refuses
// the call. platform_data is not read.
//
// Actions, by name (parameters in brackets):
//   "text"        (text)     text handed over by another program (the
//                            Services counterpart, `mivelo --text "…"`): its
//                            web addresses are handled like opened
//                            addresses; text without any opens the add sheet
//   "pause-all"   ()         pauses every running download
//   "resume-all"  ()         resumes every paused download
// Reserved for the command-line verbs (handled where they are built):
//   "download"    (address)  download a page without asking
//   "choose"      (address)  open the add sheet on a page
//   "browse"      (address)  open a page in the built-in browser
// A handler answers every action it does not know with
// InstanceReply::unknown(unknownActionMessage(name)).
//
// Main thread only.
class ApplicationBusService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    static constexpr auto interfaceName = "org.freedesktop.Application";
    static constexpr auto errorRefused = "com.tarvessin.Mivelo.Error.Refused";
    static constexpr auto errorUnknownAction = "com.tarvessin.Mivelo.Error.UnknownAction";

    using Handler = std::function<InstanceReply(const InstanceRequest &)>;

    explicit ApplicationBusService(Handler handler, QObject *parent = nullptr);
    ~ApplicationBusService() override;

    // Exports this object on the connection; false when the path is taken.
    bool exportOn(QDBusConnection connection, const QString &objectPath);

    // The message of a reply to an action nobody handles.
    static QString unknownActionMessage(const QString &action);

    // The call a second start makes for a request, and the reply it reads
    // back (a D-Bus error becomes a failure with its message). `delivered`
    // is false when the bus answered that nobody owns the name: the call
    // reached no one, and nothing of it was done.
    static InstanceReply call(QDBusConnection connection, const QString &service, const QString &objectPath,
                              const InstanceRequest &request, int timeoutMs, bool *delivered = nullptr);

public slots:
    Q_SCRIPTABLE void Activate(const QVariantMap &platformData);
    Q_SCRIPTABLE void Open(const QStringList &uris, const QVariantMap &platformData);
    Q_SCRIPTABLE void ActivateAction(const QString &name, const QVariantList &parameter,
                                     const QVariantMap &platformData);

private:
    void answer(const InstanceRequest &request);

    Handler m_handler;
};
