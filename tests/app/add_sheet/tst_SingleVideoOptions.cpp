/*
 * Drives the options form for a single video against a real AddURLSheet, with the analysis
 * answered by a fixture. show() prepares one candidate, opens the sheet, waits for the analysis
 * and then builds the form on top of it. After that, tests change the sheet or the form and read
 * both, because the chosen format, audio track, subtitles and conversion answers live in the sheet
 * while the form derives its labels and rows from them. Settings that decide the starting choices
 * must be written before show(). Expected texts are Italian, as init() sets that language and
 * locale.
 */
#include "app/add_sheet/AddSheetFixture.h"
#include "app/add_sheet/SingleVideoOptions.h"
#include "model/DownloadItem.h"
#include "app/add_sheet/TrackFixture.h"
#include "support/TestMain.h"

#include <QTest>

using namespace AddSheetTest;
using Entry = SingleVideoOptions::Entry;

namespace {

// show() opens the sheet on this address. Its host turns up again in detailLine() and as the site
// part that is cut from page titles.
const QString page = QStringLiteral("https://video.example.test/page");

// "id:height:codec+codec" per format; a height of 0 is none.
QList<MediaFormat> formats(const QStringList &descriptions)
{
    // "b:1080:AV1+VP9" gives id b, height 1080 and two codecs. The word "audio" alone stands for
    // the audio-only format and skips the rest, as it has no second part to read.
    QList<MediaFormat> list;
    for (const QString &description : descriptions) {
        const QStringList parts = description.split(u':');
        if (parts.at(0) == QLatin1String("audio")) {
            list << audioOnlyFormat();
            continue;
        }
        // The height part must be present, since at(1) needs it. The codecs may be missing:
        // value(2) then gives an empty string, and skipping empty parts turns it into an empty
        // list rather than a list with one nameless codec.
        MediaFormat format = videoFormat(parts.at(0), parts.at(1).toInt(), parts.value(2).split(u'+', Qt::SkipEmptyParts));
        // A height of 0 has to be removed, not kept, so that the format counts as having no known
        // height.
        if (parts.at(1).toInt() == 0)
            format.height.reset();
        list << format;
    }
    return list;
}

// Flattens picker entries to "label=value" so that a whole list can be compared at once. An entry
// ending in "=" has an empty value, which is the automatic quality or the site's default audio.
QStringList texts(const QList<Entry> &entries)
{
    QStringList list;
    for (const Entry &entry : entries)
        list << (entry.divider ? QStringLiteral("—") : entry.text + u'=' + entry.value);
    return list;
}

} // namespace

class TestSingleVideoOptions : public QObject
{
    Q_OBJECT

private:
    // The order follows who uses whom: the sheet is built on the model's parts and the form on the
    // sheet. Members are destroyed in reverse, so the form goes first.
    std::unique_ptr<Model> m;
    std::unique_ptr<AddURLSheet> sheet;
    std::unique_ptr<SingleVideoOptions> form;

    // The sheet with this one video analysed, and its form shown.
    void show(const MediaCandidate &candidate, bool hardwareAV1 = false,
              std::optional<QString> pageTitle = QStringLiteral("Una pagina di prova"))
    {
        // A result with exactly one candidate is what lets the sheet offer singleCandidate(),
        // which the form needs.
        ExtractionResult result = resultOf({candidate});
        result.pageTitle = pageTitle;
        // The answer must be in place before appear(), after which the sheet is waited on for its
        // analysis.
        m->analysis.answers = {result};
        AddURLSheet::Services services = m->analysis.services(&m->folders, &m->files);
        services.hasHardwareAV1Decoder = hardwareAV1;
        Model::open(*m->model, page);
        sheet = std::make_unique<AddURLSheet>(*m->model, *m->q.defaults, services);
        sheet->appear();
        // The candidate may not be there as soon as appear() returns, so this keeps the event loop
        // running until it is. The next line dereferences it.
        QTRY_VERIFY(sheet->singleCandidate());
        form = std::make_unique<SingleVideoOptions>(*sheet, *sheet->singleCandidate());
        form->appear();
    }

