/*
 * Tests how a status document decides that a build is too old to go on, first on plain byte
 * strings and then over TLS against a local server. The static readings need no gate. The later
 * tests call configure() first and then check(), start() or restart(), and watch the result, the
 * signals and the server's request log. initTestCase() has to install the certificate before the
 * first connection, as every gate test but the plain http one depends on TLS.
 */
#include "app/updates/UpdateGate.h"
#include "support/Await.h"
#include "support/TestCertificate.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using TestSupport::HttpRequest;
using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;

namespace {

// Writes one release object as JSON. The texts go in without escaping, so a quote or backslash in
// them would break the document. Each arg() call fills the lowest marker left, so a version
// containing a percent sign and a digit could be filled by a later call.
QByteArray entry(const char *version, qint64 build, bool critical = false, const char *notes = "")
{
    return QStringLiteral("{\"version\":\"%1\",\"build\":%2,\"critical\":%3,\"notes\":\"%4\"}")
        .arg(QLatin1String(version))
        .arg(build)
        .arg(critical ? QLatin1String("true") : QLatin1String("false"))
        .arg(QLatin1String(notes))
        .toUtf8();
}

// A document with a minimum build and a latest entry.
QByteArray document(qint64 minimumBuild, qint64 latestBuild, const QByteArray &extra = {})
{
    // The one entry in the releases list repeats the latest build but is marked critical and has
    // notes, so the two can be told apart. extra is placed behind the list and has to bring its
    // own leading comma.
    return "{\"minimumBuild\":" + QByteArray::number(minimumBuild) + ",\"latest\":" + entry("2.1", latestBuild) +
           ",\"releases\":[" + entry("2.1", latestBuild, true, "- fix") + "]" + extra + "}";
}

} // namespace

class TestUpdateGate : public QObject
{
    Q_OBJECT

    TestSupport::TestCertificate m_certificate;

    // A gate polling the TLS server's "/app/status", with the feed beside it.
    UpdateGate::Configuration configurationFor(const TestHttpServer &server, qint64 build)
    {
        UpdateGate::Configuration configuration;
        // The status address is derived from the feed address by swapping the last path part, so
        // the tests must serve their document at "/app/status".
        configuration.statusURL = UpdateGate::statusURLForFeed(server.urlText(QStringLiteral("/app/feed.xml")));
        configuration.build = build;
        configuration.language = QStringLiteral("it");
        // 100 s is far longer than a test runs, so a polling gate sends nothing more after a good
        // answer. That lets the tests count requests exactly.
        configuration.timings.afterSuccess = 100'000ms;
        configuration.timings.afterFailure = {300ms, 1200ms, 6000ms};
        return configuration;
    }

private slots:
    void initTestCase()
    {
        // Trust applies to the whole process, so one certificate serves all the tests, each with
        // its own server.
        m_certificate = TestSupport::TestCertificate::make();
        m_certificate.trustInThisProcess();
    }

    void statusAddress_data()
    {
        QTest::addColumn<QString>("feed");
        QTest::addColumn<QString>("status");
        QTest::newRow("beside the feed") << "https://example.org/app/feed.xml" << "https://example.org/app/status";
        QTest::newRow("feed at the root") << "https://example.org/feed.xml" << "https://example.org/status";
        // The query goes together with the last path part: "/a/feed?x=1" becomes "/a/status".
        QTest::newRow("query dropped") << "https://example.org/a/feed?x=1" << "https://example.org/a/status";
        QTest::newRow("plain http") << "http://example.org/app/feed.xml" << "";
        // QUrl turns the scheme into lower case while parsing, so this row passes only if the
        // scheme is compared in the text as written.
        QTest::newRow("capital scheme") << "HTTPS://example.org/app/feed.xml" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("no host") << "https:///feed.xml" << "";
    }
    void statusAddress()
    {
        QFETCH(QString, feed);
        QFETCH(QString, status);
        const std::optional<QUrl> url = UpdateGate::statusURLForFeed(feed);
        // No address is compared as an empty string, which is what "" in the table stands for.
        QCOMPARE(url ? url->toString() : QString(), status);
    }

