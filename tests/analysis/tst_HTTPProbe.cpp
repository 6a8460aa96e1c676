/*
 * Runs the HTTPProbe calls against servers on this machine: the capped download, the headers-only
 * fetch, the web-page check and the check of a file's first bytes. A typical test sets a route,
 * drives the probe's coroutine to its end with await, and then looks at both the result and what
 * the server saw, since a refusal must also show as a request that was never sent. The shared
 * server keeps its routes from test to test, so its request log is emptied before each one. Tests
 * that wait for open connections to fall to zero use a server of their own.
 */
#include "analysis/HTTPProbe.h"
#include "support/Await.h"
#include "support/SubtitleFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QNetworkCookie>
#include <QTcpServer>
#include <QTest>

using namespace std::chrono_literals;
using TestSupport::await;
using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;

namespace {

// Waits for a capped download and hands back its body, or nullopt when the probe gives none. The
// policy defaults to any web address because the test server is a local one, which publicOnly()
// refuses; refusedAddressesAreNeverAsked() passes that policy to show it.
std::optional<HTTPProbe::Body> capped(const QUrl &url, qint64 limit,
                                      AddressPolicy policy = AddressPolicy::anyWebAddress())
{
    return await(HTTPProbe::fetchCapped(QNetworkRequest(url), limit, policy));
}

} // namespace

// Qt Test runs the private slots as tests, with two exceptions: init() runs before every test and
// every data row, and a slot ending in _data fills the table for the slot of the same name.
class TestHTTPProbe : public QObject
{
    Q_OBJECT

private:
    // Setting a route again replaces the earlier answer, which the table-driven tests rely on:
    // cappedBodies() sets /body anew for each row.
    TestHttpServer m_server;

private slots:
    void init()
    {
        // The time-out is a setting of HTTPProbe itself, not of one call.
        // unreachableAndSlowAddresses() lowers it to 300 ms and does not put it back, so without
        // this line later tests would probe with that short limit.
        HTTPProbe::setWebPageProbeTimeout(HTTPProbe::defaultWebPageProbeTimeout);
        m_server.clearRequests();
    }

    // The variant is a small code that cappedBodies() reads by its beginning and end:
    // "over-unknown" starts with "over", so it gets one byte too many, and ends with "unknown", so
    // it loses its declared length.
    void cappedBodies_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<bool>("given");

