// test-options: dbus
#include "app/shell/AppModel.h"
#include "app/shell/AppModelFixture.h"
#include "app/shell/AddressRouter.h"
#include "app/shell/ApplicationLifecycle.h"
#include "app/shell/ApplicationServices.h"
#include "app/shell/IncomingRequests.h"
#include "app/shell/StatusItemController.h"
#include "app/updates/UpdateGate.h"
#include "app/updates/Updater.h"
#include "app/shell/WindowActions.h"
#include "platform/ApplicationActivity.h"
#include "queue/QueueFixture.h"
#include "queue/ScriptedDialog.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/QuietUpkeep.h"
#include "support/RecordingFiles.h"
#include "support/RecordingNotifications.h"
#include "support/TestMain.h"
#include "tools/ComponentCheck.h"
#include "tools/ToolUpkeep.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

using QueueTest::Queue;
using QueueTest::ScriptedDialog;
using namespace std::chrono_literals;

namespace {

class Background final : public ApplicationActivity
{
public:
    bool isActive() const override { return false; }
    void activate() override {}
};

} // namespace

// The services beside the windows: the seams they give the launch sequence,
// the verbs of outside requests, and the tray's "Nuovo download…".
class TestApplicationServices : public QObject, AppTest::QuietModelFixture
{
    Q_OBJECT

    Background m_activity;
    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<ApplicationServices> m_services;

    QList<QUrl> m_opened;

    std::unique_ptr<TestSupport::RecordingNotifications> m_notifications;

    void make(bool withFeed, bool withNotifications = false, const QString &store = QString())
    {
        m_notifications = std::make_unique<TestSupport::RecordingNotifications>();
        m_opened.clear();
        makeQueue();
        m_updater = std::make_unique<Updater>();
        Updater::Configuration configuration;
        if (withFeed) {
            configuration.feedAddress = QStringLiteral("https://127.0.0.1:9/app/feed.xml");
            configuration.publicKey = QString::fromLatin1(QByteArray(32, 'k').toBase64());
        }
        configuration.defaults = q->defaults.get();
        m_updater->configure(configuration);
        makeModel(store);
        m_services = std::make_unique<ApplicationServices>(ApplicationServices::Collaborators{
            .model = *m_model,
            .defaults = *q->defaults,
            .dialog = *m_dialog,
            .gate = *m_gate,
            .updater = *m_updater,
            .activity = m_activity,
            .notifications = withNotifications ? m_notifications.get() : nullptr,
            .isMainWindowInFront = {},
            .openURL = [this](const QUrl &url) {
                m_opened << url;
                return true;
            },
            .bus = QDBusConnection::sessionBus(),
            .withBrowserExtension = false});
    }

private slots:
    void cleanup()
    {
        m_services.reset();
        m_model.reset();
        m_updater.reset();
        m_gate.reset();
        q.reset();
    }

    void gateConfiguration_data()
    {
        QTest::addColumn<QString>("feed");
        QTest::addColumn<bool>("italian");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("language");
        QTest::newRow("https feed") << "https://example.org/app/feed.xml" << true << "https://example.org/app/status" << "it";
        QTest::newRow("english") << "https://example.org/app/feed.xml" << false << "https://example.org/app/status" << "en";
        QTest::newRow("plain http") << "http://example.org/app/feed.xml" << true << "" << "it";
        QTest::newRow("scheme in capitals") << "HTTPS://example.org/app/feed.xml" << true << "" << "it";
        QTest::newRow("no feed") << "" << true << "" << "it";
    }

    void gateConfiguration()
    {
        QFETCH(QString, feed);
        QFETCH(bool, italian);
        QFETCH(QString, status);
        QFETCH(QString, language);
        make(true);
        const UpdateGate::Configuration configuration =
            ApplicationServices::gateConfiguration(feed, 42, italian, *m_updater);
        QCOMPARE(configuration.statusURL.value_or(QUrl()).toString(), status);
        QCOMPARE(configuration.build, qint64(42));
        QCOMPARE(configuration.language, language);
        // A newer build in the document asks the updater for a silent check,
        // remembered until it starts.
        QVERIFY(configuration.checkInBackground);
        QVERIFY(!m_updater->hasPendingCheck());
        configuration.checkInBackground();
        QVERIFY(m_updater->hasPendingCheck());
    }

    void seamsStartWhatIsConfigured_data()
    {
        QTest::addColumn<bool>("withFeed");
        QTest::newRow("feed") << true;
        QTest::newRow("no feed") << false;
    }

