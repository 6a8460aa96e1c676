#pragma once

#include "support/SoundQueue.h"
#include "support/TestHttpServer.h"
#include "support/TestMedia.h"
#include "support/WebPages.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace TestSupport {

// HLS masters whose variants declare their CODECS, as the HLS rules ask,
// each with a choice of sound whose wrong reading saves another sound than
// the one the variant's audio group plays. The sounds are told apart by
// their channels: "english" has two, "german" HlsAlternateSoundChannels,
// "third" HlsThirdSoundChannels. Served under "/cm/": the picture-only
// variants of TestMedia::hlsSeparateAudioDirectory() under "/cm/p/" (its
// own two-channel sound "v2/index.m3u8" is the English rendition), the
// variants with their own two-channel sound of TestMedia::hlsMasterDirectory()
// under "/cm/m/", the German sound under "/cm/de/" and the third under
// "/cm/x/"; the master itself at "/cm/<name>.m3u8".
enum class CodecsMaster {
    // Picture-only variants of group "aud": English (DEFAULT, a playlist of
    // its own) listed before French (the German sound).
    englishBeforeFrench,
    // Variants with their own English sound, whose group "aud" lists a
    // German rendition first and then the English default without a URI.
    germanBeforeOwnEnglish,
    // Variants with their own English sound (the group's default, without
    // a URI) and a German rendition; its LANGUAGE is `language` ("de",
    // "deu", ...).
    ownEnglishAndGerman,
    // Picture-only variants: the taller names group "hi" (English only),
    // the shorter group "lo" (German only).
    groupPerVariant,
    // Picture-only variants of group "aud": English (DEFAULT), then a German
    // audio description a player does not take by itself (AUTOSELECT=NO),
    // then the German sound it takes (AUTOSELECT=YES, the third sound).
    describedGermanFirst,
    // The taller variant has no sound at all (its CODECS name only a picture,
    // and it names no group); the shorter has its own English sound.
    silentTallest,
};

struct CodecsMasterRoute
{
    QUrl address;
    QByteArray text; // empty when the media could not be made
};