        QTest::newRow("exactly the limit") << "exact" << true;
        QTest::newRow("one byte more") << "over" << false;
        QTest::newRow("no declared length, within") << "exact-unknown" << true;
        QTest::newRow("no declared length, over") << "over-unknown" << false;
        QTest::newRow("declared over, sends less") << "declared-over" << false;
        QTest::newRow("error status is given") << "error" << true;
    }

    void cappedBodies()
    {
        QFETCH(QString, variant);
        QFETCH(bool, given);
        // The limit is inclusive: 1000 bytes are given, 1001 are refused.
        constexpr qint64 limit = 1000;
        const QByteArray exact(limit, 'a');
        // "declared-over" does not start with "over", so it gets the exact body here; its own
        // branch below then replaces the whole response.
        HttpResponse response = HttpResponse::bytes(variant.startsWith(QLatin1String("over")) ? exact + 'b' : exact,
                                                    "application/octet-stream");
        // With no declared length the size shows only while the bytes arrive, so these rows test
        // the counting, not the check of the header.
        if (variant.endsWith(QLatin1String("unknown")))
            response.withoutContentLength();
        // The full body has 5000 bytes but the transfer ends after 10. Ten bytes would fit the
        // limit of 1000, yet no body may be given.
        if (variant == QLatin1String("declared-over"))
            response = HttpResponse::bytes(QByteArray(5000, 'a')).truncatedAt(10);
        if (variant == QLatin1String("error"))
            response.withStatus(404);
        m_server.route(QStringLiteral("/body"), response);

        const std::optional<HTTPProbe::Body> body = capped(m_server.url(QStringLiteral("/body")), limit);
        // A body over the limit comes back as nullopt, not as its first 1000 bytes, so a caller
        // never mistakes a cut body for a whole one.
        QCOMPARE(bool(body), given);
        // The body may be read only when one is expected: dereferencing an empty optional is
        // undefined.
        if (given) {
            QCOMPARE(body->bytes, exact);
            QCOMPARE(body->response.status, variant == QLatin1String("error") ? 404 : 200);
        }
    }

    void largeBodyIsStoppedAtTheLimit()
    {
        // A server of its own: connections of other tests do not count.
        TestHttpServer server;
        // 64 MB announced by no length: reading stops soon after the limit.
        server.route(QStringLiteral("/huge"),
                       HttpResponse::bytes(QByteArray(64 << 20, 'x')).withoutContentLength().dripping(65536, 1ms));
        // The limit of 100,000 bytes is passed within the second piece of 65,536 (131,072 in all),
        // out of 1024 pieces that make up the 64 MB.
        QVERIFY(!capped(server.url(QStringLiteral("/huge")), 100'000));
        // The server notices a closed connection only through its event loop, so the count is
        // polled instead of read once.
        QTRY_COMPARE(server.activeConnections(), 0);
    }

    void headersOnly()
    {
        // A server of its own: connections of other tests do not count.
        TestHttpServer server;
        // The body stalls after its first bytes: the head alone is enough.
        server.route(QStringLiteral("/big.mp4"),
                       HttpResponse::bytes(QByteArray(4 << 20, 'v'), "video/mp4").pausingAt(10).withoutRange());
        const std::optional<HTTPProbe::Response> response =
            await(HTTPProbe::fetchHeaders(QNetworkRequest(server.url(QStringLiteral("/big.mp4")))));
        QVERIFY(response);
        QCOMPARE(response->status, 200);
        // 4 << 20 is 4,194,304, the full length of the body, although the server has sent no more
        // than 10 bytes of it.
        QCOMPARE(response->expectedLength, 4 << 20);
        QCOMPARE(response->header("content-type"), QByteArray("video/mp4"));
        // This wait must come before releasePaused(). The transfer is still held back here, so the
        // connection can only have gone because the probe dropped it; once released, it could also
        // end by itself.
        QTRY_COMPARE(server.activeConnections(), 0);
        server.releasePaused();
    }

    // The rows show that the content type decides, not the status: an HTML error page with 404 is
    // still a web page. Capitals and a charset after the type make no difference.
    void isWebPage_data()
    {
        QTest::addColumn<QByteArray>("contentType"); // empty: none
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("webPage");
        QTest::addColumn<bool>("picture");

        QTest::newRow("html in capitals with charset") << QByteArray("TEXT/HTML; charset=UTF-8") << 206 << true << false;
        QTest::newRow("xhtml") << QByteArray("application/xhtml+xml") << 200 << true << false;
        QTest::newRow("html error page") << QByteArray("text/html") << 404 << true << false;
        QTest::newRow("video") << QByteArray("video/mp4") << 206 << false << false;
        QTest::newRow("picture") << QByteArray("Image/JPEG") << 206 << false << true;
        QTest::newRow("plain text") << QByteArray("text/plain") << 200 << false << false;
        QTest::newRow("no content type") << QByteArray() << 200 << false << false;
    }

    // Runs two probes on the same route, isWebPage() and then fileStart(), so each row pins the
    // verdict of both for one content type.
    void isWebPage()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(int, status);
        QFETCH(bool, webPage);
        QFETCH(bool, picture);
        // The handler runs later, when a request comes in, so it holds copies of the row's values
        // instead of references.
        m_server.route(QStringLiteral("/probe.mp4"), [contentType, status](const TestSupport::HttpRequest &) {
            // Without a type of its own an empty body gets none from the server.
            HttpResponse response = HttpResponse::bytes(contentType.isEmpty() ? QByteArray() : QByteArray("x"));
            // The status is set by the row, so the answers with 200 also cover a server that pays
            // no heed to the range.
            response.withStatus(status);
            if (!contentType.isEmpty())
                response.withHeader("Content-Type", contentType);
            return response;
        });
        // This host is never contacted; the address only has to turn up unchanged in the Referer
        // header.
        const QUrl referrer(QStringLiteral("https://www.example.test/pagina"));
        QCOMPARE(await(HTTPProbe::isWebPage(m_server.url(QStringLiteral("/probe.mp4")), referrer,
                                            AddressPolicy::anyWebAddress())),
                 webPage);
        // Read before the second probe below, which asks the same path with a longer range: last()
        // would then return that request and the range check would fail.
        const TestSupport::HttpRequest request = m_server.requestsFor("/probe.mp4").last();
        QCOMPARE(request.method, QByteArray("GET"));
        // One byte is enough, since the verdict rests on the headers; a GET with this range stands
        // in for a HEAD request.
        QCOMPARE(request.header("range"), QByteArray("bytes=0-0"));
        QCOMPARE(request.header("referer"), referrer.toString().toUtf8());
        QVERIFY(request.header("user-agent").contains("Safari/605.1.15"));
        // A picture (a poster) is no media either.
        const HTTPProbe::FileStart start = await(
            HTTPProbe::fileStart(m_server.url(QStringLiteral("/probe.mp4")), referrer, AddressPolicy::anyWebAddress()));
        // A picture is told apart only here; for isWebPage() it is simply false, like a video.
        QCOMPARE(start, webPage ? HTTPProbe::FileStart::webPage
                                : (picture ? HTTPProbe::FileStart::picture : HTTPProbe::FileStart::other));
    }

    // The file probe tells a subtitle file by its type or by its first
    // bytes, whatever its address; its first bytes only, however large the
    // answer.
    void fileStart_data()
    {
        QTest::addColumn<QByteArray>("contentType"); // empty: none
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("start");

        using namespace TestSupport::SubtitleFiles;
        // The verdict travels through the table as an int, so fileStart() casts the probe's answer
        // to int as well before comparing.
        const int other = int(HTTPProbe::FileStart::other);
        const int textTrack = int(HTTPProbe::FileStart::textTrack);
        QTest::newRow("WebVTT by its type") << QByteArray("Text/VTT; charset=utf-8") << QByteArray("x") << textTrack;
        QTest::newRow("TTML by its type") << QByteArray("application/ttml+xml") << QByteArray("x") << textTrack;
        QTest::newRow("WebVTT by its start") << QByteArray("text/plain") << webVtt << textTrack;
        QTest::newRow("TTML by its start") << QByteArray("application/xml") << ttml << textTrack;
        QTest::newRow("SubRip by its start") << QByteArray("application/octet-stream") << subRip << textTrack;
        QTest::newRow("no type") << QByteArray() << webVtt << textTrack;
        // The blanks fill the first fileStartLength bytes exactly, so the root element starts one
        // byte too late to be seen. A type of application/xml alone does not make a text track.
        QTest::newRow("root element beyond the first bytes")
            << QByteArray("application/xml") << QByteArray(HTTPProbe::fileStartLength, ' ') + ttml << other;
        // The length 12 is given because the data begins with a zero byte, at which QByteArray
        // would otherwise stop and stay empty. The literal is split because \x20 followed directly
        // by "f" would be read as one longer hex escape.
        QTest::newRow("video") << QByteArray("video/mp4") << QByteArray("\x00\x00\x00\x20" "ftypisom", 12) << other;
        QTest::newRow("plain text") << QByteArray("text/plain") << QByteArray("Ciao a tutti\n") << other;
        // An XML declaration is not enough: the root element here is MPD, not tt.
        QTest::newRow("manifest") << QByteArray("application/dash+xml") << QByteArray("<?xml version=\"1.0\"?><MPD>")
                                  << other;
        QTest::newRow("page") << QByteArray("text/html") << QByteArray("<!doctype html>")
                              << int(HTTPProbe::FileStart::webPage);
    }

    void fileStart()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(int, start);
        // The path has no extension, so the verdict can come only from the type or from the bytes.
        m_server.route(QStringLiteral("/files/captions"), [contentType, body](const TestSupport::HttpRequest &) {
            HttpResponse response = HttpResponse::bytes(body);
            if (!contentType.isEmpty())
                response.withHeader("Content-Type", contentType);
            return response;
        });
        const QUrl referrer(QStringLiteral("https://www.example.test/pagina"));
        QCOMPARE(int(await(HTTPProbe::fileStart(m_server.url(QStringLiteral("/files/captions")), referrer,
                                                AddressPolicy::anyWebAddress()))),
                 start);
        const TestSupport::HttpRequest request = m_server.requestsFor("/files/captions").last();
        QCOMPARE(request.method, QByteArray("GET"));
        // Both ends of a byte range are included, so 0-1023 asks for 1024 bytes.
        QCOMPARE(request.header("range"), QByteArray("bytes=0-1023"));
        QCOMPARE(request.header("referer"), referrer.toString().toUtf8());
        QVERIFY(request.header("user-agent").contains("Safari/605.1.15"));
    }

    // A server that sends the whole file for the probe's range is heard
    // only up to the first bytes: the probe does not wait for the rest.
    void fileStartStopsAfterTheFirstBytes()
    {
        // A server of its own: connections of other tests do not count.
        TestHttpServer server;
        // The start is a valid WebVTT file and the 4 MB of blanks make it long. The server pauses
        // 10 bytes past what the probe needs, so a probe that waited for the end would get no
        // verdict while the pause lasts.
        const QByteArray body = TestSupport::SubtitleFiles::webVtt + QByteArray(4 << 20, ' ');
        server.route(QStringLiteral("/big"), HttpResponse::bytes(body, "application/octet-stream")
                                                 .withoutRange()
                                                 .pausingAt(HTTPProbe::fileStartLength + 10));
        const QUrl address = server.url(QStringLiteral("/big"));
        QCOMPARE(await(HTTPProbe::fileStart(address, address, AddressPolicy::anyWebAddress())),
                 HTTPProbe::FileStart::textTrack);
        // Counted while the transfer is still paused, as in headersOnly(), so the probe itself
        // must have let go of the connection.
        QTRY_COMPARE(server.activeConnections(), 0);
        server.releasePaused();
    }

    // Where the policy does not let the probe go, nothing is asked.
    void fileStartKeepsToThePolicy()
    {
        // Both the type and the bytes say WebVTT, so the answer "other" below can come only from
        // the policy.
        m_server.route(QStringLiteral("/files/local"),
                       HttpResponse::bytes(TestSupport::SubtitleFiles::webVtt, "text/vtt"));
        const QUrl local = m_server.url(QStringLiteral("/files/local"));
        QCOMPARE(await(HTTPProbe::fileStart(local, local, AddressPolicy::publicOnly())), HTTPProbe::FileStart::other);
        // The log has to be checked too, because "other" is also the answer for an ordinary file
        // that was really fetched.
        QVERIFY(m_server.requestsFor("/files/local").isEmpty());
    }

    void unreachableAndSlowAddresses()
    {
        // Nobody listens: false at once.
        QTcpServer closed;
        // Without a port number the system picks a free one. Listening and then closing gives a
        // port on which no one is expected to answer.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        const QUrl nobody(QStringLiteral("http://127.0.0.1:%1/a.mp4").arg(port));
        QVERIFY(!await(HTTPProbe::isWebPage(nobody, nobody, AddressPolicy::anyWebAddress())));

        // A server that never answers: false at the probe's time-out.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        // Applies to the web-page probe as a whole until init() restores the default before the
        // next test.
        HTTPProbe::setWebPageProbeTimeout(300ms);
        QElapsedTimer timer;
        timer.start();
        const QUrl quiet(QStringLiteral("http://127.0.0.1:%1/a.mp4").arg(silent.serverPort()));
        QVERIFY(!await(HTTPProbe::isWebPage(quiet, quiet, AddressPolicy::anyWebAddress())));
        // The bound is far above the 300 ms so that a busy machine does not fail the test.
        QVERIFY(timer.elapsed() < 5000);
    }

    void deadlineBoundsASlowBody()
    {
        // A server of its own: connections of other tests do not count.
        TestHttpServer server;
        // A body that trickles in never passes the idle time-out, but it
        // passes the deadline.
        server.route(QStringLiteral("/trickle"), HttpResponse::bytes(QByteArray(1000, 't')).dripping(1, 50ms));
        QElapsedTimer timer;
        timer.start();
        QNetworkRequest request(server.url(QStringLiteral("/trickle")));
        // The transfer time-out is 10 seconds without progress. A byte arrives every 50 ms, so it
        // never strikes, though the whole body would take about 50 seconds.
        request.setTransferTimeout(10'000);
        // The deadline of 400 ms ends the download after roughly eight bytes. The limit of 10,000
        // is larger than the 1000-byte body, so the missing result cannot come from the size.
        QVERIFY(!await(HTTPProbe::fetchCapped(request, 10'000, AddressPolicy::anyWebAddress(),
                                              CancellationToken::none(), 400ms)));
        QVERIFY(timer.elapsed() < 5000);
        QTRY_COMPARE(server.activeConnections(), 0);
    }

    void refusedAddressesAreNeverAsked()
    {
        m_server.route(QStringLiteral("/page.html"), HttpResponse::html(QStringLiteral("<html></html>")));
        const QUrl local = m_server.url(QStringLiteral("/page.html"));
        QVERIFY(!await(HTTPProbe::isWebPage(local, local, AddressPolicy::publicOnly())));
        QVERIFY(!capped(local, 1000, AddressPolicy::publicOnly()));
        // One look at the log covers both calls above, the page check and the capped download.
        QVERIFY(m_server.requests().isEmpty());
        // The same page under a policy that allows it answers.
        QVERIFY(await(HTTPProbe::isWebPage(local, local, AddressPolicy::anyWebAddress())));
    }

    void redirectsAreChecked()
    {
        m_server.route(QStringLiteral("/final.html"), HttpResponse::html(QStringLiteral("<html></html>")));
        m_server.route(QStringLiteral("/to-final"), HttpResponse::redirect(QStringLiteral("/final.html"), 302));
        m_server.route(QStringLiteral("/to-file"), HttpResponse::redirect(QStringLiteral("file:///etc/hostname"), 302));
        // Only the scheme is changed, so the target names a page that does exist on this server.
        // It is the scheme that must stop the probe.
        m_server.route(QStringLiteral("/to-ftp"),
                       HttpResponse::redirect(m_server.urlText(QStringLiteral("/final.html")).replace("http:", "ftp:"), 307));
        m_server.route(QStringLiteral("/loop"), HttpResponse::redirect(QStringLiteral("/loop"), 302));
        const QUrl page(QStringLiteral("https://www.example.test/"));
        const AddressPolicy any = AddressPolicy::anyWebAddress();

        QVERIFY(await(HTTPProbe::isWebPage(m_server.url(QStringLiteral("/to-final")), page, any)));
        const std::optional<HTTPProbe::Body> followed = capped(m_server.url(QStringLiteral("/to-final")), 1000);
        QVERIFY(followed);
        // The response carries the address that was reached at the end, not the one that was asked
        // for.
        QCOMPARE(followed->response.url, m_server.url(QStringLiteral("/final.html")));

        // The two redirects followed above did fetch /final.html, so the log must be emptied
        // before the check that the refused ones never got there.
        m_server.clearRequests();
        QVERIFY(!await(HTTPProbe::isWebPage(m_server.url(QStringLiteral("/to-file")), page, any)));
        QVERIFY(!await(HTTPProbe::isWebPage(m_server.url(QStringLiteral("/to-ftp")), page, any)));
        QVERIFY(!capped(m_server.url(QStringLiteral("/to-file")), 1000));
        QVERIFY(m_server.requestsFor("/final.html").isEmpty());

        // A redirect loop ends after a few hops.
        m_server.clearRequests();
        QVERIFY(!capped(m_server.url(QStringLiteral("/loop")), 1000));
        // The first request plus one for each redirect makes maxRedirects + 1. Twice that is
        // allowed here; cookiesGoWhereTheyBelong() asks for the exact number.
        QVERIFY(m_server.requestsFor("/loop").size() <= 2 * (HTTPProbe::maxRedirects + 1));
    }

    // The cookies given with a capped download go where each belongs, by
    // its host, path and secure flag (the longer path first), and stay
    // behind on a redirect to another host, which is followed all the same.
    void cookiesGoWhereTheyBelong()
    {
        const QString host = m_server.url(QStringLiteral("/")).host();
        // Makes a cookie for the test server's own host with the value 1, so that only path and
        // secure flag decide whether it is sent.
        const auto cookie = [&host](const char *name, const QString &path, bool secure) {
            QNetworkCookie made(name, "1");
            made.setDomain(host);
            made.setPath(path);
            made.setSecure(secure);
            return made;
        };
        // Belongs to another domain, so it must not show up in any of the headers below.
        QNetworkCookie elsewhere("elsewhere", "1");
        elsewhere.setDomain(QStringLiteral(".example.test"));
        // "everywhere" stands before "inside" on purpose: the expected headers have them the other
        // way round, which proves that the path length sets the order and not the list.
        const QList<QNetworkCookie> cookies{cookie("everywhere", QStringLiteral("/"), false),
                                            cookie("inside", QStringLiteral("/a"), false),
                                            cookie("secure", QStringLiteral("/"), true), elsewhere};
        m_server.route(QStringLiteral("/a/m3u8"), HttpResponse::text(QStringLiteral("#EXTM3U")));
        m_server.route(QStringLiteral("/b/m3u8"), HttpResponse::text(QStringLiteral("#EXTM3U")));
        // Same server and port under another host name. To the cookie rules this is a different
        // host, while the request still reaches a server that can record it.
        QUrl otherHost = m_server.url(QStringLiteral("/b/m3u8"));
        otherHost.setHost(QStringLiteral("localhost"));
        m_server.route(QStringLiteral("/a/away"), HttpResponse::redirect(otherHost.toString(), 302));
        // Fetches a path with all four cookies and returns one "path: cookies" text for each
        // request it caused, redirects included, or "nothing" when no body came back.
        const auto sent = [this, &cookies](const QString &path) {
            m_server.clearRequests();
            const std::optional<HTTPProbe::Body> body = await(HTTPProbe::fetchCapped(
                QNetworkRequest(m_server.url(path)), 1000, AddressPolicy::anyWebAddress(), CancellationToken::none(),
                HTTPProbe::defaultDeadline, cookies));
            // Only this test's own requests: one of another test may still
            // arrive.
            QStringList headers;
            for (const TestSupport::HttpRequest &request : m_server.requests()) {
                if (request.path().startsWith("/a/") || request.path().startsWith("/b/"))
                    headers << QString::fromUtf8(request.path() + ": " + request.header("Cookie"));
            }
            return body ? headers : QStringList{QStringLiteral("nothing")};
        };
        // The secure cookie is missing because the server speaks plain http.
        QCOMPARE(sent(QStringLiteral("/a/m3u8")), QStringList{QStringLiteral("/a/m3u8: inside=1; everywhere=1")});
        QCOMPARE(sent(QStringLiteral("/b/m3u8")), QStringList{QStringLiteral("/b/m3u8: everywhere=1")});
        // The text after "/b/m3u8: " is empty although "everywhere" fits that path, as the line
        // before shows: the changed host alone keeps it back.
        QCOMPARE(sent(QStringLiteral("/a/away")),
                 (QStringList{QStringLiteral("/a/away: inside=1; everywhere=1"), QStringLiteral("/b/m3u8: ")}));
        // Redirects are still checked and bounded.
        m_server.route(QStringLiteral("/a/to-file"), HttpResponse::redirect(QStringLiteral("file:///etc/hostname"), 302));
        m_server.route(QStringLiteral("/a/loop"), HttpResponse::redirect(QStringLiteral("/a/loop"), 302));
        QCOMPARE(sent(QStringLiteral("/a/to-file")), QStringList{QStringLiteral("nothing")});
        QCOMPARE(sent(QStringLiteral("/a/loop")), QStringList{QStringLiteral("nothing")});
        // Counts the requests of the last sent() call, which emptied the log before it began. This
        // makes the order of these lines matter.
        QCOMPARE(m_server.requestsFor("/a/loop").size(), HTTPProbe::maxRedirects + 1);
        // Without cookies none goes.
        m_server.clearRequests();
        QVERIFY(capped(m_server.url(QStringLiteral("/a/m3u8")), 1000));
        QCOMPARE(m_server.requestsFor("/a/m3u8").size(), 1);
        QCOMPARE(m_server.requestsFor("/a/m3u8").constFirst().header("Cookie"), QByteArray());
    }

    void cancellationGivesNothing()
    {
        // A server of its own: connections of other tests do not count.
        TestHttpServer server;
        // The answer stops after 10 of its 1000 bytes and so cannot finish before it is cancelled.
        server.route(QStringLiteral("/stall"), HttpResponse::bytes(QByteArray(1000, 's')).pausingAt(10));
        CancellationToken token;
        QCoro::Task<std::optional<HTTPProbe::Body>> task = HTTPProbe::fetchCapped(
            QNetworkRequest(server.url(QStringLiteral("/stall"))), 10'000, AddressPolicy::anyWebAddress(), token);
        // The task is already running without being awaited. Waiting for the pause makes sure that
        // the cancellation strikes in the middle of the body and not before the request.
        QTRY_COMPARE(server.pausedTransfers(), 1);
        token.cancel();
        // A task can be moved but not copied, so await takes it over.
        QVERIFY(!await(std::move(task)));
        QTRY_COMPARE(server.activeConnections(), 0);
        server.releasePaused();

        CancellationToken before;
        // A token cancelled beforehand must stop the call before it asks anything, which the empty
        // log confirms.
        before.cancel();
        server.clearRequests();
        QVERIFY(!await(HTTPProbe::fetchCapped(QNetworkRequest(server.url(QStringLiteral("/stall"))), 10,
                                              AddressPolicy::anyWebAddress(), before)));
        QVERIFY(server.requests().isEmpty());
    }
};

// The .moc file has to be included below because the Q_OBJECT class is defined in this .cpp and
// not in a header.
MIVELO_TEST_MAIN(TestHTTPProbe)
#include "tst_HTTPProbe.moc"
