// test-options: dbus
// The desktop's preview of several files against a stand-in previewer on
// the test's own bus: it shows the first file and steps through the others
// as the arrow keys in its window ask, until the window closes.
#include "platform/DesktopFilePreviewer.h"
#include "platform/FreedesktopFileManager.h"
#include "support/RecordingFiles.h"
#include "support/TestMain.h"

#include <QDBusConnection>
#include <QDBusMessage>

using namespace std::chrono_literals;

namespace {

const QString service = QString::fromLatin1(DesktopFilePreviewer::serviceName);
const QString path = QString::fromLatin1(DesktopFilePreviewer::objectPath);

// The previewer's object: the newer interface (stepping through a
// selection) or only the older one.
class FakePreviewer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.NautilusPreviewer2")

public:
    explicit FakePreviewer(QDBusConnection connection)
        : m_connection(std::move(connection))
    {
    }
    QStringList shown;

    // The arrow key pressed in the preview window.
    void press(uint direction)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.gnome.NautilusPreviewer2"),
                                                         QStringLiteral("SelectionEvent"));
        signal << quint16(direction);
        m_connection.send(signal);
    }
    void closeWindow()
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal << QStringLiteral("org.gnome.NautilusPreviewer2") << QVariantMap{{QStringLiteral("Visible"), false}}
               << QStringList();
        m_connection.send(signal);
    }

public slots:
    void ShowFile(const QString &uri, const QString &, bool) { shown << uri; }
    void Close() {}

private:
    QDBusConnection m_connection;
};

class OlderPreviewer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.NautilusPreviewer")

public:
    QStringList shown;

public slots:
    void ShowFile(const QString &uri, int, bool) { shown << uri; }
    void Close() {}
};

// A connection of its own for the stand-in, so that its signals come from
// another sender than the previewer's client.
QDBusConnection previewerConnection(const QString &name)
{
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
}

QString uriOf(const QUrl &file)
{
    return FreedesktopFileManager::fileUri(file.toLocalFile());
}

} // namespace

class TestDesktopFilePreviewer : public QObject
{
    Q_OBJECT

private:
    const QList<QUrl> files{QUrl::fromLocalFile(QStringLiteral("/home/me/Video/uno.mp4")),
                            QUrl::fromLocalFile(QStringLiteral("/home/me/Video/due.webm")),
                            QUrl::fromLocalFile(QStringLiteral("/home/me/Video/tre.mkv"))};

private slots:
    void stepsThroughEverySelectedFile()
    {
        QDBusConnection connection = previewerConnection(QStringLiteral("stepping previewer"));
        FakePreviewer fake(connection);
        QVERIFY(connection.registerObject(path, &fake, QDBusConnection::ExportAllSlots));
        QVERIFY(connection.registerService(service));
        TestSupport::RecordingFiles fallback;
        DesktopFilePreviewer previewer(fallback);

        previewer.preview(files);
        QTRY_COMPARE(fake.shown, QStringList{uriOf(files.at(0))});
        // Right, right, right (past the last: nothing), left, up.
        for (uint direction : {5u, 5u, 5u, 4u, 2u})
            fake.press(direction);
        QTRY_COMPARE(fake.shown, (QStringList{uriOf(files.at(0)), uriOf(files.at(1)), uriOf(files.at(2)),
                                              uriOf(files.at(1)), uriOf(files.at(0))}));
        QVERIFY(fallback.opened.isEmpty());

        // Closed: its keys belong to another preview now.
        fake.closeWindow();
        QTRY_VERIFY(previewer.files().isEmpty());
        fake.press(5);
        QTest::qWait(100);
        QCOMPARE(fake.shown.size(), 5);

        // A single file: the arrows change nothing.
        previewer.preview({files.at(2)});
        QTRY_COMPARE(fake.shown.size(), 6);
        fake.press(5);
        QTest::qWait(100);
        QCOMPARE(fake.shown.last(), uriOf(files.at(2)));
        QCOMPARE(fake.shown.size(), 6);

        connection.unregisterService(service);
        QDBusConnection::disconnectFromBus(QStringLiteral("stepping previewer"));
    }

    void anOlderPreviewerShowsTheFirst()
    {
        QDBusConnection connection = previewerConnection(QStringLiteral("older previewer"));
        OlderPreviewer fake;
        QVERIFY(connection.registerObject(path, &fake, QDBusConnection::ExportAllSlots));
        QVERIFY(connection.registerService(service));
        TestSupport::RecordingFiles fallback;
        DesktopFilePreviewer previewer(fallback);
        previewer.preview(files);
        QTRY_COMPARE(fake.shown, QStringList{uriOf(files.at(0))});
        QTest::qWait(50);
        QVERIFY(fallback.opened.isEmpty());
        connection.unregisterService(service);
        QDBusConnection::disconnectFromBus(QStringLiteral("older previewer"));
    }

    void withoutAPreviewerTheFirstFileOpens()
    {
        TestSupport::RecordingFiles fallback;
        DesktopFilePreviewer previewer(fallback);
        previewer.setCallTimeout(1000ms);
        previewer.preview(files);
        QTRY_COMPARE(fallback.opened, QList<QUrl>{files.at(0)});
    }
};

MIVELO_TEST_MAIN(TestDesktopFilePreviewer)
#include "tst_DesktopFilePreviewer.moc"
