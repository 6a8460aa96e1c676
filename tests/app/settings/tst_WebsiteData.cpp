// test-options: web timeout=300
#include "analysis/WebProfile.h"
#include "app/settings/WebsiteData.h"
#include "base/AsyncTask.h"
#include "browser/BrowserModel.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserWindows.h"
#include "queue/ScriptedDialog.h"
#include "support/Files.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/WebPages.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWindow>

#include <memory>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;
using TestSupport::evaluate;

namespace {

// A page that stores something of every kind a site can keep: a cookie,
// local and session storage, an IndexedDB database, a service worker and a
// cache of its own. window.stored turns true once all of it is written.
const QString storingPage = TestSupport::htmlPage(QStringLiteral("Dati"), QString(), QStringLiteral(R"(<script>
window.stored = false;
document.cookie = 'sessione=1; max-age=86400; path=/';
localStorage.setItem('locale', '1');
sessionStorage.setItem('sessione', '1');
(async () => {
  await new Promise((resolve, reject) => {
    const open = indexedDB.open('archivio', 1);
    open.onupgradeneeded = () => open.result.createObjectStore('voci');
    open.onsuccess = () => { open.result.close(); resolve(); };
    open.onerror = reject;
  });
  await navigator.serviceWorker.register('/sw.js');
  await navigator.serviceWorker.ready;
  const cache = await caches.open('copie');
  await cache.put('/copia', new Response('x'));
  window.stored = true;
})().catch(e => { window.stored = 'errore: ' + e; });
</script>)"));

// What the page's origin holds, as one text once window.found is set.
const QString findAll = QStringLiteral(R"((() => {
  window.found = null;
  (async () => {
    const databases = (await indexedDB.databases()).length;
    const workers = (await navigator.serviceWorker.getRegistrations()).length;
    const caches_ = (await caches.keys()).length;
    window.found = [document.cookie, localStorage.length, sessionStorage.length, databases, workers, caches_].join('|');
  })().catch(e => { window.found = 'errore: ' + e; });
})())");

QVariant waitForValue(QWebEnginePage *page, const QString &name)
{
    QVariant value;
    (void)QTest::qWaitFor([&] {
        value = evaluate(page, name);
        return value.isValid() && !value.isNull() && value != QVariant(false);
    }, 20000);
    return value;
}

QString found(QWebEnginePage *page)
{
    evaluate(page, findAll);
    return waitForValue(page, QStringLiteral("window.found")).toString();
}

bool load(QWebEnginePage *page, const QUrl &url)
{
    QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
    page->load(url);
    return loaded.wait(20000) && loaded.first().first().toBool();
}

// Makes a file one that nobody may remove, not even its owner or root (the
// file system's immutable flag), or lifts that; false where the file system
// cannot.
bool setImmutable(const QString &path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// Runs the removal as the settings do, as the event loop delivers a click.
// Its end is told in `finished`, which the removal holds as long as it runs.
void startSiteDataRemoval(const std::shared_ptr<bool> &finished)
{
    QTimer::singleShot(0, [finished] {
        Async::detach([](std::shared_ptr<bool> finished) -> QCoro::Task<void> {
            co_await WebsiteData::clearAllWaiting(std::chrono::seconds(20));
            *finished = true;
        }(finished), "removing the site data");
    });
}

// Runs the removal and waits for its end.
bool removeSiteData()
{
    const auto finished = std::make_shared<bool>(false);
    startSiteDataRemoval(finished);
    return QTest::qWaitFor([&finished] { return *finished; }, 30000);
}

// A browser window as far as the removal sees it: registered, and taking its
// page with it when it closes.
class PageWindow : public QWindow
{
public:
    QPointer<QObject> page;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::Close && page)
            page->deleteLater();
        return QWindow::event(event);
    }
};

} // namespace

