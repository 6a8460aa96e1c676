#include "app/shell/AppModel.h"
#include "base/ExtensionMessage.h"
#include "base/HandOff.h"
#include "support/DataRows.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

using TestSupport::optionalText;

class TestHandOff : public QObject
{
    Q_OBJECT

private slots:
    // Every web page address comes back from the link exactly as it went in,
    // through the application's own reading of the link.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("plain") << QStringLiteral("http://127.0.0.1:8000/a");
        QTest::newRow("query with & and =") << QStringLiteral("http://127.0.0.1:8000/v.mp4?a=1&b=2&url=x");
        QTest::newRow("fragment") << QStringLiteral("https://example.org/watch?v=1#t=30");
        QTest::newRow("escapes kept") << QStringLiteral("https://example.org/a%20b/%41?q=%26%3D%25");
        QTest::newRow("plus sign") << QStringLiteral("https://example.org/search?q=a+b");
        QTest::newRow("non-ASCII") << QStringLiteral("https://example.org/città/è?ö=ü");
        QTest::newRow("capital scheme and host") << QStringLiteral("HTTP://Example.ORG/Path");
        QTest::newRow("user and port") << QStringLiteral("https://user@example.org:8443/x");
        QTest::newRow("IPv6 host") << QStringLiteral("http://[::1]:8000/v");
        QTest::newRow("a mivelo link inside") << QStringLiteral("https://example.org/?next=mivelo://browse?url=x");
    }
    void roundTrip()
    {
        QFETCH(QString, address);
        for (const HandOff::Host host : {HandOff::Host::download, HandOff::Host::browse}) {
            const std::optional<QString> link = HandOff::url(host, address);
            QVERIFY(link);
            const QUrl parsed(*link, QUrl::StrictMode);
            QVERIFY2(parsed.isValid(), qPrintable(*link));
            QCOMPARE(parsed.scheme(), QStringLiteral("mivelo"));
            QCOMPARE(parsed.host(), host == HandOff::Host::browse ? QStringLiteral("browse") : QStringLiteral("download"));
            QCOMPARE(parsed.path(), QString());
            QVERIFY(!parsed.hasFragment());
            const QUrlQuery query(parsed);
            QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 1);
            QCOMPARE(query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded), address);
            // What the application takes out of the link.
            QCOMPARE(AppModel::normalizedAddress(*link), std::optional<QString>(address));
        }
    }

    // No link for what is not a web page address.
    void refused_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("empty") << QString();
        QTest::newRow("script") << QStringLiteral("javascript:alert(1)");
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd");
        QTest::newRow("mail") << QStringLiteral("mailto:x@y.example");
        QTest::newRow("data") << QStringLiteral("data:text/html,<b>x</b>");
        QTest::newRow("no host") << QStringLiteral("http:///path");
        QTest::newRow("scheme only") << QStringLiteral("https:");
        QTest::newRow("relative") << QStringLiteral("//example.org/a");
        QTest::newRow("words") << QStringLiteral("not an address");
        QTest::newRow("a mivelo link") << QStringLiteral("mivelo://download?url=http%3A%2F%2Fa%2F");
        QTest::newRow("space in host") << QStringLiteral("http://exa mple.org/");
    }
    void refused()
    {
        QFETCH(QString, address);
        QCOMPARE(HandOff::url(HandOff::Host::download, address), std::nullopt);
        QVERIFY(!HandOff::isWebPageAddress(address));
    }

    // The extension's messages: the link each asks for, or none.
    void extensionMessage_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("expected");

        const QString none;
        QTest::newRow("download") << QByteArray("{\"url\":\"http://127.0.0.1:8000/a\",\"action\":\"download\"}")
                                  << QStringLiteral("mivelo://download?url=http%3A%2F%2F127.0.0.1%3A8000%2Fa");
        QTest::newRow("no action") << QByteArray("{\"url\":\"https://a.example/\"}")
                                   << QStringLiteral("mivelo://download?url=https%3A%2F%2Fa.example%2F");
        QTest::newRow("browse, capital scheme kept")
            << QByteArray("{\"url\":\"HTTP://127.0.0.1/x\",\"action\":\"browse\"}")
            << QStringLiteral("mivelo://browse?url=HTTP%3A%2F%2F127.0.0.1%2Fx");
        QTest::newRow("Browse is no browse") << QByteArray("{\"url\":\"http://a.example/\",\"action\":\"Browse\"}")
                                             << QStringLiteral("mivelo://download?url=http%3A%2F%2Fa.example%2F");
        QTest::newRow("action a number") << QByteArray("{\"url\":\"http://a.example/\",\"action\":1}")
                                         << QStringLiteral("mivelo://download?url=http%3A%2F%2Fa.example%2F");
        QTest::newRow("other keys ignored") << QByteArray("{\"url\":\"http://a.example/\",\"extra\":[\"--exec\"]}")
                                            << QStringLiteral("mivelo://download?url=http%3A%2F%2Fa.example%2F");
        QTest::newRow("script") << QByteArray("{\"url\":\"javascript:1\"}") << none;
        QTest::newRow("file") << QByteArray("{\"url\":\"file:///etc/passwd\"}") << none;
        QTest::newRow("not an address") << QByteArray("{\"url\":\"hello\"}") << none;
        QTest::newRow("url a number") << QByteArray("{\"url\":5}") << none;
        QTest::newRow("url null") << QByteArray("{\"url\":null}") << none;
        QTest::newRow("no url") << QByteArray("{\"action\":\"browse\"}") << none;
        QTest::newRow("array") << QByteArray("[\"http://a.example/\"]") << none;
        QTest::newRow("string") << QByteArray("\"http://a.example/\"") << none;
        QTest::newRow("not JSON") << QByteArray("url=http://a.example/") << none;
        QTest::newRow("trailing bytes") << QByteArray("{\"url\":\"http://a.example/\"} x") << none;
        QTest::newRow("cut short") << QByteArray("{\"url\":\"http://a.example/\"") << none;
        QTest::newRow("empty") << QByteArray() << none;
        QTest::newRow("invalid UTF-8") << QByteArray("{\"url\":\"http://a.example/\xff\"}") << none;
    }
    void extensionMessage()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, expected);
        QCOMPARE(ExtensionMessage::handOffURL(message), optionalText(expected));
    }

    // A page handed over: "ok" alone. One that was not: "ok" false, and the
    // reason as the user reads it (plain text, quotes and all).
    void reply()
    {
        const QJsonDocument accepted = QJsonDocument::fromJson(ExtensionMessage::accepted());
        QVERIFY(accepted.isObject());
        QCOMPARE(accepted.object(), (QJsonObject{{QStringLiteral("ok"), true}}));
        const QString reason = QStringLiteral("Ci sono già troppi indirizzi in attesa: \"questo\" <b>no</b>.\n");
        const QJsonDocument refused = QJsonDocument::fromJson(ExtensionMessage::refused(reason));
        QVERIFY(refused.isObject());
        QCOMPARE(refused.object(), (QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), reason}}));
    }
};

MIVELO_TEST_MAIN(TestHandOff)
#include "tst_HandOff.moc"
