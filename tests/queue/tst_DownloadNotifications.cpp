// test-options: dbus
#include "QueueFixture.h"

#include "base/StoredJson.h"
#include "platform/ApplicationActivity.h"
#include "platform/FreedesktopFileManager.h"
#include "platform/FreedesktopNotifications.h"
#include "queue/DownloadNotices.h"
#include "support/FakeFileManager.h"
#include "support/FakeNotificationServer.h"
#include "support/FakeOpener.h"
#include "support/TestMain.h"

using QueueTest::Queue;
using TestSupport::FakeFileManager;
using TestSupport::FakeNotificationServer;
using namespace std::chrono_literals;

namespace {

class FakeActivity final : public ApplicationActivity
{
public:
    bool active = false;
    int activations = 0;

    bool isActive() const override { return active; }
    void activate() override { ++activations; }
};

const QString completedTitle = QStringLiteral("Download completato");
const QString failedTitle = QStringLiteral("Download non riuscito");
const QString revealAction = QStringLiteral("revealInFinder");

} // namespace

// The notices of finished downloads over a private session bus: the
// desktop's notification server and file manager are fakes on the bus, the
// download engine a stand-in script.
class TestDownloadNotifications : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Queue> q;
    std::unique_ptr<FakeNotificationServer> m_server;
    std::unique_ptr<FakeFileManager> m_fileManager;
    std::unique_ptr<FreedesktopNotifications> m_notifications;
    std::unique_ptr<FreedesktopFileManager> m_files;
    FakeActivity m_activity;
    QStringList m_sounds;
    // The desktop's opener: what it opened.
    std::unique_ptr<TestSupport::FakeOpener> m_opener;

    FakeNotificationServer &server() { return *m_server; }
    DownloadManager &downloads() { return *q->manager; }

    // The queue with the desktop layers on the test's bus.
    void makeQueue()
    {
        m_notifications = std::make_unique<FreedesktopNotifications>(
            QDBusConnection::sessionBus(), [this](const QString &name) { m_sounds << name; });
        m_files = std::make_unique<FreedesktopFileManager>(QDBusConnection::sessionBus(), m_opener->program());
        DownloadManager::Hooks hooks;
        hooks.notifications = m_notifications.get();
        hooks.fileManager = m_files.get();
        hooks.activity = &m_activity;
        q->useFakeEngine();
        q->make(hooks);
        downloads().registerNotificationCategories();
        downloads().notices().setNoticeRemovalDelay(150ms);
        downloads().notices().setActivationWait(10ms, 2000ms);
    }

    // Downloads NAME (titled `title`) to its end.
    DownloadItem *download(const QString &name, const QString &title)
    {
        MediaCandidate candidate = Queue::candidate(name);
        candidate.title = title;
        downloads().addCandidates({candidate}, q->options());
        DownloadItem *item = downloads().items().constFirst();
        const bool ended = QTest::qWaitFor([item] { return item->state().isFinished(); });
        return ended ? item : nullptr;
    }

    // The one notice the server got, once it has it.
    std::optional<FakeNotificationServer::Notice> onlyNotice()
    {
        if (!QTest::qWaitFor([this] { return !server().notices.isEmpty(); }))
            return std::nullopt;
        QTest::qWait(30);
        if (server().notices.size() != 1)
            return std::nullopt;
        return server().notices.constFirst();
    }

    struct Announced
    {
        DownloadItem *item = nullptr;
        FakeNotificationServer::Notice notice;
    };

    // Downloads "clip" titled `title` until it ends in the state given, and
    // returns it with the one notice the server got for it.
    std::optional<Announced> announced(const QString &title, DownloadState::Case end = DownloadState::completed)
    {
        DownloadItem *item = download(QStringLiteral("clip"), title);
        if (!item || !item->state().is(end))
            return std::nullopt;
        const std::optional<FakeNotificationServer::Notice> notice = onlyNotice();
        if (!notice)
            return std::nullopt;
        return Announced{item, *notice};
    }

    static QString fileUri(const DownloadItem *item)
    {
        return FreedesktopFileManager::fileUri(item->fileURL()->toLocalFile());
    }