// "Elimina cookie e cache…": every kind of site data is gone when the
// removal ends, also while a browser window was open on the site.
class TestWebsiteData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // As in the application: closing a window never quits.
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }

    // The removal closes the browser's windows: while one is open the user
    // is asked first; with none open nothing is asked.
    void theRemovalAsksOnlyWhileBrowserWindowsAreOpen()
    {
        BrowserWindows::reset();
        QueueTest::ScriptedDialog dialog;
        QVERIFY(WebsiteData::confirmRemoval(dialog));
        QVERIFY(dialog.questions.isEmpty());

        PageWindow hidden;
        BrowserWindows::registerWindow(&hidden);
        QCOMPARE(WebsiteData::openBrowserWindows(), 0);
        QVERIFY(WebsiteData::confirmRemoval(dialog));
        QVERIFY(dialog.questions.isEmpty());

        PageWindow shown;
        BrowserWindows::registerWindow(&shown);
        shown.show();
        QCOMPARE(WebsiteData::openBrowserWindows(), 1);
        dialog.answers = {{1, {}}, {0, {}}};
        QVERIFY(!WebsiteData::confirmRemoval(dialog));
        QCOMPARE(dialog.questions.size(), 1);
        const ChoiceDialog::Question question = dialog.questions.first();
        QCOMPARE(question.title, QStringLiteral("Chiudere le finestre del browser?"));
        QVERIFY(question.message.contains(QStringLiteral("chiude tutte le finestre del browser")));
        QCOMPARE(question.choices.size(), 2);
        QCOMPARE(question.choices.first().title, QStringLiteral("Chiudi ed elimina"));
        QCOMPARE(question.choices.last().title, QStringLiteral("Annulla"));
        // Asking closes nothing.
        QVERIFY(shown.isVisible());
        QVERIFY(WebsiteData::confirmRemoval(dialog));
        QCOMPARE(dialog.questions.size(), 2);
        shown.close();
        BrowserWindows::reset();
    }

    void everyKindOfSiteDataIsGone()
    {
        TestHttpServer server;
        server.route(QStringLiteral("/store.html"), HttpResponse::html(storingPage));
        server.route(QStringLiteral("/sw.js"), HttpResponse::bytes("self.addEventListener('fetch', () => {});",
                                                                   "text/javascript"));
        server.route(QStringLiteral("/empty.html"),
                     HttpResponse::html(TestSupport::htmlPage(QStringLiteral("Vuota"), QString())));
        const QUrl page = server.url(QStringLiteral("/store.html"));
        // Every folder goes: nothing is reported as left behind.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("could not be removed")));

        // A browser window shows the site while the data are removed.
        PageWindow window;
        BrowserWindows::registerWindow(&window);
        window.show();
        QPointer<BrowserPage> shown = new BrowserPage(WebProfile::shared());
        window.page = shown.data();
        QVERIFY(load(shown, page));
        QCOMPARE(waitForValue(shown, QStringLiteral("window.stored")), QVariant(true));
        QCOMPARE(found(shown), QStringLiteral("sessione=1|1|1|1|1|1"));
        const QStringList folders = WebProfile::dataFolders();
        QCOMPARE(folders.size(), 2);
        QCOMPARE(folders.at(1), WebProfile::shared()->cachePath());
        const QDir storage(folders.first());
        QTRY_VERIFY_WITH_TIMEOUT(storage.exists(QStringLiteral("Local Storage")), 10000);
        QVERIFY(storage.exists(QStringLiteral("IndexedDB")));
        QVERIFY(storage.exists(QStringLiteral("Service Worker")));

        // Pressed in the settings.
        const auto finished = std::make_shared<bool>(false);
        startSiteDataRemoval(finished);
        QTRY_VERIFY_WITH_TIMEOUT(*finished, 30000);
        // The window closed, its page went, and the folders went with the
        // profile that held them.
        QVERIFY(!window.isVisible());
        QVERIFY(!shown);
        QVERIFY(!WebProfile::isOpen());
        for (const QString &folder : folders)
            QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder));

        // The same site in a new page of the (new) profile finds nothing.
        QWebEnginePage fresh(WebProfile::shared());
        QVERIFY(load(&fresh, server.url(QStringLiteral("/empty.html"))));
        QCOMPARE(found(&fresh), QStringLiteral("|0|0|0|0|0"));
    }

    // The closing profile may still hold a file when the folders are first
    // removed; the second attempt, once it has let go, removes it, and
    // nothing is reported.
    void dataTheSecondAttemptRemovesIsNotReported()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("could not be removed")));
        QVERIFY(WebProfile::shared());
        const QString storage = WebProfile::dataFolders().first();
        const QString held = QDir(storage).filePath(QStringLiteral("Trattenuti/dati"));
        TestSupport::writeFile(held);
        if (!setImmutable(held, true))
            QSKIP("This file system cannot hold a file back from its owner.");
        const auto release = qScopeGuard([&held] { setImmutable(held, false); });

        // Once the profile has closed the first attempt is over: the file
        // lets go then, as the engine's storage does.
        bool heldAtFirst = false;
        QTimer watch;
        watch.setInterval(5);
        connect(&watch, &QTimer::timeout, &watch, [&] {
            if (WebProfile::isOpen())
                return;
            heldAtFirst = QFileInfo::exists(held);
            setImmutable(held, false);
            watch.stop();
        });
        watch.start();
        QVERIFY(removeSiteData());
        QVERIFY(heldAtFirst);
        QVERIFY(!QFileInfo::exists(storage));
    }

    // Data that stay after the last attempt are reported, once.
    void dataThatStayAreReported()
    {
        QVERIFY(WebProfile::shared());
        const QString storage = WebProfile::dataFolders().first();
        const QString held = QDir(storage).filePath(QStringLiteral("Trattenuti/dati"));
        TestSupport::writeFile(held);
        if (!setImmutable(held, true))
            QSKIP("This file system cannot hold a file back from its owner.");
        const auto release = qScopeGuard([&held, storage] {
            setImmutable(held, false);
            QDir(storage).removeRecursively();
        });
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("site data in .* could not be removed")));
        QVERIFY(removeSiteData());
        QVERIFY(QFileInfo::exists(held));
    }
};

MIVELO_WEB_TEST_MAIN(TestWebsiteData)
#include "tst_WebsiteData.moc"
