#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace TestSupport {

// A throw-away keyring: GNOME Keyring's Secret Service on the test's private
// session bus ("// test-options: dbus"), unlocked with a password of the
// test, its files in a temporary folder. Start it before anything asks the
// bus for the Secret Service; it ends with the object.
//
//   TestKeyring keyring;
//   QVERIFY2(keyring.start(), qPrintable(keyring.failure()));
class TestKeyring
{
public:
    TestKeyring();
    ~TestKeyring();
    TestKeyring(const TestKeyring &) = delete;
    TestKeyring &operator=(const TestKeyring &) = delete;

    // Starts the daemon and waits until the Secret Service answers on the bus.
    bool start();
    QString failure() const { return m_failure; }
    // The secret stored under the attributes (through the Secret Service's
    // own tool), or an empty text.
    static QString lookup(const QString &server, const QString &user);

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_failure;
};

} // namespace TestSupport
