#pragma once

#include "platform/InstanceRequest.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>

class AppModel;

// The door of the running application for requests from outside: later
// starts of the program (command line), the D-Bus interface and the local
// socket (SingleInstance), and so the "mivelo" links a browser opens with
// the application.
//
// A request is screened at once and answered (InstanceReply); what it asks
// for is done on the next turn of the event loop, so that a question the
// work asks (an address downloaded before) never keeps the caller waiting.
// The addresses (and texts) of a request are in the address router's store
// before it is answered, and stay there until that work has put them where
// they go (AddressRouter::receiveAddresses): a request answered as taken is
// not lost to a kill. When the store has no room, the request is refused
// with the router's message and nothing of it is done. A request that a
// "mivelo://browse" link takes to the built-in browser keeps nothing there
// (nothing of it waits for the add sheet), and a full store does not
// refuse it.
//
// Screening: each address is at most InstanceRequest::maximumTextLength
// characters and holds no control character (nor a bidirectional control),
// also in the page address a "mivelo" link carries; it is a local file
// ("file:" with an absolute path), an http or https address with a host, or
// a "mivelo" link to one. Anything else is refused and counted in the
// answer; addresses are passed on exactly as written and never reach
// options, paths or arguments.
//
// Opening, in the order received: files open a media-information window
// each; the web addresses and "mivelo" links go together to the address
// router (AddressRouter) through the window routing, which takes them as any
// other intake does: a "mivelo://browse" link opens its page in the built-in
// browser (the rest of the request is ignored); a single page opens the add
// sheet when "analyzeBeforeDownload" is on (it fills an open sheet that is
// still blank, or waits, kept on disk, for a busy one); otherwise every page
// of the request is queued. Nothing accepted in the answer is dropped
// afterwards.
//
// Actions: "text", "pause-all" and "resume-all" are built in; more are added
// with setAction() (see ApplicationBusService for the names).
//
// Main thread only.
class IncomingRequests : public QObject
{
    Q_OBJECT

public:
    using Action = std::function<InstanceReply(const QStringList &parameters)>;

    // Addresses of one request, sorted and screened.
    struct Screened
    {
        QList<QUrl> files;
        // Web addresses and "mivelo" links, as written, in order.
        QStringList addresses;
        int refused = 0;

        bool operator==(const Screened &) const = default;
    };

    explicit IncomingRequests(AppModel &model, QObject *parent = nullptr);
    ~IncomingRequests() override;

    // Answers a request and schedules its work.
    InstanceReply handle(const InstanceRequest &request);

    // Adds or replaces a named action. The action runs when the request
    // arrives and its answer goes back to the caller.
    void setAction(const QString &name, Action action);

    static Screened screen(const QStringList &uris);
    // Whether a text holds a control character (C0, DEL or C1) or a
    // bidirectional control (U+202A-U+202E, U+2066-U+2069).
    static bool hasControlCharacter(QStringView text);

    // Does what a screened request asks (normally on the next turn).
    void open(const Screened &screened);

signals:
    // A request's work was done (tests wait for it).
    void handled();

private:
    InstanceReply runAction(const InstanceRequest &request);
    void later(std::function<void()> work);

    AppModel &m_model;
    QHash<QString, Action> m_actions;
};
