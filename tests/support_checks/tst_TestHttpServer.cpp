/*
 * Checks TestHttpServer from the client's side: routes are set on a server, requests are sent to
 * it, and the answers are compared with the request log and the transfer counters. Three clients
 * are used. curl runs as a separate process and shows status, headers, body and exit code;
 * QNetworkAccessManager shows the timing of a transfer as it goes on; a bare socket sends requests
 * the other two would not send and shows the exact bytes returned. Each test function makes its
 * own server, so its log and counters start afresh. Numbered pattern bytes make any part of a body
 * checkable by its offset.
 */
#include "support/RunProcess.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/TestMedia.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

using namespace std::chrono_literals;
using namespace TestSupport;

namespace {

// One answer as curl saw it (the last response when it followed redirects).
struct CurlAnswer
{
    // Stays -1 when curl did not start or ran out of time, a value that none of curl's own exit
    // codes has.
    int exitCode = -1;
    int status = 0;
    // Counts status lines, so redirects that were followed are included, and so is an interim "100
    // Continue".
    int responses = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Holds what curl prints for -w, since the body goes to a file of its own.
    QByteArray standardOutput;
    QByteArray standardError;

    // Gives the first value when a name is repeated, and an empty one when the name is missing;
    // hasHeader() tells a missing header from an empty one.
    QByteArray header(QByteArrayView name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
    bool hasHeader(QByteArrayView name) const
    {
        return std::any_of(headers.begin(), headers.end(),
                           [&](const auto &header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
    }
};

// Runs curl with its headers and body sent to two files, then reads both back. The given arguments
// come last and must include the address. An HTTP error status is not a failure for curl here: a
// 404 still gives exit code 0, so tests look at both fields.
CurlAnswer curl(const QStringList &arguments)
{
    // The running number gives each call its own pair of files, so an answer without a body cannot
    // pick up the body of an earlier call.
    static int counter = 0;
    const QString stem = QDir::temp().filePath(QStringLiteral("curl-%1").arg(++counter));
    const QString headerFile = stem + QStringLiteral(".headers");
    const QString bodyFile = stem + QStringLiteral(".body");
    const ProcessResult result = runProcess(QStringLiteral("curl"),
                                            QStringList{QStringLiteral("-sS"), QStringLiteral("-D"), headerFile,
                                                        QStringLiteral("-o"), bodyFile} + arguments, 30000);
    CurlAnswer answer;
    answer.exitCode = result.started && !result.timedOut ? result.exitCode : -1;
    answer.standardOutput = result.standardOutput;
    answer.standardError = result.standardError;
    QFile headers(headerFile);
    if (headers.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> blocks = headers.readAll().split('\n');
        for (const QByteArray &rawLine : blocks) {
            const QByteArray line = rawLine.trimmed();
            // With -L the header file holds one block per response. Each status line starts
            // afresh, so the last response remains: a 301 followed by a 200 gives responses 2,
            // status 200 and the headers of the 200. The status is the second word, 206 in
            // "HTTP/1.1 206 Partial Content".
            if (line.startsWith("HTTP/")) {
                ++answer.responses;
                answer.status = line.split(' ').value(1).toInt();
                // Without this, a Location header of a redirect would still show among the headers
                // of the page it led to.
                answer.headers.clear();
            } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
                // Split at the first colon, so that a value with colons of its own, such as an
                // address with a port, stays whole. The blank line that ends a block has no colon
                // and is passed over.
                answer.headers.emplaceBack(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
            }
        }
    }
    QFile body(bodyFile);
    if (body.open(QIODevice::ReadOnly))
        answer.body = body.readAll();
    return answer;
}

// Sends raw bytes and returns everything the server sent until it closed.
QByteArray exchange(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    // The spy is set before connecting, so the end of a short exchange cannot be missed.
    QSignalSpy closed(&socket, &QTcpSocket::disconnected);
    socket.connectToHost(QHostAddress::LocalHost, port);
    // Written before the connection stands: the socket keeps the bytes and sends them once it is
    // connected.
    socket.write(request);
    // Relies on the server closing the connection after its answer. If it stays open for ten
    // seconds, the text returned here matches no status line, and the caller's check fails.
    if (!closed.wait(10000))
        return "(no close)";
    return socket.readAll();
}

// Routes 1000 bytes of the pattern, from memory or from its cached file.
bool routePattern(TestHttpServer &server, const QString &path, bool fromFile)
{
    // The pattern file may be unavailable, which gives an empty name. Callers wrap this function
    // in QVERIFY, so the test stops there instead of failing later on a missing route.
    const QString file = TestMedia::patternFile(1000);
    if (file.isEmpty())
        return false;
    server.route(path, fromFile ? HttpResponse::file(file) : HttpResponse::bytes(TestMedia::patternBytes(0, 1000)));
    return true;
}

QByteArray sha1(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

} // namespace

class TestTestHttpServer : public QObject
{
    Q_OBJECT

private:
    QNetworkAccessManager m_network;

    // Starts a GET and returns at once; the caller waits with finished(). Redirects are followed
    // unless another policy is given, though not from https down to http. The reply becomes a
    // child of the test object, so it remains after the test function that asked for it has
    // returned.
    QNetworkReply *get(const QUrl &url, const QList<std::pair<QByteArray, QByteArray>> &headers = {},
                       QNetworkRequest::RedirectPolicy redirects = QNetworkRequest::NoLessSafeRedirectPolicy)
    {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, redirects);
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        QNetworkReply *reply = m_network.get(request);
        reply->setParent(this);
        return reply;
    }

    // The check comes first because finished() is emitted once: waiting for it after the fact
    // would take the full ten seconds. The result is the reply's state and not the spy's, and says
    // nothing about success, so a failed request is finished too.
    static bool finished(QNetworkReply *reply)
    {
        if (!reply->isFinished())
            QSignalSpy(reply, &QNetworkReply::finished).wait(10000);
        return reply->isFinished();
    }

    static int statusOf(QNetworkReply *reply)
    {
        // Gives 0 when no HTTP answer came, because the attribute is then an invalid value.
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

private slots:
    // The rows cover what could mislead a lookup by extension: a query after the name, capitals
    // (.MKV), two dots in one name (.it.vtt), an extension that is not known and none at all. In
    // the last row a type given with the response wins over that of .mp4.
    void contentTypeComesFromTheExtension_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("overridden");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("mp4") << "/v/clip.mp4" << QByteArray() << QByteArray("video/mp4");
        QTest::newRow("m3u8 with query") << "/live/index.m3u8?token=1" << QByteArray() << QByteArray("application/vnd.apple.mpegurl");
        QTest::newRow("html") << "/page.html" << QByteArray() << QByteArray("text/html; charset=utf-8");
        QTest::newRow("json") << "/data.json" << QByteArray() << QByteArray("application/json");
        QTest::newRow("webm") << "/a.webm" << QByteArray() << QByteArray("video/webm");
        QTest::newRow("mkv") << "/a.MKV" << QByteArray() << QByteArray("video/x-matroska");
        QTest::newRow("ts") << "/seg0.ts" << QByteArray() << QByteArray("video/mp2t");
        QTest::newRow("vtt") << "/subs.it.vtt" << QByteArray() << QByteArray("text/vtt; charset=utf-8");
        QTest::newRow("unknown") << "/file.xyz" << QByteArray() << QByteArray("application/octet-stream");
        QTest::newRow("no extension") << "/watch" << QByteArray() << QByteArray("application/octet-stream");
        QTest::newRow("overridden") << "/fake.mp4" << QByteArray("text/html") << QByteArray("text/html");
    }

    void contentTypeComesFromTheExtension()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, overridden);
        QFETCH(QByteArray, expected);
        TestHttpServer server;
        server.route(path, HttpResponse::bytes("body", overridden));
        QNetworkReply *reply = get(server.url(path));
        QVERIFY(finished(reply));
        QCOMPARE(statusOf(reply), 200);
        QCOMPARE(reply->rawHeader("Content-Type"), expected);
        QCOMPARE(reply->readAll(), QByteArray("body"));
    }

