#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QStringList>

namespace TestSupport {

// A file manager (org.freedesktop.FileManager1) on its own connection to the
// test's session bus. Run the test under its own bus ("// test-options: dbus").
class FakeFileManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    static constexpr auto serviceName = "org.freedesktop.FileManager1";
    static constexpr auto objectPath = "/org/freedesktop/FileManager1";

    // The URIs of each ShowItems call, and its startup id.
    QList<QStringList> shown;
    QStringList startupIds;
    // Answers with an error.
    bool failing = false;
    // Never answers.
    bool hanging = false;

    FakeFileManager();
    ~FakeFileManager() override;

    // Takes the service's name on the bus; false when that fails.
    bool start();

public slots:
    void ShowItems(const QStringList &uris, const QString &startupId);

private:
    static inline int s_instances = 0;
    QString m_name;
    QDBusConnection m_connection;
};

} // namespace TestSupport
