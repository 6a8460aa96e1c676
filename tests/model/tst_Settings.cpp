/*
 * Tests how Settings and DownloadOptions turn stored values into the choices used for a download:
 * defaults, language fallbacks, folders, file names, audio selectors and the JSON form of the
 * options. A typical test takes its own UserDefaults file, applies a language, registers the
 * defaults, writes a few keys and compares what the readers return. The language has to be applied
 * before registration, since the audio and subtitle defaults registered there depend on it. Tests
 * that need no stored value call the static functions directly, often with rows from a matching
 * _data slot.
 */
#include "model/DownloadOptions.h"
#include "model/MediaCandidate.h"
#include "model/Settings.h"
#include "base/StoredJson.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

// QTest runs the private slots of this class as tests and feeds a slot from the one of the same
// name ending in _data, once per row. A helper must therefore stay outside the slots section, or
// it would run as a test itself. The columns added in a _data slot and the QFETCH lines of its
// partner must agree in both name and type.
class TestSettings : public QObject
{
    Q_OBJECT

private:
    // Holds the settings files written by the tests and removes them when the test object is
    // destroyed. Since one object serves the whole run, files of earlier tests are still there
    // while later ones run, hence the numbered names below.
    QTemporaryDir m_dir;
    // Number of the last store handed out. It only grows, so two calls in one run cannot get the
    // same file.
    int m_count = 0;

    // Gives an empty store with nothing registered. The counter is raised before use, so the first
    // call opens settings-1.conf and the second settings-2.conf; with a fixed name, values written
    // by one test would show up in the next. The caller owns the store.
    std::unique_ptr<UserDefaults> freshStore()
    {
        return std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("settings-%1.conf").arg(++m_count)));
    }

    // A store whose interface language is Italian or English.
    std::unique_ptr<UserDefaults> registeredStore(bool italian)
    {
        auto defaults = freshStore();
        // This must come before registerDefaults. Registering picks the audio and subtitle
        // languages from the interface language in force at that moment, so in the opposite order
        // the defaults would follow the language of the machine running the tests.
        Settings::applyAppLanguage(italian ? AppLanguage::it : AppLanguage::en, *defaults);
        Settings::registerDefaults(*defaults);
        return defaults;
    }

