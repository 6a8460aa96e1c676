#include "download/EngineReading.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QTest>

namespace {

const QString master = QStringLiteral("https://cdn.example/hls/master.m3u8");

// A format of the engine's reading of an HLS master, as the engine prints
// it: what it does not know is left out.
QJsonObject hls(const QString &id, const QString &url, const QJsonObject &more = {})
{
    QJsonObject format{{QStringLiteral("format_id"), id},
                       {QStringLiteral("url"), url},
                       {QStringLiteral("manifest_url"), master},
                       {QStringLiteral("protocol"), QStringLiteral("m3u8_native")},
                       {QStringLiteral("ext"), QStringLiteral("mp4")}};
    for (auto it = more.begin(); it != more.end(); ++it)
        format.insert(it.key(), it.value());
    return format;
}

// The sound-only rendition "NAME" of the master.
QJsonObject sound(const QString &name, const QString &language)
{
    return hls(QStringLiteral("aud-") + name, QStringLiteral("https://cdn.example/hls/") + name + QStringLiteral(".m3u8"),
               {{QStringLiteral("vcodec"), QStringLiteral("none")}, {QStringLiteral("language"), language}});
}

// A variant of the master whose codecs the engine does not know.
QJsonObject variant(const QString &name, const QJsonObject &more = {})
{
    QJsonObject extra{{QStringLiteral("height"), 240}};
    for (auto it = more.begin(); it != more.end(); ++it)
        extra.insert(it.key(), it.value());
    return hls(name, QStringLiteral("https://cdn.example/hls/") + name + QStringLiteral(".m3u8"), extra);
}

} // namespace

class TestEngineReading : public QObject
{
    Q_OBJECT

private slots:
    void separateSound_data()
    {
        QTest::addColumn<QJsonObject>("format");
        QTest::addColumn<QJsonArray>("others");
        QTest::addColumn<QString>("sound"); // the rendition's format_id; empty: none

        const QJsonArray italian{sound(QStringLiteral("it"), QStringLiteral("it"))};
        QTest::newRow("a variant of unknown sound") << variant(QStringLiteral("v0")) << italian << "aud-it";
        QTest::newRow("a variant of unknown sound, its codec known")
            << variant(QStringLiteral("v0"), {{QStringLiteral("vcodec"), QStringLiteral("avc1.42c015")}}) << italian
            << "aud-it";
        QTest::newRow("two renditions: the engine's best, its last")
            << variant(QStringLiteral("v0"))
            << QJsonArray{sound(QStringLiteral("en"), QStringLiteral("en")), sound(QStringLiteral("it"), QStringLiteral("it"))}
            << "aud-it";
        QTest::newRow("a variant with its own sound")
            << variant(QStringLiteral("v0"), {{QStringLiteral("acodec"), QStringLiteral("mp4a.40.2")}}) << italian << "";
        QTest::newRow("a variant known to have no sound")
            << variant(QStringLiteral("v0"), {{QStringLiteral("acodec"), QStringLiteral("none")}}) << italian << "";
        QTest::newRow("a sound rendition itself") << sound(QStringLiteral("en"), QStringLiteral("en")) << italian << "";
        QTest::newRow("no rendition") << variant(QStringLiteral("v0")) << QJsonArray() << "";
        QTest::newRow("the rendition of another master")
            << variant(QStringLiteral("v0"))
            << QJsonArray{[] {
                   QJsonObject other = sound(QStringLiteral("it"), QStringLiteral("it"));
                   other.insert(QStringLiteral("manifest_url"), QStringLiteral("https://cdn.example/altro.m3u8"));
                   return other;
               }()}
            << "";
        QTest::newRow("a file, not a variant")
            << QJsonObject{{QStringLiteral("format_id"), QStringLiteral("http")},
                           {QStringLiteral("url"), QStringLiteral("https://cdn.example/v.mp4")},
                           {QStringLiteral("protocol"), QStringLiteral("https")},
                           {QStringLiteral("manifest_url"), master}}
            << italian << "";
        QTest::newRow("sound that is a file, not a rendition")
            << variant(QStringLiteral("v0"))
            << QJsonArray{[] {
                   QJsonObject file = sound(QStringLiteral("it"), QStringLiteral("it"));
                   file.insert(QStringLiteral("protocol"), QStringLiteral("https"));
                   return file;
               }()}
            << "";
    }

    void separateSound()
    {
        QFETCH(QJsonObject, format);
        QFETCH(QJsonArray, others);
        QFETCH(QString, sound);
        QJsonArray formats = others;
        formats.append(format);
        const std::optional<QJsonObject> found = EngineReading::separateSound(format, formats);
        QCOMPARE(found ? found->value(QStringLiteral("format_id")).toString() : QString(), sound);
    }

    // The download's reading: the variants whose sound is apart become
    // pictures without sound, everything else stays, and the page goes.
    void forDownload()
    {
        const QJsonObject own = variant(QStringLiteral("v1"), {{QStringLiteral("acodec"), QStringLiteral("mp4a.40.2")}});
        const QJsonObject reading{
            {QStringLiteral("id"), QStringLiteral("master")},
            {QStringLiteral("title"), QStringLiteral("master")},
            {QStringLiteral("webpage_url"), master},
            {QStringLiteral("extractor"), QStringLiteral("generic")},
            {QStringLiteral("formats"), QJsonArray{sound(QStringLiteral("it"), QStringLiteral("it")),
                                                   variant(QStringLiteral("v0")), own}}};
        const QJsonObject corrected = EngineReading::forDownload(reading);

        QJsonObject expected = reading;
        expected.remove(QStringLiteral("webpage_url"));
        QJsonObject picture = variant(QStringLiteral("v0"));
        picture.insert(QStringLiteral("acodec"), QStringLiteral("none"));
        expected.insert(QStringLiteral("formats"),
                        QJsonArray{sound(QStringLiteral("it"), QStringLiteral("it")), picture, own});
        QCOMPARE(QJsonDocument(corrected).toJson(), QJsonDocument(expected).toJson());

        // A reading that is no master's stays as it is but for its page.
        QJsonObject file = reading;
        file.insert(QStringLiteral("formats"), QJsonArray{own});
        QJsonObject withoutPage = file;
        withoutPage.remove(QStringLiteral("webpage_url"));
        QCOMPARE(EngineReading::forDownload(file), withoutPage);
    }
};

MIVELO_TEST_MAIN(TestEngineReading)
#include "tst_EngineReading.moc"
