/*
 * Checks how the choices made in the add sheet become the batch that is handed on: which videos,
 * under which options, folders and names. Helpers build a sample set of choices, for several
 * videos or for the single layout; a test changes the fields it cares about, passes the whole to
 * `AddSheetBatch::build` and compares the batch that comes back. Most tests are driven by tables,
 * where a null expected text stands for an unset option. No window, queue or network is involved,
 * so a failure points at the rules of the conversion itself.
 */
#include "app/add_sheet/AddSheetBatch.h"
#include "support/TestMain.h"

#include <QTest>

namespace {

// Makes a candidate whose id depends only on `n`, so a test can name a video by its number in
// choices and expected results alike.
MediaCandidate video(const QString &title, int n)
{
    MediaCandidate candidate;
    // Pads `n` to twelve decimal digits: 3 ends the id in 000000000003. `severalVideos` reads the
    // number back from the last two characters, so numbers there must stay below 100.
    candidate.id = QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
    candidate.title = title;
    candidate.pageURL = QUrl(QStringLiteral("https://example.test/v/%1").arg(n));
    candidate.mediaURL = candidate.pageURL;
    return candidate;
}

// Takes the id from `video` itself rather than formatting it again, so the two cannot drift apart.
QUuid idOf(int n)
{
    return video(QString(), n).id;
}

// Three videos A, B, C (ids 1, 2, 3).
AddSheetBatch::Choices several()
{
    // `selected` is left untouched here: a test of the list layout has to choose its videos
    // itself.
    AddSheetBatch::Choices choices;
    choices.result.candidates = {video(QStringLiteral("A"), 1), video(QStringLiteral("B"), 2), video(QStringLiteral("C"), 3)};
    // The destination starts equal to the settings' folder, the case in which a batch carries no
    // destination path. Tests that need a shared folder replace it.
    choices.destination = QUrl::fromLocalFile(QStringLiteral("/home/u/Scaricati"));
    choices.settingsFolder = QUrl::fromLocalFile(QStringLiteral("/home/u/Scaricati"));
    return choices;
}

// One video with subtitles en, en (automatic), it (automatic), fr and audio
// tracks ja (original), en (dubbed).
AddSheetBatch::Choices one()
{
    // Starts from `several()` for the folders, then replaces the three videos with one. Its number
    // is 9, so its id matches none of A, B and C.
    AddSheetBatch::Choices choices = several();
    MediaCandidate candidate = video(QStringLiteral("Il video"), 9);
    // The code "en" is there twice, normal and automatic, so that keys must tell the two apart and
    // the resulting language list must join them. The order matters too: the expected lists follow
    // it.
    candidate.subtitles = QList<SubtitleTrack>{{QStringLiteral("en"), QStringLiteral("English"), false},
                                               {QStringLiteral("en"), QStringLiteral("English"), true},
                                               {QStringLiteral("it"), QStringLiteral("Italiano"), true},
                                               {QStringLiteral("fr"), QStringLiteral("Français"), false}};
    candidate.audioTracks = QList<AudioTrack>{{QStringLiteral("ja"), AudioTrack::Kind::original},
                                              {QStringLiteral("en"), AudioTrack::Kind::dubbed}};
    choices.result.candidates = {candidate};
    // Turns on the single layout, in which the video is taken without being in `selected`.
    choices.single = true;
    // A language list as the settings would give it. It lets the audio tests see whether the list
    // survives: it is dropped when the video has tracks and kept when it has none.
    choices.options.audioLanguagesValue = QStringList{QStringLiteral("it")};
    return choices;
}

// Keeps the order of the candidates, so comparing titles also checks the batch's order.
QStringList titles(const QList<MediaCandidate> &candidates)
{
    QStringList list;
    for (const MediaCandidate &candidate : candidates)
        list << candidate.title;
    return list;
}

} // namespace

// The class has no fields and no setup or cleanup: every test makes its own choices by value, so
// nothing passes from one row or test to the next.
class TestAddSheetBatch : public QObject
{
    Q_OBJECT

private slots:
    void sharedDestination_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("settingsFolder");
        // Null and empty differ here: `QString()` means that the batch must leave the destination
        // unset, which the test turns into `std::nullopt`.
        QTest::addColumn<QString>("expected"); // null: none