    void seamsStartWhatIsConfigured()
    {
        QFETCH(bool, withFeed);
        make(withFeed);
        int quits = 0;
        const ApplicationLifecycle::Seams seams = m_services->seams([&quits] { ++quits; });
        QVERIFY(seams.statusItemShown && seams.startStatusItem && seams.startUpdateGate && seams.startSoftwareUpdates
                && seams.showPendingUpdateReminder && seams.quit);
        // Without the extension there is nothing to register or offer.
        QVERIFY(!seams.registerBrowserExtension && !seams.offerBrowserExtension);

        seams.startSoftwareUpdates();
        QCOMPARE(m_updater->isStarted(), withFeed);

        // The gate polls only with a status address.
        m_gate->configure(ApplicationServices::gateConfiguration(QStringLiteral("https://127.0.0.1:9/app/feed.xml"), 5,
                                                                 true, *m_updater));
        seams.startUpdateGate();
        QVERIFY(m_gate->isPolling());

        // No tray host on this bus: the item counts as off.
        seams.startStatusItem();
        QTest::qWait(50);
        QVERIFY(!seams.statusItemShown());
        seams.quit();
        QCOMPARE(quits, 1);
    }

    void trayItemFollowsTheHost()
    {
        make(false);
        TestSupport::FakeStatusNotifierWatcher watcher;
        QVERIFY(watcher.start());
        const ApplicationLifecycle::Seams seams = m_services->seams({});
        seams.startStatusItem();
        QVERIFY(m_services->waitForStatusItem(5000ms));
        QVERIFY(seams.statusItemShown());
        QCOMPARE(watcher.registeredItems().size(), 1);

        // Switched off in the settings: gone, and the wait says so.
        q->defaults->setBoolean(SettingsKey::showMenuBarExtra, false);
        QTRY_VERIFY(watcher.registeredItems().isEmpty());
        QVERIFY(!m_services->waitForStatusItem(50ms));
    }