    void buildFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("build");
        QTest::newRow("plain") << "57" << qint64(57);
        QTest::newRow("plus") << "+57" << qint64(57);
        QTest::newRow("minus") << "-3" << qint64(-3);
        // Text that isn't a number from end to end gives 0, not the leading 12. A gate with build
        // 0 then makes no requests, as englishAndBuildZero() shows.
        QTest::newRow("letter") << "12a" << qint64(0);
        QTest::newRow("space") << " 12" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("sign only") << "+" << qint64(0);
        // One above the largest signed 64-bit value. The result is 0, neither wrapped to a
        // negative number nor held at the limit, which the next row shows is still readable.
        QTest::newRow("beyond 64 bits") << "9223372036854775808" << qint64(0);
        QTest::newRow("largest") << "9223372036854775807" << std::numeric_limits<qint64>::max();
        // Unicode classes these characters as digits too, so a test by character class would
        // accept them. Only ASCII digits count.
        QTest::newRow("arabic-indic digits") << QStringLiteral("\u0661\u0662") << qint64(0);
    }
    void buildFromText()
    {
        QFETCH(QString, text);
        QFETCH(qint64, build);
        QCOMPARE(UpdateGate::buildFromText(text), build);
    }

    // What the two readings make of a body, for build 10.
    void readings_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("required");
        QTest::addColumn<qint64>("newer"); // -1: none

        // Build 10 is below the minimum of 11, so an update is required, and 12 is newer than 10.
        QTest::newRow("too old") << document(11, 12) << true << qint64(12);
        // The minimum is inclusive: build 10 satisfies a minimum of 10, while 12 is still reported
        // as newer.
        QTest::newRow("minimum equals build") << document(10, 12) << false << qint64(12);
        QTest::newRow("latest is ours") << document(5, 10) << false << qint64(-1);
        // Without a latest entry there is nothing to update to, so a minimum of 11 doesn't shut
        // out build 10.
        QTest::newRow("no latest") << QByteArray("{\"minimumBuild\":11,\"releases\":[]}") << false << qint64(-1);
        QTest::newRow("null latest") << QByteArray("{\"minimumBuild\":11,\"latest\":null,\"releases\":[]}") << false
                                     << qint64(-1);
        // A missing minimum removes the requirement but leaves the document readable, so 11 is
        // still found.
        QTest::newRow("no minimum") << QByteArray("{\"latest\":" + entry("2", 11) + ",\"releases\":[]}") << false
                                    << qint64(11);
        // The list itself is mandatory, though it may be empty as in the next row. Without it the
        // whole document is refused, and the newer build 12 goes with it.
        QTest::newRow("releases missing") << QByteArray("{\"minimumBuild\":11,\"latest\":" + entry("2", 12) + "}")
                                          << false << qint64(-1);
        QTest::newRow("releases empty") << QByteArray("{\"minimumBuild\":11,\"latest\":" + entry("2", 12) +
                                                      ",\"releases\":[]}")
                                        << true << qint64(12);
        QTest::newRow("empty") << QByteArray() << false << qint64(-1);
        QTest::newRow("not json") << QByteArray("<html>minimumBuild</html>") << false << qint64(-1);
        QTest::newRow("array") << QByteArray("[]") << false << qint64(-1);
        // Numbers written as text aren't converted. They make the document unreadable for both
        // readings.
        QTest::newRow("build as text")
            << QByteArray("{\"minimumBuild\":\"11\",\"latest\":{\"version\":\"2\",\"build\":\"12\",\"critical\":false,\"notes\":\"\"},\"releases\":[]}")
            << false << qint64(-1);
        // This is 2 to the power of 64. The bad minimum isn't treated like a missing one: the
        // document is refused, so 12 isn't reported either.
        QTest::newRow("minimum beyond 64 bits") << document(0, 12).replace("\"minimumBuild\":0", "\"minimumBuild\":18446744073709551616")
                                                << false << qint64(-1);
        QTest::newRow("build beyond 64 bits")
            << QByteArray("{\"minimumBuild\":11,\"latest\":{\"version\":\"2\",\"build\":99999999999999999999,\"critical\":false,\"notes\":\"\"},\"releases\":[]}")
            << false << qint64(-1);
        // The search text includes "critical":false so that the replacement reaches the latest
        // entry alone. The entry in the list is critical and keeps its build of 12.
        QTest::newRow("fractional build") << document(11, 12).replace("\"build\":12,\"critical\":false", "\"build\":12.5,\"critical\":false")
                                          << false << qint64(-1);
        QTest::newRow("entry lacks notes")
            << QByteArray("{\"minimumBuild\":11,\"latest\":{\"version\":\"2\",\"build\":12,\"critical\":false},\"releases\":[]}")
            << false << qint64(-1);
        // One incomplete entry in the list is enough to refuse the document, even though latest
        // itself is complete.
        QTest::newRow("release lacks critical")
            << QByteArray("{\"minimumBuild\":11,\"latest\":" + entry("2", 12) +
                          ",\"releases\":[{\"version\":\"2\",\"build\":12,\"notes\":\"\"}]}")
            << false << qint64(-1);
        // The renamed key counts as missing, not as an error, so the result matches the row
        // without a minimum: nothing required, 12 found.
        QTest::newRow("keys are case-sensitive") << document(11, 12).replace("minimumBuild", "MinimumBuild") << false
                                                 << qint64(12);
        // A download of the wrong JSON type refuses the document, whereas null or an address that
        // can't be used merely loses the link, as downloadAddress() shows.
        QTest::newRow("download as number") << document(11, 12, ",\"download\":5") << false << qint64(-1);
        QTest::newRow("deep nesting") << QByteArray(100000, '[') << false << qint64(-1);
        // These brackets are balanced and the body is about 10 KB, so neither a syntax error nor
        // the size limit explains the refusal: the depth does.
        QTest::newRow("deep nesting inside")
            << document(11, 12, ",\"extra\":" + QByteArray(5000, '[') + QByteArray(5000, ']')) << false << qint64(-1);
        // The padding alone is 71680 bytes, above 65536. Apart from its size the document would
        // require an update.
        QTest::newRow("over 64 KiB") << document(11, 12, ",\"pad\":\"" + QByteArray(70 * 1024, 'x') + "\"") << false
                                     << qint64(-1);
    }
    void readings()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, required);
        QFETCH(qint64, newer);
        // Both readings take the same body and the same build 10, but their answers are separate:
        // a row may give no requirement and still name a newer build.
        QCOMPARE(UpdateGate::requiredFrom(body, 10).has_value(), required);
        const std::optional<qint64> latest = UpdateGate::latestBuildIfNewer(body, 10);
        // -1 can't be mistaken for a real result, since a reported build has to be above 10.
        QCOMPARE(latest.value_or(-1), newer);
    }

    void requiredValue()
    {
        // The releases stand in the order 40, 57, 50, 50, so neither the document's order nor its
        // reverse would pass. The two entries with build 50 differ in version, which makes their
        // relative order visible.
        const QByteArray body = "{\"minimumBuild\":11,\"latest\":{\"version\":\"2.1\",\"build\":57,\"critical\":true,\"notes\":\"a\"},\n"
"            \"download\":\"https://example.org/get\",\n"
"            \"releases\":[{\"version\":\"1.9\",\"build\":40,\"critical\":false,\"notes\":\"old\"},\n"
"                        {\"version\":\"2.1\",\"build\":57,\"critical\":true,\"notes\":\"new\"},\n"
"                        {\"version\":\"2.0b\",\"build\":50,\"critical\":false,\"notes\":\"first\"},\n"
"                        {\"version\":\"2.0\",\"build\":50,\"critical\":false,\"notes\":\"second\"}]}";
        const std::optional<UpdateGate::Required> required = UpdateGate::requiredFrom(body, 10);
        QVERIFY(required);
        QCOMPARE(required->latestVersion, QStringLiteral("2.1"));
        QCOMPARE(required->latestBuild, 57);
        QCOMPARE(required->minimumBuild, 11);
        QCOMPARE(required->download, QUrl(QStringLiteral("https://example.org/get")));
        QStringList order;
        for (const UpdateGate::Release &release : required->releases)
            order << release.version;
        // Highest build first; equal builds keep the document's order.
        QCOMPARE(order, QStringList({"2.1", "2.0b", "2.0", "1.9"}));
        // The flag has to move along with its release: 2.1 is second in the document and first
        // after sorting.
        QVERIFY(required->releases.first().critical);
    }

    void downloadAddress_data()
    {
        // The column holds raw JSON with its quotes, so that null, an absent key and a string can
        // all be written. Empty bytes leave the key out.
        QTest::addColumn<QByteArray>("download");
        QTest::addColumn<QString>("expected");
        QTest::newRow("https") << QByteArray("\"https://example.org/get\"") << "https://example.org/get";
        QTest::newRow("absent") << QByteArray() << "";
        QTest::newRow("null") << QByteArray("null") << "";
        QTest::newRow("http") << QByteArray("\"http://example.org/get\"") << "";
        QTest::newRow("file") << QByteArray("\"file:///etc/passwd\"") << "";
        QTest::newRow("javascript") << QByteArray("\"javascript:alert(1)\"") << "";
        QTest::newRow("not an address") << QByteArray("\"https://exa mple.org/\"") << "";
    }
    void downloadAddress()
    {
        QFETCH(QByteArray, download);
        QFETCH(QString, expected);
        const QByteArray body = document(11, 12, download.isEmpty() ? QByteArray() : ",\"download\":" + download);
        const std::optional<UpdateGate::Required> required = UpdateGate::requiredFrom(body, 10);
        // A refused address costs only the link. The minimum of 11 still applies to build 10, so
        // the requirement has to exist in all rows.
        QVERIFY(required);
        QCOMPARE(required->download ? required->download->toString() : QString(), expected);
    }

    // The request as the server sees it, and the gate closing.
    void checkClosesGate()
    {
        TestHttpServer server(m_certificate.serverConfiguration());
        // The minimum of 43 is one above the configured build 42, so the first answer closes the
        // gate.
        server.route(QStringLiteral("/app/status"), HttpResponse::json(document(43, 44)));
        UpdateGate gate;
        int backgroundChecks = 0;
        UpdateGate::Configuration configuration = configurationFor(server, 42);
        configuration.checkInBackground = [&] { ++backgroundChecks; };
        gate.configure(configuration);
        // Created after configure(), so it counts just the signals that come from the checks.
        QSignalSpy changed(&gate, &UpdateGate::requiredChanged);

        QVERIFY(TestSupport::await(gate.check()));
        QCOMPARE(server.requests().size(), 1);
        const HttpRequest request = server.requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path(), QByteArray("/app/status"));
        QCOMPARE(request.query(), QByteArray("build=42&lang=it"));
        QCOMPARE(request.header("user-agent"), QByteArray("Mivelo/42"));
        QVERIFY(gate.isClosed());
        QCOMPARE(gate.required()->latestBuild, 44);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(backgroundChecks, 1);

        // A later document with a lower minimum does not reopen the gate,
        // yet newer builds still ask for a background check.
        server.route(QStringLiteral("/app/status"), HttpResponse::json(document(1, 45)));
        QVERIFY(TestSupport::await(gate.check()));
        QVERIFY(gate.isClosed());
        // The first requirement is kept whole: latestBuild stays 44 although the second document
        // names 45, and no further signal is sent.
        QCOMPARE(gate.required()->latestBuild, 44);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(backgroundChecks, 2);
    }

    void englishAndBuildZero()
    {
        TestHttpServer server(m_certificate.serverConfiguration());
        server.route(QStringLiteral("/app/status"), HttpResponse::json(document(43, 44)));
        UpdateGate gate;
        UpdateGate::Configuration configuration = configurationFor(server, 7);
        configuration.language = QStringLiteral("en");
        gate.configure(configuration);
        QVERIFY(TestSupport::await(gate.check()));
        QCOMPARE(server.requests().last().query(), QByteArray("build=7&lang=en"));

        // Build 0: success without a request.
        UpdateGate unnumbered;
        unnumbered.configure(configurationFor(server, 0));
        QVERIFY(TestSupport::await(unnumbered.check()));
        // This is still the first gate's request; the gate with build 0 added none, though it
        // shares the server.
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(!unnumbered.isClosed());
    }

    // Responses that are failures, and bodies that are successes changing nothing.
    void responses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        // Success isn't the whole 2xx range: 204 brings no document and counts as a failure.
        QTest::newRow("204") << 204 << QByteArray() << false;
        QTest::newRow("304") << 304 << QByteArray() << false;
        // This body would close a gate at build 42, so the open gate afterwards shows that the
        // body of an error answer isn't acted on.
        QTest::newRow("500") << 500 << document(43, 44) << false;
        QTest::newRow("404") << 404 << document(43, 44) << false;
        // With status 200 the check succeeds even if the body can't be read. The gate simply stays
        // open.
        QTest::newRow("200 empty") << 200 << QByteArray() << true;
        // The length is given because the data starts with a zero byte, where the constructor
        // would otherwise stop. The sixth byte is the literal's own terminator.
        QTest::newRow("200 garbage") << 200 << QByteArray("\x00\xff{{{", 6) << true;
        QTest::newRow("200 10 MB") << 200 << QByteArray(10 * 1024 * 1024, '{') << true;
        // Valid JSON with a minimum above build 42, so only its size keeps it from closing the
        // gate.
        QTest::newRow("200 10 MB document") << 200 << document(43, 44, ",\"pad\":\"" + QByteArray(10 * 1024 * 1024, 'x') + "\"")
                                            << true;
        QTest::newRow("200 deep nesting") << 200 << QByteArray(1'000'000, '[') << true;
        QTest::newRow("200 build as text")
            << 200 << QByteArray("{\"minimumBuild\":\"99\",\"latest\":{\"version\":\"2\",\"build\":\"99\",\"critical\":false,\"notes\":\"\"},\"releases\":[]}")
            << true;
        QTest::newRow("200 javascript download") << 200 << document(43, 44, ",\"download\":\"javascript:alert(1)\"") << true;
    }
    void responses()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        TestHttpServer server(m_certificate.serverConfiguration());
        server.route(QStringLiteral("/app/status"), HttpResponse::bytes(body, "application/json").withStatus(status));
        UpdateGate gate;
        gate.configure(configurationFor(server, 42));
        QCOMPARE(TestSupport::await(gate.check()), success);
        // The row's tag singles out the one body that is both readable and asks for more than
        // build 42.
        const bool javascript = QByteArray(QTest::currentDataTag()) == "200 javascript download";
        // Only a readable document closes the gate; its script address never counts.
        QCOMPARE(gate.isClosed(), javascript);
        if (javascript)
            QVERIFY(!gate.required()->download);
    }

    // A certificate nobody trusts: TLS checks stay on, the request fails.
    void untrustedCertificateFails()
    {
        const TestSupport::TestCertificate stranger = TestSupport::TestCertificate::make();
        TestHttpServer server(stranger.serverConfiguration());
        server.route(QStringLiteral("/app/status"), HttpResponse::json(document(43, 44)));
        UpdateGate gate;
        gate.configure(configurationFor(server, 42));
        QVERIFY(!TestSupport::await(gate.check()));
        QVERIFY(!gate.isClosed());
        // The handshake fails before any HTTP is sent, so the server has no request to log.
        QVERIFY(server.requests().isEmpty());
    }

    // Plain http never gets a status address, so nothing is polled.
    void plainHttpNeverPolls()
    {
        TestHttpServer server;
        server.route(QStringLiteral("/app/status"), HttpResponse::json(document(43, 44)));
        UpdateGate gate;
        UpdateGate::Configuration configuration;
        configuration.statusURL = UpdateGate::statusURLForFeed(server.urlText(QStringLiteral("/app/feed.xml")));
        configuration.build = 42;
        gate.configure(configuration);
        gate.start();
        QVERIFY(!gate.isPolling());
        // Gives a poll that started by mistake time to reach the server before the log is checked.
        QTest::qWait(100);
        QVERIFY(server.requests().isEmpty());
    }

    // Failures wait 30, 120, then 600 s (shortened here to 300, 1200, 6000 ms);
    // a wake restarts the polling with a request at once and the count at 0.
    void failuresBackOff()
    {
        TestHttpServer server(m_certificate.serverConfiguration());
        server.route(QStringLiteral("/app/status"), HttpResponse::error(500));
        UpdateGate gate;
        // Three different waits, the third too long to pass in a test: the
        // order of the waits shows which one each failure took.
        UpdateGate::Configuration configuration = configurationFor(server, 42);
        configuration.timings.afterFailure = {30ms, 60ms, 1h};
        gate.configure(configuration);
        QSignalSpy finished(&gate, &UpdateGate::checkFinished);
        QSignalSpy waits(&gate, &UpdateGate::waitStarted);
        const auto waited = [&waits] {
            QList<qint64> list;
            // The signal's first argument is the wait in milliseconds, so the 1h step appears as
            // 3'600'000.
            for (const QList<QVariant> &arguments : waits)
                list << arguments.constFirst().toLongLong();
            return list;
        };
        gate.start();
        QVERIFY(gate.isPolling());
        // Each wait is reported when it begins. Three reports therefore take only the 30 ms and 60
        // ms waits plus three requests, while the hour has begun but isn't over.
        QTRY_COMPARE_WITH_TIMEOUT(waits.size(), 3, 10000);
        QCOMPARE(waited(), (QList<qint64>{30, 60, 3'600'000}));
        QCOMPARE(server.requests().size(), 3);
        QVERIFY(gate.isPolling());

        // A wake: at once a request, then the first short wait again; now a
        // success, so the success interval follows.
        int answered = 0;
        // The first request after the wake gets a 503 and later ones a good document. Its minimum
        // of 1 and latest build of 42 leave a gate at build 42 open with nothing newer to find.
        server.route(QStringLiteral("/app/status"), [&answered](const HttpRequest &) {
            return ++answered == 1 ? HttpResponse::error(503) : HttpResponse::json(document(1, 42));
        });
        // Both logs are emptied before restart(), because its request goes out at once and has to
        // be counted.
        server.clearRequests();
        waits.clear();
        gate.restart();
        QTRY_COMPARE_WITH_TIMEOUT(waits.size(), 2, 10000);
        // 30 shows that the failure count began again at 0; a count carried over from the three
        // earlier failures would not pick the first step.
        QCOMPARE(waited(), (QList<qint64>{30, 100'000}));
        QCOMPARE(server.requests().size(), 2);
        QVERIFY(!gate.isClosed());
        // Three failures before the wake, then one failure and one success after it, make five
        // finished checks.
        QVERIFY(finished.size() >= 5);
    }

    // start() twice polls once.
    void startTwice()
    {
        TestHttpServer server(m_certificate.serverConfiguration());
        server.route(QStringLiteral("/app/status"), HttpResponse::json(document(43, 44)));
        UpdateGate gate;
        gate.configure(configurationFor(server, 42));
        gate.start();
        gate.start();
        QTRY_VERIFY(gate.isClosed());
        // A second polling loop would send its request within this time. The single loop is
        // waiting out its 100 s after the good answer, so the count has to stay at 1.
        QTest::qWait(200);
        QCOMPARE(server.requests().size(), 1);
    }

    void sortReleases()
    {
        // b and c share build 3 and only c is critical. With b still ahead, the sort is stable and
        // pays no heed to the flag.
        QList<UpdateGate::Release> releases{{"a", 1, false, {}}, {"b", 3, false, {}}, {"c", 3, true, {}}, {"d", 2, false, {}}};
        UpdateGate::sortReleases(releases);
        QStringList order;
        for (const auto &release : releases)
            order << release.version;
        QCOMPARE(order, QStringList({"b", "c", "d", "a"}));
    }
};

MIVELO_TEST_MAIN(TestUpdateGate)
#include "tst_UpdateGate.moc"
