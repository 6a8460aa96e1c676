#include "base/JsonTree.h"
#include "base/StoredJson.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

class TestJsonTree : public QObject
{
    Q_OBJECT

private slots:
    void syntax_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        const auto row = [](const char *name, const QByteArray &text, bool valid) { QTest::addRow("%s", name) << text << valid; };
        row("empty array", "[]", true);
        row("nested", " {\"a\" : [1, -0, 2.5e-3, 1E5, true, false, null, \"x\", {}, []]}\r\n", true);
        row("escapes", "[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e8\\ud83d\\ude00\"]", true);
        row("byte-order mark", "\xEF\xBB\xBF[1]", true);
        row("scalar at top", "42", true);
        row("lone surrogate escape", "[\"\\udc00\"]", true);
        row("empty text", "", false);
        row("only spaces", "  \n", false);
        row("trailing comma", "[1,]", false);
        row("trailing comma in object", "{\"a\":1,}", false);
        row("leading zero", "[01]", false);
        row("plus sign", "[+1]", false);
        row("bare fraction", "[.5]", false);
        row("dot without digits", "[1.]", false);
        row("exponent without digits", "[1e]", false);
        row("unquoted key", "{a:1}", false);
        row("single quotes", "['a']", false);
        row("control character in text", "[\"a\tb\"]", false);
        row("unknown escape", "[\"\\x41\"]", false);
        row("short unicode escape", "[\"\\u12\"]", false);
        row("cut short", "[{\"a\":", false);
        row("two values", "[] []", false);
        row("NaN literal", "[NaN]", false);
        row("Infinity literal", "[Infinity]", false);
        row("misspelt literal", "[tru]", false);
        row("invalid UTF-8", "[\"\xff\"]", false);
        row("missing colon", "{\"a\" 1}", false);
        row("missing comma", "[1 2]", false);
        row("comment", "[1] // x", false);
        row("deep but allowed", QByteArray(JsonTree::maxDepth, '[') + QByteArray(JsonTree::maxDepth, ']'), true);
        row("too deep", QByteArray(JsonTree::maxDepth + 1, '[') + QByteArray(JsonTree::maxDepth + 1, ']'), false);
    }

    void syntax()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QCOMPARE(JsonTree::parse(text).has_value(), valid);
    }

    void values()
    {
        const std::optional<JsonTree> tree = JsonTree::parse(
            "{\"n\": 9007199254740993, \"f\": 1.0, \"big\": 1e400, \"tiny\": -1e-400, \"neg\": -7,\n"
            "                \"s\": \"caff\\u00e8 \\\"bar\\\"\", \"d\": 1, \"d\": 2, \"\\u0069d\": \"escaped key\", \"a\": [1, \"two\", null]}");
        QVERIFY(tree);
        const JsonTree::Value root = tree->root();
        QVERIFY(root.isObject());
        QCOMPARE(root.size(), 10);
        QCOMPARE(root.member(QLatin1String("n")).exactInteger(), Q_INT64_C(9007199254740993));
        QCOMPARE(root.member(QLatin1String("f")).exactInteger(), std::nullopt);
        QCOMPARE(root.member(QLatin1String("f")).toDouble(), 1.0);
        QVERIFY(std::isinf(root.member(QLatin1String("big")).toDouble()));
        QCOMPARE(root.member(QLatin1String("tiny")).toDouble(), 0.0);
        QCOMPARE(root.member(QLatin1String("neg")).exactInteger(), -7);
        QCOMPARE(root.member(QLatin1String("s")).toString(), QStringLiteral("caffè \"bar\""));
        QCOMPARE(root.member(QLatin1String("d")).exactInteger(), 2); // the last of a repeated key
        QCOMPARE(root.member(QLatin1String("id")).toString(), QStringLiteral("escaped key"));
        QVERIFY(root.member(QLatin1String("missing")).isUndefined());
        QVERIFY(root.member(QLatin1String("s")).member(QLatin1String("x")).isUndefined());

        QStringList kinds;
        for (const JsonTree::Value &element : root.member(QLatin1String("a")))
            kinds.append(element.isNumber() ? QStringLiteral("number") : element.isString() ? element.toString() : QStringLiteral("null"));
        QCOMPARE(kinds, (QStringList{QStringLiteral("number"), QStringLiteral("two"), QStringLiteral("null")}));
    }

    void writtenTextsReadBackEverywhere_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addRow("plain") << QStringLiteral("Video");
        QTest::addRow("quotes and backslashes") << QStringLiteral("a \"b\" \\ c / d");
        QTest::addRow("control characters") << QString::fromUtf8("line\nbreak\ttab\r\x01\x1f\x7f");
        QTest::addRow("accents and dashes") << QStringLiteral("Perché – così “bene”");
        QTest::addRow("outside the basic plane") << QStringLiteral("emoji \U0001F600 and \U00020000");
        QTest::addRow("empty") << QString();
    }

    void writtenTextsReadBackEverywhere()
    {
        QFETCH(QString, text);
        StoredJson::Writer writer;
        writer.beginArray();
        writer.write(text);
        writer.write(-2.5e-7);
        writer.write(Q_INT64_C(-9223372036854775807));
        writer.endArray();
        const QByteArray bytes = writer.take();

        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(document.array().at(0).toString(), text);
        QCOMPARE(document.array().at(1).toDouble(), -2.5e-7);

        const std::optional<JsonTree> tree = JsonTree::parse(bytes);
        QVERIFY(tree);
        JsonTree::Iterator it = tree->root().begin();
        QCOMPARE((*it).toString(), text);
        QCOMPARE((*++it).toDouble(), -2.5e-7);
        QCOMPARE((*++it).exactInteger(), Q_INT64_C(-9223372036854775807));
    }

    void loneSurrogateBecomesAReplacementCharacter()
    {
        StoredJson::Writer writer;
        writer.write(QString(QChar(0xD800)) + u'x');
        const QByteArray bytes = writer.take();
        QVERIFY(QByteArrayView(bytes).isValidUtf8());
        QCOMPARE(JsonTree::parse(bytes)->root().toString(), QString(QChar(QChar::ReplacementCharacter)) + u'x');
    }
};

MIVELO_TEST_MAIN(TestJsonTree)
#include "tst_JsonTree.moc"
