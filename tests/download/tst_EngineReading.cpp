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

    // The variant the reading chose: the picture of the engine's choice,
    // when its sound is unknown to the engine.
    void chosenVariant_data()
    {
        QTest::addColumn<QString>("choice"); // the reading's format_id
        QTest::addColumn<QString>("chosen"); // the chosen variant's format_id; empty: none

        QTest::newRow("a variant alone") << "v0" << "v0";
        QTest::newRow("a variant with a sound") << "v0+aud-it" << "v0";
        QTest::newRow("the sound first") << "aud-it+v1" << "v1";
        QTest::newRow("a variant whose sound the engine knows") << "own" << "";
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
                                                {{QStringLiteral("acodec"), QStringLiteral("mp4a.40.2")}})}}};
        if (!choice.isEmpty())
            reading.insert(QStringLiteral("format_id"), choice);
        const std::optional<QJsonObject> found = EngineReading::chosenVariant(reading);
        QCOMPARE(found ? found->value(QStringLiteral("format_id")).toString() : QString(), chosen);
    }

    // The download's reading, as the master's text tells the sound of the
    // chosen variant (v0): where its sound is apart, it alone becomes a
    // picture without sound and is taken with that rendition; where its
    // own sound plays, it is taken as it is. Without the master's word
    // (not read, or silent on v0) every variant of unknown sound beside a
    // rendition becomes a picture without sound, and the job's choice
    // stands. Everything else stays.
    void forDownload_data()
    {
        QTest::addColumn<bool>("read");        // the master's text was read
        QTest::addColumn<QString>("sound");    // what it says of v0: a rendition, "own", or "" (nothing)
        QTest::addColumn<QStringList>("pictures"); // the variants marked as pictures without sound
        QTest::addColumn<QString>("picture");  // the choice's picture; empty: the job's own choice
        QTest::addColumn<QString>("joined");   // the rendition joined to it
        QTest::addColumn<bool>("needsSound");

        const QStringList both{QStringLiteral("v0"), QStringLiteral("v1")};
        QTest::newRow("the default rendition")
            << true << "it" << QStringList{QStringLiteral("v0")} << "v0" << "aud-it" << true;
        QTest::newRow("another language's rendition")
            << true << "de" << QStringList{QStringLiteral("v0")} << "v0" << "aud-de" << true;
        QTest::newRow("a rendition the reading does not list")
            << true << "fr" << QStringList{QStringLiteral("v0")} << "v0" << "" << true;
        QTest::newRow("its own sound") << true << "own" << QStringList() << "v0" << "" << false;
        QTest::newRow("the master silent on it") << true << "" << both << "" << "" << true;
        QTest::newRow("the master not read") << false << "" << both << "" << "" << true;
    }

    void forDownload()
    {
        QFETCH(bool, read);
        QFETCH(QString, sound);
        QFETCH(QStringList, pictures);
        QFETCH(QString, picture);
        QFETCH(QString, joined);
        QFETCH(bool, needsSound);
        const QJsonObject own = variant(QStringLiteral("own"), {{QStringLiteral("acodec"), QStringLiteral("mp4a.40.2")}});
        const QJsonArray formats{::sound(QStringLiteral("de"), QStringLiteral("de")), variant(QStringLiteral("v0")),
                                 variant(QStringLiteral("v1")), ::sound(QStringLiteral("it"), QStringLiteral("it")), own};
        const QJsonObject reading{{QStringLiteral("id"), QStringLiteral("master")},
                                  {QStringLiteral("title"), QStringLiteral("master")},
                                  {QStringLiteral("extractor"), QStringLiteral("generic")},
                                  {QStringLiteral("format_id"), QStringLiteral("v0")},
                                  {QStringLiteral("formats"), formats}};
        std::optional<EngineReading::VariantSounds> sounds;
        if (read) {
            sounds.emplace();
            sounds->insert(QUrl(QStringLiteral("https://cdn.example/hls/v1.m3u8")),
                           QUrl(QStringLiteral("https://cdn.example/hls/it.m3u8")));
            const QUrl v0(QStringLiteral("https://cdn.example/hls/v0.m3u8"));
            if (sound == u"own")
                sounds->insert(v0, std::nullopt);
            else if (!sound.isEmpty())
                sounds->insert(v0, QUrl(QStringLiteral("https://cdn.example/hls/") + sound + QStringLiteral(".m3u8")));
        }
        const EngineReading::Download download = EngineReading::forDownload(reading, sounds, {});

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

    // A reading of no master, or whose choice the engine knows, stays as it
    // is but for its page; the master tells nothing of its choice, so the
    // sound the analysis found apart must reach the file.
    void forDownloadOfAnotherReading()
    {
        const QJsonObject own = variant(QStringLiteral("own"), {{QStringLiteral("acodec"), QStringLiteral("mp4a.40.2")}});
        const QJsonObject reading{{QStringLiteral("id"), QStringLiteral("clip")},
                                  {QStringLiteral("format_id"), QStringLiteral("own")},
                                  {QStringLiteral("formats"), QJsonArray{own}}};
        const EngineReading::VariantSounds sounds{{QUrl(QStringLiteral("https://cdn.example/hls/own.m3u8")), std::nullopt}};
        for (const std::optional<EngineReading::VariantSounds> &told :
             {std::optional<EngineReading::VariantSounds>(), std::optional<EngineReading::VariantSounds>(sounds)}) {
            const EngineReading::Download download = EngineReading::forDownload(reading, told, {});
            QCOMPARE(download.reading, reading);
            EngineReading::Choice expected;
            expected.needsSound = true;
            QCOMPARE(download.choice, expected);
        }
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
