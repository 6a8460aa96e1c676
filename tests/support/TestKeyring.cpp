/*
 * Runs a private gnome-keyring-daemon for a test and reads secrets back with secret-tool. start()
 * looks for the program and a session bus, points the daemon's folders into m_dir, hands it a
 * password and waits for the Secret Service name to appear; each failing step leaves its reason in
 * m_failure. lookup() asks whichever Secret Service the bus offers, so it belongs after a
 * successful start().
 */
#include "support/TestKeyring.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QStandardPaths>
#include <QTest>

namespace TestSupport {

TestKeyring::TestKeyring() = default;

TestKeyring::~TestKeyring()
{
    // The daemon gets 3 s to end by itself before it is killed. This body runs before the members
    // are destroyed, so the daemon is stopped while its folder in m_dir still exists.
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(3000);
        }
    }
}

bool TestKeyring::start()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (program.isEmpty()) {
        m_failure = QStringLiteral("gnome-keyring-daemon is missing (scripts/setup.sh installs it)");
        return false;
    }
    if (!QDBusConnection::sessionBus().isConnected()) {
        m_failure = QStringLiteral("no session bus: run the test with the dbus option");
        return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString data = QDir(m_dir.path()).filePath(QStringLiteral("data"));
    const QString runtime = QDir(m_dir.path()).filePath(QStringLiteral("run"));
    QDir().mkpath(data);
    QDir().mkpath(runtime);
    // The XDG rules want the runtime folder open to its owner alone (mode 0700).
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), QDir(m_dir.path()).filePath(QStringLiteral("cache")));
    m_daemon.setProcessEnvironment(environment);
    m_daemon.setProgram(program);
    // With --unlock the password comes on standard input; the login keyring
    // is made with it and becomes the default collection.
    m_daemon.setArguments({QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                           QStringLiteral("--components=secrets"), QStringLiteral("--replace")});
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.start();
    if (!m_daemon.waitForStarted(5000)) {
        m_failure = QStringLiteral("gnome-keyring-daemon did not start");
        return false;
    }
    m_daemon.write("throw-away keyring");
    // The end of input tells the daemon that the password is complete.
    m_daemon.closeWriteChannel();
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    // The wait also ends when the daemon exits, so a crash is noticed before the 10 s are over;
    // the state is therefore checked again below.
    const bool ready = QTest::qWaitFor(
        [&] {
            return bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value()
                || m_daemon.state() == QProcess::NotRunning;
        },
        10000);
    if (!ready || m_daemon.state() == QProcess::NotRunning) {
        m_failure = QStringLiteral("the Secret Service did not come up on the bus");
        return false;
    }
    return true;
}

QString TestKeyring::lookup(const QString &server, const QString &user)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("server"), server, QStringLiteral("user"), user});
    // A tool that cannot start or takes over 10 s gives the same empty text as a missing secret.
    if (!tool.waitForFinished(10000))
        return {};
    return QString::fromUtf8(tool.readAllStandardOutput());
}

} // namespace TestSupport
