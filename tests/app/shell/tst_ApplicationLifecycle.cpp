#include "app/shell/AddressRouter.h"
#include "app/shell/AppModel.h"
#include "app/shell/AppModelFixture.h"
#include "app/shell/ApplicationLifecycle.h"
#include "app/updates/UpdateGate.h"
#include "app/shell/WindowActions.h"
#include "download/DirectDownloader.h"
#include "platform/TerminationSignals.h"
#include "queue/QueueFixture.h"
#include "queue/ScriptedDialog.h"
#include "support/Files.h"
#include "support/QuietUpkeep.h"
#include "support/TestHttpServer.h"
#include "support/TestMedia.h"
#include "support/TestMain.h"
#include "tools/ComponentCheck.h"
#include "tools/ToolUpkeep.h"

#include <QScopeGuard>
#include <QSignalSpy>

#include <csignal>

using QueueTest::Queue;
using QueueTest::ScriptedDialog;
using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;
using TestSupport::TestMedia;
using namespace std::chrono_literals;

class TestApplicationLifecycle : public QObject, AppTest::QuietModelFixture
{
    Q_OBJECT

private:
    std::unique_ptr<ApplicationLifecycle> m_lifecycle;
    int m_quits = 0;
    bool m_statusItem = false;

    DownloadManager &downloads() { return *q->manager; }

    void makeLifecycle()
    {
        ApplicationLifecycle::Seams seams;
        seams.quit = [this] { ++m_quits; };
        seams.statusItemShown = [this] { return m_statusItem; };
        m_lifecycle = std::make_unique<ApplicationLifecycle>(ApplicationLifecycle::Collaborators{
            .model = *m_model, .defaults = *q->defaults, .dialog = *m_dialog, .seams = seams});
        m_lifecycle->setAboutPaneDelay(0ms);
        m_lifecycle->setSoftwareUpdateDelay(0ms);
    }

    // The saved list's record of the item: its state's case name.
    QString savedState(const QUuid &id)
    {
        QFile file(q->support() + QStringLiteral("/downloads.json"));
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("<no list>");
        const QJsonArray records = QJsonDocument::fromJson(file.readAll()).array();
        for (const QJsonValue &record : records) {
            const QJsonObject object = record.toObject();
            if (QUuid(object.value(QStringLiteral("id")).toString()) == id)
                return object.value(QStringLiteral("state")).toObject().keys().value(0);
        }
        return QStringLiteral("<not listed>");
    }

private slots:
    void init()
    {
        makeQueue();
        makeModel();
        m_quits = 0;
        m_statusItem = false;
        makeLifecycle();
    }

    void cleanup()
    {
        m_lifecycle.reset();
        m_model.reset();
        q.reset();
    }

    void quitWithoutActiveDownloadsAsksNothing()
    {
        QSignalSpy decided(m_lifecycle.get(), &ApplicationLifecycle::terminationDecided);
        QVERIFY(m_lifecycle->requestQuit());
        QCOMPARE(m_quits, 1);
        QCOMPARE(decided.size(), 1);
        QVERIFY(m_dialog->questions.isEmpty());
        QVERIFY(m_lifecycle->isTerminating());
    }

    void quitWithOnlyPausedDownloadsAsksNothing()
    {
        DownloadItem *item = q->startHeld(QStringLiteral("a"));
        QVERIFY(item);
        q->stop(item, true);
        QVERIFY(m_lifecycle->requestQuit());
        QVERIFY(m_dialog->questions.isEmpty());
        QCOMPARE(m_quits, 1);
    }