private slots:
    void init()
    {
        q = std::make_unique<Queue>();
        m_server = std::make_unique<FakeNotificationServer>();
        QVERIFY(m_server->start());
        m_fileManager = std::make_unique<FakeFileManager>();
        QVERIFY(m_fileManager->start());
        m_activity.active = false;
        m_activity.activations = 0;
        m_sounds.clear();
        m_opener = std::make_unique<TestSupport::FakeOpener>();
        makeQueue();
    }

    void cleanup()
    {
        q.reset();
        m_notifications.reset();
        m_files.reset();
        m_fileManager.reset();
        m_server.reset();
    }

    void completedDownloadIsAnnounced()
    {
        server().capabilities << QStringLiteral("sound");
        const std::optional<Announced> announcement = announced(QStringLiteral("Il concerto"));
        QVERIFY(announcement);
        DownloadItem *item = announcement->item;
        const FakeNotificationServer::Notice *notice = &announcement->notice;
        QCOMPARE(notice->summary, completedTitle);
        QCOMPARE(notice->body, QStringLiteral("Il concerto"));
        QCOMPARE(notice->actions, (QStringList{QStringLiteral("default"), QStringLiteral("Mivelo"), revealAction,
                                               QStringLiteral("Mostra nella cartella")}));
        QCOMPARE(notice->hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("complete"));
        // The server's answer reaches the program after the server has the notice.
        QTRY_COMPARE(m_notifications->serverId(StoredJson::uuidText(item->id())), notice->id);
    }

    void titleIsNotReadAsMarkup()
    {
        server().capabilities << QStringLiteral("body-markup");
        const std::optional<Announced> announcement = announced(QStringLiteral("Tom & Jerry <b>live</b>"));
        QVERIFY(announcement);
        const FakeNotificationServer::Notice *notice = &announcement->notice;
        QCOMPARE(notice->body, QStringLiteral("Tom &amp; Jerry &lt;b&gt;live&lt;/b&gt;"));
    }

    void failedDownloadIsAnnounced()
    {
        q->touch(QStringLiteral("fail-clip"));
        const std::optional<Announced> announcement = announced(QStringLiteral("Il concerto"), DownloadState::failed);
        QVERIFY(announcement);
        const FakeNotificationServer::Notice *notice = &announcement->notice;
        QCOMPARE(notice->summary, failedTitle);
        QCOMPARE(notice->body, QStringLiteral("Il concerto"));
        QCOMPARE(notice->actions, (QStringList{QStringLiteral("default"), QStringLiteral("Mivelo")}));
        QCOMPARE(m_sounds, QStringList{QStringLiteral("dialog-error")});

        // A click on it only takes it away.
        QVERIFY(server().invoke(notice->id, QStringLiteral("default")));
        QTRY_COMPARE(server().closed, QList<uint>{notice->id});
        QTest::qWait(50);
        QVERIFY(m_fileManager->shown.isEmpty());
    }

    void settingsOff_data()
    {
        QTest::addColumn<bool>("notify");
        QTest::addColumn<bool>("sound");
        QTest::addColumn<QStringList>("played");
        QTest::addColumn<int>("notices");
        QTest::addRow("no notice, sound") << false << true << QStringList{QStringLiteral("complete")} << 0;
        QTest::addRow("no notice, no sound") << false << false << QStringList() << 0;
        QTest::addRow("notice without sound") << true << false << QStringList() << 1;
    }

    void settingsOff()
    {
        QFETCH(bool, notify);
        QFETCH(bool, sound);
        QFETCH(QStringList, played);
        QFETCH(int, notices);
        q->defaults->setBoolean(SettingsKey::notifyOnCompletion, notify);
        q->defaults->setBoolean(SettingsKey::playSound, sound);
        DownloadItem *item = download(QStringLiteral("clip"), QStringLiteral("Il concerto"));
        QVERIFY(item && item->state().is(DownloadState::completed));
        if (notices > 0)
            QTRY_COMPARE(server().notices.size(), notices);
        QTest::qWait(100);
        QCOMPARE(server().notices.size(), notices);
        if (notices > 0)
            QVERIFY(!server().notices.constFirst().hints.contains(QStringLiteral("sound-name")));
        QCOMPARE(m_sounds, played);
    }

    void revealActionShowsTheFile_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addRow("the action") << revealAction;
        QTest::addRow("the body") << QStringLiteral("default");
    }

    void revealActionShowsTheFile()
    {
        QFETCH(QString, action);
        m_activity.active = true;
        // Only the click takes the notice away.
        downloads().notices().setNoticeRemovalDelay(10s);
        const std::optional<Announced> announcement = announced(QStringLiteral("Il concerto"));
        QVERIFY(announcement);
        DownloadItem *item = announcement->item;
        const FakeNotificationServer::Notice *notice = &announcement->notice;

        QVERIFY(server().invoke(notice->id, action));
        QTRY_COMPARE(m_fileManager->shown.size(), 1);
        QCOMPARE(m_fileManager->shown.constFirst(), QStringList{fileUri(item)});
        QVERIFY(server().closed.contains(notice->id));
        QCOMPARE(m_activity.activations, 0);
        QVERIFY(m_opener->opened().isEmpty());
    }

    // A click while the application is inactive asks for it to come to the
    // front, and shows the file once it is active, or at the latest when
    // the wait for it has run out.
    void clickWhileInactiveShowsTheFile_data()
    {
        QTest::addColumn<bool>("becomesActive");
        QTest::addRow("once the application is active") << true;
        QTest::addRow("at the latest after the wait") << false;
    }

    void clickWhileInactiveShowsTheFile()
    {
        QFETCH(bool, becomesActive);
        if (!becomesActive)
            downloads().notices().setActivationWait(10ms, 200ms);
        const std::optional<Announced> announcement = announced(QStringLiteral("Il concerto"));
        QVERIFY(announcement);
        DownloadItem *item = announcement->item;
        QVERIFY(server().invoke(announcement->notice.id, revealAction));
        if (becomesActive) {
            QTRY_COMPARE(m_activity.activations, 1);
            QTest::qWait(100);
            QVERIFY(m_fileManager->shown.isEmpty());
            m_activity.active = true;
        }
        QTRY_COMPARE(m_fileManager->shown.size(), 1);
        QCOMPARE(m_fileManager->shown.constFirst(), QStringList{fileUri(item)});
        QCOMPARE(m_activity.active, becomesActive);
    }

    void clickOnANoticeOfARetriedItemOnlyRemovesIt()
    {
        m_activity.active = true;
        downloads().notices().setNoticeRemovalDelay(10s);
        const std::optional<Announced> announcement = announced(QStringLiteral("Il concerto"));
        QVERIFY(announcement);
        DownloadItem *item = announcement->item;
        const FakeNotificationServer::Notice *notice = &announcement->notice;
        q->hold(QStringLiteral("clip"));
        downloads().redownload(item);
        QVERIFY(!item->state().is(DownloadState::completed));

        QVERIFY(server().invoke(notice->id, revealAction));
        QTRY_COMPARE(server().closed, QList<uint>{notice->id});
        QTest::qWait(50);
        QVERIFY(m_fileManager->shown.isEmpty());
    }

    void noticeOfAnActiveApplicationGoesLater_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addRow("active: removed") << true;
        QTest::addRow("in the background: stays") << false;
    }

    void noticeOfAnActiveApplicationGoesLater()
    {
        QFETCH(bool, active);
        m_activity.active = active;
        const std::optional<Announced> announcement = announced(QStringLiteral("Il concerto"));
        QVERIFY(announcement);
        const FakeNotificationServer::Notice *notice = &announcement->notice;
        if (active) {
            QTRY_COMPARE(server().closed, QList<uint>{notice->id});
        } else {
            QTest::qWait(400);
            QVERIFY(server().closed.isEmpty());
        }
    }

    void revealShowsOnlyTheFilesThatExist()
    {
        DownloadItem *kept = download(QStringLiteral("one"), QStringLiteral("Uno"));
        DownloadItem *gone = download(QStringLiteral("two"), QStringLiteral("Due"));
        DownloadItem *other = download(QStringLiteral("three"), QStringLiteral("Tre"));
        QVERIFY(kept && gone && other);
        QVERIFY(QFile::remove(gone->fileURL()->toLocalFile()));
        QVERIFY(!gone->fileMissing());

        downloads().revealInFinder({kept, gone, other});
        QTRY_COMPARE(m_fileManager->shown.size(), 1);
        QCOMPARE(m_fileManager->shown.constFirst(), (QStringList{fileUri(kept), fileUri(other)}));
        QVERIFY(gone->fileMissing());
        QVERIFY(!kept->fileMissing());

        // Nothing left to show: no request.
        downloads().revealInFinder({gone});
        QTest::qWait(100);
        QCOMPARE(m_fileManager->shown.size(), 1);
    }
};

MIVELO_TEST_MAIN(TestDownloadNotifications)
#include "tst_DownloadNotifications.moc"
