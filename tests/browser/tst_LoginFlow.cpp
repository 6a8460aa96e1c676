// test-options: integration web dbus timeout=300
#include "analysis/WebProfile.h"
#include "browser/BrowserLibrary.h"
#include "browser/BrowserModel.h"
#include "browser/BrowserPage.h"
#include "browser/LoginCapture.h"
#include "browser/SavedLogins.h"
#include "platform/UserDefaults.h"
#include "support/Await.h"
#include "support/TestCertificate.h"
#include "support/TestHttpServer.h"
#include "support/TestKeyring.h"
#include "support/TestMain.h"
#include "support/WebPageWatch.h"
#include "support/WebPages.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using TestSupport::await;
using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;
using TestSupport::evaluate;
using TestSupport::htmlPage;

namespace {

// Sent with GET, so the values end up in the query of the address that follows; a test that waits
// for that page compares the path alone. The ids are the ones the scripts and fieldValues() look
// up.
const QString loginForm = QStringLiteral(
    "<form action='/benvenuto.html' method='get'>"
    "<input id='user' name='login' type='text'>"
    "<input id='pass' name='pw' type='password'>"
    "<button id='go' type='submit'>Entra</button></form>");

// The values of the login fields of every frame of the page: "top:user/pass",
// then "frame<i>:user/pass" for same-origin frames.
QString fieldValues(QWebEnginePage *page)
{
    // A missing field reads "-" and an empty one as nothing, so the two can be told apart: the
    // page with two frames gives "top:-/- frame0:bruno/cornice frame1:/" once its first frame is
    // filled. Reading the document of a frame of another origin throws, which becomes "?" instead
    // of losing the whole result.
    return evaluate(page, QStringLiteral(R"JS((function () {
        function of(doc) {
            var u = doc.getElementById('user'), p = doc.getElementById('pass');
            return (u ? u.value : '-') + '/' + (p ? p.value : '-');
        }
        var parts = ['top:' + of(document)];
        for (var i = 0; i < frames.length; i++) {
            try { parts.push('frame' + i + ':' + of(frames[i].document)); } catch (e) { parts.push('frame' + i + ':?'); }
        }
        return parts.join(' ');
    })())JS"))
        .toString();
}

} // namespace

// Saved logins in a real browser window against a local https server, with
// the logins kept in a throw-away GNOME Keyring on the test's own bus: the
// save prompt after a login, the saved item in the keyring, the offer on the
// next visit and the fill; frames of other sites, forged reports and plain
// http pages get nothing.
class TestLoginFlow : public QObject
{
    Q_OBJECT

    TestSupport::TestCertificate m_certificate = TestSupport::TestCertificate::make();
    std::unique_ptr<TestHttpServer> m_server;
    TestHttpServer m_plainServer;
    TestSupport::TestKeyring m_keyring;
    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<BrowserLibrary> m_library;

    // The models and pages of a row, gone with their renderers when it ends.
    TestSupport::WebPageWatch m_pages;

    std::unique_ptr<BrowserModel> newWindow()
    {
        // All windows share one profile. The watch follows the model and its page separately, as
        // cleanup() waits for both.
        auto model = std::make_unique<BrowserModel>(*m_library, WebProfile::shared());
        m_pages.follow(model.get());
        m_pages.followPage(model->page());
        return model;
    }

    bool open(BrowserModel &model, const QUrl &url)
    {
        model.go(url.toString());
        // Both conditions count: right after go() the model may not be loading yet and still show
        // the previous address. The address must match exactly, so a page that redirects or adds a
        // query would run into the 20 seconds.
        return QTest::qWaitFor([&] { return !model.isLoading() && model.currentURL() == url; }, 20000);
    }

    QString localhostURL(const QString &path) const
    {
        return QStringLiteral("https://localhost:%1%2").arg(m_server->port()).arg(path);
    }

private slots:
    // Runs after each test, when the models held by its local pointers are already destroyed; the
    // wait is for what goes later.
    void cleanup() { QVERIFY2(m_pages.waitUntilGone(), "the row's models and pages did not all go"); }

