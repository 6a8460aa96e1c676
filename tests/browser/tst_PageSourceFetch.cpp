/*
 * Checks how a page is fetched again outside the browser: which cookies go with the request, how
 * the bytes become text, and what happens across redirects. Cookie matching and decoding are
 * tested as plain functions from tables of rows, the rest against local HTTP servers. Most server
 * tests use a route that echoes the Cookie header into the page, so the fetched text itself shows
 * what was sent. A fetch that yields no page gives an empty optional, which the tests keep apart
 * from a page with text.
 */
#include "base/UserAgent.h"
#include "browser/PageSourceFetch.h"
#include "support/Await.h"
#include "support/TestCertificate.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"

#include <QNetworkCookie>
#include <QTcpServer>

using TestSupport::HttpRequest;
using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;

namespace {

// The value is fixed to "1", so an echoed cookie reads like "a=1". A domain without a leading dot
// makes a host-only cookie, one with a dot also covers subdomains.
QNetworkCookie cookie(const QByteArray &name, const QString &domain, bool secure = false, const QString &path = "/")
{
    QNetworkCookie made(name, "1");
    made.setDomain(domain);
    made.setPath(path);
    made.setSecure(secure);
    return made;
}

// Answers with the Cookie header the request carried, inside a page.
HttpResponse echoCookies(const HttpRequest &request)
{
    // A missing header and an empty one look the same in this answer; a test that needs the
    // difference has to look at the recorded request.
    return HttpResponse::html("<html>" + QString::fromLatin1(request.header("cookie")) + "</html>");
}

QUrl withHost(QUrl url, const QString &host)
{
    url.setHost(host);
    return url;
}

// Waits for the asynchronous fetch to end, so that the tests can compare a plain value.
std::optional<QString> fetch(const QUrl &url, const QList<QNetworkCookie> &cookies)
{
    return TestSupport::await(PageSourceFetch::fetch(url, cookies));
}

} // namespace

class TestPageSourceFetch : public QObject
{
    Q_OBJECT

private slots:
    void cookieMatches_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("secure");
        QTest::addColumn<int>("expiresInSeconds"); // 0: a session cookie
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("matches");