    void verbs_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("parameters");
        QTest::addColumn<bool>("gateClosed");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("listedAfter");
        const QString page = QStringLiteral("http://127.0.0.1:8000/a");
        const QString required = QStringLiteral("Prima aggiorna Mivelo: è disponibile un aggiornamento obbligatorio.");
        const QString notAPage = QStringLiteral("Non è l'indirizzo di una pagina web.");
        QTest::newRow("download") << "download" << QStringList{page} << false << true << "Download aggiunto a Mivelo."
                                  << QStringList{page};
        QTest::newRow("download a mivelo link")
            << "download" << QStringList{QStringLiteral("mivelo://download?url=http%3A%2F%2F127.0.0.1%3A8000%2Fb")} << false
            << true << "Download aggiunto a Mivelo." << QStringList{QStringLiteral("http://127.0.0.1:8000/b")};
        QTest::newRow("download, update required") << "download" << QStringList{page} << true << false << required
                                                   << QStringList();
        QTest::newRow("download javascript") << "download" << QStringList{QStringLiteral("javascript:1")} << false << false
                                             << notAPage << QStringList();
        QTest::newRow("download a file") << "download" << QStringList{QStringLiteral("file:///etc/passwd")} << false
                                         << false << notAPage << QStringList();
        QTest::newRow("download without address") << "download" << QStringList() << false << false
                                                  << "Serve l'indirizzo di una pagina web, uno solo." << QStringList();
        QTest::newRow("download two addresses") << "download" << QStringList{page, page} << false << false
                                                << "Serve l'indirizzo di una pagina web, uno solo." << QStringList();
        QTest::newRow("choose, update required") << "choose" << QStringList{page} << true << false << required
                                                 << QStringList();
        QTest::newRow("browse javascript") << "browse" << QStringList{QStringLiteral("javascript:1")} << false << false
                                           << notAPage << QStringList();
        QTest::newRow("pause all, update required") << "pause-all" << QStringList() << true << true
                                                    << "Download messi in pausa." << QStringList();
        QTest::newRow("resume all with an argument") << "resume-all" << QStringList{page} << false << false
                                                     << "Questo comando non vuole altri argomenti." << QStringList();
    }

    void verbs()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, parameters);
        QFETCH(bool, gateClosed);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        QFETCH(QStringList, listedAfter);
        make(false);
        q->defaults->setBoolean(SettingsKey::analyzeBeforeDownload, false);
        IncomingRequests requests(*m_model);
        m_services->registerActions(requests);
        if (gateClosed)
            closeGate();
        const InstanceReply reply = requests.handle(InstanceRequest::actionNamed(action, parameters));
        QCOMPARE(reply.ok, ok);
        QCOMPARE(reply.message, message);
        QCOMPARE(listed(), listedAfter);
        QTest::qWait(20);
        // Nothing failed opens a window.
        if (!ok) {
            QCOMPARE(m_windows->mainWindowShown, 0);
            QVERIFY(m_windows->browsers.isEmpty());
            QVERIFY(!m_model->addSheetText());
        }
    }

    // Choosing and browsing answer at once and show their window after.
    void chooseAndBrowseShowTheirWindowAfterTheAnswer()
    {
        make(false);
        IncomingRequests requests(*m_model);
        m_services->registerActions(requests);
        const QString page = QStringLiteral("https://example.org/watch?v=1");

        InstanceReply reply = requests.handle(InstanceRequest::actionNamed(QStringLiteral("choose"), {page}));
        QVERIFY(reply.ok);
        QVERIFY(!m_model->addSheetText());
        QTRY_COMPARE(m_model->addSheetText(), std::optional<QString>(page));
        QCOMPARE(m_windows->mainWindowShown, 1);
        QVERIFY(m_windows->mainWindowRequested());

        reply = requests.handle(InstanceRequest::actionNamed(QStringLiteral("browse"), {page}));
        QVERIFY(reply.ok);
        QTRY_COMPARE(m_windows->browsers.size(), 1);
        QCOMPARE(m_windows->browsers.first().first, std::optional<QUrl>(QUrl(page)));
        QVERIFY(m_windows->browsers.first().second);
    }

    // Choosing and browsing answer before their window shows. The page to
    // choose from is in the store by then (a kill right after the answer
    // loses nothing), and stays there while the sheet shows it; a store with
    // no room refuses it. A page to browse waits for no sheet: it takes no
    // room in the store, and a full store does not refuse it.
    void chooseKeepsItsPageAndBrowseTakesNoRoom_data()
    {
        QTest::addColumn<QString>("verb");
        QTest::addColumn<bool>("full");
        QTest::newRow("choose") << QStringLiteral("choose") << false;
        QTest::newRow("browse") << QStringLiteral("browse") << false;
        QTest::newRow("choose, the store full") << QStringLiteral("choose") << true;
        QTest::newRow("browse, the store full") << QStringLiteral("browse") << true;
    }

    void chooseKeepsItsPageAndBrowseTakesNoRoom()
    {
        QFETCH(QString, verb);
        QFETCH(bool, full);
        QTemporaryDir folder;
        const QString store = folder.filePath(QString::fromLatin1(AddressRouter::storeName));
        QStringList waiting;
        if (full) {
            QJsonArray entries;
            for (int n = 0; n < AddressRouter::storeReadLimit; ++n) {
                waiting.append(QStringLiteral("https://example.test/%1").arg(n));
                entries.append(waiting.constLast());
            }
            QFile file(store);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QJsonDocument(entries).toJson(QJsonDocument::Compact));
        }
        make(false, false, store);
        IncomingRequests requests(*m_model);
        m_services->registerActions(requests);
        const QString page = QStringLiteral("https://example.org/watch?v=1");
        const bool choose = verb == QLatin1String("choose");

        const InstanceReply reply = requests.handle(InstanceRequest::actionNamed(verb, {page}));
        if (full && choose) {
            QCOMPARE(reply, InstanceReply::failure(AddressRouter::fullStoreMessage()));
            QTest::qWait(20);
            QCOMPARE(AddressRouter::readStore(store), waiting);
            QVERIFY(m_windows->browsers.isEmpty());
            QCOMPARE(m_windows->mainWindowShown, 0);
            return;
        }
        QCOMPARE(reply, InstanceReply::success());
        const QStringList kept = choose ? waiting + QStringList{page} : waiting;
        QCOMPARE(AddressRouter::readStore(store), kept);
        if (choose) {
            QTRY_COMPARE(m_model->addSheetText(), std::optional<QString>(page));
        } else {
            QTRY_COMPARE(m_windows->browsers.size(), 1);
            QCOMPARE(m_windows->browsers.first().first, std::optional<QUrl>(QUrl(page)));
            QVERIFY(!m_model->addSheetText());
        }
        QCOMPARE(AddressRouter::readStore(store), kept);
    }

    // A required update closes the add sheet with the rest of the window;
    // the page it showed waits for its turn.
    void requiredUpdateClosesTheAddSheet()
    {
        make(false);
        const QString page = QStringLiteral("https://example.org/v");
        m_model->addresses().openSheet(page);
        QCOMPARE(m_model->addSheetText(), std::optional<QString>(page));
        closeGate();
        QVERIFY(!m_model->addSheetText());
        QCOMPARE(m_model->addresses().waitingAddresses(), QStringList{page});
    }

    void pauseAndResumeAll()
    {
        make(false);
        IncomingRequests requests(*m_model);
        m_services->registerActions(requests);
        DownloadItem *item = q->startHeld(QStringLiteral("held"));
        QVERIFY(item);
        QVERIFY(requests.handle(InstanceRequest::actionNamed(QStringLiteral("pause-all"))).ok);
        QTRY_VERIFY(item->state().is(DownloadState::paused));
        QVERIFY(requests.handle(InstanceRequest::actionNamed(QStringLiteral("resume-all"))).ok);
        QTRY_VERIFY(!item->state().is(DownloadState::paused));
    }

    // The updater's findings become questions; in the background the
    // reminder stands for them.
    // Each end of the question (install, later, which is also the answer of
    // a closed window, up to date, a failed check) removes the reminder of an update found while
    // Mivelo was in the background; without a question it stays.
    void updaterQuestions_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("releasePageOpened");
        QTest::addColumn<bool>("reminderRemoved");
        QTest::newRow("found, install") << "found" << 0 << "È disponibile Mivelo 1.2 (34)" << true << true;
        QTest::newRow("found, later") << "found" << 1 << "È disponibile Mivelo 1.2 (34)" << false << true;
        QTest::newRow("found in the background") << "found in background" << 0 << "" << false << false;
        QTest::newRow("up to date") << "up to date" << 0 << "Mivelo è aggiornato" << false << true;
        QTest::newRow("check failed") << "failed" << 0 << "Impossibile controllare gli aggiornamenti" << false << true;
        QTest::newRow("background check failed") << "failed in background" << 0 << "" << false << false;
    }

    void updaterQuestions()
    {
        QFETCH(QString, event);
        QFETCH(int, answer);
        QFETCH(QString, title);
        QFETCH(bool, releasePageOpened);
        QFETCH(bool, reminderRemoved);
        make(true, true);
        m_dialog->answers = {{answer, {}}};
        Updater::Item item;
        item.version = QStringLiteral("1.2");
        item.build = 34;
        item.notes = QStringLiteral("- Correzioni");
        item.releasePage = QUrl(QStringLiteral("https://example.org/mivelo/1.2"));
        if (event == QLatin1String("found"))
            emit m_updater->updateFound(item, true);
        else if (event == QLatin1String("found in background"))
            emit m_updater->updateFound(item, false);
        else if (event == QLatin1String("up to date"))
            emit m_updater->upToDate();
        else
            emit m_updater->checkFailed(QStringLiteral("Il feed non risponde."), event == QLatin1String("failed"));
        if (title.isEmpty()) {
            QTest::qWait(50);
            QVERIFY(m_dialog->questions.isEmpty());
        } else {
            QTRY_COMPARE(m_dialog->questions.size(), 1);
            QCOMPARE(m_dialog->questions.first().title, title);
        }
        if (releasePageOpened)
            QTRY_COMPARE(m_opened, QList<QUrl>{*item.releasePage});
        else
            QVERIFY(m_opened.isEmpty());
        const QString reminder = QLatin1String(Updater::reminderIdentifier);
        if (reminderRemoved)
            QTRY_VERIFY(m_notifications->removed.contains(reminder));
        else
            QVERIFY(m_notifications->removed.isEmpty());
    }

    // A click on the reminder of an update found in the background brings
    // the main window forward as a request of the user's; a click on any
    // other notice, or on the reminder without notifications, does not.
    void theUpdateReminderBringsTheMainWindow()
    {
        const QString reminder = QLatin1String(Updater::reminderIdentifier);
        make(true, true);
        emit m_notifications->activated(QStringLiteral("mivelo-download-completed"), QString());
        QCOMPARE(m_windows->mainWindowShown, 0);
        QVERIFY(!m_windows->mainWindowRequested());
        emit m_notifications->activated(reminder, QString());
        QCOMPARE(m_windows->mainWindowShown, 1);
        QVERIFY(m_windows->mainWindowRequested());

        // Made without notifications, the services listen to none.
        cleanup();
        make(true, false);
        emit m_notifications->activated(reminder, QString());
        QCOMPARE(m_windows->mainWindowShown, 0);
    }

    void clipboardURL_data()
    {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("found");
        QTest::newRow("an address object") << QList<QUrl>{QUrl(QStringLiteral("https://example.org/v"))} << ""
                                           << "https://example.org/v";
        QTest::newRow("a file, then text") << QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/x.mp4"))}
                                           << "guarda https://example.org/t qui" << "https://example.org/t";
        QTest::newRow("a mivelo link")
            << QList<QUrl>{QUrl(QStringLiteral("mivelo://download?url=https%3A%2F%2Fexample.org%2Fw"))} << ""
            << "https://example.org/w";
        QTest::newRow("text without address") << QList<QUrl>() << "nessun link" << "";
        QTest::newRow("empty") << QList<QUrl>() << "" << "";
    }

    void clipboardURL()
    {
        QFETCH(QList<QUrl>, urls);
        QFETCH(QString, text);
        QFETCH(QString, found);
        QMimeData data;
        if (!urls.isEmpty())
            data.setUrls(urls);
        if (!text.isEmpty())
            data.setText(text);
        QCOMPARE(ApplicationServices::clipboardURL(&data).value_or(QUrl()).toString(), found);
    }

    void newDownloadFromClipboard_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("quickAdds");
        QTest::addColumn<QStringList>("listedAfter");
        const QString page = QStringLiteral("http://127.0.0.1:8000/c");
        QTest::newRow("Scarica") << page << 0 << 1 << 0 << QStringList{page};
        QTest::newRow("Inserisci un altro link") << page << 1 << 1 << 1 << QStringList();
        QTest::newRow("Annulla") << page << 2 << 1 << 0 << QStringList();
        QTest::newRow("nothing on the clipboard") << "" << 0 << 0 << 1 << QStringList();
    }

    void newDownloadFromClipboard()
    {
        QFETCH(QString, clipboard);
        QFETCH(int, answer);
        QFETCH(int, questions);
        QFETCH(int, quickAdds);
        QFETCH(QStringList, listedAfter);
        make(false);
        q->defaults->setBoolean(SettingsKey::analyzeBeforeDownload, false);
        m_dialog->answers = {{answer, {}}};
        QMimeData data;
        data.setText(clipboard);
        m_services->newDownloadFromClipboard(&data);
        QCOMPARE(m_dialog->questions.size(), questions);
        if (questions) {
            QCOMPARE(m_dialog->questions.first().title, QStringLiteral("Scaricare il link negli appunti?"));
            QCOMPARE(m_dialog->questions.first().message, clipboard);
        }
        QCOMPARE(m_windows->quickAdds, quickAdds);
        QTRY_COMPARE(listed(), listedAfter);
    }

    // What the desktop opened nothing for is told in the application's
    // dialog, on the next turn: which kind of program was missing, and the
    // address or path as it is (an address without its user part).
    void whatNothingOpenedIsTold_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        const QString folder = QDir::tempPath();
        QTest::newRow("page") << QUrl(QStringLiteral("https://video.example.org/tramonto")) << "Nessun browser"
                              << "https://video.example.org/tramonto";
        QTest::newRow("page with a password") << QUrl(QStringLiteral("https://utente:segreto@example.org/a"))
                                              << "Nessun browser" << "https://example.org/a";
        QTest::newRow("mail") << QUrl(QStringLiteral("mailto:autore@example.org?subject=Mivelo"))
                              << "Nessun programma di posta" << "autore@example.org";
        QTest::newRow("file") << QUrl::fromLocalFile(folder + QStringLiteral("/Il viaggio.mp4"))
                              << "Impossibile aprire il file" << folder + QStringLiteral("/Il viaggio.mp4");
        QTest::newRow("folder") << QUrl::fromLocalFile(folder) << "Impossibile aprire la cartella" << folder;
    }

    void whatNothingOpenedIsTold()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, title);
        QFETCH(QString, shown);
        make(false);
        TestSupport::RecordingFiles files;
        m_services->reportOpenFailures(files);
        emit files.openFailed(url);
        QVERIFY(m_dialog->questions.isEmpty());
        QTRY_COMPARE(m_dialog->questions.size(), 1);
        const ChoiceDialog::Question &question = m_dialog->questions.constFirst();
        QCOMPARE(question.title, title);
        QVERIFY2(question.message.contains(shown), qPrintable(question.message));
        QVERIFY2(!question.message.contains(QLatin1String("segreto")), qPrintable(question.message));
        QVERIFY2(question.message.contains(QLatin1String("predefinit")), qPrintable(question.message));
        QCOMPARE(question.choices.size(), 1);
    }
};

MIVELO_TEST_MAIN(TestApplicationServices)
#include "tst_ApplicationServices.moc"
