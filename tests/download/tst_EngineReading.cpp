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
    // The master that tells a variant's sound: that of a variant with a
    // picture beside the sound renditions of the same master, whatever the
    // engine made of its codecs.
    void masterWithSeparateSound_data()
    {
        QTest::addColumn<QJsonObject>("format");
        QTest::addColumn<QJsonArray>("others");
        QTest::addColumn<bool>("named"); // the format names the master

        const QJsonArray italian{sound(QStringLiteral("it"), QStringLiteral("it"))};
        QTest::newRow("a variant of unknown sound") << variant(QStringLiteral("v0")) << italian << true;
        QTest::newRow("a variant whose codecs the master declares, sound apart")
            << variant(QStringLiteral("v0"), {{QStringLiteral("vcodec"), QStringLiteral("avc1.42c015")},
                                              {QStringLiteral("acodec"), QStringLiteral("none")}})
            << italian << true;
        QTest::newRow("a variant whose codecs name its own sound")
            << variant(QStringLiteral("v0"), {{QStringLiteral("acodec"), QStringLiteral("mp4a.40.2")}}) << italian
            << true;
        QTest::newRow("a sound rendition itself") << sound(QStringLiteral("en"), QStringLiteral("en")) << italian
                                                  << false;
        QTest::newRow("no rendition") << variant(QStringLiteral("v0")) << QJsonArray() << false;
        QTest::newRow("the rendition of another master")
            << variant(QStringLiteral("v0"))
            << QJsonArray{[] {
                   QJsonObject other = sound(QStringLiteral("it"), QStringLiteral("it"));
                   other.insert(QStringLiteral("manifest_url"), QStringLiteral("https://cdn.example/altro.m3u8"));
                   return other;
               }()}
            << false;
        QTest::newRow("a file, not a variant")
            << QJsonObject{{QStringLiteral("format_id"), QStringLiteral("http")},
                           {QStringLiteral("url"), QStringLiteral("https://cdn.example/v.mp4")},
                           {QStringLiteral("protocol"), QStringLiteral("https")},
                           {QStringLiteral("manifest_url"), master}}
            << italian << false;
        QTest::newRow("sound that is a file, not a rendition")
            << variant(QStringLiteral("v0"))
            << QJsonArray{[] {
                   QJsonObject file = sound(QStringLiteral("it"), QStringLiteral("it"));
                   file.insert(QStringLiteral("protocol"), QStringLiteral("https"));
                   return file;
               }()}
            << false;
    }

    void masterWithSeparateSound()
    {
        QFETCH(QJsonObject, format);
        QFETCH(QJsonArray, others);
        QFETCH(bool, named);
        QJsonArray formats = others;
        formats.append(format);
        QCOMPARE(EngineReading::masterWithSeparateSound(format, formats),
                 named ? std::optional<QUrl>(QUrl(master)) : std::nullopt);
    }

    // The variant the reading chose: the picture of the engine's choice,
    // when it is a variant of a master, whatever the engine knows of its
    // sound.
    void chosenVariant_data()
    {
        QTest::addColumn<QString>("choice"); // the reading's format_id
        QTest::addColumn<QString>("chosen"); // the chosen variant's format_id; empty: none

        QTest::newRow("a variant alone") << "v0" << "v0";
        QTest::newRow("a variant with a sound") << "v0+aud-it" << "v0";
        QTest::newRow("the sound first") << "aud-it+v1" << "v1";
        QTest::newRow("a variant whose sound the engine knows") << "own" << "own";
        QTest::newRow("a file, not a variant") << "file" << "";
        QTest::newRow("a sound alone") << "aud-it" << "";
        QTest::newRow("a format the reading does not list") << "v9" << "";
        QTest::newRow("no choice") << "" << "";
    }

    void chosenVariant()
    {
        QFETCH(QString, choice);
        QFETCH(QString, chosen);
        QJsonObject reading{{QStringLiteral("formats"),
                             QJsonArray{sound(QStringLiteral("it"), QStringLiteral("it")), variant(QStringLiteral("v0")),
                                        variant(QStringLiteral("v1")),
                                        variant(QStringLiteral("own"),
                                                {{QStringLiteral("acodec"), QStringLiteral("mp4a.40.2")}}),
                                        QJsonObject{{QStringLiteral("format_id"), QStringLiteral("file")},
                                                    {QStringLiteral("url"), QStringLiteral("https://cdn.example/v.mp4")},
                                                    {QStringLiteral("protocol"), QStringLiteral("https")},
                                                    {QStringLiteral("height"), 240}}}}};
        if (!choice.isEmpty())
            reading.insert(QStringLiteral("format_id"), choice);
        const std::optional<QJsonObject> found = EngineReading::chosenVariant(reading);
        QCOMPARE(found ? found->value(QStringLiteral("format_id")).toString() : QString(), chosen);
    }

    // The download's reading, as the master's word names the variant and
    // its sound: where the sound is apart, that variant alone becomes a
    // picture without sound and is taken with that rendition; where its
    // own sound plays, it is taken alone as it is, whatever the engine made
    // of its codecs. A rendition the reading does not list is not replaced
    // by another: the variant is taken alone and its file must hold sound.
    // Without the master's word the job's own choice stands, nothing is
    // marked, and the file must hold sound. Everything else stays.
    void forDownload_data()
    {
        QTest::addColumn<QString>("target");   // the variant named; empty: no word
        QTest::addColumn<QString>("sound");    // the rendition named apart; empty: its own sound
        QTest::addColumn<QStringList>("pictures"); // the variants marked as pictures without sound
        QTest::addColumn<QString>("picture");  // the choice's picture; empty: the job's own choice
        QTest::addColumn<QString>("joined");   // the rendition joined to it
        QTest::addColumn<bool>("needsSound");

        const QStringList v0{QStringLiteral("v0")};
        QTest::newRow("the default rendition") << "v0" << "it" << v0 << "v0" << "aud-it" << true;
        QTest::newRow("another language's rendition") << "v0" << "de" << v0 << "v0" << "aud-de" << true;
        QTest::newRow("a variant whose codecs name its own sound, a rendition apart")
            << "own" << "de" << QStringList{QStringLiteral("own")} << "own" << "aud-de" << true;
        QTest::newRow("a rendition the reading does not list") << "v0" << "fr" << QStringList() << "v0" << "" << true;
        QTest::newRow("its own sound") << "v0" << "" << QStringList() << "v0" << "" << false;
        QTest::newRow("its own sound, the engine taking it as apart")
            << "apart" << "" << QStringList() << "apart" << "" << false;
        QTest::newRow("a variant the reading does not list") << "v9" << "it" << QStringList() << "" << "" << true;
        QTest::newRow("no word of the master") << "" << "" << QStringList() << "" << "" << true;
    }

    void forDownload()
    {
        QFETCH(QString, target);
        QFETCH(QString, sound);
        QFETCH(QStringList, pictures);
        QFETCH(QString, picture);
        QFETCH(QString, joined);
        QFETCH(bool, needsSound);
        const QJsonObject own = variant(QStringLiteral("own"), {{QStringLiteral("acodec"), QStringLiteral("mp4a.40.2")}});
        const QJsonObject apart = variant(QStringLiteral("apart"), {{QStringLiteral("acodec"), QStringLiteral("none")}});
        const QJsonArray formats{::sound(QStringLiteral("de"), QStringLiteral("de")), variant(QStringLiteral("v0")),
                                 variant(QStringLiteral("v1")), ::sound(QStringLiteral("it"), QStringLiteral("it")), own,
                                 apart};
        const QJsonObject reading{{QStringLiteral("id"), QStringLiteral("master")},
                                  {QStringLiteral("title"), QStringLiteral("master")},
                                  {QStringLiteral("extractor"), QStringLiteral("generic")},
                                  {QStringLiteral("format_id"), QStringLiteral("v1+aud-it")},
                                  {QStringLiteral("formats"), formats}};
        const auto address = [](const QString &name) {
            return QUrl(QStringLiteral("https://cdn.example/hls/") + name + QStringLiteral(".m3u8"));
        };
        std::optional<EngineReading::Target> named;
        if (!target.isEmpty())
            named = EngineReading::Target{address(target), sound.isEmpty() ? std::nullopt
                                                                           : std::optional<QUrl>(address(sound))};
        const EngineReading::Download download = EngineReading::forDownload(reading, named, {});

        QJsonArray expected;
        for (const QJsonValue &value : formats) {
            QJsonObject format = value.toObject();
            if (pictures.contains(format.value(QStringLiteral("format_id")).toString()))
                format.insert(QStringLiteral("acodec"), QStringLiteral("none"));
            expected.append(format);
        }
        QJsonObject corrected = reading;
        corrected.insert(QStringLiteral("formats"), expected);
        QCOMPARE(QJsonDocument(download.reading).toJson(), QJsonDocument(corrected).toJson());
        QCOMPARE(download.choice.picture.value_or(QString()), picture);
        QCOMPARE(download.choice.sound.value_or(QString()), joined);
        QCOMPARE(download.choice.needsSound, needsSound);
        QCOMPARE(download.choice.referer, QString());
    }

    // The kept reading holds no address of the page, nor the address the
    // engine read, nor their parts: not the keys that carry them, not the
    // master's address when it is the one read, not the referrer of its
    // requests (given back to the download), whatever user and password or
    // fragment the address had. Other referrers and the media's own
    // addresses stay.
    void forDownloadWithoutThePage()
    {
        const QString page = QStringLiteral("https://example.com/pagina.html?id=3&token=Segreto");
        QJsonObject picture = variant(QStringLiteral("v0"));
        picture.insert(QStringLiteral("manifest_url"), master);
        picture.insert(QStringLiteral("http_headers"), QJsonObject{{QStringLiteral("Referer"), page},
                                                                   {QStringLiteral("Accept"), QStringLiteral("*/*")}});
        QJsonObject other = variant(QStringLiteral("v1"));
        other.insert(QStringLiteral("http_headers"),
                     QJsonObject{{QStringLiteral("Referer"), QStringLiteral("https://player.example/embed")}});
        const QJsonObject reading{
            {QStringLiteral("id"), QStringLiteral("pagina")},
            {QStringLiteral("webpage_url"), page},
            {QStringLiteral("original_url"), page},
            {QStringLiteral("webpage_url_basename"), QStringLiteral("pagina.html")},
            {QStringLiteral("webpage_url_domain"), QStringLiteral("example.com")},
            {QStringLiteral("requested_downloads"), QJsonArray{QJsonObject{{QStringLiteral("manifest_url"), master}}}},
            {QStringLiteral("requested_formats"), QJsonArray{picture}},
            {QStringLiteral("manifest_url"), master},
            {QStringLiteral("url"), QStringLiteral("https://cdn.example/hls/v0.m3u8")},
            {QStringLiteral("http_headers"), QJsonObject{{QStringLiteral("Referer"), page}}},
            {QStringLiteral("formats"), QJsonArray{picture, other}}};

        const EngineReading::Download download = EngineReading::forDownload(
            reading, std::nullopt,
            {QUrl(QStringLiteral("https://user:secret@example.com/pagina.html?id=3&token=Segreto#video")), QUrl(master)});
        QCOMPARE(download.choice.referer, page);
        QJsonObject kept = picture;
        kept.remove(QStringLiteral("manifest_url"));
        kept.insert(QStringLiteral("http_headers"), QJsonObject{{QStringLiteral("Accept"), QStringLiteral("*/*")}});
        QJsonObject otherKept = other;
        otherKept.remove(QStringLiteral("manifest_url"));
        const QJsonObject expected{{QStringLiteral("id"), QStringLiteral("pagina")},
                                   {QStringLiteral("url"), QStringLiteral("https://cdn.example/hls/v0.m3u8")},
                                   {QStringLiteral("http_headers"), QJsonObject()},
                                   {QStringLiteral("formats"), QJsonArray{kept, otherKept}}};
        QCOMPARE(QJsonDocument(download.reading).toJson(), QJsonDocument(expected).toJson());
        const QByteArray text = QJsonDocument(download.reading).toJson();
        QVERIFY2(!text.contains("Segreto") && !text.contains("example.com") && !text.contains("master.m3u8"),
                 text.constData());
    }
};

MIVELO_TEST_MAIN(TestEngineReading)
#include "tst_EngineReading.moc"
