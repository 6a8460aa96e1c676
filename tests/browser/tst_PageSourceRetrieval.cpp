// test-options: web timeout=300
#include "analysis/WebProfile.h"
#include "browser/BrowserCookieStore.h"
#include "browser/BrowserLibrary.h"
#include "browser/BrowserModel.h"
#include "browser/BrowserPage.h"
#include "browser/PageSource.h"
#include "browser/PageSourceFetch.h"
#include "browser/PageSourceRetrieval.h"
#include "browser/PageSourceSaver.h"
#include "platform/UserDefaults.h"
#include "support/Await.h"
#include "support/IsolatedEnvironment.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/WebPageWatch.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using TestSupport::HttpRequest;
using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;

namespace {

QString page(const QString &title, const QString &body)
{
    // Both values go into one arg() call, which replaces the markers in a single pass. A "%1" or
    // "%2" inside the title or body therefore stays as it is.
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                          "<body>%2</body></html>")
        .arg(title, body);
}

// The browser and the fetch ask for the same address; the exact Accept header tells a route which
// of them is asking, so that it can answer each differently.
bool isOurFetch(const HttpRequest &request)
{
    return request.header("accept") == PageSourceFetch::acceptHeader;
}

// Saves to a fixed path without asking; counts its calls.
class ScriptedSaver : public PageSourceSaver
{
public:
    // Left empty, it plays the part of a user who cancels.
    std::optional<QString> path;
    QString savedHtml;
    QString savedTitle;

    QCoro::Task<std::optional<QUrl>> save(QString html, QString title) override
    {
        // Recorded before the path is looked at, so even a cancelled save shows which text it was
        // offered.
        savedHtml = html;
        savedTitle = title;
        // The path is tested first because the write dereferences it. A write that returns an
        // error gives the same empty result as a cancelled save.
        if (!path || write(html, *path))
            co_return std::nullopt;
        co_return QUrl::fromLocalFile(*path);
    }
};

} // namespace

// The source of a real web page: the live document, the page fetched again
// with the cookies the browser holds, and saving it from a window.
class TestPageSourceRetrieval : public QObject
{
    Q_OBJECT

    TestHttpServer m_server;
    // The library is built from this folder and the defaults, so the three are made in this order
    // and released in the reverse one.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<BrowserLibrary> m_library;
    // The models and pages of a row, gone with their renderers when it ends.
    TestSupport::WebPageWatch m_pages;

    // Opens the address in a new model and waits up to 20 seconds. Waiting only for the loading to
    // stop could succeed before it has begun; the expected title shows that the right page has
    // arrived. After a timeout the model is still returned, with a warning in the log, and the
    // row's own checks decide.
    std::unique_ptr<BrowserModel> loaded(const QString &address, const QString &title)
    {
        auto model = std::make_unique<BrowserModel>(*m_library, WebProfile::shared());
        m_pages.follow(model.get());
        m_pages.followPage(model->page());
        model->go(address);
        const bool ready = QTest::qWaitFor(
            [&] { return model->hasPage() && !model->isLoading() && model->title() == title; }, 20000);
        if (!ready)
            qWarning("the page %s did not load", qPrintable(address));
        return model;
    }

    // With current true the source is the live document, with false it is the page fetched again.
    static std::optional<QString> source(BrowserModel &model, bool current)
    {
        return TestSupport::await(PageSourceRetrieval::pageSource(&model, current));
    }

private slots:
    void initTestCase()
    {
        BrowserCookieStore::of(WebProfile::shared())->setTiming({std::chrono::milliseconds(100), std::chrono::milliseconds(2000)});
        // The page sets a cookie; fetched again, it shows the cookie it got.
        m_server.route("/cookie.html", [](const HttpRequest &request) {
            // Only the browser's own request is answered with Set-Cookie. A cookie in the echoed
            // page must therefore have come out of the browser's store.
            if (isOurFetch(request))
                return HttpResponse::html(page("Echo", "<p id='echo'>" + QString::fromLatin1(request.header("cookie"))
                                                           + "</p>"));
            return HttpResponse::html(page("Biscotti", "<p>ciao</p>"))
                .withHeader("Set-Cookie", "sessione=abc123; Path=/");
        });
        // Fetched again, the page sends the fetch to another host.
        m_server.route("/away.html", [this](const HttpRequest &request) {
            // The browser keeps showing the first page while the fetch is sent on to "localhost":
            // same server and port, but another host for cookies.
            if (isOurFetch(request)) {
                QUrl echo = m_server.url("/echo");
                echo.setHost(QStringLiteral("localhost"));
                return HttpResponse::redirect(echo.toString());
            }
            return HttpResponse::html(page("Via", "<p>via</p>")).withHeader("Set-Cookie", "lontano=1; Path=/");
        });
        m_server.route("/echo", [](const HttpRequest &request) {
            return HttpResponse::html("<p>cookie:" + QString::fromLatin1(request.header("cookie")) + "</p>");
        });
        // The served text holds only the script; the video element exists once the script has run,
        // so finding its tag shows that the live document was read.
        m_server.route("/live.html",
                       HttpResponse::html(page("Viva", "<script>const v = document.createElement('video');"
                                                       "v.id = 'aggiunto'; document.body.appendChild(v);</script>")));
        // Has no doctype, for the check that the live form does not add one.
        m_server.route("/plain.html", HttpResponse::html("<html><head><title>Senza</title></head><body></body></html>"));
    }

