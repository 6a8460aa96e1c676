/*
 * Runs PageFetch against small local servers and checks what becomes of an answer: decoded text, a
 * media address with its kind, or an exception. A test first sets the server's routes, then calls
 * fetch, which waits for the asynchronous work, and finally looks at the page and at the requests
 * the server has recorded. Expected failures go through fetchFailure, which turns an exception
 * into a value. The time limit is shared by all tests, so init puts it back to the default before
 * each of them.
 */
#include "analysis/EphemeralSession.h"
#include "analysis/HTMLMediaScanner.h"
#include "base/NetworkError.h"
#include "analysis/PageFetch.h"
#include "support/Await.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

using namespace std::chrono_literals;
using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;

namespace {

// Waits for the result, so a test reads as plain sequential code. Errors of the fetch come out of
// this call as exceptions, which fetchFailure relies on.
PageFetch::Page fetch(const QUrl &url, bool prefersItalian = true,
                      CancellationToken token = CancellationToken::none())
{
    return TestSupport::await(PageFetch::fetchPage(url, prefersItalian, token));
}

// The error a fetch fails with (fails the test when it does not fail).
template<typename Error>
std::optional<Error> fetchFailure(const QUrl &url, CancellationToken token = CancellationToken::none())
{
    // An exception that is not an Error passes through and fails the test by itself, so a wrong
    // kind of failure is not mistaken for the expected one. A fetch that succeeds gives no value,
    // and the caller's QVERIFY reports that.
    try {
        fetch(url, true, token);
    } catch (const Error &error) {
        return error;
    }
    return std::nullopt;
}

// Files below the folders the application could write to.
QStringList filesInUserFolders()
{
    // Paths alone are collected. Comparing the list from before a fetch with the one from after it
    // shows whether a file has appeared.
    QStringList files;
    for (const auto location : {QStandardPaths::GenericCacheLocation, QStandardPaths::GenericDataLocation,
                                QStandardPaths::GenericConfigLocation}) {
        QDirIterator it(QStandardPaths::writableLocation(location), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
    }
    return files;
}

} // namespace

class TestPageFetch : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each row of a table. Without it the limits
    // of 300 ms and 2 s set further down would carry over into later tests.
    void init() { PageFetch::setTimeout(PageFetch::defaultTimeout); }

    void htmlPageIsReadAndScanned()
    {
        TestHttpServer server;
        server.route(QStringLiteral("/show/page.html"),
                     HttpResponse::html(QStringLiteral("<title>Concerto</title><video src=\"clip.mp4\"></video>")));
        const QUrl url = server.url(QStringLiteral("/show/page.html"));
        const PageFetch::Page page = fetch(url);
        QCOMPARE(page.kind, PageFetch::Page::Kind::html);
        QCOMPARE(page.url, url);
        const auto scan = HTMLMediaScanner::scan(page.text, page.url);
        QCOMPARE(scan.title, QStringLiteral("Concerto"));
        QCOMPARE(scan.media.size(), 1);
        // The source is relative and is resolved against the page's address: clip.mp4 in
        // /show/page.html becomes /show/clip.mp4. The fetch must therefore hand back the address
        // along with the text.
        QCOMPARE(scan.media.constFirst().url, server.url(QStringLiteral("/show/clip.mp4")));
    }

    void requestHeaders_data()
    {
        QTest::addColumn<bool>("italian");
        QTest::addColumn<QByteArray>("language");
        QTest::newRow("Italian") << true << QByteArray("it-IT,it;q=0.9,en;q=0.8");
        QTest::newRow("other") << false << QByteArray("en-US,en;q=0.9");
    }