    void initTestCase()
    {
        // The engine takes the test's certificate (and no other unknown one).
        const QByteArray pin =
            QCryptographicHash::hash(m_certificate.certificate.publicKey().toDer(), QCryptographicHash::Sha256)
                .toBase64();
        // Chromium expects the base64 SHA-256 of the public key's DER form here. The variable is
        // read when the web engine starts, so it has to be set before the first window is made.
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--ignore-certificate-errors-spki-list=" + pin);
        // Comes before any use of the shared SavedLogins, whose items the tests look for in this
        // keyring.
        QVERIFY2(m_keyring.start(), qPrintable(m_keyring.failure()));

        m_server = std::make_unique<TestHttpServer>(m_certificate.serverConfiguration());
        m_server->route("/login.html", HttpResponse::html(htmlPage("Accesso", loginForm)));
        m_server->route("/benvenuto.html", HttpResponse::html(htmlPage("Benvenuto", "<p>ciao</p>")));
        m_server->route("/forged.html", HttpResponse::html(htmlPage("Falso", "<p>niente</p>")));
        // Both frames load the same address, so their origin cannot tell them apart; the token in
        // a report has to.
        m_server->route("/two-frames.html",
                        HttpResponse::html(htmlPage("Cornici", "<iframe src='/login.html'></iframe>"
                                                           "<iframe src='/login.html'></iframe>")));
        m_plainServer.route("/login.html", HttpResponse::html(htmlPage("Accesso", loginForm)));
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("browser.conf")));
        m_library = std::make_unique<BrowserLibrary>(m_dir.path(), *m_defaults, QString());
    }

    void aLoginIsSavedInTheKeyringAndFilledOnTheNextVisit()
    {
        auto model = newWindow();
        LoginCapture &logins = *model->logins();
        QVERIFY(open(*model, m_server->url("/login.html")));
        const QString password = QStringLiteral("pa\"ss'\\w\u00F6rd");
        // The field gets the password as a JavaScript literal, escaped once for C++ and once for
        // JavaScript: the script reads 'pa"ss\'\\wörd' and the field receives pa"ss'\wörd, the
        // same as the constant above.
        evaluate(model->page(), QStringLiteral("document.getElementById('user').value = 'anna';"
                                               "document.getElementById('pass').value = %1;"
                                               "document.getElementById('go').click();")
                                    .arg(QStringLiteral("'pa\"ss\\'\\\\w\u00F6rd'")));
        QTRY_VERIFY_WITH_TIMEOUT(logins.savePrompt().has_value(), 10000);
        const LoginCapture::SaveLoginPrompt prompt = *logins.savePrompt();
        QCOMPARE(prompt.host, QStringLiteral("127.0.0.1"));
        QCOMPARE(prompt.username, QStringLiteral("anna"));
        QCOMPARE(prompt.password, password);
        QVERIFY(!prompt.isUpdate);

        QVERIFY(await(LoginCapture::savePromptedLogin(SavedLogins::shared(), prompt)));
        // savePromptedLogin() is static and knows no window, so the prompt is cleared here; the
        // check for no prompt further down depends on it.
        logins.clearSavePrompt();
        // The item is in the keyring itself, read with the keyring's own tool.
        QCOMPARE(TestSupport::TestKeyring::lookup(QStringLiteral("Mivelo"), QStringLiteral("anna@127.0.0.1")),
                 password);

        // The next visit offers the login and fills it.
        QVERIFY(open(*model, m_server->url("/login.html")));
        QTRY_VERIFY_WITH_TIMEOUT(logins.loginOffer().has_value(), 10000);
        const LoginCapture::LoginOffer offer = *logins.loginOffer();
        QCOMPARE(offer.logins, (QList<SavedLogins::Login>{{"127.0.0.1", "anna"}}));
        QVERIFY(offer.isMainFrame);
        QSignalSpy filled(&logins, &LoginCapture::fillFinished);
        await(logins.fill(offer.logins.first(), offer));
        // The signal may already have come while await() ran; wait() counts new ones only, hence
        // the look at size() first.
        QVERIFY(filled.size() == 1 || filled.wait(10000));
        QCOMPARE(filled.first().first().toBool(), true);
        QCOMPARE(fieldValues(model->page()), QStringLiteral("top:anna/") + password);
        QVERIFY(!logins.loginOffer());

        // The same password sent again asks nothing; another one asks to update.
        evaluate(model->page(), QStringLiteral("document.getElementById('go').click()"));
        // Reaching this page shows that the form was really sent, so the missing prompt below does
        // not come from a click that had no effect.
        QVERIFY(QTest::qWaitFor(
            [&] { return model->currentURL() && model->currentURL()->path() == QLatin1String("/benvenuto.html"); },
            10000));
        QVERIFY(!logins.savePrompt());
        QVERIFY(open(*model, m_server->url("/login.html")));
        evaluate(model->page(), QStringLiteral("document.getElementById('user').value = 'anna';"
                                               "document.getElementById('pass').value = 'nuova';"
                                               "document.getElementById('go').click();"));
        QTRY_VERIFY_WITH_TIMEOUT(logins.savePrompt().has_value(), 10000);
        QVERIFY(logins.savePrompt()->isUpdate);
    }

    void onlyTheReportingFrameIsFilled()
    {
        QVERIFY(await(SavedLogins::shared().save(QStringLiteral("127.0.0.1"), QStringLiteral("bruno"),
                                                 QStringLiteral("cornice"))));
        auto model = newWindow();
        LoginCapture &logins = *model->logins();
        QVERIFY(open(*model, m_server->url("/two-frames.html")));
        QTRY_VERIFY_WITH_TIMEOUT(logins.loginOffer().has_value(), 10000);
        const LoginCapture::LoginOffer offer = *logins.loginOffer();
        // Either frame may report first, so the checks below count filled frames instead of naming
        // one.
        QVERIFY(!offer.isMainFrame);
        const SavedLogins::Login bruno{QStringLiteral("127.0.0.1"), QStringLiteral("bruno")};
        // The keyring is shared by the tests of this class, so a login saved by an earlier one may
        // be in the list too.
        QVERIFY(offer.logins.contains(bruno));
        QSignalSpy filled(&logins, &LoginCapture::fillFinished);
        await(logins.fill(bruno, offer));
        QVERIFY(filled.size() == 1 || filled.wait(10000));
        QTRY_VERIFY_WITH_TIMEOUT(fieldValues(model->page()).contains(QLatin1String("bruno/cornice")), 5000);
        const QString values = fieldValues(model->page());
        QCOMPARE(values.count(QLatin1String("bruno/cornice")), 1);
        // The top page has no fields and reads "-/-"; a colon directly before the slash can come
        // only from a frame whose user field exists and is empty.
        QVERIFY2(values.contains(QLatin1String(":/")), qPrintable(values)); // the other frame stays empty
    }

    void framesOfAnotherSiteAreNotOffered()
    {
        // Saved for the frame's host, so that the offer stays away because of the page around the
        // frame and not for want of a login.
        QVERIFY(await(SavedLogins::shared().save(QStringLiteral("localhost"), QStringLiteral("carla"),
                                                 QStringLiteral("x"))));
        m_server->route("/other-site.html",
                        HttpResponse::html(htmlPage("Altro", QStringLiteral("<iframe src='%1'></iframe>")
                                                             .arg(localhostURL(QStringLiteral("/login.html"))))));
        auto model = newWindow();
        LoginCapture &logins = *model->logins();
        QVERIFY(open(*model, m_server->url("/other-site.html")));
        // The frame itself is offered its logins when it is the page.
        auto direct = newWindow();
        QVERIFY(open(*direct, QUrl(localhostURL(QStringLiteral("/login.html")))));
        // Waiting for this offer also gives the first window, opened earlier, time to show one if
        // it were going to.
        QTRY_VERIFY_WITH_TIMEOUT(direct->logins()->loginOffer().has_value(), 10000);
        QVERIFY(!logins.loginOffer());
    }

    void forgedReportsAndPlainHttpPagesAreIgnored()
    {
        auto model = newWindow();
        LoginCapture &logins = *model->logins();
        // The page has no form, so a prompt could come only from the reports posted below. They
        // try three ways in: two window messages of different shape and, where the page can see
        // it, a direct call of the delivery function.
        QVERIFY(open(*model, m_server->url("/forged.html")));
        // The page's own scripts post what the login script would.
        evaluate(model->page(), QStringLiteral(R"JS(
            var body = { kind: 'login', username: 'eve', password: 'rubata', token: '0123456789abcdef0123456789abcdef',
                         frameOrigin: location.origin, mainFrame: '1' };
            window.postMessage({ __miveloLoginReport: 'indovino', body: body }, '*');
            window.postMessage({ __miveloRelay: 'miveloLogin', body: body }, '*');
            if (window.__miveloDeliver) window.__miveloDeliver('miveloLogin', body);
            true)JS"));
        // An absence cannot be waited for, so the forged reports get a fixed time to have an
        // effect.
        QTest::qWait(1500);
        QVERIFY(!logins.savePrompt());

        // The same form over plain http: typing and clicking like this leads to a prompt on the
        // https server.
        QVERIFY(open(*model, m_plainServer.url("/login.html")));
        evaluate(model->page(), QStringLiteral("document.getElementById('user').value = 'dario';"
                                               "document.getElementById('pass').value = 'x';"
                                               "document.getElementById('go').click();"));
        QTest::qWait(1500);
        QVERIFY(!logins.savePrompt());
        // The login script did see it: the same page over https asks.
        QVERIFY(open(*model, m_server->url("/login.html")));
        evaluate(model->page(), QStringLiteral("document.getElementById('user').value = 'dario';"
                                               "document.getElementById('pass').value = 'x';"
                                               "document.getElementById('go').click();"));
        QTRY_VERIFY_WITH_TIMEOUT(logins.savePrompt().has_value(), 10000);
        QCOMPARE(logins.savePrompt()->username, QStringLiteral("dario"));
    }
};

MIVELO_WEB_TEST_MAIN(TestLoginFlow)
#include "tst_LoginFlow.moc"