// Routes the master on `server`; without `codecs`, its variants declare
// none (as many sites write them).
inline CodecsMasterRoute routeCodecsMaster(TestHttpServer &server, CodecsMaster master, bool codecs = true,
                                           const QString &language = QStringLiteral("de"))
{
    const QString pictures = TestMedia::hlsSeparateAudioDirectory();
    const QString muxed = TestMedia::hlsMasterDirectory();
    const QString german = TestMedia::hlsAlternateSoundDirectory();
    const QString third = TestMedia::hlsThirdSoundDirectory();
    if (pictures.isEmpty() || muxed.isEmpty() || german.isEmpty() || third.isEmpty())
        return {};
    server.routeDirectory(QStringLiteral("/cm/p/"), pictures);
    server.routeDirectory(QStringLiteral("/cm/m/"), muxed);
    server.routeDirectory(QStringLiteral("/cm/de/"), german);
    server.routeDirectory(QStringLiteral("/cm/x/"), third);

    const QString english = QStringLiteral("p/") + QLatin1String(TestMedia::HlsSeparateAudioPlaylist);
    const QString germanURI = QStringLiteral("de/") + QLatin1String(TestMedia::HlsMediaPlaylist);
    const QString thirdURI = QStringLiteral("x/") + QLatin1String(TestMedia::HlsMediaPlaylist);
    const auto media = [](const QString &group, const QString &name, const QString &lang, const QString &more,
                          const QString &uri) {
        QString line = QStringLiteral("#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"%1\",NAME=\"%2\",LANGUAGE=\"%3\"%4")
                           .arg(group, name, lang, more);
        if (!uri.isEmpty())
            line += QStringLiteral(",URI=\"%1\"").arg(uri);
        return line + u'\n';
    };
    // A variant of `folder` ("p" or "m") of TestMedia::HlsVariants[index].
    const auto variant = [codecs](const QString &folder, int index, const QString &codecList, const QString &group) {
        const HlsVariantFacts &facts = TestMedia::HlsVariants[index];
        QString line = QStringLiteral("#EXT-X-STREAM-INF:BANDWIDTH=%1,RESOLUTION=%2x%3")
                           .arg(index == 0 ? 500000 : 200000)
                           .arg(facts.width)
                           .arg(facts.height);
        if (codecs)
            line += QStringLiteral(",CODECS=\"%1\"").arg(codecList);
        if (!group.isEmpty())
            line += QStringLiteral(",AUDIO=\"%1\"").arg(group);
        return line + u'\n' + folder + u'/' + QLatin1String(facts.playlist) + u'\n';
    };
    const QString pictureAndSound = QStringLiteral("avc1.42c015,mp4a.40.2");
    const QString pictureOnly = QStringLiteral("avc1.42c015");

    QString name;
    QString text = QStringLiteral("#EXTM3U\n#EXT-X-VERSION:3\n");
    switch (master) {
    case CodecsMaster::englishBeforeFrench:
        name = QStringLiteral("english-french");
        text += media(QStringLiteral("aud"), QStringLiteral("English"), QStringLiteral("en"),
                      QStringLiteral(",DEFAULT=YES,AUTOSELECT=YES"), english)
            + media(QStringLiteral("aud"), QStringLiteral("Français"), QStringLiteral("fr"),
                    QStringLiteral(",DEFAULT=NO,AUTOSELECT=YES"), germanURI)
            + variant(QStringLiteral("p"), 0, pictureAndSound, QStringLiteral("aud"))
            + variant(QStringLiteral("p"), 1, pictureAndSound, QStringLiteral("aud"));
        break;
    case CodecsMaster::germanBeforeOwnEnglish:
        name = QStringLiteral("german-own-english");
        text += media(QStringLiteral("aud"), QStringLiteral("Deutsch"), QStringLiteral("de"),
                      QStringLiteral(",DEFAULT=NO,AUTOSELECT=YES"), germanURI)
            + media(QStringLiteral("aud"), QStringLiteral("English"), QStringLiteral("en"),
                    QStringLiteral(",DEFAULT=YES,AUTOSELECT=YES"), QString())
            + variant(QStringLiteral("m"), 0, pictureAndSound, QStringLiteral("aud"))
            + variant(QStringLiteral("m"), 1, pictureAndSound, QStringLiteral("aud"));
        break;
    case CodecsMaster::ownEnglishAndGerman:
        name = QStringLiteral("own-english-german-") + language;
        text += media(QStringLiteral("aud"), QStringLiteral("English"), QStringLiteral("en"),
                      QStringLiteral(",DEFAULT=YES,AUTOSELECT=YES"), QString())
            + media(QStringLiteral("aud"), QStringLiteral("Deutsch"), language,
                    QStringLiteral(",DEFAULT=NO,AUTOSELECT=YES"), germanURI)
            + variant(QStringLiteral("m"), 0, pictureAndSound, QStringLiteral("aud"))
            + variant(QStringLiteral("m"), 1, pictureAndSound, QStringLiteral("aud"));
        break;
    case CodecsMaster::groupPerVariant:
        name = QStringLiteral("group-per-variant");
        text += media(QStringLiteral("hi"), QStringLiteral("English"), QStringLiteral("en"),
                      QStringLiteral(",DEFAULT=YES,AUTOSELECT=YES"), english)
            + media(QStringLiteral("lo"), QStringLiteral("Deutsch"), QStringLiteral("de"),
                    QStringLiteral(",DEFAULT=YES,AUTOSELECT=YES"), germanURI)
            + variant(QStringLiteral("p"), 0, pictureAndSound, QStringLiteral("hi"))
            + variant(QStringLiteral("p"), 1, pictureAndSound, QStringLiteral("lo"));
        break;
    case CodecsMaster::describedGermanFirst:
        name = QStringLiteral("described-german-first");
        text += media(QStringLiteral("aud"), QStringLiteral("English"), QStringLiteral("en"),
                      QStringLiteral(",DEFAULT=YES,AUTOSELECT=YES"), english)
            + media(QStringLiteral("aud"), QStringLiteral("Deutsch (Audiodeskription)"), QStringLiteral("de"),
                    QStringLiteral(",DEFAULT=NO,AUTOSELECT=NO,CHARACTERISTICS=\"public.accessibility.describes-video\""),
                    germanURI)
            + media(QStringLiteral("aud"), QStringLiteral("Deutsch"), QStringLiteral("de"),
                    QStringLiteral(",DEFAULT=NO,AUTOSELECT=YES"), thirdURI)
            + variant(QStringLiteral("p"), 0, pictureAndSound, QStringLiteral("aud"))
            + variant(QStringLiteral("p"), 1, pictureAndSound, QStringLiteral("aud"));
        break;
    case CodecsMaster::silentTallest:
        name = QStringLiteral("silent-tallest");
        text += variant(QStringLiteral("p"), 0, pictureOnly, QString())
            + variant(QStringLiteral("m"), 1, pictureAndSound, QString());
        break;
    }
    if (!codecs)
        name += QStringLiteral("-bare");
    const QByteArray bytes = text.toUtf8();
    const QString path = QStringLiteral("/cm/") + name + QStringLiteral(".m3u8");
    server.route(path, HttpResponse::bytes(bytes, "application/vnd.apple.mpegurl"));
    return {server.url(path), bytes};
}