    // A cancelled quit leaves everything running; an allowed one keeps the
    // download for the next start, which resumes it.
    void quitWithARunningDownloadAsksAndKeepsIt()
    {
        DownloadItem *item = q->startHeld(QStringLiteral("a"));
        QVERIFY(item);
        const QUuid id = item->id();
        const QString temp = q->tempFolder(item);

        m_dialog->answers = {{1, {}}};
        QVERIFY(!m_lifecycle->requestQuit());
        QCOMPARE(m_dialog->questions.size(), 1);
        const ChoiceDialog::Question &question = m_dialog->questions.constFirst();
        QCOMPARE(question.title, QStringLiteral("C'è 1 download in corso."));
        QCOMPARE(question.message, QStringLiteral("Se esci ora verranno sospesi e al prossimo avvio riprenderanno da "
                                                  "dove si sono fermati."));
        QCOMPARE(question.choices,
                 (QList<ChoiceDialog::Choice>{{QStringLiteral("Esci"), ChoiceDialog::Choice::Style::prominent},
                                              {QStringLiteral("Annulla"), ChoiceDialog::Choice::Style::secondary}}));
        QCOMPARE(m_quits, 0);
        QVERIFY(!m_lifecycle->isTerminating());
        QCOMPARE(m_windows->mainWindowShown, 0);
        QVERIFY(downloads().hasTask(item));

        m_dialog->answers = {{0, {}}};
        QVERIFY(m_lifecycle->requestQuit());
        QCOMPARE(m_quits, 1);
        m_lifecycle->willTerminate();
        QVERIFY(downloads().isTerminating());
        // Saved at once, before the tool has even ended.
        QCOMPARE(savedState(id), QStringLiteral("downloading"));
        QTRY_VERIFY(!downloads().hasTask(item));
        QVERIFY(QFileInfo::exists(temp));

        // The next start: the item waits as queued and resumes.
        q->manager.reset();
        q->make();
        QCOMPARE(downloads().items().size(), 1);
        DownloadItem *restored = downloads().items().constFirst();
        QCOMPARE(restored->id(), id);
        QVERIFY(restored->state().is(DownloadState::queued));
        q->release(QStringLiteral("a"));
        downloads().schedule();
        QTRY_VERIFY(restored->state().is(DownloadState::completed));
        QVERIFY(q->runs().contains(QStringLiteral("resumed a")));
    }