    void init()
    {
        // A new folder, defaults file and library for each row, so nothing stored by one row
        // reaches the next.
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath("defaults.conf"));
        m_library = std::make_unique<BrowserLibrary>(m_dir->path(), *m_defaults, QString());
    }

    void cleanup()
    {
        // The models refer to the library, so they have to be gone before it is released. The
        // outcome is checked only at the end, because a failing QVERIFY2 returns at once and would
        // skip the releases.
        const bool gone = m_pages.waitUntilGone();
        m_library.reset();
        m_defaults.reset();
        m_dir.reset();
        QVERIFY2(gone, "the row's models and pages did not all go");
    }

    void startPageHasNoSource()
    {
        // No address was opened in this model, so there is neither a live document nor anything to
        // fetch.
        BrowserModel model(*m_library, WebProfile::shared());
        QVERIFY(!source(model, true));
        QVERIFY(!source(model, false));

        ScriptedSaver saver;
        TestSupport::await(PageSourceRetrieval::savePageSource(&model, false, saver));
        QCOMPARE(model.statusNote(), QStringLiteral("Impossibile leggere il codice della pagina"));
        QVERIFY(model.statusNoteIsWarning());
        // Without a source the saver is not called at all; the warning note is the only result.
        QVERIFY(saver.savedHtml.isEmpty());
    }

    void servedSourceCarriesTheBrowsersCookie()
    {
        auto model = loaded(m_server.urlText("/cookie.html"), "Biscotti");
        const std::optional<QString> html = source(*model, false);
        QVERIFY(html);
        QVERIFY2(html->contains("<p id='echo'>sessione=abc123</p>"), qPrintable(*html));
    }

    void redirectToAnotherHostGoesWithoutTheCookie()
    {
        auto model = loaded(m_server.urlText("/away.html"), "Via");
        const std::optional<QString> html = source(*model, false);
        // The text after the colon is empty, so the cookie did not follow the redirect.
        QCOMPARE(html, QStringLiteral("<p>cookie:</p>"));
        // The cookie was there to send: the first request carried it.
        QCOMPARE(m_server.requestsFor("/away.html").last().header("cookie").contains("lontano=1"), true);
    }

    void liveDocumentHasWhatScriptsAdded()
    {
        auto model = loaded(m_server.urlText("/live.html"), "Viva");
        const std::optional<QString> html = source(*model, true);
        QVERIFY(html);
        // The served page has no line break after the doctype. The one expected here comes from
        // putting the live document back into text.
        QVERIFY2(html->startsWith("<!DOCTYPE html>\n<html>"), qPrintable(*html));
        QVERIFY(html->contains("<video id=\"aggiunto\"></video>"));

        auto plain = loaded(m_server.urlText("/plain.html"), "Senza");
        const std::optional<QString> withoutDoctype = source(*plain, true);
        QVERIFY(withoutDoctype);
        QVERIFY2(withoutDoctype->startsWith("<html>"), qPrintable(*withoutDoctype));
    }

    void localFileHasOnlyTheLiveForm()
    {
        const QString path = m_dir->filePath("locale.html");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(page("Locale", "<p>file</p>").toUtf8());
        // Closing writes out what is still buffered, so the browser reads the complete file.
        file.close();
        auto model = loaded(QUrl::fromLocalFile(path).toString(), "Locale");
        QVERIFY(source(*model, true));
        // Only web addresses are fetched again, so a file: page has no served form.
        QVERIFY(!source(*model, false));
    }

    void savingReportsTheFileName()
    {
        auto model = loaded(m_server.urlText("/plain.html"), "Senza");
        ScriptedSaver saver;
        saver.path = m_dir->filePath("Senza.html");
        TestSupport::await(PageSourceRetrieval::savePageSource(model.get(), false, saver));
        QCOMPARE(saver.savedTitle, QStringLiteral("Senza"));
        // The note names the file alone, without its folder.
        QCOMPARE(model->statusNote(), QStringLiteral("Codice salvato in Senza.html"));
        QVERIFY(!model->statusNoteIsWarning());
        QFile saved(*saver.path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().contains("<title>Senza</title>"));

        // A cancelled save says nothing.
        model->setStatusNote(QString(), false, 0);
        // No path is set, so this save counts as cancelled. The note was emptied just before,
        // which makes sure that a text found afterwards would come from this save.
        ScriptedSaver cancelling;
        TestSupport::await(PageSourceRetrieval::savePageSource(model.get(), false, cancelling));
        QVERIFY(!cancelling.savedHtml.isEmpty());
        QCOMPARE(model->statusNoteText(), QString());
    }

    void documentOfAClosedWindowFails()
    {
        auto model = loaded(m_server.urlText("/plain.html"), "Senza");
        PageSource live(model.get(), true);
        // Title and address are there as soon as the document is made, while the HTML has to be
        // waited for.
        QCOMPARE(live.title(), QStringLiteral("Senza"));
        QCOMPARE(live.pageURL(), m_server.url("/plain.html"));
        QTRY_VERIFY(live.html());

        PageSource orphan(model.get(), false);
        // The model goes before the event loop has run again, so the second document's load is
        // still open. It has to notice that the window is gone and end as failed.
        model.reset();
        QTRY_VERIFY(orphan.failed());
        QVERIFY(!orphan.html());
    }
};

MIVELO_WEB_GUI_TEST_MAIN(TestPageSourceRetrieval)

#include "tst_PageSourceRetrieval.moc"