// Rows of a master of these, added to the queue in one way and saved:
// the columns, a row, and the row's download checked against its streams.
namespace CodecsMasterRows {

inline void addColumns()
{
    QTest::addColumn<int>("master");       // a CodecsMaster
    QTest::addColumn<bool>("codecs");      // the variants declare CODECS
    QTest::addColumn<QString>("language"); // the German rendition's LANGUAGE
    QTest::addColumn<QString>("way");      // as addedAs() takes it
    QTest::addColumn<bool>("copied");      // no engine: FFmpeg copies the stream
    QTest::addColumn<QString>("languages"); // the preferred audio languages; empty: the original
    QTest::addColumn<QStringList>("streams"); // the file's streams: kind, channels, height
}

inline void row(const char *name, CodecsMaster master, bool codecs, const char *language, const char *way,
                bool copied, const char *languages, const QStringList &streams)
{
    QTest::newRow(name) << int(master) << codecs << QString::fromLatin1(language) << QString::fromLatin1(way)
                        << copied << QString::fromLatin1(languages) << streams;
}

// The streams of the files: the taller and the shorter picture, and the
// three sounds.
inline QString high() { return QStringLiteral("video,%1").arg(TestMedia::HlsVariants[0].height); }
inline QString low() { return QStringLiteral("video,%1").arg(TestMedia::HlsVariants[1].height); }
inline QString english() { return QStringLiteral("audio,2"); }
inline QString german() { return QStringLiteral("audio,%1").arg(TestMedia::HlsAlternateSoundChannels); }
inline QString third() { return QStringLiteral("audio,%1").arg(TestMedia::HlsThirdSoundChannels); }

// Routes at "/page" a page whose script names the master, which the
// analysis finds in the page's code.
inline void routePage(TestHttpServer &server, const QUrl &master)
{
    server.route(QStringLiteral("/page"),
                 HttpResponse::html(htmlPage(QStringLiteral("Diretta"),
                                             QStringLiteral("<script>var r = {\"hls\": \"%1\"};</script>")
                                                 .arg(master.path()))));
}

// The current row: its master routed on `server`, added to a real queue on
// `dir` as the row says, downloaded, and the file's streams compared.
inline void check(TestHttpServer &server, const QTemporaryDir &dir)
{
    QFETCH(int, master);
    QFETCH(bool, codecs);
    QFETCH(QString, language);
    QFETCH(QString, way);
    QFETCH(bool, copied);
    QFETCH(QString, languages);
    QFETCH(QStringList, streams);
    const CodecsMasterRoute routed = routeCodecsMaster(server, CodecsMaster(master), codecs, language);
    QVERIFY(!routed.text.isEmpty());
    routePage(server, routed.address);
    RealQueue real(dir);
    if (copied)
        QVERIFY(real.withoutEngine());
    if (!languages.isEmpty())
        real.preferLanguages(languages);
    DownloadItem *item = addedAs(real, way, routed.address, server.url(QStringLiteral("/page")),
                                 TestMedia::HlsVariants[1].height);
    QVERIFY(item);
    QTRY_VERIFY_WITH_TIMEOUT(item->state().isFinished(), soundDownloadTimeout);
    QVERIFY2(item->state().is(DownloadState::completed), qPrintable(item->state().failureMessage()));
    QVERIFY(item->fileURL());
    QCOMPARE(TestMedia::streamsOf(item->fileURL()->toLocalFile(), QStringLiteral("codec_type,channels,height")),
             streams);
}

} // namespace CodecsMasterRows

} // namespace TestSupport