    void setQuality(QualityPreset quality, std::optional<bool> compatible = {})
    {
        // Changes a copy and hands the whole set back, so the other options keep their values.
        // Leaving out the second argument keeps the codec preference as it was.
        DownloadOptions options = sheet->options();
        options.quality = quality;
        if (compatible)
            options.preferCompatibleCodecs = *compatible;
        sheet->setOptions(options);
    }

private slots:
    void init()
    {
        m = std::make_unique<Model>();
        // Runs again before each row, which also undoes the German locale that subtitleGroups()
        // sets.
        QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
        Settings::applyAppLanguage(AppLanguage::it, *m->q.defaults);
    }

    void cleanup()
    {
        // Taken down from the top: the form refers to the sheet and the sheet to the model. If
        // they were left standing, init() would replace the model under a sheet still using it.
        form.reset();
        sheet.reset();
        m.reset();
    }

    void automaticLabel_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("formats");
        QTest::addColumn<QString>("quality");
        QTest::addColumn<bool>("compatible");
        QTest::addColumn<QString>("expected");

        // Listed from tallest to lowest, with the only H.264 format last, so the cap, the codec
        // preference and "best" each lead to a different format.
        const QStringList three{"a:2160:VP9", "b:1080:AV1+VP9", "c:720:H.264", "audio"};
        // a is above the cap of 1080 and b is the tallest that fits. With H.264 preferred, the
        // next row goes down to c at 720, although b fits and is taller.
        QTest::newRow("the tallest within the cap") << "extractor" << three << "p1080" << false << "Automatica (1080p)";
        QTest::newRow("H.264 preferred") << "extractor" << three << "p1080" << true << "Automatica (720p H.264)";
        QTest::newRow("best takes the first") << "extractor" << three << "best" << false << "Automatica (2160p)";
        // "best" takes the first format even if its height is unknown. The label then uses general
        // words and does not borrow the 720 of the second format.
        QTest::newRow("a first format without a height")
            << "extractor" << QStringList{"x:0:", "c:720:H.264"} << "best" << false << "Automatica (Migliore disponibile)";
        QTest::newRow("audio only") << "extractor" << three << "audioOnly" << true << "Automatica (Solo audio)";
        // 2160 is over the cap of 720, so no format can be named and the label shows the chosen
        // quality itself.
        QTest::newRow("nothing within the cap names the quality")
            << "extractor" << QStringList{"a:2160:VP9"} << "p720" << false << "Automatica (720p)";
        QTest::newRow("no formats") << "extractor" << QStringList() << "p1080" << true << "Automatica (1080p)";
        // For an extractor video the preference would lead to 720p H.264. For hls it is ignored
        // and the 1080 format is named.
        QTest::newRow("streams ignore the H.264 preference")
            << "hls" << QStringList{"a:1080:AV1", "c:720:H.264"} << "best" << true << "Automatica (1080p)";
    }

    void automaticLabel()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, formats);
        QFETCH(QString, quality);
        QFETCH(bool, compatible);
        QFETCH(QString, expected);
        // The fetched variable hides the helper of the same name, so the leading :: is needed to
        // reach the function.
        MediaCandidate candidate = pageVideo(QStringLiteral("v"), ::formats(formats));
        candidate.kind = *fromRawValue<MediaKind>(kind);
        show(candidate);
        // Set after show(), so the label must follow the sheet's present options and not those it
        // had when the form was built.
        setQuality(*fromRawValue<QualityPreset>(quality), compatible);
        QCOMPARE(form->automaticLabel(), expected);
        QCOMPARE(form->qualityEntries().first().text, expected);
    }

    void problematicCodec_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("compatible");
        QTest::addColumn<bool>("hardware");
        QTest::addColumn<QString>("expected"); // empty: none

        // The format column holds an id from the list built in problematicCodec(); an empty one
        // leaves the quality on automatic.
        QTest::newRow("automatic with H.264 preferred") << "" << true << false << "";
        QTest::newRow("automatic, newest codec first") << "" << false << false << "AV1";
        // A hardware decoder removes the AV1 question, but the VP9 row below still asks with the
        // same decoder and with H.264 preferred.
        QTest::newRow("AV1 decoded in hardware") << "" << false << true << "";
        QTest::newRow("VP9 always asks") << "vp9" << true << true << "VP9";
        // This format offers both codecs at one height. With the preference on, H.264 can be used
        // and nothing needs asking; with it off, AV1 is reported.
        QTest::newRow("H.264 and AV1 with the preference") << "both" << true << false << "";
        QTest::newRow("H.264 and AV1 without it") << "both" << false << false << "AV1";
        QTest::newRow("a format without codecs") << "bare" << false << false << "";
        QTest::newRow("audio only") << "audio" << false << false << "";
        QTest::newRow("HEVC") << "hevc" << false << false << "";
    }

    void problematicCodec()
    {
        QFETCH(QString, format);
        QFETCH(bool, compatible);
        QFETCH(bool, hardware);
        QFETCH(QString, expected);
        show(pageVideo(QStringLiteral("v"), ::formats({"av1:2160:AV1", "vp9:1440:VP9", "both:1080:H.264+AV1", "bare:720:",
                                                        "hevc:720:HEVC", "h264:480:H.264", "audio"})),
             hardware);
        // "best" sets no height cap, so the automatic choice can reach the 2160 AV1 format at the
        // head of the list.
        setQuality(QualityPreset::best, compatible);
        sheet->setSingleFormat(format);
        QCOMPARE(form->problematicCodec().value_or(QString()), expected);
        // Form and sheet must agree: when the form names a codec, the sheet's choice applies to
        // that same codec and the conversion row is visible.
        QCOMPARE(sheet->av1().applies, !expected.isEmpty());
        if (!expected.isEmpty())
            QCOMPARE(sheet->av1().codec, expected);
        QCOMPARE(form->showsConversion(), !expected.isEmpty());
    }

    void conversionAnswersFollowTheCodec()
    {
        // Written before show(), because the sheet takes its first answers from the settings.
        m->q.defaults->setString(SettingsKey::av1Conversion, QStringLiteral("never"));
        show(pageVideo(QStringLiteral("v"), ::formats({"a1:1080:AV1", "a2:720:AV1", "h:480:H.264"})));
        setQuality(QualityPreset::best, false);
        // Automatic at "best" lands on a1, so the question applies to AV1 with the answers from
        // the settings. The second row stays hidden until convert is turned on below.
        QCOMPARE(sheet->av1(), (AV1Choice{true, QStringLiteral("AV1"), false, false, true, false}));
        QVERIFY(!form->showsSecondConversion());
        // The user's answers stay while the codec stays.
        AV1Choice answer = sheet->av1();
        answer.convert = true;
        answer.rememberConvert = true;
        sheet->setAV1(answer);
        QVERIFY(form->showsSecondConversion());
        // a1 and a2 are both AV1, so changing between them must not reset what the user has
        // answered.
        sheet->setSingleFormat(QStringLiteral("a2"));
        QCOMPARE(sheet->av1(), answer);
        // An H.264 quality hides the question; AV1 again takes the settings.
        sheet->setSingleFormat(QStringLiteral("h"));
        QVERIFY(!sheet->av1().applies);
        QVERIFY(!form->showsConversion());
        sheet->setSingleFormat(QStringLiteral("a1"));
        // The answers given earlier are gone: passing through H.264 dropped them, and the values
        // match the first check again.
        QCOMPARE(sheet->av1(), (AV1Choice{true, QStringLiteral("AV1"), false, false, true, false}));
    }

    void theSettingsAskForAudioOnly()
    {
        // Audio only is saved as a quality, but the sheet shows it as the format "audio" and keeps
        // the last video quality, p720, in its options. That gives the form a video quality to
        // return to.
        m->q.defaults->setString(SettingsKey::quality, QStringLiteral("audioOnly"));
        m->q.defaults->setString(SettingsKey::lastVideoQuality, QStringLiteral("p720"));
        show(pageVideo(QStringLiteral("v"), ::formats({"f1080:1080:H.264", "f720:720:H.264", "audio"})));
        QCOMPARE(sheet->singleFormat(), QStringLiteral("audio"));
        QCOMPARE(sheet->options().quality, QualityPreset::p720);
        QVERIFY(form->isAudioOnly());
        QCOMPARE(form->qualityRow(), SingleVideoOptions::QualityRow::audioText);
        QCOMPARE(form->qualityText(), QStringLiteral("Migliore disponibile"));
        QVERIFY(!form->showsSubtitles());
        form->setAudioOnly(false);
        QCOMPARE(sheet->singleFormat(), QString());
        // Back on video with no format picked, the cap of 720 rules out f1080 and the label names
        // f720.
        QCOMPARE(form->automaticLabel(), QStringLiteral("Automatica (720p H.264)"));
    }

    void videoAndBackRestoresTheFormat()
    {
        show(pageVideo(QStringLiteral("v"), ::formats({"f1080:1080:H.264", "f720:720:H.264", "audio"})));
        sheet->setSingleFormat(QStringLiteral("f1080"));
        form->setAudioOnly(true);
        QCOMPARE(sheet->singleFormat(), QStringLiteral("audio"));
        // A second call while already on audio must not store "audio" as the last video format, or
        // the way back to f1080 would be lost.
        form->setAudioOnly(true);
        QCOMPARE(form->lastVideoFormat(), QStringLiteral("f1080"));
        form->setAudioOnly(false);
        QCOMPARE(sheet->singleFormat(), QStringLiteral("f1080"));
    }

    void qualityRows_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("formats");
        QTest::addColumn<bool>("engineReady");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("downloadRow");
        QTest::addColumn<QStringList>("entries"); // empty: not a picker
        QTest::addColumn<QString>("text");

        // With both video and audio formats, the choice of audio has a row of its own, so the
        // picker lists just the video heights.
        QTest::newRow("a page video") << "extractor" << QStringList{"f:720:H.264", "audio"} << true << 0 << true
                                      << QStringList{"Automatica (720p H.264)=", "—", "720p=f"} << "";
        // With nothing but audio there is no such row, and audio becomes an entry of the picker
        // instead.
        QTest::newRow("only the audio format") << "extractor" << QStringList{"audio"} << true << 0 << false
                                               << QStringList{"Automatica (Migliore disponibile)=", "—", "Solo audio=audio"}
                                               << "";
        // Without the engine a stream offers no choice and shows its own height as fixed text.
        // With the engine, the next row offers automatic and audio only, even though no formats
        // are listed.
        QTest::newRow("a stream without the engine") << "hls" << QStringList() << false << 720 << false << QStringList()
                                                     << "720p";
        QTest::newRow("a stream with the engine") << "hls" << QStringList() << true << 720 << false
                                                  << QStringList{"Automatica (Migliore disponibile)=", "—", "Solo audio=audio"}
                                                  << "";
        QTest::newRow("a file of unknown height") << "direct" << QStringList() << true << 0 << false << QStringList()
                                                  << "Unica disponibile";
    }

    void qualityRows()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, formats);
        QFETCH(bool, engineReady);
        QFETCH(int, height);
        QFETCH(bool, downloadRow);
        QFETCH(QStringList, entries);
        QFETCH(QString, text);
        m->q.engine->setYtdlpStatus(engineReady ? EngineManager::Status::readyWith(QStringLiteral("1"))
                                                : EngineManager::Status(EngineManager::Status::missing));
        MediaCandidate candidate = pageVideo(QStringLiteral("v"), ::formats(formats));
        candidate.kind = *fromRawValue<MediaKind>(kind);
        // A 0 in the row leaves the height of the candidate untouched, as in the row for a file of
        // unknown height.
        if (height > 0)
            candidate.height = height;
        show(candidate);
        QCOMPARE(form->showsDownloadRow(), downloadRow);
        // The text column is compared just for rows without entries; picker rows leave it empty.
        if (entries.isEmpty()) {
            QVERIFY(form->qualityRow() == SingleVideoOptions::QualityRow::fixedText);
            QCOMPARE(form->qualityText(), text);
        } else {
            QVERIFY(form->qualityRow() == SingleVideoOptions::QualityRow::picker);
            QCOMPARE(texts(form->qualityEntries()), entries);
        }
    }

    void theEngineBecomingReadyChangesTheRows()
    {
        m->q.engine->setYtdlpStatus(EngineManager::Status::missing);
        MediaCandidate stream = pageVideo(QStringLiteral("s"));
        stream.kind = MediaKind::hls;
        show(stream);
        QVERIFY(form->qualityRow() == SingleVideoOptions::QualityRow::fixedText);
        int changes = 0;
        // The form outlives this function; what it calls here does not.
        QObject watching;
        connect(form.get(), &SingleVideoOptions::changed, &watching, [&] { ++changes; });
        m->q.engine->setYtdlpStatus(EngineManager::Status::readyWith(QStringLiteral("1")));
        // At least one signal is required, not an exact number, so the engine's change may cause
        // several.
        QVERIFY(changes > 0);
        QVERIFY(form->qualityRow() == SingleVideoOptions::QualityRow::picker);
    }

    void directFiles()
    {
        MediaCandidate file = QueueTest::Queue::candidate(QStringLiteral("f"), MediaKind::direct);
        file.fileExtension = QStringLiteral("mp4");
        show(file);
        QCOMPARE(form->directFormatText(), QStringLiteral("MP4"));
        QVERIFY(!form->showsSubtitles());
        QVERIFY(!form->showsMetadataSwitch());
        QVERIFY(!form->showsCompatibleSwitch());
        // Without an extension there is no format to name, so the text falls back to a general
        // word. The changed copy needs a second show(), which builds a new sheet and form.
        file.fileExtension.reset();
        show(file);
        QCOMPARE(form->directFormatText(), QStringLiteral("Originale"));
    }

    void audioEntries_data()
    {
        QTest::addColumn<QStringList>("tracks");
        QTest::addColumn<bool>("autoDubbed");
        QTest::addColumn<QStringList>("expected");

        // The original moves to the top although it is second in the list, and a divider sets it
        // apart from the dubbed tracks.
        QTest::newRow("original first, a divider, the others")
            << QStringList{"en:dubbed", "ja:original", "it:autoDubbed"} << true
            << QStringList{"Giapponese (originale)=ja", "—", "Inglese (doppiato)=en", "Italiano (traduzione automatica)=it"};
        QTest::newRow("machine dubbings hidden") << QStringList{"en:dubbed", "ja:original", "it:autoDubbed"} << false
                                                 << QStringList{"Giapponese (originale)=ja", "—", "Inglese (doppiato)=en"};
        // The first entry has an empty value, so no particular track is asked for, and no divider
        // follows it. A track of unknown kind gets the language name without a note.
        QTest::newRow("no original: the site's default first")
            << QStringList{"en:dubbed", "fr:unknown"} << true
            << QStringList{"Predefinito del sito=", "Inglese (doppiato)=en", "Francese=fr"};
        // The "-orig" ending stays in the value, which must still match the track's code, but it
        // does not add a second "originale" to the label.
        QTest::newRow("an -orig code says original once")
            << QStringList{"en-orig:original", "de:dubbed"} << true
            << QStringList{"Inglese (originale)=en-orig", "—", "Tedesco (doppiato)=de"};
    }

    void audioEntries()
    {
        QFETCH(QStringList, tracks);
        QFETCH(bool, autoDubbed);
        QFETCH(QStringList, expected);
        MediaCandidate candidate = pageVideo(QStringLiteral("v"));
        candidate.audioTracks = audioTracks(tracks);
        show(candidate);
        // Set on the form after show(), so the list depends on this switch and not on what the
        // settings started it with.
        form->setShowsAutoDubbed(autoDubbed);
        QVERIFY(form->showsAudioRow());
        QCOMPARE(texts(form->audioEntries()), expected);
    }

    void oneTrackShowsNoAudioRow()
    {
        MediaCandidate candidate = pageVideo(QStringLiteral("v"));
        // With a single track there is nothing to choose, so even a machine dubbing brings up
        // neither the row nor its switch.
        candidate.audioTracks = audioTracks({"it:autoDubbed"});
        show(candidate);
        QVERIFY(!form->showsAudioRow());
        QVERIFY(!form->showsAutoDubbedSwitch());
        candidate.audioTracks.reset();
        show(candidate);
        QVERIFY(!form->showsAudioRow());
    }

    void hidingTheChosenMachineDubbing_data()
    {
        QTest::addColumn<QString>("languages");
        QTest::addColumn<QString>("expected");
        // Once "it" is hidden, the dubbed English track is still offered and matches the preferred
        // language. In the next row the preferred language is the hidden one, so the original "ja"
        // is taken.
        QTest::newRow("the preferred language") << "en" << "en";
        QTest::newRow("else the original") << "it" << "ja";
    }

    void hidingTheChosenMachineDubbing()
    {
        QFETCH(QString, languages);
        QFETCH(QString, expected);
        m->q.defaults->setString(SettingsKey::audioLanguages, languages);
        MediaCandidate candidate = pageVideo(QStringLiteral("v"));
        candidate.audioTracks = audioTracks({"ja:original", "en:dubbed", "it:autoDubbed"});
        show(candidate);
        QCOMPARE(sheet->singleAudio(), QStringLiteral("ja"));
        sheet->setSingleAudio(QStringLiteral("it"));
        form->setShowsAutoDubbed(false);
        QCOMPARE(sheet->singleAudio(), expected);
        // Showing machine dubbings again does not bring back the Italian track: the replacement
        // stays chosen.
        form->setShowsAutoDubbed(true);
        QCOMPARE(sheet->singleAudio(), expected);
        // Hiding them while a kept track is chosen changes nothing.
        sheet->setSingleAudio(QStringLiteral("en"));
        form->setShowsAutoDubbed(false);
        QCOMPARE(sheet->singleAudio(), QStringLiteral("en"));
    }

    void subtitleGroups_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("closed");

        // Five tracks stay in the order given, even though Italian and English are featured
        // languages.
        QTest::newRow("six or fewer: all, in order")
            << QStringList{"ru", "it", "en", "ja", "ko"} << QStringList{"ru", "it", "en", "ja", "ko"} << QStringList();
        // The "-orig" code comes first, then the featured languages sorted by name: de, en, en-US,
        // it. en-US is there because its language is en. The closed rest keeps the order of the
        // list: ru, fr, es, pt.
        QTest::newRow("nine: featured first, the rest closed")
            << QStringList{"ru", "it", "fr", "en-US", "ja-orig", "de", "es", "en", "pt"}
            << QStringList{"ja-orig", "de", "en", "en-US", "it"} << QStringList{"ru", "fr", "es", "pt"};
    }

    void subtitleGroups()
    {
        QFETCH(QStringList, codes);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, closed);
        // Names equal to the codes, so the order by name is visible.
        QList<SubtitleTrack> tracks;
        for (const QString &code : codes)
            tracks.append({code, code, false});
        // German is in neither the settings nor the app language, so "de" among the featured
        // languages can come just from the system locale.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        m->q.defaults->setString(SettingsKey::subtitleLanguages, QStringLiteral("it,en"));
        MediaCandidate candidate = pageVideo(QStringLiteral("v"));
        candidate.subtitles = tracks;
        show(candidate);
        QCOMPARE(form->featuredSubtitleLanguages(), (QSet<QString>{"it", "en", "de"}));
        const SingleVideoOptions::SubtitleGroups groups = form->manualSubtitleGroups();
        QStringList shownCodes, closedCodes;
        for (const SubtitleTrack &track : groups.shown)
            shownCodes << track.code;
        for (const SubtitleTrack &track : groups.closed)
            closedCodes << track.code;
        QCOMPARE(shownCodes, shown);
        QCOMPARE(closedCodes, closed);
        QVERIFY(form->automaticSubtitleGroups().shown.isEmpty());
    }

    void onlyTheLongListIsGrouped()
    {
        // Six automatic and seven manual tracks, on either side of the limit. Each kind is counted
        // by itself: thirteen together would otherwise close both lists.
        QList<SubtitleTrack> tracks;
        for (const QString &code : QStringList{"a", "b", "c", "d", "e", "f"})
            tracks.append({code, code, true});
        for (const QString &code : QStringList{"g", "h", "i", "j", "k", "l", "m"})
            tracks.append({code, code, false});
        MediaCandidate candidate = pageVideo(QStringLiteral("v"));
        candidate.subtitles = tracks;
        show(candidate);
        QCOMPARE(form->automaticSubtitleGroups().closed.size(), 0);
        // None of the codes g to m is a featured language, so all seven manual tracks end up in
        // the closed part.
        QCOMPARE(form->manualSubtitleGroups().closed.size(), 7);
        QVERIFY(form->hasAutomaticSubtitles());
        form->setSubtitle(tracks.at(0), true);
        QCOMPARE(sheet->selectedSubtitles(), QSet<QString>{"auto:a"});
        form->clearSubtitles();
        QVERIFY(sheet->selectedSubtitles().isEmpty());
    }

    void theNameFromThePage()
    {
        // The counter in front, the hashtag and the site name after the bar are all cut, leaving
        // the bare title.
        show(pageVideo(QStringLiteral("v")), false, QStringLiteral("(3) Il concerto #live | video.example.test"));
        QCOMPARE(form->suggestedName(), QStringLiteral("Il concerto"));
        QVERIFY(form->canUseSuggestedName());
        QCOMPARE(form->suggestedNameHelp(), QStringLiteral("Usa «Il concerto»"));
        form->useSuggestedName();
        QCOMPARE(sheet->name(form->candidate()), QStringLiteral("Il concerto"));
        // The name now equals the suggestion, so there is nothing left to apply. Any other name,
        // as set below, makes it available again.
        QVERIFY(!form->canUseSuggestedName());
        sheet->setName(form->candidate().id, QStringLiteral("altro"));
        QVERIFY(form->canUseSuggestedName());

        // Nothing usable remains of a title made of symbols, so it is treated like a page without
        // one.
        show(pageVideo(QStringLiteral("v")), false, QStringLiteral("★ ☆ ★"));
        QVERIFY(!form->suggestedName());
        QVERIFY(!form->canUseSuggestedName());
        QCOMPARE(form->suggestedNameHelp(), QStringLiteral("La pagina non ha un titolo"));
        show(pageVideo(QStringLiteral("v")), false, std::nullopt);
        QVERIFY(!form->canUseSuggestedName());
    }

    void detailLineAndEarlierDownload()
    {
        MediaCandidate bare = pageVideo(QStringLiteral("v"));
        show(bare);
        QCOMPARE(form->detailLine(), QStringLiteral("video.example.test"));
        MediaCandidate full = pageVideo(QStringLiteral("w"));
        full.uploader = QStringLiteral("Canale");
        // 3725.4 seconds are 1 hour (3600), 2 minutes (120) and 5 seconds; the fraction is
        // dropped, giving 1:02:05.
        full.duration = 3725.4;
        // Recorded before the sheet opens, so that the same candidate is found again as an earlier
        // download.
        DownloadItem *earlier = m->completed(full);
        show(full);
        QCOMPARE(form->detailLine(), QStringLiteral("Canale · 1:02:05 · video.example.test"));
        QCOMPARE(sheet->previousDownload(full), earlier);
        QCOMPARE(SingleVideoOptions::previousText(*earlier), QStringLiteral("Già scaricato il 14 mar 2026"));
        // Goes through the files service that show() handed to the sheet, which is why the fixture
        // can count the call.
        sheet->reveal(earlier);
        QCOMPARE(m->files.revealed.size(), 1);
    }
};

MIVELO_TEST_MAIN(TestSingleVideoOptions)
#include "tst_SingleVideoOptions.moc"