        QTest::newRow("domain cookie, subdomain") << ".example.com" << "/" << false << 0 << "https://video.example.com/x" << true;
        QTest::newRow("domain cookie, the domain itself") << ".example.com" << "/" << false << 0 << "https://example.com/" << true;
        QTest::newRow("host-only cookie, its host") << "example.com" << "/" << false << 0 << "https://example.com/" << true;
        QTest::newRow("host-only cookie, a subdomain") << "example.com" << "/" << false << 0 << "https://www.example.com/" << false;
        QTest::newRow("longer domain than the host") << "video.example.com" << "/" << false << 0 << "https://example.com/" << false;
        // "badexample.com" ends with "example.com" but not with ".example.com": the match has to
        // begin at a dot.
        QTest::newRow("host only ends with the same letters") << ".example.com" << "/" << false << 0 << "https://badexample.com/" << false;
        QTest::newRow("letter case does not matter") << ".EXAMPLE.com" << "/" << false << 0 << "https://Video.Example.COM/" << true;
        QTest::newRow("secure cookie over http") << "example.com" << "/" << true << 0 << "http://example.com/" << false;
        QTest::newRow("secure cookie over https") << "example.com" << "/" << true << 0 << "https://example.com/" << true;
        QTest::newRow("expired cookie") << "example.com" << "/" << false << -60 << "https://example.com/" << false;
        QTest::newRow("cookie expiring later") << "example.com" << "/" << false << 3600 << "https://example.com/" << true;
        QTest::newRow("path equal") << "example.com" << "/video" << false << 0 << "https://example.com/video" << true;
        QTest::newRow("path below") << "example.com" << "/video" << false << 0 << "https://example.com/video/1" << true;
        // "/videos" begins with "/video", but the next character is not a slash, so it is a
        // different path and not one below.
        QTest::newRow("path with the same letters") << "example.com" << "/video" << false << 0 << "https://example.com/videos" << false;
        // The query is no part of the path that is compared.
        QTest::newRow("root path, any page") << "example.com" << "/" << false << 0 << "https://example.com/a/b?c" << true;
        QTest::newRow("empty page path is the root") << "example.com" << "/" << false << 0 << "https://example.com" << true;
        // The cookie path is longer than the page path by its slash, so it cannot be a prefix of
        // it.
        QTest::newRow("path ending in a slash, the folder itself") << "example.com" << "/video/" << false << 0 << "https://example.com/video" << false;
        // The cookie path is written in encoded form, so the page path has to be compared in that
        // form too; decoded, it would hold a space and not match.
        QTest::newRow("percent-encoded path") << "example.com" << "/a%20b" << false << 0 << "https://example.com/a%20b/c" << true;
        QTest::newRow("address without a host") << "example.com" << "/" << false << 0 << "file:///tmp/x.html" << false;
    }

    void cookieMatches()
    {
        QFETCH(QString, domain);
        QFETCH(QString, path);
        QFETCH(bool, secure);
        QFETCH(int, expiresInSeconds);
        QFETCH(QString, address);
        QFETCH(bool, matches);

        // One reading of the clock serves both the expiry date and the check, so a slow run cannot
        // change the outcome.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QNetworkCookie made = cookie("a", domain, secure, path);
        // With 0 no date is set at all, which is what makes a session cookie; setting it to now
        // would test an expiry instead.
        if (expiresInSeconds != 0)
            made.setExpirationDate(now.addSecs(expiresInSeconds));
        QCOMPARE(PageSourceFetch::cookieMatches(made, QUrl(address), now), matches);
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("text");

        QTest::newRow("ISO-8859-1 named") << QByteArray("caf\xe9") << QByteArray("text/html; charset=ISO-8859-1") << QString::fromUtf8("café");
        QTest::newRow("Latin-1 by an alias") << QByteArray("caf\xe9") << QByteArray("text/html;charset=latin1") << QString::fromUtf8("café");
        // The byte 0x80 tells this charset from ISO-8859-1, where it is a control character and
        // not the euro sign.
        QTest::newRow("windows-1252 through ICU") << QByteArray("\x80 5") << QByteArray("text/html; charset=windows-1252") << QString::fromUtf8("€ 5");
        // The second character ends in a byte that is also an ASCII brace, so decoding byte by
        // byte would give a stray "{".
        QTest::newRow("Shift_JIS through ICU") << QByteArray("\x93\xfa\x96{") << QByteArray("text/html; charset=Shift_JIS") << QString::fromUtf8("日本");
        QTest::newRow("KOI8-R, quoted") << QByteArray("\xf0\xd2\xc9") << QByteArray("text/html; charset=\"koi8-r\"") << QString::fromUtf8("При");
        QTest::newRow("UTF-8 named") << QByteArray("caf\xc3\xa9") << QByteArray("text/html; charset=utf-8") << QString::fromUtf8("café");
        QTest::newRow("no charset is UTF-8") << QByteArray("caf\xc3\xa9") << QByteArray("text/html") << QString::fromUtf8("café");
        // The literal is split after the escape because "b" is a hexadecimal digit and would
        // otherwise be read as part of it.
        QTest::newRow("invalid UTF-8 gets replacement characters")
            << QByteArray("a\xff" "b") << QByteArray("text/html") << QString::fromUtf8("a\ufffdb");
        QTest::newRow("unknown charset is UTF-8") << QByteArray("caf\xc3\xa9") << QByteArray("text/html; charset=x-nonsense") << QString::fromUtf8("café");
        // Both bytes of the last letter lie above 0x7F and do not exist in US-ASCII. The named
        // charset is then given up for the whole body, and the result is "café" without
        // replacement characters.
        QTest::newRow("bytes that do not fit the charset are read as UTF-8")
            << QByteArray("caf\xc3\xa9") << QByteArray("text/html; charset=us-ascii") << QString::fromUtf8("café");
    }

    void decode()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, text);
        QCOMPARE(PageSourceFetch::decode(body, contentType), text);
    }

    // Only the page's cookies go out, with the browser's headers.
    void sendsTheMatchingCookies()
    {
        TestHttpServer server;
        server.route("/page", echoCookies);
        // Of the four, "other" belongs to another host and "secure" may not travel over plain
        // http. The two left keep their order in the list, giving "a=1; b=1".
        const QList<QNetworkCookie> cookies{cookie("a", "127.0.0.1"), cookie("other", "other.test"),
                                            cookie("secure", "127.0.0.1", true), cookie("b", "127.0.0.1")};
        QCOMPARE(fetch(server.url("/page"), cookies), QString::fromUtf8("<html>a=1; b=1</html>"));
        const HttpRequest request = server.requests().last();
        QCOMPARE(request.header("user-agent"), safariUserAgent().toUtf8());
        QCOMPARE(request.header("accept"), QByteArray("text/html,application/xhtml+xml,*/*;q=0.8"));

        QCOMPARE(fetch(server.url("/page"), {}), QString::fromUtf8("<html></html>"));
        // With no cookie to send the header is left out altogether, which the echoed page alone
        // could not show.
        QVERIFY(!server.requests().last().hasHeader("cookie"));
    }

    void redirects_data()
    {
        QTest::addColumn<QString>("startHost");
        QTest::addColumn<QString>("targetHost");
        QTest::addColumn<QString>("received");

        // Cookie "a" fits the first host and "b" the second, yet neither arrives: a change of host
        // drops the first and does not choose again for the new one.
        QTest::newRow("to another host, without the cookies") << "127.0.0.1" << "localhost" << "<html></html>";
        QTest::newRow("to the same host in other letters, with them") << "localhost" << "LOCALHOST" << "<html>b=1</html>";
        QTest::newRow("to the same host") << "127.0.0.1" << "127.0.0.1" << "<html>a=1</html>";
    }

    void redirects()
    {
        QFETCH(QString, startHost);
        QFETCH(QString, targetHost);
        QFETCH(QString, received);

        TestHttpServer server;
        server.route("/echo", echoCookies);
        // The target is a full address, since a path alone would stay on the starting host.
        server.route("/go", HttpResponse::redirect(withHost(server.url("/echo"), targetHost).toString()));
        // The cookies of the target host are not sent after a redirect from another host either.
        const QList<QNetworkCookie> cookies{cookie("a", "127.0.0.1"), cookie("b", "localhost")};
        QCOMPARE(fetch(withHost(server.url("/go"), startHost), cookies), received);
    }

    // A Secure cookie chosen for an https page does not follow a redirect to
    // plain http on the same host; the others do.
    void secureCookiesStayOnHttps()
    {
        const TestSupport::TestCertificate certificate = TestSupport::TestCertificate::make();
        // Has to come before the first fetch, or the handshake with the self-made certificate
        // would be refused and no page would arrive.
        certificate.trustInThisProcess();
        TestHttpServer secureServer(certificate.serverConfiguration());
        TestHttpServer plainServer;
        plainServer.route("/echo", echoCookies);
        secureServer.route("/echo", echoCookies);
        secureServer.route("/go", HttpResponse::redirect(plainServer.urlText("/echo")));

        const QList<QNetworkCookie> cookies{cookie("s", "127.0.0.1", true), cookie("p", "127.0.0.1")};
        // Shows that the secure cookie is sent over https to begin with; without this, its absence
        // after the redirect would prove nothing.
        QCOMPARE(fetch(secureServer.url("/echo"), cookies), QString::fromUtf8("<html>s=1; p=1</html>"));
        QCOMPARE(fetch(secureServer.url("/go"), cookies), QString::fromUtf8("<html>p=1</html>"));
    }

    // Cookies an answer sets are not kept for the next hop.
    void cookiesSetByAnAnswerAreDropped()
    {
        TestHttpServer server;
        server.route("/echo", echoCookies);
        // The new cookie fits the next hop by host and path, so it would show up in the echo if
        // the fetch kept it.
        server.route("/go", HttpResponse::redirect("/echo").withHeader("Set-Cookie", "z=9; Path=/"));
        QCOMPARE(fetch(server.url("/go"), {cookie("a", "127.0.0.1")}), QString::fromUtf8("<html>a=1</html>"));
    }

    void redirectChainIsCapped_data()
    {
        QTest::addColumn<int>("hops");
        QTest::addColumn<bool>("arrives");
        // These two rows sit on either side of the limit: exactly maxRedirects redirects still
        // reach the page, one more gives nothing.
        QTest::newRow("at the cap") << PageSourceFetch::maxRedirects << true;
        QTest::newRow("one more") << PageSourceFetch::maxRedirects + 1 << false;
    }

    void redirectChainIsCapped()
    {
        QFETCH(int, hops);
        QFETCH(bool, arrives);
        TestHttpServer server;
        server.route("/hop", [](const HttpRequest &request) {
            // The query has the form "n=3"; skipping two characters leaves the number of redirects
            // still to come. Starting at 3 there are three redirects, to 2, 1 and 0, and then the
            // page.
            const int left = request.query().mid(2).toInt();
            if (left == 0)
                return HttpResponse::html("<p>end</p>");
            return HttpResponse::redirect("/hop?n=" + QString::number(left - 1));
        });
        const std::optional<QString> html = fetch(server.url("/hop?n=" + QString::number(hops)), {});
        QCOMPARE(html.has_value(), arrives);
        if (arrives)
            QCOMPARE(*html, QString::fromUtf8("<p>end</p>"));
    }

    void answers_data()
    {
        QTest::addColumn<QString>("address"); // "server" stands for the test server's address
        QTest::addColumn<QString>("expected"); // null: nothing
        // The body of a 404 answer is still the source of the page the user sees, so the status
        // does not turn it into a failure.
        QTest::newRow("error page body") << "server/missing" << "<h1>Non trovato</h1>";
        QTest::newRow("Latin-1 page") << "server/latin" << "<p>caffè</p>";
        // An answer without any bytes counts as no source, just like a refused connection.
        QTest::newRow("empty body") << "server/empty" << QString();
        QTest::newRow("refused connection") << "http://127.0.0.1:1/" << QString();
        QTest::newRow("not a web address") << "file:///etc/hostname" << QString();
        // A redirect may not lead from the web to a local file, so the fetch ends with nothing.
        QTest::newRow("redirect to a file") << "server/tofile" << QString();
    }

    void answers()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        TestHttpServer server;
        server.route("/missing", HttpResponse::html("<h1>Non trovato</h1>").withStatus(404));
        server.route("/latin", HttpResponse::bytes("<p>caff\xe8</p>", "text/html; charset=iso-8859-1"));
        server.route("/empty", HttpResponse::bytes("", "text/html"));
        server.route("/tofile", HttpResponse::redirect("file:///etc/hostname"));
        // Only rows that begin with "server" change; the server's port is not known when the rows
        // are written.
        address.replace("server", server.urlText(""));
        const std::optional<QString> html = fetch(QUrl(address), {});
        QCOMPARE(html.value_or(QString()), expected);
        // QCOMPARE treats a null string and an empty one as equal, so the line before would also
        // accept an empty page. Comparing presence with isNull() tells the two apart.
        QCOMPARE(html.has_value(), !expected.isNull());
    }
};

MIVELO_TEST_MAIN(TestPageSourceFetch)
#include "tst_PageSourceFetch.moc"