    // Quitting during a direct download from a server that gives no
    // validator keeps its place as a pause does, written before the end
    // steps return (the process ends right after them): the next start
    // asks for the rest from there, and the file is whole.
    void quitDuringADirectDownloadWithoutValidatorResumesAtTheNextStart()
    {
        TestHttpServer server;
        const qint64 size = 3 << 20;
        const QString source = TestMedia::patternFile(size);
        QVERIFY(!source.isEmpty());
        server.route(QStringLiteral("/big.mp4"), HttpResponse::file(source, "video/mp4").pausingAt(1 << 20));
        QSignalSpy paused(&server, &TestHttpServer::transferPaused);
        DirectDownloader::setProgressInterval(0ms);
        const auto restore = qScopeGuard([] { DirectDownloader::setProgressInterval(DirectDownloader::defaultProgressInterval); });

        MediaCandidate candidate;
        candidate.kind = MediaKind::direct;
        candidate.origin = MediaOrigin::html;
        candidate.title = QStringLiteral("Grande");
        candidate.pageURL = server.url(QStringLiteral("/page.html"));
        candidate.mediaURL = server.url(QStringLiteral("/big.mp4"));
        downloads().addCandidates({candidate}, q->options());
        DownloadItem *item = downloads().items().constFirst();
        const QUuid id = item->id();
        const QString temp = q->tempFolder(item);
        QVERIFY(paused.wait());
        QTRY_COMPARE(item->downloadedBytes(), qint64(1 << 20));

        m_dialog->answers = {{0, {}}};
        QVERIFY(m_lifecycle->requestQuit());
        m_lifecycle->willTerminate();
        const std::optional<DirectDownloader::ResumeData> kept =
            DirectDownloader::ResumeData::fromJson(TestSupport::readFile(temp + QStringLiteral("/resume.data")));
        QVERIFY(kept);
        QCOMPARE(kept->bytes, qint64(1 << 20));
        QVERIFY(kept->etag.isEmpty() && kept->lastModified.isEmpty());
        QCOMPARE(QFileInfo(temp + u'/' + kept->stagedFile).size(), qint64(1 << 20));
        QCOMPARE(savedState(id), QStringLiteral("downloading"));
        QTRY_VERIFY(!downloads().hasTask(item));
        server.releasePaused();

        // The next start: the rest from where it stopped, and the file whole.
        server.route(QStringLiteral("/big.mp4"), HttpResponse::file(source, "video/mp4"));
        server.clearRequests();
        q->manager.reset();
        q->make();
        DownloadItem *restored = downloads().item(id);
        QVERIFY(restored);
        downloads().schedule();
        QTRY_VERIFY_WITH_TIMEOUT(restored->state().is(DownloadState::completed), 30000);
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().constFirst().header("range"), QByteArray("bytes=1048576-"));
        QVERIFY(!server.requests().constFirst().hasHeader("if-range"));
        QVERIFY(TestSupport::readFile(restored->fileURL()->toLocalFile()) == TestSupport::readFile(source));
        QVERIFY(!QFileInfo::exists(temp));
    }

    void closingTheMainWindowQuits_data()
    {
        QTest::addColumn<bool>("menuBarSetting");
        QTest::addColumn<bool>("statusItem");
        QTest::addColumn<bool>("quits");
        QTest::newRow("no tray item") << true << false << true;
        QTest::newRow("tray item shown") << true << true << false;
        QTest::newRow("tray item switched off") << false << true << true;
    }

    void closingTheMainWindowQuits()
    {
        QFETCH(bool, menuBarSetting);
        QFETCH(bool, statusItem);
        QFETCH(bool, quits);
        q->defaults->setBoolean(SettingsKey::showMenuBarExtra, menuBarSetting);
        m_statusItem = statusItem;
        m_lifecycle->mainWindowClosed();
        QCOMPARE(m_quits, 0); // on the next turn
        QTest::qWait(20);
        QCOMPARE(m_quits, quits ? 1 : 0);
        QVERIFY(!m_lifecycle->isQuittingFromClose());
    }

    void closingTheMainWindowWithDownloadsOffersToReopenIt()
    {
        QVERIFY(q->startHeld(QStringLiteral("a")));
        m_dialog->answers = {{1, {}}};
        m_lifecycle->mainWindowClosed();
        QTRY_COMPARE(m_dialog->questions.size(), 1);
        const ChoiceDialog::Question &question = m_dialog->questions.constFirst();
        QCOMPARE(question.message, QStringLiteral("Chiudendo la finestra principale Mivelo esce: i download verranno "
                                                  "sospesi e al prossimo avvio riprenderanno da dove si sono fermati."));
        QCOMPARE(question.choices.value(1).title, QStringLiteral("Riapri la finestra"));
        QCOMPARE(m_quits, 0);
        QCOMPARE(m_windows->mainWindowShown, 1);
        QVERIFY(m_windows->mainWindowRequested());
        QVERIFY(!m_lifecycle->isQuittingFromClose());
    }

    void closingWindowsWhileQuittingStartsNoSecondQuit()
    {
        QVERIFY(m_lifecycle->requestQuit());
        m_lifecycle->mainWindowClosed();
        QTest::qWait(20);
        QCOMPARE(m_quits, 1);
    }

    // SIGTERM ends through the same road, without a question.
    void terminationSignalQuitsWithoutAsking()
    {
        DownloadItem *item = q->startHeld(QStringLiteral("a"));
        QVERIFY(item);
        TerminationSignals termination;
        QVERIFY(termination.isActive());
        QSignalSpy received(&termination, &TerminationSignals::received);
        connect(&termination, &TerminationSignals::received, m_lifecycle.get(), [this] { m_lifecycle->terminateNow(); });
        ::raise(SIGTERM);
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.constFirst().constFirst().toInt(), SIGTERM);
        QCOMPARE(m_quits, 1);
        QVERIFY(m_dialog->questions.isEmpty());
        m_lifecycle->willTerminate();
        QCOMPARE(savedState(item->id()), QStringLiteral("downloading"));
        QTRY_VERIFY(!downloads().hasTask(item));
        QVERIFY(QFileInfo::exists(q->tempFolder(item)));
    }

    // The end closes the windows, the add sheet among them: that is not the
    // user dealing with its address. What was handed over stays on disk for
    // the next start, and nothing new comes up while the application ends.
    void theEndKeepsTheHandedOverAddresses_data()
    {
        QTest::addColumn<bool>("signalled");
        QTest::newRow("quit") << false;
        QTest::newRow("termination signal") << true;
    }

    void theEndKeepsTheHandedOverAddresses()
    {
        QFETCH(bool, signalled);
        m_lifecycle.reset();
        m_model.reset();
        AppModel::Collaborators collaborators = AppTest::collaborators(*q, m_upkeep, *m_gate, *m_windows, *m_dialog);
        const QString store = q->support() + u'/' + QString::fromLatin1(AddressRouter::storeName);
        collaborators.waitingStore = store;
        m_model = std::make_unique<AppModel>(collaborators);
        q->defaults->setBoolean(SettingsKey::analyzeBeforeDownload, true);
        const QStringList pages{QStringLiteral("https://video.example.test/first"),
                                QStringLiteral("https://video.example.test/second")};
        m_model->addresses().handleURLs({pages.at(0)});
        m_model->addresses().handleURLs({pages.at(1)});
        QCOMPARE(AddressRouter::readStore(store), pages);

        ApplicationLifecycle::Seams seams;
        // As the application's end does: every window closes.
        seams.quit = [this] {
            ++m_quits;
            m_model->addresses().closeSheet();
        };
        m_lifecycle = std::make_unique<ApplicationLifecycle>(ApplicationLifecycle::Collaborators{
            .model = *m_model, .defaults = *q->defaults, .dialog = *m_dialog, .seams = seams});
        if (signalled)
            m_lifecycle->terminateNow();
        else
            QVERIFY(m_lifecycle->requestQuit());
        m_lifecycle->willTerminate();
        QCOMPARE(m_quits, 1);
        QCoreApplication::processEvents();
        QVERIFY(!m_model->addSheetText());
        QCOMPARE(AddressRouter::readStore(store), pages);
    }

    void launchStartsTheBootstrap()
    {
        QVERIFY(!m_model->bootstrapped());
        QVERIFY(m_lifecycle->didFinishLaunching(false));
        QVERIFY(m_model->bootstrapped());
    }

    void firstLaunchShowsTheAboutPane_data()
    {
        QTest::addColumn<bool>("shownBefore");
        QTest::addColumn<bool>("updateRequired");
        QTest::addColumn<bool>("hiddenStart");
        QTest::addColumn<bool>("settingsWindow");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("flagAfter");
        QTest::newRow("first launch") << false << false << false << true << true << true;
        QTest::newRow("shown before") << true << false << false << true << false << true;
        QTest::newRow("update required: next time") << false << true << false << true << false << false;
        QTest::newRow("hidden start") << false << false << true << true << false << false;
        QTest::newRow("no settings window yet") << false << false << false << false << true << false;
    }

    void firstLaunchShowsTheAboutPane()
    {
        QFETCH(bool, shownBefore);
        QFETCH(bool, updateRequired);
        QFETCH(bool, hiddenStart);
        QFETCH(bool, settingsWindow);
        QFETCH(bool, shown);
        QFETCH(bool, flagAfter);
        if (shownBefore)
            q->defaults->setBoolean(SettingsKey::aboutShownAtLaunch, true);
        if (updateRequired)
            closeGate();
        if (hiddenStart) {
            m_statusItem = true;
            q->defaults->setBoolean(SettingsKey::loginOpensWindow, false);
        }
        m_windows->hasSettingsWindow = settingsWindow;
        QCOMPARE(m_lifecycle->didFinishLaunching(hiddenStart), !hiddenStart);
        if (shown) {
            QTRY_COMPARE(m_windows->settingsPanes, QStringList{QStringLiteral("about")});
        } else {
            QTest::qWait(30);
            QCOMPARE(m_windows->settingsPanes, QStringList());
        }
        QCOMPARE(q->defaults->boolean(SettingsKey::aboutShownAtLaunch), flagAfter);
    }

    void hiddenStartAtLogin_data()
    {
        QTest::addColumn<bool>("loginStart");
        QTest::addColumn<bool>("opensWindow");
        QTest::addColumn<bool>("menuBar");
        QTest::addColumn<bool>("statusItem");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("login, window off, tray") << true << false << true << true << true;
        QTest::newRow("not a login start") << false << false << true << true << false;
        QTest::newRow("login opens the window") << true << true << true << true << false;
        QTest::newRow("tray switched off") << true << false << false << true << false;
        QTest::newRow("no tray on this desktop") << true << false << true << false << false;
    }

    void hiddenStartAtLogin()
    {
        QFETCH(bool, loginStart);
        QFETCH(bool, opensWindow);
        QFETCH(bool, menuBar);
        QFETCH(bool, statusItem);
        QFETCH(bool, hidden);
        q->defaults->setBoolean(SettingsKey::loginOpensWindow, opensWindow);
        q->defaults->setBoolean(SettingsKey::showMenuBarExtra, menuBar);
        m_statusItem = statusItem;
        QCOMPARE(m_lifecycle->startsHidden(loginStart), hidden);
    }

    void becomingActiveMarksMissingFiles()
    {
        q->useFakeEngine();
        DownloadItem *item = q->add(QStringLiteral("gone"));
        QTRY_VERIFY(item->state().is(DownloadState::completed));
        QVERIFY(QFile::remove(item->fileURL()->toLocalFile()));
        QVERIFY(!item->fileMissing());
        m_lifecycle->didBecomeActive();
        QVERIFY(item->fileMissing());
    }
};

MIVELO_TEST_MAIN(TestApplicationLifecycle)
#include "tst_ApplicationLifecycle.moc"