        QTest::newRow("the settings' folder") << "/home/u/Scaricati" << "/home/u/Scaricati" << QString();
        // Folders are compared by their cleaned paths, not as written. Here and in the next row a
        // slash or a dot would otherwise make the settings' own folder look like another one.
        QTest::newRow("with a trailing slash") << "/home/u/Scaricati/" << "/home/u/Scaricati" << QString();
        QTest::newRow("through a dot") << "/home/u/./Scaricati" << "/home/u/Scaricati/" << QString();
        QTest::newRow("another folder") << "/media/disco/Video" << "/home/u/Scaricati" << "/media/disco/Video";
        QTest::newRow("a name with spaces and accents") << "/home/u/Città vecchia" << "/home/u/Scaricati"
                                                        << "/home/u/Città vecchia";
        // Removing trailing slashes must spare the root, or its path would become empty.
        QTest::newRow("the root stays the root") << "/" << "/home/u/Scaricati" << "/";
    }

    void sharedDestination()
    {
        QFETCH(QString, destination);
        QFETCH(QString, settingsFolder);
        QFETCH(QString, expected);
        // The rule for the shared folder is the same in both layouts, so each row runs in both.
        for (bool single : {false, true}) {
            AddSheetBatch::Choices choices = single ? one() : several();
            // In the single layout this id belongs to no candidate, as the only video there is
            // number 9; the destination must come out the same regardless.
            choices.selected = {idOf(1)};
            choices.destination = QUrl::fromLocalFile(destination);
            choices.settingsFolder = QUrl::fromLocalFile(settingsFolder);
            const AddSheetBatch batch = AddSheetBatch::build(choices);
            QCOMPARE(batch.options.destinationPath,
                     expected.isNull() ? std::nullopt : std::optional<QString>(expected));
        }
    }

    void normalizedPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "/a/b" << "/a/b";
        QTest::newRow("trailing slashes") << "/a/b//" << "/a/b";
        QTest::newRow("root") << "/" << "/";
        QTest::newRow("dot dot") << "/a/c/../b" << "/a/b";
        // The folder's name really contains "%25". `fromLocalFile` escapes the percent sign, and
        // the path must be decoded just once: a second decoding would give "/a/100%".
        QTest::newRow("percent in a name stays") << "/a/100%25" << "/a/100%25";
    }

    void normalizedPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(AddSheetBatch::normalizedPath(QUrl::fromLocalFile(path)), expected);
    }

    void severalVideos_data()
    {
        QTest::addColumn<QList<int>>("selected");
        // Folders and names are written as text, with the video's number before the first "=" and
        // the value after it.
        QTest::addColumn<QStringList>("rowFolders"); // "n=path"
        QTest::addColumn<QStringList>("names");      // "n=name"
        QTest::addColumn<bool>("subtitles");
        QTest::addColumn<QStringList>("expectedTitles");
        QTest::addColumn<QStringList>("expectedFolders");
        QTest::addColumn<QStringList>("expectedNames");

        // Chosen as 3, 1 but expected as A, C: the order of choosing has no effect.
        QTest::newRow("chosen videos in the result's order")
            << QList<int>{3, 1} << QStringList() << QStringList() << false << QStringList{"A", "C"} << QStringList()
            << QStringList();
        // Video 1 has a folder but is not chosen, so only the entry of video 2 may reach the
        // batch.
        QTest::newRow("a row folder of its own; unchosen rows pass nothing")
            << QList<int>{2} << QStringList{"2=/media/x", "1=/media/y"} << QStringList() << true << QStringList{"B"}
            << QStringList{"2=/media/x"} << QStringList();
        // The shared folder in this test is /media/altro. Dropping the row's folder because it
        // equals the settings' one would send the video to /media/altro, so it must be passed on
        // explicitly.
        QTest::newRow("a row folder that is the settings' folder sends it there")
            << QList<int>{1} << QStringList{"1=/home/u/Scaricati/"} << QStringList() << false << QStringList{"A"}
            << QStringList{"1=/home/u/Scaricati"} << QStringList();
        // Video 1 gets its name without the outer blanks and the newline. "B" is already the title
        // of video 2 and the name of video 3 is blank once trimmed, so neither is passed.
        QTest::newRow("names: trimmed, not empty, not the title")
            << QList<int>{1, 2, 3} << QStringList() << QStringList{"1=  Nuovo nome \n", "2=B", "3=   "} << false
            << QStringList{"A", "B", "C"} << QStringList() << QStringList{"1=Nuovo nome"};
        // A name typed for a video that is not chosen is dropped with it. The common options are
        // still filled in, as the checks at the end of the test apply to this row too.
        QTest::newRow("nothing chosen") << QList<int>() << QStringList() << QStringList{"1=x"} << false << QStringList()
                                        << QStringList() << QStringList();
    }

    void severalVideos()
    {
        QFETCH(QList<int>, selected);
        QFETCH(QStringList, rowFolders);
        QFETCH(QStringList, names);
        QFETCH(bool, subtitles);
        QFETCH(QStringList, expectedTitles);
        QFETCH(QStringList, expectedFolders);
        QFETCH(QStringList, expectedNames);

        AddSheetBatch::Choices choices = several();
        // Differs from the settings' folder in every row, so the batch must carry a shared
        // destination and row folders can be told apart from it.
        choices.destination = QUrl::fromLocalFile(QStringLiteral("/media/altro"));
        for (int n : selected)
            choices.selected.insert(idOf(n));
        for (const QString &entry : rowFolders)
            choices.rowDestinations.insert(idOf(entry.section(u'=', 0, 0).toInt()),
                                           QUrl::fromLocalFile(entry.section(u'=', 1)));
        for (const QString &entry : names)
            choices.names.insert(idOf(entry.section(u'=', 0, 0).toInt()), entry.section(u'=', 1));
        choices.multiSubtitles = subtitles;
        // Formats for videos 1 and 3 whatever the row chooses. The batch must hand over the table
        // whole: with only video 2 chosen, both entries are still expected.
        choices.formatChoice = {{idOf(1), QStringLiteral("137")}, {idOf(3), QStringLiteral("audio")}};
        choices.options.formatID = std::nullopt;
        choices.options.subtitleLanguages = QStringLiteral("it,en");

        const AddSheetBatch batch = AddSheetBatch::build(choices);
        QCOMPARE(titles(batch.candidates), expectedTitles);
        QStringList folders;
        for (auto it = batch.folders.cbegin(); it != batch.folders.cend(); ++it) {
            // Turns the id back into the video's number, so the result has the same "n=path" form
            // as the table.
            const int n = it.key().toString(QUuid::WithoutBraces).right(2).toInt();
            // The path is normalized before comparing, so "/home/u/Scaricati/" matches the
            // expected text without its slash. The check therefore does not tell whether the batch
            // itself stores the cleaned form.
            folders << QStringLiteral("%1=%2").arg(n).arg(AddSheetBatch::normalizedPath(it.value()));
        }
        // Sorted so that the comparison does not hang on the iteration order of the container.
        folders.sort();
        QCOMPARE(folders, expectedFolders);
        QStringList chosen;
        for (auto it = batch.names.cbegin(); it != batch.names.cend(); ++it)
            chosen << QStringLiteral("%1=%2").arg(it.key().toString(QUuid::WithoutBraces).right(2).toInt()).arg(it.value());
        chosen.sort();
        QCOMPARE(chosen, expectedNames);
        // The common options: subtitles as the switch says, the languages of
        // the settings, every format choice, the shared folder.
        QCOMPARE(batch.options.downloadSubtitles, subtitles);
        QCOMPARE(batch.options.subtitleLanguages, QStringLiteral("it,en"));
        QCOMPARE(batch.formats, choices.formatChoice);
        QCOMPARE(batch.options.formatID, std::nullopt);
        QCOMPARE(batch.options.destinationPath, QStringLiteral("/media/altro"));
        // These choices never set the AV1 answers, so there must be nothing to remember.
        QVERIFY(!batch.rememberedConversion && !batch.rememberedKeep);
    }

    // "Solo audio" for several videos asks every chosen row for its sound,
    // plain media files included (the queue extracts it).
    void severalVideosKeepAudioOnly()
    {
        AddSheetBatch::Choices choices = several();
        // The kind matters: in the single layout a direct file with audio only and no chosen
        // format goes back to "best", as `oneVideoFormat` checks. In a list the audio preset has
        // to stay.
        choices.result.candidates[0].kind = MediaKind::direct;
        choices.result.candidates[1].kind = MediaKind::direct;
        choices.selected = {idOf(1), idOf(2)};
        choices.options.quality = QualityPreset::audioOnly;
        choices.options.audioFormat = AudioFormat::m4a;
        const AddSheetBatch batch = AddSheetBatch::build(choices);
        QCOMPARE(titles(batch.candidates), (QStringList{"A", "B"}));
        QCOMPARE(batch.options.quality, QualityPreset::audioOnly);
        QCOMPARE(batch.options.audioFormat, AudioFormat::m4a);
    }

    void oneVideoFormat_data()
    {
        // An empty format is the automatic choice, which must leave the format id unset.
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("quality");
        QTest::addColumn<QString>("expectedFormat"); // null: none
        QTest::addColumn<QString>("expectedQuality");
        QTest::addColumn<MediaKind>("kind");

        QTest::newRow("automatic keeps the quality") << "" << "p720" << QString() << "p720" << MediaKind::extractor;
        QTest::newRow("automatic keeps audio only") << "" << "audioOnly" << QString() << "audioOnly"
                                                    << MediaKind::extractor;
        // The form of a plain file has no audio switch and shows the file's
        // own format: the settings' audio only does not change that.
        QTest::newRow("a plain file stays whole") << "" << "audioOnly" << QString() << "best" << MediaKind::direct;
        QTest::newRow("a plain file keeps a video quality") << "" << "p720" << QString() << "p720" << MediaKind::direct;
        // The chosen format wins over the quality: p1080 gives way to audio only here, and in the
        // next row audio only gives way to "best". A video quality beside a video format, as in
        // the last row, is left alone.
        QTest::newRow("audio makes it audio only") << "audio" << "p1080" << "audio" << "audioOnly" << MediaKind::extractor;
        QTest::newRow("a video format turns audio only into best") << "137" << "audioOnly" << "137" << "best"
                                                                   << MediaKind::extractor;
        QTest::newRow("a video format keeps a video quality") << "137" << "p480" << "137" << "p480" << MediaKind::extractor;
    }

    void oneVideoFormat()
    {
        QFETCH(QString, format);
        QFETCH(QString, quality);
        QFETCH(QString, expectedFormat);
        QFETCH(QString, expectedQuality);
        QFETCH(MediaKind, kind);
        AddSheetBatch::Choices choices = one();
        choices.result.candidates.first().kind = kind;
        choices.singleFormat = format;
        // The result is dereferenced unchecked, so the table may only hold names that
        // `QualityPreset` knows.
        choices.options.quality = *fromRawValue<QualityPreset>(quality);
        // A value left from before, which must never come through: the automatic rows expect no
        // format id and the others expect the chosen one.
        choices.options.formatID = QStringLiteral("stale");
        const AddSheetBatch batch = AddSheetBatch::build(choices);
        // Nothing was put in `selected`, yet the video is in the batch.
        QCOMPARE(titles(batch.candidates), QStringList{"Il video"});
        QCOMPARE(batch.options.formatID, expectedFormat.isNull() ? std::nullopt : std::optional<QString>(expectedFormat));
        QCOMPARE(rawValue(batch.options.quality), expectedQuality);
        // The format travels in the options; no tables for one video.
        QVERIFY(batch.formats.isEmpty());
        QVERIFY(batch.folders.isEmpty());
    }

    void oneVideoSubtitles_data()
    {
        // A key is "sub:" or "auto:" followed by the language code, for a normal or an automatic
        // track.
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("download");
        QTest::addColumn<QString>("languages");
        QTest::addColumn<bool>("automatic");

        QTest::newRow("none chosen turns them off") << QStringList() << false << "" << false;
        // The keys go into a set, which has no order, so "en,fr" can only come from the order of
        // the video's tracks.
        QTest::newRow("normal tracks in track order") << QStringList{"sub:fr", "sub:en"} << true << "en,fr" << false;
        // Both "en" tracks are chosen: the code appears once, and one automatic track among them
        // is enough to ask for automatic subtitles.
        QTest::newRow("a code offered twice counts once") << QStringList{"auto:en", "sub:en"} << true << "en" << true;
        QTest::newRow("an automatic track") << QStringList{"auto:it"} << true << "it" << true;
        // The video has no "de" track. With that key ignored nothing is left, so the download is
        // turned off as if no key had been given.
        QTest::newRow("a key of no track is ignored") << QStringList{"sub:de"} << false << "" << false;
    }

    void oneVideoSubtitles()
    {
        QFETCH(QStringList, keys);
        QFETCH(bool, download);
        QFETCH(QString, languages);
        QFETCH(bool, automatic);
        AddSheetBatch::Choices choices = one();
        // The options start with subtitles on, other languages and no answer on automatic ones.
        // Each must be replaced by what the keys say, and the automatic flag must be set even when
        // it is false.
        choices.options.downloadSubtitles = true;
        choices.options.subtitleLanguages = QStringLiteral("it,en,de");
        choices.options.includeAutomaticSubtitlesValue = std::nullopt;
        choices.selectedSubtitles = QSet<QString>(keys.cbegin(), keys.cend());
        const AddSheetBatch batch = AddSheetBatch::build(choices);
        QCOMPARE(batch.options.downloadSubtitles, download);
        QCOMPARE(batch.options.subtitleLanguages, languages);
        QCOMPARE(batch.options.includeAutomaticSubtitlesValue, std::optional<bool>(automatic));
    }

    void oneVideoAudio_data()
    {
        QTest::addColumn<QString>("audio");
        QTest::addColumn<bool>("withTracks");
        QTest::addColumn<QString>("expected"); // null: none
        QTest::addColumn<bool>("languagesKept");

        QTest::newRow("a dubbed track") << "en" << true << "en" << false;
        // Choosing the original track leaves the language unset, just as the site's default does;
        // only the dubbed track is asked for by its code.
        QTest::newRow("the original track") << "ja" << true << QString() << false;
        QTest::newRow("the site's default") << "" << true << QString() << false;
        // With no track list there was nothing to choose from, so both the language and the
        // language list must stay as they were.
        QTest::newRow("without tracks nothing changes") << "" << false << "keep" << true;
    }

    void oneVideoAudio()
    {
        QFETCH(QString, audio);
        QFETCH(bool, withTracks);
        QFETCH(QString, expected);
        QFETCH(bool, languagesKept);
        AddSheetBatch::Choices choices = one();
        if (!withTracks)
            choices.result.candidates.first().audioTracks.reset();
        // A marker value: the rows with tracks must replace or clear it, and the row without them
        // must still find it.
        choices.options.audioLanguageValue = QStringLiteral("keep");
        choices.singleAudio = audio;
        const AddSheetBatch batch = AddSheetBatch::build(choices);
        QCOMPARE(batch.options.audioLanguageValue, expected.isNull() ? std::nullopt : std::optional<QString>(expected));
        QCOMPARE(batch.options.audioLanguagesValue.has_value(), languagesKept);
    }

    void oneVideoConversion_data()
    {
        QTest::addColumn<bool>("applies");
        QTest::addColumn<bool>("convert");
        QTest::addColumn<bool>("rememberConvert");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<bool>("rememberKeep");
        QTest::addColumn<QString>("convertValue");     // "", "true", "false"
        QTest::addColumn<QString>("keepValue");        // "", "true", "false"
        QTest::addColumn<QString>("storedConversion"); // "" or a case name
        QTest::addColumn<QString>("storedKeep");

        // When the question does not apply, the other answers are ignored, even those marked to be
        // remembered.
        QTest::newRow("not asked: nothing set or stored") << false << true << true << false << true << "" << "" << "" << "";
        QTest::newRow("convert and keep, nothing remembered")
            << true << true << false << true << false << "true" << "true" << "" << "";
        QTest::newRow("convert, delete, both remembered")
            << true << true << true << false << true << "true" << "false" << "always" << "delete";
        // Keeping the original only matters after a conversion. With none, the keep answer is
        // neither set nor stored, although it is marked to be remembered.
        QTest::newRow("do not convert, remembered; keeping is not asked")
            << true << false << true << false << true << "false" << "" << "never" << "";
        // The two answers are remembered separately: here keeping is stored while the conversion
        // is only applied to this batch.
        QTest::newRow("convert and keep remembered") << true << true << false << true << true << "true" << "true" << ""
                                                     << "keep";
    }

    void oneVideoConversion()
    {
        QFETCH(bool, applies);
        QFETCH(bool, convert);
        QFETCH(bool, rememberConvert);
        QFETCH(bool, keep);
        QFETCH(bool, rememberKeep);
        QFETCH(QString, convertValue);
        QFETCH(QString, keepValue);
        QFETCH(QString, storedConversion);
        QFETCH(QString, storedKeep);
        AddSheetBatch::Choices choices = one();
        choices.av1 = AV1Choice{applies, QStringLiteral("VP9"), convert, rememberConvert, keep, rememberKeep};
        const AddSheetBatch batch = AddSheetBatch::build(choices);
        // Writes the three states of an optional flag as text. Unset gives a null string, which
        // compares equal to the empty text in the table.
        const auto text = [](const std::optional<bool> &value) {
            return value ? (*value ? QStringLiteral("true") : QStringLiteral("false")) : QString();
        };
        QCOMPARE(text(batch.options.convertAV1Value), convertValue);
        QCOMPARE(text(batch.options.keepOriginalValue), keepValue);
        QCOMPARE(batch.rememberedConversion ? rawValue(*batch.rememberedConversion) : QString(), storedConversion);
        QCOMPARE(batch.rememberedKeep ? rawValue(*batch.rememberedKeep) : QString(), storedKeep);
    }

    void oneVideoName()
    {
        AddSheetBatch::Choices choices = one();
        const QUuid id = choices.result.candidates.first().id;
        // Equal to the title once trimmed, so it does not count as a name of its own.
        choices.names.insert(id, QStringLiteral("  Il video  "));
        QVERIFY(AddSheetBatch::build(choices).names.isEmpty());
        // Replaces the earlier entry for the same id; this name differs from the title and arrives
        // trimmed.
        choices.names.insert(id, QStringLiteral("\tConcerto 2026\n"));
        QCOMPARE(AddSheetBatch::build(choices).names.value(id), QStringLiteral("Concerto 2026"));
    }

    void playlistOfOneIsAList()
    {
        // One candidate outside the single layout follows the list's rules.
        AddSheetBatch::Choices choices = one();
        choices.single = false;
        choices.result.isPlaylist = true;
        // Outside the single layout the video must be chosen to be in the batch, even when it is
        // the only one.
        choices.selected = {choices.result.candidates.first().id};
        // Belongs to the single layout, so it must not turn into a format id here.
        choices.singleFormat = QStringLiteral("audio");
        // In a list this switch alone turns subtitles on: no track of the video has been chosen.
        choices.multiSubtitles = true;
        const AddSheetBatch batch = AddSheetBatch::build(choices);
        QCOMPARE(batch.candidates.size(), 1);
        QCOMPARE(batch.options.formatID, std::nullopt);
        QVERIFY(batch.options.downloadSubtitles);
        // The video has audio tracks, which in the single layout would clear this list; as a list
        // entry it keeps the languages of the settings.
        QCOMPARE(batch.options.audioLanguagesValue, QStringList{"it"});
    }
};

MIVELO_TEST_MAIN(TestAddSheetBatch)
#include "tst_AddSheetBatch.moc"