    void fileRouteTakesTypeFromTheFileName()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("clip.webm")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("webm bytes");
        // Closing writes out what is still buffered; the server opens the file by its name and
        // would otherwise find it incomplete.
        file.close();
        TestHttpServer server;
        // The route's own path has no extension, so video/webm can come only from the name of the
        // file on disk.
        server.route(QStringLiteral("/download"), HttpResponse::file(file.fileName()));
        // A route to a file that does not exist can be set; the request for it is what gets the
        // 404.
        server.route(QStringLiteral("/gone.mp4"), HttpResponse::file(dir.filePath(QStringLiteral("missing.mp4"))));

        const CurlAnswer answer = curl({server.urlText(QStringLiteral("/download"))});
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.header("content-type"), QByteArray("video/webm"));
        QCOMPARE(answer.body, QByteArray("webm bytes"));
        QCOMPARE(curl({server.urlText(QStringLiteral("/gone.mp4"))}).status, 404);
    }

    // A route with a query answers that very query, while one without a query answers its path
    // whatever the query. So /q?x=2 falls back to /q, but /only finds nothing, since its sole
    // route asks for k=v.
    void routesMatchPathAndQuery_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("path alone") << "/q" << 200 << QByteArray("any query");
        QTest::newRow("exact query wins") << "/q?x=1" << 200 << QByteArray("x is 1");
        QTest::newRow("other query") << "/q?x=2" << 200 << QByteArray("any query");
        QTest::newRow("route with query") << "/only?k=v" << 200 << QByteArray("only k");
        QTest::newRow("route with query, none sent") << "/only" << 404 << QByteArray("404 Not Found\n");
        QTest::newRow("unknown path") << "/nothing/here" << 404 << QByteArray("404 Not Found\n");
        QTest::newRow("percent-encoded path") << "/with%20space" << 200 << QByteArray("spaced");
    }

    void routesMatchPathAndQuery()
    {
        QFETCH(QString, target);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        TestHttpServer server;
        server.route(QStringLiteral("/q"), HttpResponse::text(QStringLiteral("any query")));
        server.route(QStringLiteral("/q?x=1"), HttpResponse::text(QStringLiteral("x is 1")));
        server.route(QStringLiteral("/only?k=v"), HttpResponse::text(QStringLiteral("only k")));
        // The route is given decoded, while the request sends /with%20space: paths are matched
        // after decoding.
        server.route(QStringLiteral("/with space"), HttpResponse::text(QStringLiteral("spaced")));

        const CurlAnswer answer = curl({server.urlText(target)});
        QCOMPARE(answer.exitCode, 0);
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.body, body);
        QCOMPARE(server.requests().size(), 1);
        // The log keeps the target as it was sent, still percent-encoded, and has an entry for
        // requests answered with 404 as well.
        QCOMPARE(server.requests().first().target, target.toUtf8());
    }

    void headSendsHeadersOnly_data()
    {
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<QByteArray>("statusLine");
        QTest::addColumn<QByteArray>("contentLength");
        QTest::newRow("bytes") << false << QByteArray() << QByteArray("HTTP/1.1 200 OK") << QByteArray("1000");
        QTest::newRow("file") << true << QByteArray() << QByteArray("HTTP/1.1 200 OK") << QByteArray("1000");
        QTest::newRow("file with range") << true << QByteArray("bytes=100-199") << QByteArray("HTTP/1.1 206 Partial Content") << QByteArray("100");
    }

    // Asks three times with HEAD. The bare socket comes first because a body sent by mistake would
    // show there as extra bytes, where an HTTP client may drop it unseen.
    void headSendsHeadersOnly()
    {
        QFETCH(bool, fromFile);
        QFETCH(QByteArray, range);
        QFETCH(QByteArray, statusLine);
        QFETCH(QByteArray, contentLength);
        TestHttpServer server;
        QVERIFY(routePattern(server, QStringLiteral("/a.bin"), fromFile));

        QByteArray request = "HEAD /a.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (!range.isEmpty())
            request += "Range: " + range + "\r\n";
        // The second line break makes the empty line that ends the request; without it the server
        // would go on waiting for more headers.
        const QByteArray answer = exchange(server.port(), request + "\r\n");
        // The length announced is that of the body a GET would bring: 1000 for the whole pattern,
        // and 100 for bytes=100-199, as both ends of a range count.
        QVERIFY2(answer.startsWith(statusLine + "\r\n"), answer.constData());
        QVERIFY2(answer.contains("\r\nContent-Length: " + contentLength + "\r\n"), answer.constData());
        // Nothing may follow the empty line after the headers.
        QVERIFY2(answer.endsWith("\r\n\r\n"), "HEAD answered with a body");
        QCOMPARE(server.requests().first().method, QByteArray("HEAD"));

        QStringList arguments{QStringLiteral("--head"), server.urlText(QStringLiteral("/a.bin"))};
        if (!range.isEmpty())
            arguments << QStringLiteral("-H") << QString::fromLatin1("Range: " + range);
        const CurlAnswer viaCurl = curl(arguments);
        QCOMPARE(viaCurl.exitCode, 0);
        QCOMPARE(viaCurl.header("content-length"), contentLength);

        // Sent without a range in every row, hence 1000 here even in the row where the other two
        // requests announce 100.
        QNetworkReply *reply = m_network.head(QNetworkRequest(server.url(QStringLiteral("/a.bin"))));
        reply->setParent(this);
        QVERIFY(finished(reply));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), 1000);
        QVERIFY(reply->readAll().isEmpty());
    }

    // Positions count from 0, so a body of 1000 bytes ends at 999. A suffix counts from the end:
    // bytes=-5 starts at 1000 - 5 = 995. An end past the body is cut back, so 500-5000 gives 500
    // bytes, while a start at 1000 or later has nothing to give and is answered with 416. A range
    // that is malformed, reversed, multiple or in another unit is ignored, and the whole body
    // comes with 200.
    void rangeRequests_data()
    {
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentRange");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("length");
        struct Case
        {
            const char *name;
            QByteArray range;
            int status;
            QByteArray contentRange;
            qint64 start;
            qint64 length;
        };
        const Case cases[] = {
            {"first ten", "bytes=0-9", 206, "bytes 0-9/1000", 0, 10},
            {"open end", "bytes=990-", 206, "bytes 990-999/1000", 990, 10},
            {"suffix", "bytes=-5", 206, "bytes 995-999/1000", 995, 5},
            {"suffix longer than the body", "bytes=-5000", 206, "bytes 0-999/1000", 0, 1000},
            {"end past the body", "bytes=500-5000", 206, "bytes 500-999/1000", 500, 500},
            {"last byte", "bytes=999-999", 206, "bytes 999-999/1000", 999, 1},
            {"start at the size", "bytes=1000-", 416, "bytes */1000", 0, 0},
            {"start past the size", "bytes=4000-5000", 416, "bytes */1000", 0, 0},
            {"empty suffix", "bytes=-0", 416, "bytes */1000", 0, 0},
            {"malformed", "bytes=x-y", 200, "", 0, 1000},
            {"reversed", "bytes=9-0", 200, "", 0, 1000},
            {"several ranges", "bytes=0-1,5-6", 200, "", 0, 1000},
            {"other unit", "items=0-9", 200, "", 0, 1000},
            {"none", "", 200, "", 0, 1000},
        };
        // Each case runs against a body in memory and against a file, 28 rows in all, so both
        // sources must cut ranges alike.
        for (const bool fromFile : {false, true}) {
            for (const Case &c : cases) {
                QTest::addRow("%s (%s)", c.name, fromFile ? "file" : "bytes")
                    << fromFile << c.range << c.status << c.contentRange << c.start << c.length;
            }
        }
    }

    void rangeRequests()
    {
        QFETCH(bool, fromFile);
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(QByteArray, contentRange);
        QFETCH(qint64, start);
        QFETCH(qint64, length);
        TestHttpServer server;
        QVERIFY(routePattern(server, QStringLiteral("/r.bin"), fromFile));
        // Start and length are those of the part expected: the 416 rows have length 0 and so
        // expect an empty body, the 200 rows the full 1000 bytes.
        const QByteArray expected = TestMedia::patternBytes(start, length);

        QStringList arguments{server.urlText(QStringLiteral("/r.bin"))};
        if (!range.isEmpty())
            arguments << QStringLiteral("-H") << QString::fromLatin1("Range: " + range);
        const CurlAnswer answer = curl(arguments);
        QCOMPARE(answer.exitCode, 0);
        QCOMPARE(answer.status, status);
        // A row without a Content-Range expects an empty value, which is also what header() gives
        // for a header that was not sent.
        QCOMPARE(answer.header("content-range"), contentRange);
        QCOMPARE(answer.header("content-length"), QByteArray::number(length));
        QCOMPARE(answer.header("accept-ranges"), QByteArray("bytes"));
        QCOMPARE(answer.body, expected);

        // The same range goes through Qt's client, which has to hand on status, header and bytes
        // unchanged.
        QList<std::pair<QByteArray, QByteArray>> headers;
        if (!range.isEmpty())
            headers.emplaceBack("Range", range);
        QNetworkReply *reply = get(server.url(QStringLiteral("/r.bin")), headers);
        QVERIFY(finished(reply));
        QCOMPARE(statusOf(reply), status);
        QCOMPARE(reply->rawHeader("Content-Range"), contentRange);
        QCOMPARE(reply->readAll(), expected);
    }

    // withoutRange() stands for a server that knows no ranges: it answers 200 with the body from
    // its first byte, and does not offer Accept-Ranges. Both an open range and a suffix are tried,
    // as either could be cut by mistake.
    void ignoringRangeSendsWholeBody()
    {
        const QByteArray body = TestMedia::patternBytes(0, 5000);
        TestHttpServer server;
        server.route(QStringLiteral("/whole"), HttpResponse::bytes(body).withoutRange());

        const CurlAnswer answer = curl({QStringLiteral("-H"), QStringLiteral("Range: bytes=100-"), server.urlText(QStringLiteral("/whole"))});
        QCOMPARE(answer.status, 200);
        QVERIFY(!answer.hasHeader("content-range"));
        QVERIFY(!answer.hasHeader("accept-ranges"));
        QCOMPARE(answer.body, body);

        QNetworkReply *reply = get(server.url(QStringLiteral("/whole")), {{"Range", "bytes=-10"}});
        QVERIFY(finished(reply));
        QCOMPARE(statusOf(reply), 200);
        QCOMPARE(reply->readAll(), body);
    }

    void redirectAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("absolute");
        for (const int status : {301, 302, 303, 307, 308}) {
            QTest::addRow("%d relative", status) << status << false;
            QTest::addRow("%d absolute", status) << status << true;
        }
    }

    void redirectAnswers()
    {
        QFETCH(int, status);
        QFETCH(bool, absolute);
        TestHttpServer server;
        // Built here and not in the rows, because an absolute address contains the port of this
        // very server.
        const QString location = absolute ? server.urlText(QStringLiteral("/target?a=1")) : QStringLiteral("/target?a=1");
        server.route(QStringLiteral("/from"), HttpResponse::redirect(location, status));
        server.route(QStringLiteral("/target"), HttpResponse::text(QStringLiteral("arrived")));

        // Without -L curl stops at the redirect, so the Location can be compared exactly as it was
        // given to the route.
        const CurlAnswer unfollowed = curl({server.urlText(QStringLiteral("/from"))});
        QCOMPARE(unfollowed.status, status);
        QCOMPARE(unfollowed.header("location"), location.toUtf8());

        const CurlAnswer followed = curl({QStringLiteral("-L"), server.urlText(QStringLiteral("/from"))});
        QCOMPARE(followed.exitCode, 0);
        // Two responses, the redirect and the page it leads to. The query in the Location must
        // reach the server too, although the route /target matches without it.
        QCOMPARE(followed.responses, 2);
        QCOMPARE(followed.status, 200);
        QCOMPARE(followed.body, QByteArray("arrived"));
        QCOMPARE(server.requests().last().target, QByteArray("/target?a=1"));
    }

    // The chain mixes the forms a Location may take: a path from the root, a full address, and a
    // name relative to the current folder. The last one, final?x=1, is resolved against /dir/r3
    // and so becomes /dir/final?x=1.
    void redirectChainIsFollowed()
    {
        TestHttpServer server;
        server.route(QStringLiteral("/r1"), HttpResponse::redirect(QStringLiteral("/r2"), 301));
        server.route(QStringLiteral("/r2"), HttpResponse::redirect(server.urlText(QStringLiteral("/dir/r3")), 302));
        server.route(QStringLiteral("/dir/r3"), HttpResponse::redirect(QStringLiteral("final?x=1"), 307));
        server.route(QStringLiteral("/dir/final"), HttpResponse::text(QStringLiteral("end of chain")));

        QNetworkReply *reply = get(server.url(QStringLiteral("/r1")));
        QVERIFY(finished(reply));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->url(), server.url(QStringLiteral("/dir/final?x=1")));
        QCOMPARE(reply->readAll(), QByteArray("end of chain"));

        // Qt's network access sometimes sends a request it was redirected to
        // twice (it does so against other servers too), so curl counts.
        server.clearRequests();
        const CurlAnswer answer = curl({QStringLiteral("-L"), server.urlText(QStringLiteral("/r1"))});
        // Three redirects (301, 302, 307) and the final 200.
        QCOMPARE(answer.responses, 4);
        QCOMPARE(answer.body, QByteArray("end of chain"));
        QList<QByteArray> targets;
        for (const HttpRequest &request : server.requests())
            targets << request.target;
        QCOMPARE(targets, (QList<QByteArray>{"/r1", "/r2", "/dir/r3", "/dir/final?x=1"}));
    }

    // The headers promise the full length, but the connection closes after the byte at the cut.
    // Clients must see this as an error and still keep the part that came.
    void truncatedBodyClosesEarly()
    {
        const QByteArray body = TestMedia::patternBytes(0, 10000);
        TestHttpServer server;
        server.route(QStringLiteral("/short"), HttpResponse::bytes(body).truncatedAt(4000));

        const CurlAnswer whole = curl({server.urlText(QStringLiteral("/short"))});
        QCOMPARE(whole.exitCode, 18); // CURLE_PARTIAL_FILE
        QCOMPARE(whole.header("content-length"), QByteArray("10000"));
        QCOMPARE(whole.body, body.left(4000));

        const CurlAnswer ranged = curl({QStringLiteral("-H"), QStringLiteral("Range: bytes=1000-"), server.urlText(QStringLiteral("/short"))});
        QCOMPARE(ranged.exitCode, 18);
        QCOMPARE(ranged.header("content-length"), QByteArray("9000"));
        // The cut is a position in the whole body and not a count of bytes sent: from 1000 up to
        // 4000 are 3000 bytes, although 9000 were announced for 1000 to 9999.
        QCOMPARE(ranged.body, body.mid(1000, 3000));

        QNetworkReply *reply = get(server.url(QStringLiteral("/short")));
        QVERIFY(finished(reply));
        QVERIFY(reply->error() != QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), body.left(4000));
    }

    // With no length announced, the close of the connection is what marks the end of the body, so
    // curl takes it as complete and exits with 0, unlike after a truncated one.
    void bodyWithoutContentLengthEndsAtClose()
    {
        TestHttpServer server;
        server.route(QStringLiteral("/stream"), HttpResponse::bytes(TestMedia::patternBytes(0, 3000)).withoutContentLength());
        const CurlAnswer answer = curl({server.urlText(QStringLiteral("/stream"))});
        QCOMPARE(answer.exitCode, 0);
        QVERIFY(!answer.hasHeader("content-length"));
        QCOMPARE(answer.body, TestMedia::patternBytes(0, 3000));
    }

    void dripSendsPiecesOverTime()
    {
        const QByteArray body = TestMedia::patternBytes(0, 500);
        TestHttpServer server;
        // 500 bytes in pieces of 100 make five pieces, 40 ms apart.
        server.route(QStringLiteral("/drip"), HttpResponse::bytes(body).dripping(100, 40ms));

        QElapsedTimer clock;
        clock.start();
        QNetworkReply *reply = get(server.url(QStringLiteral("/drip")));
        QByteArray received;
        int pieces = 0;
        // The reply outlives this function; what it calls here does not.
        QObject watching;
        connect(reply, &QNetworkReply::readyRead, &watching, [&] {
            received += reply->readAll();
            ++pieces;
        });
        QVERIFY(finished(reply));
        // Takes what may have arrived without a last readyRead, so the comparison covers the whole
        // body.
        received += reply->readAll();
        QCOMPARE(received, body);
        // Fewer than five are accepted, since pieces that arrive close together can be read as
        // one.
        QVERIFY2(pieces >= 3, qPrintable(QString::number(pieces)));
        // Five pieces leave four intervals between the first and the last.
        QVERIFY(clock.elapsed() >= 150);

        // curl's own clock gives a second measure. Four intervals of 40 ms make 160 ms; the limit
        // of 150 leaves room for timers that fire slightly early.
        const CurlAnswer answer = curl({QStringLiteral("-w"), QStringLiteral("%{time_total}"), server.urlText(QStringLiteral("/drip"))});
        QCOMPARE(answer.body, body);
        QVERIFY2(answer.standardOutput.toDouble() >= 0.15, answer.standardOutput.constData());
    }

    // Stops a transfer at a known byte, so that a test can act in the middle of it without
    // guessing at times. The server announces the pause with transferPaused and goes on at
    // releasePaused().
    void pausedTransferWaitsForRelease()
    {
        const QByteArray body = TestMedia::patternBytes(0, 4000);
        TestHttpServer server;
        server.route(QStringLiteral("/pause"), HttpResponse::bytes(body).pausingAt(1500));
        QSignalSpy paused(&server, &TestHttpServer::transferPaused);

        QNetworkReply *reply = get(server.url(QStringLiteral("/pause")));
        QVERIFY(paused.wait(10000));
        QCOMPARE(paused.first().first().value<HttpRequest>().target, QByteArray("/pause"));
        // Tried repeatedly, because the server can report the pause before its 1500 bytes have
        // reached the client.
        QTRY_COMPARE(reply->bytesAvailable(), 1500);
        QCOMPARE(server.pausedTransfers(), 1);
        // Gives bytes sent past the pause point time to arrive; without the wait the next two
        // checks could pass too early.
        QTest::qWait(100);
        QVERIFY(!reply->isFinished());
        QCOMPARE(reply->bytesAvailable(), 1500);

        server.releasePaused();
        QVERIFY(finished(reply));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), body);
        QCOMPARE(server.pausedTransfers(), 0);

        // A transfer that starts past the pause point runs through.
        QNetworkReply *resumed = get(server.url(QStringLiteral("/pause")), {{"Range", "bytes=2000-"}});
        QVERIFY(finished(resumed));
        QCOMPARE(resumed->readAll(), body.mid(2000));
        // Still the one pause of the first request: the second began at 2000, past the pause point
        // at 1500.
        QCOMPARE(paused.size(), 1);
    }

    void cancelledClientClosesItsConnection()
    {
        TestHttpServer server;
        // A pause at 0 holds the transfer before the first byte of the body, so it cannot end by
        // itself and only the client's abort can close it.
        server.route(QStringLiteral("/forever"), HttpResponse::bytes(TestMedia::patternBytes(0, 4000)).pausingAt(0));
        QSignalSpy paused(&server, &TestHttpServer::transferPaused);
        QNetworkReply *reply = get(server.url(QStringLiteral("/forever")));
        QVERIFY(paused.wait(10000));
        QCOMPARE(server.activeConnections(), 1);
        reply->abort();
        // The server learns of the abort through its socket, some time after the call. The paused
        // transfer must go with its connection, or it would stay counted for good.
        QTRY_COMPARE(server.activeConnections(), 0);
        QCOMPARE(server.pausedTransfers(), 0);
    }

    void requestLogRecordsEverything()
    {
        TestHttpServer server;
        server.route(QStringLiteral("/submit"), HttpResponse::text(QStringLiteral("thanks")));
        QSignalSpy received(&server, &TestHttpServer::requestReceived);
        const QDateTime before = QDateTime::currentDateTimeUtc();

        QNetworkRequest request(server.url(QStringLiteral("/submit?a=1&b=%20")));
        request.setRawHeader("X-Custom-Thing", "yes");
        request.setRawHeader("Content-Type", "application/json");
        QNetworkReply *reply = m_network.post(request, QByteArray("{\"k\":1}"));
        reply->setParent(this);
        QVERIFY(finished(reply));
        QCOMPARE(reply->readAll(), QByteArray("thanks"));

        QCOMPARE(received.size(), 1);
        // A copy, which stays valid when the log grows with the next request and is emptied at the
        // end.
        const HttpRequest logged = server.requests().first();
        QCOMPARE(received.first().first().value<HttpRequest>().target, logged.target);
        QCOMPARE(logged.method, QByteArray("POST"));
        // The escape %20 is kept in both target and query. Header names, in contrast, are found in
        // any case.
        QCOMPARE(logged.target, QByteArray("/submit?a=1&b=%20"));
        QCOMPARE(logged.path(), QByteArray("/submit"));
        QCOMPARE(logged.query(), QByteArray("a=1&b=%20"));
        QCOMPARE(logged.header("x-custom-thing"), QByteArray("yes"));
        QCOMPARE(logged.header("X-CUSTOM-THING"), QByteArray("yes"));
        QVERIFY(logged.hasHeader("host"));
        QVERIFY(!logged.hasHeader("x-absent"));
        QCOMPARE(logged.body, QByteArray("{\"k\":1}"));
        // One millisecond of slack on the early side allows for rounding between the two clock
        // readings.
        QVERIFY(logged.receivedAt >= before.addMSecs(-1) && logged.receivedAt <= QDateTime::currentDateTimeUtc());

        // curl asks before sending a large body (Expect: 100-continue).
        const QByteArray large = TestMedia::patternBytes(0, 2 * 1024 * 1024);
        QFile upload(QDir::temp().filePath(QStringLiteral("upload.bin")));
        QVERIFY(upload.open(QIODevice::WriteOnly));
        upload.write(large);
        upload.close();
        // The @ makes curl read the body from the file, and --data-binary sends it unchanged, line
        // breaks included, as the digest comparison below requires.
        const CurlAnswer answer = curl({QStringLiteral("-H"), QStringLiteral("Expect: 100-continue"), QStringLiteral("--data-binary"),
                                        QLatin1Char('@') + upload.fileName(), server.urlText(QStringLiteral("/submit"))});
        QCOMPARE(answer.status, 200);
        // The interim answer belongs to the same request, so the upload adds one entry to the log
        // and not two.
        QCOMPARE(received.size(), 2);
        // Looked up by path alone, so this finds the first request, which had a query, together
        // with the second, which had none.
        const QList<HttpRequest> posts = server.requestsFor("/submit");
        QCOMPARE(posts.size(), 2);
        QCOMPARE(posts.last().headerValues("expect"), QList<QByteArray>{"100-continue"});
        QCOMPARE(sha1(posts.last().body), sha1(large));
        QVERIFY(posts.last().msecsSinceStart >= posts.first().msecsSinceStart);

        server.clearRequests();
        QVERIFY(server.requests().isEmpty());
    }

    void handlerRouteAnswersFromTheRequest()
    {
        TestHttpServer server;
        // A route can hold a function instead of a fixed response. It is called with the request,
        // so one path can refuse with 401 and a challenge or answer with 201, depending on the
        // headers sent.
        server.route(QStringLiteral("/echo"), [](const HttpRequest &request) {
            if (request.header("authorization").isEmpty())
                return HttpResponse::error(401).withHeader("WWW-Authenticate", "Basic realm=\"test\"");
            return HttpResponse::json("{\"auth\":\"" + request.header("authorization") + "\"}").withStatus(201);
        });

        QNetworkReply *refused = get(server.url(QStringLiteral("/echo")));
        QVERIFY(finished(refused));
        // No credentials are supplied to Qt's client, so the 401 reaches the test as the final
        // answer.
        QCOMPARE(statusOf(refused), 401);
        QCOMPARE(refused->rawHeader("WWW-Authenticate"), QByteArray("Basic realm=\"test\""));

        const CurlAnswer answer = curl({QStringLiteral("-H"), QStringLiteral("Authorization: Bearer abc"), server.urlText(QStringLiteral("/echo"))});
        QCOMPARE(answer.status, 201);
        QCOMPARE(answer.header("content-type"), QByteArray("application/json"));
        QCOMPARE(answer.body, QByteArray("{\"auth\":\"Bearer abc\"}"));
    }

    void servesConnectionsConcurrently()
    {
        const QByteArray body = TestMedia::patternBytes(0, 100);
        TestHttpServer server;
        // Every transfer stops after 10 of its 100 bytes. All six can be paused together only if
        // the server handles its connections side by side; one at a time, the count would stay at
        // 1.
        server.route(QStringLiteral("/part"), HttpResponse::bytes(body).pausingAt(10));
        QList<QNetworkReply *> replies;
        for (int i = 0; i < 6; ++i) // the most connections QNetworkAccessManager opens to one host
            replies << get(server.url(QStringLiteral("/part?n=%1").arg(i)));
        QTRY_COMPARE(server.pausedTransfers(), 6);
        QCOMPARE(server.activeConnections(), 6);
        server.releasePaused();
        for (QNetworkReply *reply : replies) {
            QVERIFY(finished(reply));
            QCOMPARE(reply->readAll(), body);
        }
        // The replies can finish a little before the server has closed its side, hence the
        // repeated try.
        QTRY_COMPARE(server.activeConnections(), 0);
    }

    void largeFileDoesNotBlockOtherRequests()
    {
        constexpr qint64 size = 32 * 1024 * 1024;
        const QString pattern = TestMedia::patternFile(size);
        QVERIFY(!pattern.isEmpty());
        TestHttpServer server;
        server.route(QStringLiteral("/big.bin"), HttpResponse::file(pattern));
        server.route(QStringLiteral("/small"), HttpResponse::text(QStringLiteral("small")));

        // A client that reads slowly holds the big transfer back...
        QNetworkRequest request(server.url(QStringLiteral("/big.bin")));
        QNetworkReply *big = m_network.get(request);
        big->setParent(this);
        // With at most 64 KiB held by the reply, Qt stops reading from the socket, the system's
        // buffers fill up, and the server can no longer send.
        big->setReadBufferSize(64 * 1024);
        QTRY_VERIFY(big->bytesAvailable() > 0);

        // ...while other requests are answered at once, and the server
        // holds back the rest of the file instead of buffering it.
        const CurlAnswer small = curl({server.urlText(QStringLiteral("/small"))});
        QCOMPARE(small.body, QByteArray("small"));
        QVERIFY(!big->isFinished());
        // Of the 32 MiB at most 4 may wait in the server's memory. A server that read the whole
        // file at once would exceed this by far.
        QVERIFY2(server.unsentBytes() <= 4 * 1024 * 1024, qPrintable(QString::number(server.unsentBytes())));

        // 0 means no limit, so the rest now flows at full speed.
        big->setReadBufferSize(0);
        QCryptographicHash hash(QCryptographicHash::Sha1);
        qint64 total = 0;
        // The reply outlives this function; what it calls here does not.
        QObject watching;
        connect(big, &QNetworkReply::readyRead, &watching, [&] {
            const QByteArray chunk = big->readAll();
            total += chunk.size();
            hash.addData(chunk);
        });
        // Takes what had gathered before the connection above. No event runs between the two, so
        // these bytes are hashed ahead of any later chunk, which the digest depends on.
        const QByteArray first = big->readAll();
        total += first.size();
        hash.addData(first);
        QTRY_VERIFY_WITH_TIMEOUT(big->isFinished(), 30000);
        const QByteArray rest = big->readAll();
        total += rest.size();
        hash.addData(rest);
        QCOMPARE(big->error(), QNetworkReply::NoError);
        // The length is compared first: a wrong total points to lost or repeated bytes, a wrong
        // digest after it to changed or misplaced ones.
        QCOMPARE(total, size);

        QFile file(pattern);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCryptographicHash expected(QCryptographicHash::Sha1);
        expected.addData(&file);
        QCOMPARE(hash.result().toHex(), expected.result().toHex());

        // A range deep inside the file, not aligned to anything.
        const CurlAnswer tail = curl({QStringLiteral("-r"), QStringLiteral("12345677-"), server.urlText(QStringLiteral("/big.bin"))});
        QCOMPARE(tail.status, 206);
        // 33554432 - 12345677 = 21208755 bytes. The two ends are then compared with the pattern at
        // their own offsets, which would show a range that starts or stops a few bytes off.
        QCOMPARE(qint64(tail.body.size()), size - 12345677);
        QCOMPARE(tail.body.left(4096), TestMedia::patternBytes(12345677, 4096));
        QCOMPARE(tail.body.right(4096), TestMedia::patternBytes(size - 4096, 4096));
    }

    // Whatever is not a regular file inside the served folder gets 404: folders, names that climb
    // out with .., plain or percent-encoded, and a link whose target lies outside.
    void directoryRouteStaysInsideItsFolder_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("file") << "/files/a.txt" << 200 << QByteArray("text/plain; charset=utf-8");
        QTest::newRow("subfolder") << "/files/sub/b.vtt" << 200 << QByteArray("text/vtt; charset=utf-8");
        QTest::newRow("missing") << "/files/none.txt" << 404 << QByteArray();
        QTest::newRow("the folder itself") << "/files/" << 404 << QByteArray();
        QTest::newRow("a subfolder") << "/files/sub" << 404 << QByteArray();
        QTest::newRow("dot dot") << "/files/../secret.txt" << 404 << QByteArray();
        QTest::newRow("encoded dot dot") << "/files/%2e%2e/secret.txt" << 404 << QByteArray();
        QTest::newRow("link out of the folder") << "/files/link.txt" << 404 << QByteArray();
    }

    void directoryRouteStaysInsideItsFolder()
    {
        QFETCH(QString, target);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QTemporaryDir root;
        // The folder served is one level below the root, so that secret.txt can lie beside it,
        // exactly where /files/../secret.txt would lead.
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("served/sub")));
        const auto write = [&](const QString &relative, const QByteArray &bytes) {
            QFile file(root.filePath(relative));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        write(QStringLiteral("served/a.txt"), "a");
        write(QStringLiteral("served/sub/b.vtt"), "WEBVTT\n");
        write(QStringLiteral("secret.txt"), "secret");
        QVERIFY(QFile::link(root.filePath(QStringLiteral("secret.txt")), root.filePath(QStringLiteral("served/link.txt"))));

        TestHttpServer server;
        server.routeDirectory(QStringLiteral("/files/"), root.filePath(QStringLiteral("served")));
        // curl normally resolves .. before it sends a request; --path-as-is keeps it, so that the
        // server is the one to refuse it.
        const CurlAnswer answer = curl({QStringLiteral("--path-as-is"), server.urlText(target)});
        QCOMPARE(answer.status, status);
        // Checked apart from the status, so that an answer carrying the file's content fails
        // whatever its code.
        QVERIFY(!answer.body.contains("secret"));
        if (status == 200)
            QCOMPARE(answer.header("content-type"), contentType);
    }

    // Sent over the bare socket, as curl and Qt build well-formed requests. The first has no
    // target or version in its request line; the second announces a body length that is not a
    // number.
    void malformedRequestIsRefused()
    {
        TestHttpServer server;
        QVERIFY(exchange(server.port(), "NONSENSE\r\n\r\n").startsWith("HTTP/1.1 400 Bad Request\r\n"));
        QVERIFY(exchange(server.port(), "GET / HTTP/1.1\r\nContent-Length: many\r\n\r\n").startsWith("HTTP/1.1 400 Bad Request\r\n"));
    }
};

MIVELO_TEST_MAIN(TestTestHttpServer)
#include "tst_TestHttpServer.moc"