    void requestHeaders()
    {
        QFETCH(bool, italian);
        QFETCH(QByteArray, language);
        TestHttpServer server;
        server.route(QStringLiteral("/"), HttpResponse::html(QStringLiteral("ok")));
        fetch(server.url(), italian);
        // One request in total: the server is not asked for the type beforehand with a separate
        // request.
        QCOMPARE(server.requests().size(), 1);
        const auto request = server.requests().constFirst();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.header("accept-language"), language);
        QCOMPARE(request.header("accept"), QByteArray("text/html,application/xhtml+xml,*/*;q=0.8"));
        QCOMPARE(request.header("user-agent"),
                 QByteArray("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 "
                            "(KHTML, like Gecko) Version/27.0 Safari/605.1.15"));
    }

    void mediaByExtensionMakesNoRequest()
    {
        TestHttpServer server;
        // The kind is read from the extension in the path, whatever its case and in spite of the
        // query behind it. The returned address keeps the query. No route is set, since the server
        // must not be asked.
        const QUrl url = server.url(QStringLiteral("/live/stream.M3U8?token=1"));
        QCOMPARE(fetch(url), PageFetch::Page::media(url, MediaKind::hls));
        QVERIFY(server.requests().isEmpty());
    }

    void mediaByType_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("kind"); // empty: a page

        QTest::newRow("mp4") << QByteArray("video/mp4") << "direct";
        QTest::newRow("audio") << QByteArray("audio/mp4") << "direct";
        QTest::newRow("Apple playlist") << QByteArray("application/vnd.apple.mpegurl") << "hls";
        QTest::newRow("audio playlist") << QByteArray("audio/mpegurl") << "hls";
        QTest::newRow("DASH") << QByteArray("application/dash+xml") << "dash";
        QTest::newRow("DASH as video") << QByteArray("video/vnd.mpeg.dash.mpd") << "dash";
        QTest::newRow("capitals and parameters") << QByteArray("Video/MP4; codecs=\"avc1\"") << "direct";
        QTest::newRow("HTML") << QByteArray("text/html; charset=utf-8") << "";
        QTest::newRow("JSON") << QByteArray("application/json") << "";
        QTest::newRow("no type") << QByteArray("") << "";
    }

    // A media answer is known from its head: the transfer stops before the
    // body, which here would never come.
    void mediaByType()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QString, kind);
        TestHttpServer server;
        // The body has 4,194,304 bytes. For a media type the server stops at byte 0, so a fetch
        // that waited for content would run into the time limit; for a page, -1 means no pause and
        // the body arrives whole.
        server.route(QStringLiteral("/watch"), HttpResponse::bytes(QByteArray(4 << 20, 'x'))
                                                   .withHeader("Content-Type", contentType)
                                                   .pausingAt(kind.isEmpty() ? -1 : 0));
        const QUrl url = server.url(QStringLiteral("/watch"));
        const PageFetch::Page page = fetch(url);
        if (kind.isEmpty()) {
            QCOMPARE(page.kind, PageFetch::Page::Kind::html);
            // This is below the limit of 8,000,000 bytes that sizeLimit checks, so nothing is cut
            // off.
            QCOMPARE(page.text.size(), 4 << 20);
        } else {
            // The kind in the row must be a raw value of MediaKind, since the result is
            // dereferenced without a check.
            QCOMPARE(page, PageFetch::Page::media(url, *fromRawValue<MediaKind>(kind)));
            // The server notices a closed connection a moment later, so the check is repeated
            // until the count reaches zero. It shows that the transfer was dropped and not left
            // open.
            QTRY_COMPARE(server.activeConnections(), 0);
        }
    }

    void redirects()
    {
        TestHttpServer server;
        // The redirects use relative and absolute targets and several status codes. Neither /video
        // nor /files/clip has an extension, so the kind can come just from the type of the final
        // answer.
        server.route(QStringLiteral("/video"), HttpResponse::redirect(QStringLiteral("/files/clip"), 302));
        server.route(QStringLiteral("/files/clip"), HttpResponse::bytes("data", "video/mp4"));
        server.route(QStringLiteral("/old"), HttpResponse::redirect(QStringLiteral("/older"), 301));
        server.route(QStringLiteral("/older"), HttpResponse::redirect(server.urlText(QStringLiteral("/new")), 308));
        server.route(QStringLiteral("/new"), HttpResponse::html(QStringLiteral("nuova")));
        // This route leads back to itself, so the fetch ends only when it gives up on the number
        // of redirects.
        server.route(QStringLiteral("/loop"), HttpResponse::redirect(QStringLiteral("/loop")));
        server.route(QStringLiteral("/local"), HttpResponse::redirect(QStringLiteral("file:///etc/hostname")));

        QCOMPARE(fetch(server.url(QStringLiteral("/video"))),
                 PageFetch::Page::media(server.url(QStringLiteral("/files/clip")), MediaKind::direct));
        // Two steps, /old to /older to /new, and the page carries the last address. Relative links
        // in it would otherwise be resolved against the wrong place.
        QCOMPARE(fetch(server.url(QStringLiteral("/old"))),
                 PageFetch::Page::html(QStringLiteral("nuova"), server.url(QStringLiteral("/new"))));
        const auto loop = fetchFailure<NetworkError>(server.url(QStringLiteral("/loop")));
        QVERIFY(loop);
        QCOMPARE(loop->code(), QNetworkReply::TooManyRedirectsError);
        // A page never leads the fetch to a local file.
        const auto local = fetchFailure<NetworkError>(server.url(QStringLiteral("/local")));
        QVERIFY(local);
        QVERIFY(!local->description().isEmpty());
    }

    // Qt reports a status such as 404 or 500 as a reply error although a body has arrived. The
    // fetch has to tell this apart from a broken transfer, which must fail.
    void errorStatusIsAPage()
    {
        TestHttpServer server;
        server.route(QStringLiteral("/missing"), HttpResponse::html(QStringLiteral("<h1>Non trovata</h1>")).withStatus(404));
        server.route(QStringLiteral("/broken"), HttpResponse::html(QStringLiteral("guasto")).withStatus(500));
        QCOMPARE(fetch(server.url(QStringLiteral("/missing"))).text, QStringLiteral("<h1>Non trovata</h1>"));
        QCOMPARE(fetch(server.url(QStringLiteral("/broken"))).text, QStringLiteral("guasto"));
    }

    // A page is read in the charset a browser would read it in.
    void textInItsCharset()
    {
        TestHttpServer server;
        server.route(QStringLiteral("/latin1"),
                     HttpResponse::bytes("caf\xe9 <b>ok</b>", "text/html; charset=iso-8859-1"));
        // In ISO-8859-1 the bytes 0x96 and 0x80 are control characters. The dash and the euro sign
        // in the result show that undeclared text is read as Windows-1252.
        server.route(QStringLiteral("/undeclared"), HttpResponse::bytes("<title>Citt\xe0 \x96 \x80 5</title>", "text/html"));
        QCOMPARE(fetch(server.url(QStringLiteral("/latin1"))).text, QStringLiteral("caf\u00E9 <b>ok</b>"));
        QCOMPARE(fetch(server.url(QStringLiteral("/undeclared"))).text,
                 QStringLiteral("<title>Citt\u00E0 \u2013 \u20AC 5</title>"));
    }

    void decodePage_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("text");

        QTest::newRow("UTF-8 without a word of it") << QByteArray("citt\xc3\xa0 \xe2\x80\x93") << "text/html"
                                                   << "citt\u00E0 \u2013";
        // The byte 0xE0 followed by a space is not valid UTF-8, which is what sends the text to
        // Windows-1252. Valid UTF-8, as in the row before, is kept as such without a declaration.
        QTest::newRow("not UTF-8 and undeclared: Windows-1252") << QByteArray("citt\xe0 \x93ok\x94") << ""
                                                               << "citt\u00E0 \u201Cok\u201D";
        QTest::newRow("declared by the response") << QByteArray("citt\xe0") << "text/html; Charset=\"ISO-8859-1\""
                                                  << "citt\u00E0";
        // Read by the meta tag, the bytes C3 A0 would give two characters; by the response's
        // charset they are the single letter à.
        QTest::newRow("the response's charset wins")
            << QByteArray("<meta charset=\"iso-8859-1\">citt\xc3\xa0") << "text/html; charset=utf-8"
            << "<meta charset=\"iso-8859-1\">citt\u00E0";
        QTest::newRow("declared by a meta tag")
            << QByteArray("<html><head><meta charset='windows-1252'></head>\x80") << "text/html"
            << "<html><head><meta charset='windows-1252'></head>\u20AC";
        QTest::newRow("declared by the old meta tag")
            << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">\xe8")
            << "text/html" << "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">\u00E8";
        // The 1100 spaces push the tag out of the range that is searched for a declaration. It is
        // ignored, and the last two bytes are read as UTF-8.
        QTest::newRow("meta tag after the first 1024 bytes")
            << QByteArray(1100, ' ') + "<meta charset=\"windows-1252\">\xc3\xa0" << "text/html"
            << QString(1100, u' ') + "<meta charset=\"windows-1252\">\u00E0";
        // An unknown name counts as no declaration and does not make the page fail.
        QTest::newRow("a charset that names none") << QByteArray("citt\xc3\xa0") << "text/html; charset=nonsense"
                                                   << "citt\u00E0";
        // The mark outranks even the response's charset, and it is not part of the text.
        QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf\xc3\xa0") << "text/html; charset=iso-8859-1"
                                         << "\u00E0";
        // A sequence that merely lacks its end does not count as invalid UTF-8. This matters for
        // pages cut at the size limit: one split character would otherwise turn all earlier
        // accents into Windows-1252 pairs.
        QTest::newRow("a character cut at the end stays UTF-8") << QByteArray("citt\xc3\xa0 \xc3") << ""
                                                                << "citt\u00E0 \uFFFD";
    }

    void decodePage()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, contentType);
        QFETCH(QString, text);
        QCOMPARE(PageFetch::decodePage(body, contentType), text);
    }

    void sizeLimit_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("declareLength");
        QTest::addColumn<QString>("expected");

        // The number itself, not the constant: a page is read up to
        // 8,000,000 bytes and no further.
        constexpr qsizetype limit = 8'000'000;
        const QByteArray large(12'000'000, 'a');
        QTest::newRow("12 MB page") << large << true << QString(limit, u'a');
        // With no declared length the fetch can find the limit only by counting the bytes it
        // receives.
        QTest::newRow("12 MB page, no length") << large << false << QString(limit, u'a');
        // Beyond the limit the server stalls: only a fetch that stops reading there ends.
        QTest::newRow("12 MB page that stalls after the limit") << large << true << QString(limit, u'a');
        // A two-byte character cut at the limit.
        const QByteArray accents = "a" + QByteArray("\xc3\xa9").repeated(5'000'000);
        // The leading "a" shifts the pairs so that the limit falls inside one. After it 7,999,999
        // bytes remain: (8,000,000 - 2) / 2 = 3,999,999 whole characters and one first byte, which
        // becomes U+FFFD.
        QTest::newRow("character cut at the limit")
            << accents << true << QStringLiteral("a") + QString((limit - 2) / 2, u'\u00E9') + u'\uFFFD';
        // This row and the next stand on both sides of the boundary: 8,000,000 bytes are kept
        // whole, and of 8,000,001 the last one is dropped.
        QTest::newRow("exactly the limit") << QByteArray(limit, 'b') << true
                                           << QString(limit, u'b');
        QTest::newRow("one byte over the limit") << QByteArray(limit + 1, 'c') << true
                                                 << QString(limit, u'c');
    }

    void sizeLimit()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, declareLength);
        QFETCH(QString, expected);
        TestHttpServer server;
        HttpResponse response = HttpResponse::bytes(body, "text/html");
        if (!declareLength)
            response.withoutContentLength();
        // The row is recognised by the word in its name, so renaming it would switch the stall
        // off. The server stops 500,000 bytes past the limit, and the short timeout makes a fetch
        // that still waits for more fail after about 2 seconds.
        if (QByteArray(QTest::currentDataTag()).contains("stalls")) {
            response.pausingAt(8'000'000 + 500'000);
            PageFetch::setTimeout(2s);
        }
        server.route(QStringLiteral("/big"), response);
        const PageFetch::Page page = fetch(server.url(QStringLiteral("/big")));
        QCOMPARE(page.kind, PageFetch::Page::Kind::html);
        // The length is compared first and the text with QVERIFY, so a failure does not print
        // millions of characters.
        QCOMPARE(page.text.size(), expected.size());
        QVERIFY(page.text == expected);
    }

    void timeOutWithoutAnswer()
    {
        // A server that accepts and never says a word.
        QTcpServer silent;
        // No port is given, so the system picks a free one, which serverPort() tells below.
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QList<QTcpSocket *> sockets;
        // The connection is accepted and then left alone. The sockets stay children of the server
        // and are deleted with it.
        connect(&silent, &QTcpServer::newConnection, &silent, [&] { sockets.append(silent.nextPendingConnection()); });
        PageFetch::setTimeout(300ms);
        QElapsedTimer timer;
        timer.start();
        const auto failure = fetchFailure<NetworkError>(
            QUrl(QStringLiteral("http://127.0.0.1:%1/page").arg(silent.serverPort())));
        QVERIFY(failure);
        QVERIFY(failure->isTimeout());
        // The bound is far above the 300 ms set, to leave room for a slow machine.
        QVERIFY(timer.elapsed() < 10'000);
        QCOMPARE(failure->description(), QStringLiteral("Il server non ha risposto in tempo."));
    }

    void timeOutOfAStalledPage()
    {
        TestHttpServer server;
        // Here the head and 100 of the 1000 characters do arrive. The time limit must also cover
        // silence in the middle of a body, and the part already read must not be returned as a
        // page.
        server.route(QStringLiteral("/stall"), HttpResponse::html(QString(1000, u'x')).pausingAt(100));
        PageFetch::setTimeout(300ms);
        const auto failure = fetchFailure<NetworkError>(server.url(QStringLiteral("/stall")));
        QVERIFY(failure);
        QVERIFY(failure->isTimeout());
        server.releasePaused();
    }

    void brokenTransferFails()
    {
        TestHttpServer server;
        // The connection ends after 5000 of 100,000 bytes. That must be an error, not a short
        // page, and one that can be told from a timeout.
        server.route(QStringLiteral("/cut"), HttpResponse::html(QString(100'000, u'x')).truncatedAt(5000));
        const auto failure = fetchFailure<NetworkError>(server.url(QStringLiteral("/cut")));
        QVERIFY(failure);
        QVERIFY(!failure->isTimeout());
    }

    void cancellation()
    {
        TestHttpServer server;
        server.route(QStringLiteral("/stall"), HttpResponse::html(QString(1000, u'x')).pausingAt(100));
        CancellationToken token;
        // The lambda holds a copy of the token, yet cancelling it stops the fetch that was given
        // the original: copies share one state. The signal comes once the transfer has stalled, so
        // the fetch is under way when it is cancelled.
        connect(&server, &TestHttpServer::transferPaused, this, [token] { token.cancel(); });
        QElapsedTimer timer;
        timer.start();
        QVERIFY(fetchFailure<CancellationError>(server.url(QStringLiteral("/stall")), token));
        // Ending in less than half the default time limit shows that the token stopped the fetch
        // and not the timeout.
        QVERIFY(timer.elapsed() < PageFetch::defaultTimeout.count() / 2);
        QTRY_COMPARE(server.activeConnections(), 0);
        // An already cancelled token makes no request.
        QVERIFY(fetchFailure<CancellationError>(server.url(QStringLiteral("/other")), token));
        // The one request is that for /stall; /other did not reach the server.
        QCOMPARE(server.requests().size(), 1);
    }

    void onlyWebAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("file") << "file:///etc/hostname";
        QTest::newRow("data") << "data:text/html,<video src=x.mp4>";
        QTest::newRow("ftp") << "ftp://127.0.0.1/page";
        QTest::newRow("resource") << "qrc:/page.html";
        QTest::newRow("no scheme") << "/etc/hostname";
    }

    void onlyWebAddresses()
    {
        QFETCH(QString, address);
        // QNetworkAccessManager can itself open file, data and qrc addresses. The refusal must
        // therefore come from a check of the scheme, and it has the same code for all these rows.
        const auto failure = fetchFailure<NetworkError>(QUrl(address));
        QVERIFY(failure);
        QCOMPARE(failure->code(), QNetworkReply::ProtocolUnknownError);
    }

    // Nothing of a fetch stays: no cookie is sent back, nothing is cached,
    // no file is written.
    void sessionKeepsNothing()
    {
        const QStringList filesBefore = filesInUserFolders();
        TestHttpServer server;
        // The answer invites both kinds of memory: a cookie valid for an hour and content that may
        // be cached as long.
        server.route(QStringLiteral("/set"), HttpResponse::html(QStringLiteral("a"))
                                                 .withHeader("Set-Cookie", "session=secret; Path=/; Max-Age=3600")
                                                 .withHeader("Cache-Control", "max-age=3600"));
        server.route(QStringLiteral("/check"), HttpResponse::html(QStringLiteral("b")));
        fetch(server.url(QStringLiteral("/set")));
        fetch(server.url(QStringLiteral("/check")));
        fetch(server.url(QStringLiteral("/set")));
        // The second fetch of /set has to reach the server again. An answer from a cache would
        // leave two requests here.
        QCOMPARE(server.requests().size(), 3);
        for (const auto &request : server.requests())
            QVERIFY(!request.hasHeader("cookie"));
        QCOMPARE(ephemeralSession()->cache(), nullptr);
        QVERIFY(ephemeralSession()->cookieJar()->cookiesForUrl(server.url(QStringLiteral("/"))).isEmpty());
        // Both calls give the same object, so the cache and the cookies looked at above belong to
        // one session.
        QCOMPARE(ephemeralSession(), ephemeralSession());
        QCOMPARE(filesInUserFolders(), filesBefore);
    }

    void mediaTypes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("kind"); // empty: none
        QTest::newRow("video") << "video/webm" << "direct";
        // Spaces around the type, parameters behind the semicolon and the case of its letters make
        // no difference.
        QTest::newRow("playlist with spaces") << " application/x-mpegURL ; charset=utf-8" << "hls";
        QTest::newRow("dash") << "application/dash+xml" << "dash";
        QTest::newRow("text") << "text/plain" << "";
        QTest::newRow("image") << "image/jpeg" << "";
        // Beginning like a DASH type is not enough; the name has to match.
        QTest::newRow("dash in another type") << "application/dash-like" << "";
        QTest::newRow("empty") << "" << "";
    }

    void mediaTypes()
    {
        QFETCH(QString, type);
        QFETCH(QString, kind);
        const auto found = PageFetch::mediaKindOfType(type);
        // No kind becomes a null string, which compares equal to the empty text of the rows.
        QCOMPARE(found ? rawValue(*found) : QString(), kind);
    }
};

MIVELO_TEST_MAIN(TestPageFetch)
#include "tst_PageFetch.moc"