private slots:
    // The two rows differ only in the interface language. Italian also asks for English subtitles
    // as a second choice, while English asks for English alone.
    void emptySettingsGiveTheDocumentedOptions_data()
    {
        QTest::addColumn<bool>("italian");
        QTest::addColumn<QString>("subtitleLanguages");
        QTest::addRow("Italian first") << true << QStringLiteral("it,en");
        QTest::addRow("English") << false << QStringLiteral("en");
    }

    // Pins down what a user gets who has never changed a setting. Changing a registered default
    // means changing the expected value here as well.
    void emptySettingsGiveTheDocumentedOptions()
    {
        QFETCH(bool, italian);
        QFETCH(QString, subtitleLanguages);
        auto defaults = registeredStore(italian);
        // Confirms that the setup took effect, so that a failure further down is not mistaken for
        // a wrong default.
        QCOMPARE(Settings::prefersItalian(*defaults), italian);

        // The optional fields left unset here are part of the expectation too: the comparison
        // requires, for instance, that no format, destination or audio language list is filled in
        // from the settings.
        DownloadOptions expected;
        expected.quality = QualityPreset::best;
        expected.container = VideoContainer::mp4;
        expected.audioFormat = AudioFormat::m4a;
        expected.preferCompatibleCodecs = true;
        expected.downloadSubtitles = false;
        expected.subtitleLanguages = subtitleLanguages;
        expected.embedMetadata = true;
        expected.subtitleModeValue = SubtitleMode::embed;
        expected.includeAutomaticSubtitlesValue = false;
        expected.includeAutoDubbedAudioValue = true;
        QCOMPARE(DownloadOptions::current(*defaults), expected);

        QCOMPARE(defaults->integer(SettingsKey::maxConcurrentDownloads), 3);
        QCOMPARE(defaults->boolean(SettingsKey::analyzeBeforeDownload), true);
        // The speed limit has a default value of 5.0 even though limiting is off. That is why
        // speedLimit gives nothing further down while this key already reads 5.0.
        QCOMPARE(defaults->real(SettingsKey::speedLimitMB), 5.0);
        QCOMPARE(defaults->string(SettingsKey::audioLanguages), italian ? QStringLiteral("it") : QStringLiteral("en"));
        QCOMPARE(defaults->string(SettingsKey::destinationPath),
                 QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
        QCOMPARE(Settings::current<FileNameStyle>(*defaults), FileNameStyle::title);
        QCOMPARE(Settings::current<SubfolderStyle>(*defaults), SubfolderStyle::none);
        QCOMPARE(Settings::current<AV1Conversion>(*defaults), AV1Conversion::ask);
        QCOMPARE(Settings::current<AV1KeepOriginal>(*defaults), AV1KeepOriginal::ask);
        // The audio language key already holds a code, but it does not count until the mode is set
        // to preferred.
        QVERIFY(!Settings::usesPreferredAudioLanguages(*defaults));
        QCOMPARE(Settings::speedLimit(*defaults), std::nullopt);
        QCOMPARE(Settings::proxySetting(*defaults), QString());
        // These switches all start on. The key is passed as the failure message, because the loop
        // would otherwise not tell which of them was off.
        for (const auto key : {SettingsKey::showMenuBarExtra, SettingsKey::loginOpensWindow, SettingsKey::autoUpdateEngine,
                               SettingsKey::useBrowserCookies, SettingsKey::notifyOnCompletion, SettingsKey::playSound,
                               SettingsKey::deepScanWhenEmpty, SettingsKey::singleVideoFromPlaylistLinks})
            QVERIFY2(defaults->boolean(key), key.data());
    }

    // Reads a store on which registerDefaults was never called. Enumerations and languages still
    // come out right, as their readers have fallbacks of their own, but a plain flag does not:
    // preferCompatibleCodecs reads false here and true once registered. Code that needs the real
    // defaults of such flags has to register first.
    void readersBeforeRegistrationUseTheirFallbacks()
    {
        auto defaults = freshStore();
        Settings::applyAppLanguage(AppLanguage::it, *defaults);
        const DownloadOptions options = DownloadOptions::current(*defaults);
        QCOMPARE(options.quality, QualityPreset::best);
        QCOMPARE(options.subtitleLanguages, QStringLiteral("it,en"));
        QCOMPARE(options.preferCompatibleCodecs, false);
        QCOMPARE(Settings::preferredAudioLanguages(*defaults), QStringList{QStringLiteral("it")});
    }

    // The list of audio languages reaches the options only while the mode is exactly "preferred".
    void preferredAudioLanguagesOnlyInPreferredMode()
    {
        auto defaults = registeredStore(true);
        defaults->setString(SettingsKey::audioLanguageMode, QStringLiteral("preferred"));
        // Spaces around a code are dropped and a repeat is left out, so " de, EN ,de" becomes de
        // and EN, with the order and the spelling of EN kept.
        defaults->setString(SettingsKey::audioLanguages, QStringLiteral(" de, EN ,de"));
        QCOMPARE(DownloadOptions::current(*defaults).audioLanguagesValue, (QStringList{QStringLiteral("de"), QStringLiteral("EN")}));
        // The mode is compared with its case. "Preferred" is an unknown text, so the mode falls
        // back to original and the options carry no list at all, which is different from an empty
        // list.
        defaults->setString(SettingsKey::audioLanguageMode, QStringLiteral("Preferred"));
        QCOMPARE(DownloadOptions::current(*defaults).audioLanguagesValue, std::nullopt);
    }

    // Follows one settings file through three openings. The first registration clears the old menu
    // bar values and sets a marker; later registrations must find that marker and leave the user's
    // choice alone. The path is fixed rather than taken from freshStore because each store has to
    // see what the previous one left.
    void migrationRunsOnce()
    {
        const QString path = m_dir.filePath(QStringLiteral("migration.conf"));
        {
            // Plays the part of an existing file from before the migration, with the icon switched
            // off under three different keys. The block ends the life of this store before the
            // next one opens the same path.
            UserDefaults before(path);
            before.setBoolean(SettingsKey::showMenuBarExtra, false);
            before.setBoolean(SettingsKey::statusItemVisible, false);
            before.setBoolean(SettingsKey::statusItemVisibleCC, false);
        }
        {
            UserDefaults first(path);
            Settings::registerDefaults(first);
            // hasStoredValue looks at stored values only, not at registered defaults. The false
            // values must be gone from the store, not merely overwritten with true, and the true
            // read below then comes from the default.
            QVERIFY(!first.hasStoredValue(SettingsKey::showMenuBarExtra));
            QVERIFY(!first.hasStoredValue(SettingsKey::statusItemVisible));
            QVERIFY(!first.hasStoredValue(SettingsKey::statusItemVisibleCC));
            QCOMPARE(first.boolean(SettingsKey::showMenuBarExtra), true);
            // The marker that the migration has run. Without it the next registration would clear
            // the stored values again.
            QCOMPARE(first.boolean(SettingsKey::menuBarIconIntroduced2), true);
            // From here on, false is a choice made after the migration, so it has to survive the
            // second registration below.
            first.setBoolean(SettingsKey::showMenuBarExtra, false);
        }
        UserDefaults second(path);
        Settings::registerDefaults(second);
        QCOMPARE(second.boolean(SettingsKey::showMenuBarExtra), false);
    }

    // Each row stores a text under a settings key and names the case it must read as. Names are
    // compared with their case, so p720 is known while P720 gives best, the first case of its
    // enumeration. Likewise an unknown container gives mp4, an audio format m4a and a subtitle
    // mode embed.
    void enumerationTextsReadAsTheFirstCaseWhenUnknown_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addRow("quality known") << QString(SettingsKey::quality) << QStringLiteral("p720") << QStringLiteral("p720");
        QTest::addRow("quality other case") << QString(SettingsKey::quality) << QStringLiteral("P720") << QStringLiteral("best");
        QTest::addRow("quality without letter") << QString(SettingsKey::quality) << QStringLiteral("2160") << QStringLiteral("best");
        QTest::addRow("container unknown") << QString(SettingsKey::container) << QStringLiteral("avi") << QStringLiteral("mp4");
        QTest::addRow("container known") << QString(SettingsKey::container) << QStringLiteral("mkv") << QStringLiteral("mkv");
        QTest::addRow("audio format unknown") << QString(SettingsKey::audioFormat) << QStringLiteral("flac") << QStringLiteral("m4a");
        QTest::addRow("subtitle mode unknown") << QString(SettingsKey::subtitleMode) << QStringLiteral("burn") << QStringLiteral("embed");
    }

    // Goes through DownloadOptions::current and then toJson, so that one text comparison can serve
    // four different enumerations instead of one test for each type.
    void enumerationTextsReadAsTheFirstCaseWhenUnknown()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        auto defaults = registeredStore(false);
        defaults->setString(key, text);
        const DownloadOptions options = DownloadOptions::current(*defaults);
        const QJsonObject json = options.toJson();
        // Quality, container and audio format have the same name as settings key and as JSON
        // field. The subtitle mode does not: its field in the record is subtitleModeValue, so it
        // is looked up separately.
        const QString written = key == SettingsKey::subtitleMode ? json.value(QStringLiteral("subtitleModeValue")).toString()
                                                                 : json.value(key).toString();
        QCOMPARE(written, expected);
    }

    // A stored record is stricter than the settings: an unknown case makes the whole record
    // unreadable instead of reading as the first case. A required field may not be missing, and a
    // value of the wrong type is refused even in an optional field. An optional field may be
    // missing or null.
    void enumerationTextsMakeAStoredRecordUnreadable_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("reads");
        QTest::addRow("unknown quality") << QStringLiteral("quality") << QJsonValue(QStringLiteral("p4320")) << false;
        QTest::addRow("unknown subtitle mode") << QStringLiteral("subtitleModeValue") << QJsonValue(QStringLiteral("burn")) << false;
        // Undefined is the sign used by these rows for a key that is absent from the record, as
        // opposed to the Null row, where the key stays and holds null.
        QTest::addRow("missing container") << QStringLiteral("container") << QJsonValue(QJsonValue::Undefined) << false;
        QTest::addRow("missing subtitle languages") << QStringLiteral("subtitleLanguages") << QJsonValue(QJsonValue::Undefined) << false;
        QTest::addRow("flag as text") << QStringLiteral("embedMetadata") << QJsonValue(QStringLiteral("true")) << false;
        QTest::addRow("missing format") << QStringLiteral("formatID") << QJsonValue(QJsonValue::Undefined) << true;
        QTest::addRow("null destination") << QStringLiteral("destinationPath") << QJsonValue(QJsonValue::Null) << true;
        QTest::addRow("languages not texts") << QStringLiteral("audioLanguagesValue") << QJsonValue(QJsonArray{1, 2}) << false;
    }

    // Starts from a record that reads well and damages one field, so that the outcome can only
    // come from that field.
    void enumerationTextsMakeAStoredRecordUnreadable()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, reads);
        DownloadOptions options;
        // The optional fields are filled in because toJson leaves out those that are unset.
        // Without a value here, a row that removes formatID would remove nothing and prove
        // nothing.
        options.formatID = QStringLiteral("18");
        options.subtitleModeValue = SubtitleMode::separate;
        options.destinationPath = QStringLiteral("/tmp");
        options.audioLanguagesValue = QStringList{QStringLiteral("it")};
        QJsonObject json = options.toJson();
        if (value.isUndefined())
            json.remove(key);
        else
            json.insert(key, value);
        const std::optional<DownloadOptions> read = DownloadOptions::fromJson(json);
        QCOMPARE(read.has_value(), reads);
        // Two rows are readable. With the format removed, formatID must come back unset; with a
        // null destination it must still be 18, so the null has not disturbed its neighbours.
        if (reads)
            QVERIFY(!read->formatID || read->formatID == QStringLiteral("18"));
    }

    // Writes options with every optional field set and reads them back as an equal value. The
    // values differ from the defaults where possible, so a field forgotten in toJson or fromJson
    // shows up as a difference.
    void optionsRoundTrip()
    {
        DownloadOptions options;
        options.quality = QualityPreset::audioOnly;
        options.container = VideoContainer::original;
        options.audioFormat = AudioFormat::opus;
        options.subtitleLanguages = QStringLiteral("it,en");
        options.formatID = QStringLiteral("height:720");
        options.setSubtitleMode(SubtitleMode::separate);
        options.includeAutomaticSubtitlesValue = true;
        options.convertAV1Value = false;
        options.keepOriginalValue = true;
        options.destinationPath = QStringLiteral("/home/u/Video");
        options.audioLanguageValue = QStringLiteral("en");
        options.audioLanguagesValue = QStringList{QStringLiteral("en"), QStringLiteral("it")};
        options.includeAutoDubbedAudioValue = false;
        QCOMPARE(DownloadOptions::fromJson(options.toJson()), options);
        // Seven fields are always written: quality, container, audio format, compatible codecs,
        // subtitles on or off, subtitle languages and metadata. The nine optional ones are written
        // only when set, which gives 7 + 9 = 16 here and 7 for fresh options. A new field changes
        // at least one of these counts.
        QCOMPARE(options.toJson().size(), 16);
        QCOMPARE(DownloadOptions().toJson().size(), 7);
        // With no mode set, the reader still answers embed, although the field itself stays unset
        // and out of the JSON.
        QCOMPARE(DownloadOptions().subtitleMode(), SubtitleMode::embed);
    }

    // Checks the order in which a destination is chosen: the path in the options, then the path in
    // the settings, then the system's download folder. An empty path counts as none at the first
    // two steps.
    void folders()
    {
        auto defaults = registeredStore(true);
        const QUrl downloads = Settings::defaultDownloadsFolder();
        QCOMPARE(downloads, Settings::folderURL(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)));
        // Folder URLs end in a slash. Resolving a file name against a URL without it would replace
        // the last folder instead of adding to it.
        QVERIFY(downloads.path().endsWith(u'/'));

        // An empty text is stored on purpose: it hides the registered default, so the reader
        // itself has to fall back to the download folder.
        defaults->setString(SettingsKey::destinationPath, QString());
        QCOMPARE(DownloadOptions::downloadFolder(*defaults), downloads);
        defaults->setString(SettingsKey::destinationPath, QStringLiteral("/srv/video"));
        QCOMPARE(DownloadOptions::downloadFolder(*defaults), QUrl::fromLocalFile(QStringLiteral("/srv/video/")));

        DownloadOptions options;
        QCOMPARE(options.destinationURL(*defaults), QUrl::fromLocalFile(QStringLiteral("/srv/video/")));
        // Set but empty must behave like unset, so the folder from the settings still applies.
        options.destinationPath = QString();
        QCOMPARE(options.destinationURL(*defaults), QUrl::fromLocalFile(QStringLiteral("/srv/video/")));
        // The options' own path now wins over /srv/video. The space in the name checks that the
        // path is treated as a local file path and not parsed as URL text.
        options.destinationPath = QStringLiteral("/media/disco/a b");
        QCOMPARE(options.destinationURL(*defaults), QUrl::fromLocalFile(QStringLiteral("/media/disco/a b/")));
    }

    // Each row gives the language choices and the exact selectors expected, in order of
    // preference. Every list ends in a plain ba, so that a video without the wanted language still
    // gets some audio.
    void audioSelectors_data()
    {
        // The columns hold optionals, and QTest wants the type streamed into a row to match its
        // column. The short aliases below spell out that type; an empty T(), L() or B() means the
        // field is unset.
        QTest::addColumn<std::optional<QString>>("language");
        QTest::addColumn<std::optional<QStringList>>("languages");
        QTest::addColumn<std::optional<bool>>("autoDubbed");
        QTest::addColumn<QStringList>("selectors");
        using L = std::optional<QStringList>;
        using T = std::optional<QString>;
        using B = std::optional<bool>;
        QTest::addRow("nothing") << T() << L() << B() << QStringList{QStringLiteral("ba")};
        // A single valid language takes precedence over the list. It is matched exactly, without
        // the prefix and three-letter variants, and the refusal of dubbed audio adds no filter to
        // it.
        QTest::addRow("one language wins") << T(QStringLiteral("pt-BR")) << L(QStringList{QStringLiteral("it")}) << B(false)
                                           << QStringList{QStringLiteral("ba[language=pt-BR]"), QStringLiteral("ba")};
        // "p t" contains a space and is not a valid code, so it is passed over and the list is
        // used as if no single language had been given. For it, that means an exact match, then
        // regional forms starting with it-, then the same pair for ita.
        QTest::addRow("invalid one language falls through")
            << T(QStringLiteral("p t")) << L(QStringList{QStringLiteral("it")}) << B()
            << QStringList{QStringLiteral("ba[language=it]"), QStringLiteral("ba[language^=it-]"),
                           QStringLiteral("ba[language=ita]"), QStringLiteral("ba[language^=ita-]"), QStringLiteral("ba")};
        // The invalid second code is skipped without ending the list. The two valid ones give four
        // selectors each, and with the closing ba that makes nine. Refusing dubbed audio adds the
        // url filter to each language selector but not to ba. EN keeps the case it was given in
        // and is still recognised as English, hence eng.
        QTest::addRow("three codes, second invalid, dubbing refused")
            << T() << L(QStringList{QStringLiteral("it"), QStringLiteral("e n"), QStringLiteral("EN")}) << B(false)
            << QStringList{QStringLiteral("ba[language=it][url!*=dubbed-auto]"), QStringLiteral("ba[language^=it-][url!*=dubbed-auto]"),
                           QStringLiteral("ba[language=ita][url!*=dubbed-auto]"), QStringLiteral("ba[language^=ita-][url!*=dubbed-auto]"),
                           QStringLiteral("ba[language=EN][url!*=dubbed-auto]"), QStringLiteral("ba[language^=EN-][url!*=dubbed-auto]"),
                           QStringLiteral("ba[language=eng][url!*=dubbed-auto]"), QStringLiteral("ba[language^=eng-][url!*=dubbed-auto]"),
                           QStringLiteral("ba")};
        // French has two three-letter codes, fra and fre, so one language gives three pairs and
        // ba, seven selectors in all. Allowing dubbed audio leaves out the filter, just as an
        // unset value does.
        QTest::addRow("dubbing allowed") << T() << L(QStringList{QStringLiteral("fr")}) << B(true)
                                         << QStringList{QStringLiteral("ba[language=fr]"), QStringLiteral("ba[language^=fr-]"),
                                                        QStringLiteral("ba[language=fra]"), QStringLiteral("ba[language^=fra-]"),
                                                        QStringLiteral("ba[language=fre]"), QStringLiteral("ba[language^=fre-]"),
                                                        QStringLiteral("ba")};
        // A language however the stream writes it.
        QTest::addRow("German, in its three ways") << T() << L(QStringList{QStringLiteral("de")}) << B()
                                                   << QStringList{QStringLiteral("ba[language=de]"), QStringLiteral("ba[language^=de-]"),
                                                                  QStringLiteral("ba[language=deu]"), QStringLiteral("ba[language^=deu-]"),
                                                                  QStringLiteral("ba[language=ger]"), QStringLiteral("ba[language^=ger-]"),
                                                                  QStringLiteral("ba")};
        // The code that was asked for comes first and its equivalents follow, so ger is tried
        // before deu and de. The set of codes is the same as for de, only the order changes.
        QTest::addRow("the older three letters asked for") << T() << L(QStringList{QStringLiteral("ger")}) << B()
                                                           << QStringList{QStringLiteral("ba[language=ger]"), QStringLiteral("ba[language^=ger-]"),
                                                                          QStringLiteral("ba[language=deu]"), QStringLiteral("ba[language^=deu-]"),
                                                                          QStringLiteral("ba[language=de]"), QStringLiteral("ba[language^=de-]"),
                                                                          QStringLiteral("ba")};
        // When no code is usable, the result is the same as with no language at all, and the
        // refusal of dubbed audio has no selector left to act on.
        QTest::addRow("only invalid codes") << T() << L(QStringList{QString(), QStringLiteral("it_IT")}) << B(false)
                                            << QStringList{QStringLiteral("ba")};
    }

    // The fields are assigned straight from the row, without a settings store: the selectors
    // depend on the options alone.
    void audioSelectors()
    {
        QFETCH(std::optional<QString>, language);
        QFETCH(std::optional<QStringList>, languages);
        QFETCH(std::optional<bool>, autoDubbed);
        QFETCH(QStringList, selectors);
        DownloadOptions options;
        options.audioLanguageValue = language;
        options.audioLanguagesValue = languages;
        options.includeAutoDubbedAudioValue = autoDubbed;
        QCOMPARE(options.audioSelectors(), selectors);
    }

    // The text is cut at commas, each piece is trimmed, and empty pieces and repeats are left out.
    // Repeats are found without regard to case and the first spelling stays: in the first row It
    // falls to it and en falls to EN.
    void languageList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("list");
        QTest::addRow("repeats in other case") << QStringLiteral(" it , EN,,It,\ten ") << QStringList{QStringLiteral("it"), QStringLiteral("EN")};
        QTest::addRow("empty") << QString() << QStringList();
        // A no-break space is trimmed like an ordinary one, so a piece made only of it counts as
        // empty.
        QTest::addRow("only separators and spaces") << QStringLiteral(", ,\u00A0,") << QStringList();
        // Trimming covers spaces and tabs but not line breaks. The code keeps its newline here;
        // the list does not check whether its entries are valid codes.
        QTest::addRow("line break is kept") << QStringLiteral("de\n") << QStringList{QStringLiteral("de\n")};
    }

    void languageList()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, list);
        QCOMPARE(Settings::languageList(text), list);
    }

    // A valid code has 1 to 16 characters, made of ASCII letters, digits and hyphens. The limit is
    // checked from both sides: 8 letters, a hyphen and 7 digits make 16 and pass, one more digit
    // makes 17 and fails.
    void isValidLanguageCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("valid");
        QTest::addRow("plain") << QStringLiteral("it") << true;
        QTest::addRow("region") << QStringLiteral("pt-BR") << true;
        QTest::addRow("sixteen") << QStringLiteral("abcdefgh-1234567") << true;
        QTest::addRow("seventeen") << QStringLiteral("abcdefgh-12345678") << false;
        QTest::addRow("empty") << QString() << false;
        QTest::addRow("space") << QStringLiteral("e n") << false;
        QTest::addRow("underscore") << QStringLiteral("it_IT") << false;
        QTest::addRow("non-ASCII letter") << QStringLiteral("\u00E9") << false;
        // Valid codes are placed inside selectors such as ba[language=en], where a closing bracket
        // would end the filter too early.
        QTest::addRow("bracket") << QStringLiteral("en]") << false;
    }

    void isValidLanguageCode()
    {
        QFETCH(QString, code);
        QFETCH(bool, valid);
        QCOMPARE(Settings::isValidLanguageCode(code), valid);
    }

    // The name column is optional: unset means that no subfolder is made and the file goes
    // straight into the destination.
    void folderName_data()
    {
        QTest::addColumn<SubfolderStyle>("style");
        QTest::addColumn<QString>("page");
        QTest::addColumn<std::optional<QString>>("uploader");
        QTest::addColumn<std::optional<QString>>("collection");
        QTest::addColumn<std::optional<QString>>("name");
        using T = std::optional<QString>;
        const QString page = QStringLiteral("https://WWW.Example.com/v/1");
        QTest::addRow("none") << SubfolderStyle::none << page << T(QStringLiteral("Canale")) << T(QStringLiteral("Lista")) << T();
        QTest::addRow("site") << SubfolderStyle::site << page << T() << T() << T(QStringLiteral("example.com"));
        QTest::addRow("site with inner www.") << SubfolderStyle::site << QStringLiteral("https://cdn.www.example.com/") << T() << T()
                                              << T(QStringLiteral("cdn.example.com"));
        // Characters not allowed in a folder name become spaces and runs of spaces shrink to one:
        // "Mario: Canale/2" gives "Mario Canale 2".
        QTest::addRow("uploader") << SubfolderStyle::uploader << page << T(QStringLiteral("Mario: Canale/2")) << T()
                                  << T(QStringLiteral("Mario Canale 2"));
        // A missing uploader falls back to the site, while an uploader that is present but empty
        // gives no folder, as the next row shows. Treating the two alike would change where files
        // end up.
        QTest::addRow("uploader missing") << SubfolderStyle::uploader << page << T() << T() << T(QStringLiteral("example.com"));
        QTest::addRow("uploader empty") << SubfolderStyle::uploader << page << T(QString()) << T() << T();
        QTest::addRow("playlist") << SubfolderStyle::playlist << page << T() << T(QStringLiteral("Lista")) << T(QStringLiteral("Lista"));
        // A video outside a playlist gets no subfolder; unlike the uploader style, this one does
        // not fall back to the site.
        QTest::addRow("playlist missing") << SubfolderStyle::playlist << page << T(QStringLiteral("Canale")) << T() << T();
        // A name that has text but nothing usable in it gets the fixed name Altro, so the caller
        // never receives an empty folder name or one made of dots.
        QTest::addRow("only forbidden characters") << SubfolderStyle::playlist << page << T() << T(QStringLiteral("//..")) << T(QStringLiteral("Altro"));
        QTest::addRow("no host") << SubfolderStyle::site << QStringLiteral("file:///tmp/a.mp4") << T() << T() << T();
    }

    // Only the three candidate fields that matter for a folder name are set; the others keep their
    // initial values.
    void folderName()
    {
        QFETCH(SubfolderStyle, style);
        QFETCH(QString, page);
        QFETCH(std::optional<QString>, uploader);
        QFETCH(std::optional<QString>, collection);
        QFETCH(std::optional<QString>, name);
        MediaCandidate candidate;
        candidate.pageURL = QUrl(page);
        candidate.uploader = uploader;
        candidate.collection = collection;
        QCOMPARE(Settings::folderName(style, candidate), name);
    }

    // Unlike the folder name, the base name is never missing, so its column is a plain text.
    void baseName_data()
    {
        QTest::addColumn<FileNameStyle>("style");
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::optional<QString>>("uploader");
        QTest::addColumn<QString>("name");
        using T = std::optional<QString>;
        QTest::addRow("title") << FileNameStyle::title << QStringLiteral("Il video") << T(QStringLiteral("Canale")) << QStringLiteral("Il video");
        QTest::addRow("uploader and title") << FileNameStyle::uploaderTitle << QStringLiteral("Il video") << T(QStringLiteral("Canale"))
                                            << QStringLiteral("Canale \u2013 Il video");
        // An empty uploader counts as none here, so the name does not begin with a lone dash.
        QTest::addRow("empty uploader") << FileNameStyle::uploaderTitle << QStringLiteral("Il video") << T(QString()) << QStringLiteral("Il video");
        QTest::addRow("no uploader") << FileNameStyle::uploaderTitle << QStringLiteral("Il video") << T() << QStringLiteral("Il video");
        // The date style adds no date at this point and ignores the uploader; what remains is the
        // title with its slash turned into a space.
        QTest::addRow("date style uses the title") << FileNameStyle::dateTitle << QStringLiteral("a/b") << T(QStringLiteral("C")) << QStringLiteral("a b");
        // A file needs some name, so a title with nothing left after cleaning becomes video.
        QTest::addRow("nothing usable") << FileNameStyle::title << QStringLiteral(" ?*: ") << T() << QStringLiteral("video");
    }

    void baseName()
    {
        QFETCH(FileNameStyle, style);
        QFETCH(QString, title);
        QFETCH(std::optional<QString>, uploader);
        QFETCH(QString, name);
        QCOMPARE(Settings::baseName(style, title, uploader), name);
    }

    // The speed limit depends on two keys, the switch and the number, and gives a value only when
    // the switch is on and the number is above zero. The same store is used throughout, so each
    // step builds on the values left by the one before.
    void speedLimitAndProxy()
    {
        auto defaults = registeredStore(false);
        defaults->setBoolean(SettingsKey::speedLimitEnabled, true);
        // Only the switch has been set, so 5.0 is the registered default coming through.
        QCOMPARE(Settings::speedLimit(*defaults), 5.0);
        // A limit that shows on never reads as none: 0 is the smallest limit.
        defaults->setReal(SettingsKey::speedLimitMB, 0);
        QCOMPARE(Settings::speedLimit(*defaults), std::nullopt);
        // As stored, outside the stepper's bounds too.
        defaults->setReal(SettingsKey::speedLimitMB, 0.1);
        QCOMPARE(Settings::speedLimit(*defaults), 0.1);
        defaults->setReal(SettingsKey::speedLimitMB, 750);
        QCOMPARE(Settings::speedLimit(*defaults), 750.0);
        // A negative number gives no limit at all instead of being passed on or raised to a
        // minimum.
        defaults->setReal(SettingsKey::speedLimitMB, -1);
        QCOMPARE(Settings::speedLimit(*defaults), std::nullopt);
        defaults->setBoolean(SettingsKey::speedLimitEnabled, false);
        QCOMPARE(Settings::speedLimit(*defaults), std::nullopt);
        defaults->setBoolean(SettingsKey::speedLimitEnabled, true);
        defaults->setReal(SettingsKey::speedLimitMB, 1.5);
        QCOMPARE(Settings::speedLimit(*defaults), 1.5);

        // The proxy text is trimmed of spaces, tabs and no-break spaces at both ends. A line break
        // is not trimmed, as the second value shows, the same rule as for the language list.
        defaults->setString(SettingsKey::proxy, QStringLiteral(" \thttp://127.0.0.1:8080\u00A0 "));
        QCOMPARE(Settings::proxySetting(*defaults), QStringLiteral("http://127.0.0.1:8080"));
        defaults->setString(SettingsKey::proxy, QStringLiteral("socks5://h:1\n"));
        QCOMPARE(Settings::proxySetting(*defaults), QStringLiteral("socks5://h:1\n"));
    }

    // Audio only is one of the quality presets but makes no sense where a video quality is needed.
    // This checks the list without it and the quality that takes its place.
    void qualityForVideo()
    {
        auto defaults = registeredStore(false);
        QCOMPARE(Settings::videoCases(), (QList<QualityPreset>{QualityPreset::best, QualityPreset::p2160, QualityPreset::p1440,
                                                                QualityPreset::p1080, QualityPreset::p720, QualityPreset::p480}));
        // While the current quality is a video one, it is used as it stands and lastVideoQuality
        // plays no part.
        Settings::setCurrent(QualityPreset::p1080, *defaults);
        QCOMPARE(Settings::effectiveVideoQuality(*defaults), QualityPreset::p1080);
        Settings::setCurrent(QualityPreset::audioOnly, *defaults);
        // With audio only as the current choice, the last video quality is used instead.
        defaults->setString(SettingsKey::lastVideoQuality, QStringLiteral("p480"));
        QCOMPARE(Settings::effectiveVideoQuality(*defaults), QualityPreset::p480);
        // The remembered value may itself be unusable. Audio only and an unknown text such as 8k
        // both end at best, so the result is always a video quality.
        defaults->setString(SettingsKey::lastVideoQuality, QStringLiteral("audioOnly"));
        QCOMPARE(Settings::effectiveVideoQuality(*defaults), QualityPreset::best);
        defaults->setString(SettingsKey::lastVideoQuality, QStringLiteral("8k"));
        QCOMPARE(Settings::effectiveVideoQuality(*defaults), QualityPreset::best);
    }

    // The stored texts are part of the settings format: renaming a case's text would make values
    // already saved read as unknown.
    void conversionChoicesAreStoredByName()
    {
        auto defaults = registeredStore(false);
        Settings::setCurrent(AV1Conversion::always, *defaults);
        // The enumerator has a trailing underscore because delete is a C++ keyword; the stored
        // text is plain "delete".
        Settings::setCurrent(AV1KeepOriginal::delete_, *defaults);
        QCOMPARE(defaults->string(SettingsKey::av1Conversion), QStringLiteral("always"));
        QCOMPARE(defaults->string(SettingsKey::av1KeepOriginal), QStringLiteral("delete"));
        QCOMPARE(Settings::current<AV1KeepOriginal>(*defaults), AV1KeepOriginal::delete_);
        // The labels are expected in Italian although this store was set to English; label takes
        // only the value and no store.
        QCOMPARE(label(AV1KeepOriginal::delete_), QStringLiteral("Sì"));
        QCOMPARE(label(FileNameStyle::uploaderTitle), QStringLiteral("Autore \u2013 Titolo"));
        QCOMPARE(label(QualityPreset::p2160), QStringLiteral("4K (2160p)"));
    }

    // Goes through each enumeration kept in the settings and checks that its texts can be written,
    // read back and shown.
    void everyCaseHasANameAndALabel()
    {
        // Generic over the enumeration type, which is deduced from the first case passed in. That
        // case is checked because it is the one unknown texts fall back to. A failed QCOMPARE
        // returns from this lambda only, so the enumerations after it are still checked.
        const auto check = [](auto first, int count) {
            using E = decltype(first);
            const QList<E> cases = allCases<E>();
            QCOMPARE(cases.size(), count);
            QCOMPARE(cases.first(), first);
            QSet<QString> names;
            for (E value : cases) {
                // The text of a case must lead back to the same case, or a saved choice would
                // change on the next reading.
                QCOMPARE(fromRawValue<E>(rawValue(value)), value);
                QVERIFY(!label(value).isEmpty());
                names.insert(rawValue(value));
            }
            // A set drops repeats, so the count is lower than expected if two cases share a text.
            QCOMPARE(names.size(), count);
        };
        // The numbers are the counts of cases. Adding a case to an enumeration means raising its
        // number here.
        check(QualityPreset::best, 7);
        check(VideoContainer::mp4, 3);
        check(AudioFormat::m4a, 4);
        check(SubtitleMode::embed, 2);
        check(SubfolderStyle::none, 4);
        check(FileNameStyle::title, 4);
        check(AV1Conversion::ask, 3);
        check(AV1KeepOriginal::ask, 3);
        check(AudioLanguageMode::original, 2);
        check(AppLanguage::system, 3);
        QCOMPARE(label(AppLanguage::system), QStringLiteral("Lingua del sistema"));
        QCOMPARE(label(AudioLanguageMode::preferred), QStringLiteral("Lingue preferite"));
        QCOMPARE(label(VideoContainer::original), QStringLiteral("Originale"));
    }

    // Reads the chosen language back from the stored list. Only the first entry counts and its
    // region is ignored: it-CH gives Italian, while de followed by it gives system, since German
    // is not one of the choices.
    void appLanguage_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<AppLanguage>("language");
        QTest::addRow("nothing") << QVariant() << AppLanguage::system;
        QTest::addRow("Italian with region") << QVariant(QStringList{QStringLiteral("it-CH"), QStringLiteral("en")}) << AppLanguage::it;
        QTest::addRow("English") << QVariant(QStringList{QStringLiteral("en")}) << AppLanguage::en;
        QTest::addRow("third language") << QVariant(QStringList{QStringLiteral("de"), QStringLiteral("it")}) << AppLanguage::system;
        // The key may hold a value of another type. A date is used to check that this reads as no
        // choice.
        QTest::addRow("not a list") << QVariant(QDateTime::currentDateTimeUtc()) << AppLanguage::system;
    }

    // The row's variant decides what is written: a list is stored as a list, an invalid variant
    // leaves the key absent, and anything else is stored as a date.
    void appLanguage()
    {
        QFETCH(QVariant, stored);
        QFETCH(AppLanguage, language);
        auto defaults = freshStore();
        if (stored.typeId() == QMetaType::QStringList)
            defaults->setStringList(SettingsKey::appleLanguages, stored.toStringList());
        else if (stored.isValid())
            defaults->setDate(SettingsKey::appleLanguages, stored.toDateTime());
        QCOMPARE(Settings::currentAppLanguage(*defaults), language);
    }

    // An explicit choice wins over the system. With the system choice, the first entry that is
    // Italian or English decides, and if there is none the interface is Italian. So de, de-DE, en
    // gives English, while de-DE alone gives Italian.
    void interfaceLanguage_data()
    {
        QTest::addColumn<AppLanguage>("choice");
        QTest::addColumn<QStringList>("system");
        QTest::addColumn<QString>("language");
        const QStringList english{QStringLiteral("en-US"), QStringLiteral("en-Latn-US"), QStringLiteral("en")};
        QTest::addRow("system in English") << AppLanguage::system << english << QStringLiteral("en");
        QTest::addRow("system in Italian") << AppLanguage::system << QStringList{QStringLiteral("it-IT"), QStringLiteral("en")}
                                           << QStringLiteral("it");
        QTest::addRow("German, then English") << AppLanguage::system
                                              << QStringList{QStringLiteral("de"), QStringLiteral("de-DE"), QStringLiteral("en")}
                                              << QStringLiteral("en");
        QTest::addRow("German only") << AppLanguage::system << QStringList{QStringLiteral("de-DE")} << QStringLiteral("it");
        QTest::addRow("the C locale") << AppLanguage::system << QStringList{QStringLiteral("C")} << QStringLiteral("it");
        QTest::addRow("nothing known") << AppLanguage::system << QStringList() << QStringLiteral("it");
        QTest::addRow("Italian chosen on an English system") << AppLanguage::it << english << QStringLiteral("it");
        QTest::addRow("English chosen on an Italian system") << AppLanguage::en << QStringList{QStringLiteral("it-IT")}
                                                             << QStringLiteral("en");
    }

    // The system languages are passed in as a list, so the result does not depend on the machine
    // running the tests.
    void interfaceLanguage()
    {
        QFETCH(AppLanguage, choice);
        QFETCH(QStringList, system);
        QFETCH(QString, language);
        QCOMPARE(Settings::interfaceLanguage(choice, system), language);
    }

    // The defaults of the audio and subtitle languages fall back as the
    // interface does: a system in neither language (the C locale, German)
    // gets Italian for both, never an English default under an Italian
    // interface.
    void languageDefaultsFollowTheInterface_data()
    {
        QTest::addColumn<AppLanguage>("choice");
        QTest::addColumn<QStringList>("system");
        QTest::addColumn<QString>("language");
        QTest::addRow("the C locale") << AppLanguage::system << QStringList{QStringLiteral("C")} << QStringLiteral("it");
        QTest::addRow("German only") << AppLanguage::system << QStringList{QStringLiteral("de-DE")} << QStringLiteral("it");
        QTest::addRow("nothing known") << AppLanguage::system << QStringList() << QStringLiteral("it");
        QTest::addRow("German, then English") << AppLanguage::system << QStringList{QStringLiteral("de"), QStringLiteral("en")}
                                              << QStringLiteral("en");
        QTest::addRow("English system") << AppLanguage::system << QStringList{QStringLiteral("en-US")} << QStringLiteral("en");
        QTest::addRow("Italian system") << AppLanguage::system << QStringList{QStringLiteral("it-IT")} << QStringLiteral("it");
        QTest::addRow("English chosen under C") << AppLanguage::en << QStringList{QStringLiteral("C")}
                                                << QStringLiteral("en");
        QTest::addRow("Italian chosen on an English system")
            << AppLanguage::it << QStringList{QStringLiteral("en-US")} << QStringLiteral("it");
    }

    // Asks the same question in two ways: interfaceLanguage gets the choice directly,
    // preferredLocalization reads it from the store that applyAppLanguage has just written. Both
    // must give the same language, or the defaults and the interface would drift apart.
    void languageDefaultsFollowTheInterface()
    {
        QFETCH(AppLanguage, choice);
        QFETCH(QStringList, system);
        QFETCH(QString, language);
        auto defaults = freshStore();
        Settings::applyAppLanguage(choice, *defaults);
        QCOMPARE(Settings::interfaceLanguage(choice, system), language);
        QCOMPARE(Settings::preferredLocalization(*defaults, system), language);
    }

    // Under the tests' own C locale, with no choice stored: the registered
    // audio and subtitle defaults are those of the Italian interface.
    void cLocaleDefaultsAreItalian()
    {
        // No list is passed in here, so the real system languages decide and the test only makes
        // sense if none of them is Italian or English. The word boundary lets it and it-IT match
        // but not a longer code such as ita.
        if (!QLocale::system().uiLanguages().filter(QRegularExpression(QStringLiteral("^(it|en)\\b"))).isEmpty())
            QSKIP("the system names Italian or English");
        auto defaults = freshStore();
        // Registers without applying a language first, unlike registeredStore, so that the
        // fallback itself chooses the defaults.
        Settings::registerDefaults(*defaults);
        QCOMPARE(Settings::interfaceLanguage(*defaults), QStringLiteral("it"));
        QVERIFY(Settings::prefersItalian(*defaults));
        QCOMPARE(defaults->string(SettingsKey::audioLanguages), QStringLiteral("it"));
        QCOMPARE(Settings::preferredSubtitleLanguages(*defaults), QStringLiteral("it,en"));
    }

    // A choice is stored as a list with one entry, and a later choice replaces it.
    void applyingALanguage()
    {
        auto defaults = freshStore();
        Settings::applyAppLanguage(AppLanguage::en, *defaults);
        QCOMPARE(defaults->stringList(SettingsKey::appleLanguages), QStringList{QStringLiteral("en")});
        QCOMPARE(Settings::preferredLocalization(*defaults), QStringLiteral("en"));
        Settings::applyAppLanguage(AppLanguage::it, *defaults);
        QCOMPARE(Settings::currentAppLanguage(*defaults), AppLanguage::it);
        QVERIFY(Settings::prefersItalian(*defaults));
        Settings::applyAppLanguage(AppLanguage::system, *defaults);
        // Going back to the system language removes the key instead of storing a value for it; an
        // absent key is what reads as system.
        QVERIFY(!defaults->hasStoredValue(SettingsKey::appleLanguages));
    }

    // The time of first use is kept as seconds since the reference date of StoredJson and must not
    // move once recorded.
    void firstUseIsRecordedOnce()
    {
        auto defaults = freshStore();
        const double before = StoredJson::secondsSinceReferenceDate(QDateTime::currentDateTimeUtc());
        Settings::recordFirstUse(*defaults);
        const double first = defaults->real(SettingsKey::firstUse);
        // The time cannot be known exactly, so the check allows a second before the call for
        // rounding and a minute after it for a slow machine.
        QVERIFY(first >= before - 1 && first <= before + 60);
        // 1000 is a mark that differs clearly from the current time; if the second call recorded
        // again, it would be overwritten.
        defaults->setReal(SettingsKey::firstUse, 1000);
        Settings::recordFirstUse(*defaults);
        QCOMPARE(defaults->real(SettingsKey::firstUse), 1000.0);
        // Zero counts as not recorded, the same as a missing value, so this call writes the
        // current time again.
        defaults->setReal(SettingsKey::firstUse, 0);
        Settings::recordFirstUse(*defaults);
        QVERIFY(defaults->real(SettingsKey::firstUse) >= before - 1);
    }

    // The names are given out of order and must be stored in alphabetical order, so the saved list
    // does not depend on the order they arrived in.
    void neverSaveLoginsAreSorted()
    {
        auto defaults = freshStore();
        Settings::setNeverSaveLogins({QStringLiteral("z.example"), QStringLiteral("a.example"), QStringLiteral("m.example")}, *defaults);
        QCOMPARE(defaults->stringList(SettingsKey::neverSaveLogins),
                 (QStringList{QStringLiteral("a.example"), QStringLiteral("m.example"), QStringLiteral("z.example")}));
    }

    // A date that is missing or cannot be read gives no value, which callers can tell apart from a
    // real time.
    void lastEngineUpdateCheck()
    {
        auto defaults = freshStore();
        QCOMPARE(Settings::lastEngineUpdateCheckDate(*defaults), std::nullopt);
        // A text in place of a date must read as if no check had ever been made.
        defaults->setString(SettingsKey::lastEngineUpdateCheck, QStringLiteral("yesterday"));
        QCOMPARE(Settings::lastEngineUpdateCheckDate(*defaults), std::nullopt);
        // Built in UTC from whole milliseconds. The comparison below is exact, so storing the date
        // must not lose any of them.
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch(), Qt::UTC);
        defaults->setDate(SettingsKey::lastEngineUpdateCheck, now);
        QCOMPARE(Settings::lastEngineUpdateCheckDate(*defaults), now);
    }
};

// The test class is declared in a source file rather than a header, so the code moc generates for
// Q_OBJECT has to be included at the end, after the class is complete.
MIVELO_TEST_MAIN(TestSettings)
#include "tst_Settings.moc"
