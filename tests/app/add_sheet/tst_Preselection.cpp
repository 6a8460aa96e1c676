/*
 * Checks how saved settings turn into the choices made before the user touches anything: which
 * subtitles, which audio track, which video format, and whether machine-dubbed audio is included.
 * Test functions come in pairs, where the _data() slot fills a table and Qt Test runs its partner
 * once per row. A row's values are written to a fresh settings store, or passed as arguments for
 * the format, and the answer from Preselection is compared with the expected column. Two small
 * helpers build the track and format lists from short text and numbers.
 */
#include "app/add_sheet/Preselection.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "app/add_sheet/TrackFixture.h"
#include "support/TestMain.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// "code" or "code/auto" per track.
QList<SubtitleTrack> subtitleTracks(const QStringList &descriptions)
{
    // "en/auto" becomes code "en" with isAutomatic set, and a plain "en" becomes the same code
    // without it, so one row can hold both kinds of track for one language.
    QList<SubtitleTrack> tracks;
    for (const QString &description : descriptions) {
        SubtitleTrack track;
        track.code = description.section(u'/', 0, 0);
        track.name = track.code;
        track.isAutomatic = description.endsWith(QLatin1String("/auto"));
        tracks.append(track);
    }
    return tracks;
}

// Ids follow the position in the list, so {1080, 720, 720} gives f0, f1 and f2. The expected ids
// in format_data() depend on this numbering.
QList<MediaFormat> formatsOfHeights(const QList<int> &heights)
{
    QList<MediaFormat> formats;
    for (int i = 0; i < heights.size(); ++i) {
        MediaFormat format;
        format.id = QStringLiteral("f%1").arg(i);
        // A height of 0 leaves the optional unset, which stands for a format whose height is not
        // known.
        if (heights.at(i) > 0)
            format.height = heights.at(i);
        formats.append(format);
    }
    return formats;
}

} // namespace

class TestPreselection : public QObject
{
    Q_OBJECT

private:
    // Declared before m_defaults, so it is destroyed after it and the directory outlives the store
    // whose file lies inside.
    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;

private slots:
    // Qt Test calls this before every data row, not just once per test function, so each row
    // starts from registered defaults.
    void init()
    {
        // The counter is static and raised before use, giving settings-1.conf, settings-2.conf and
        // so on. With one shared name, values written by an earlier row could be read back by a
        // later one.
        static int run = 0;
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("settings-%1.conf").arg(++run)));
        Settings::registerDefaults(*m_defaults);
        Settings::applyAppLanguage(AppLanguage::it, *m_defaults);
    }

    void subtitles_data()
    {
        QTest::addColumn<bool>("download");
        QTest::addColumn<QString>("languages");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QStringList>("tracks");
        QTest::addColumn<QStringList>("expected");

        // Two Italian codes, a regional English one, German as the language nobody asks for, and
        // an automatic English track. The rows that use this list differ only in the settings.
        const QStringList mixed{"it", "it-IT", "en-GB", "de", "en/auto"};
        QTest::newRow("off chooses nothing") << false << "it,en" << true << mixed << QStringList();
        // The pieces trim to IT and en. "it" also takes it-IT, and "en" takes en-GB, so a language
        // matches its regional codes. en/auto stays out because automatic tracks are off.
        QTest::newRow("upper case and spaces around the comma")
            << true << " IT ,\ten " << false << mixed << QStringList{"sub:it", "sub:it-IT", "sub:en-GB"};
        QTest::newRow("automatic tracks only when allowed")
            << true << "IT, en" << true << mixed << QStringList{"sub:it", "sub:it-IT", "sub:en-GB", "auto:en"};
        // The prefix keeps the two apart: both tracks have the code "en", yet they give two
        // different keys.
        QTest::newRow("a normal and an automatic track of one language")
            << true << "en" << true << QStringList{"en", "en/auto"} << QStringList{"sub:en", "auto:en"};
        // Matching ignores letter case, but the key carries the code as the track spells it, so
        // "PT" is not turned into "pt".
        QTest::newRow("codes keep their letter case") << true << "pt" << false << QStringList{"pt-BR", "PT"}
                                                      << QStringList{"sub:pt-BR", "sub:PT"};
        // Spaces and tabs are trimmed in the row with upper case, but a line feed stays part of
        // the piece, and "en" plus a line feed matches no track.
        QTest::newRow("a line break is not trimmed") << true << "en\n" << false << QStringList{"en"} << QStringList();
        // ",,de," splits into four pieces, three of them empty. An empty piece must not count as a
        // language that matches everything, or "fr" would be chosen too.
        QTest::newRow("empty pieces are dropped") << true << ",,de," << false << QStringList{"de", "fr"}
                                                  << QStringList{"sub:de"};
        QTest::newRow("no tracks") << true << "it" << true << QStringList() << QStringList();
    }

    void subtitles()
    {
        QFETCH(bool, download);
        QFETCH(QString, languages);
        QFETCH(bool, automatic);
        QFETCH(QStringList, tracks);
        QFETCH(QStringList, expected);
        m_defaults->setBoolean(SettingsKey::downloadSubtitles, download);
        m_defaults->setString(SettingsKey::subtitleLanguages, languages);
        m_defaults->setBoolean(SettingsKey::includeAutomaticSubtitles, automatic);
        // Compared as sets, so the order of the expected keys in a row does not matter.
        QCOMPARE(Preselection::preselectedSubtitles(subtitleTracks(tracks), *m_defaults),
                 QSet<QString>(expected.cbegin(), expected.cend()));
    }

    void audio_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("languages");
        QTest::addColumn<bool>("autoDubbed");
        QTest::addColumn<QStringList>("tracks");
        QTest::addColumn<QString>("expected");

        // The language list says "it", but in original mode it plays no part: the track marked
        // original wins even though it comes second.
        QTest::newRow("original mode takes the original") << "original" << "it" << true
                                                          << QStringList{"en:dubbed", "ja:original"} << "ja";
        // A track of unknown kind does not pass for the original. The result is then empty,
        // meaning no track is chosen, and neither the first track nor the language list steps in.
        QTest::newRow("original mode without an original") << "original" << "it" << true
                                                           << QStringList{"en:dubbed", "fr:unknown"} << "";
        QTest::newRow("preferred language") << "preferred" << "it" << true
                                            << QStringList{"en:original", "it:dubbed"} << "it";
        QTest::newRow("preferred language not offered falls back to the original")
            << "preferred" << "it" << true << QStringList{"en:original"} << "en";
        // The Italian track is left out before languages are matched, so the choice falls back to
        // the original just as if Italian were not offered.
        QTest::newRow("machine dubbing only when allowed") << "preferred" << "it" << false
                                                           << QStringList{"en:original", "it:autoDubbed"} << "en";
        QTest::newRow("machine dubbing allowed") << "preferred" << "it" << true
                                                 << QStringList{"en:original", "it:autoDubbed"} << "it";
        // "fr" has no track, so "en" is the first language that counts. Both en-US and en match
        // it, and the original beats the dubbed one despite coming later. The German original is
        // not considered, since a listed language was found.
        QTest::newRow("the best kind of the first language") << "preferred" << "fr,en" << true
                                                             << QStringList{"en-US:dubbed", "en:original", "de:original"}
                                                             << "en";
        QTest::newRow("no tracks") << "preferred" << "it" << true << QStringList() << "";
    }

    void audio()
    {
        QFETCH(QString, mode);
        QFETCH(QString, languages);
        QFETCH(bool, autoDubbed);
        QFETCH(QStringList, tracks);
        QFETCH(QString, expected);
        m_defaults->setString(SettingsKey::audioLanguageMode, mode);
        m_defaults->setString(SettingsKey::audioLanguages, languages);
        m_defaults->setBoolean(SettingsKey::includeAutoDubbedAudio, autoDubbed);
        QCOMPARE(Preselection::preselectedAudioTrack(audioTracks(tracks), *m_defaults), expected);
    }

    void format_data()
    {
        QTest::addColumn<QString>("text"); // null: no format text
        QTest::addColumn<QList<int>>("heights");
        QTest::addColumn<QString>("expected");

        // formatsOfHeights() names these f0, f1 and f2. The repeated 720 shows which of two equal
        // heights is taken.
        const QList<int> heights{1080, 720, 720};
        QTest::newRow("none is automatic") << QString() << heights << "";
        QTest::newRow("a format of the list") << "f1" << heights << "f1";
        QTest::newRow("audio stays audio") << "audio" << heights << "audio";
        // "audio" is passed through as it is, without looking for a matching format in the list.
        QTest::newRow("audio without formats") << "audio" << QList<int>() << "audio";
        QTest::newRow("the first format of a height") << "height:720" << heights << "f1";
        // f0 has no height here, so the search must step over it and reach f1 instead of reading
        // an unset value.
        QTest::newRow("formats without a height are passed over") << "height:480" << QList<int>{0, 480} << "f1";
        QTest::newRow("no format of that height") << "height:2160" << heights << "";
        QTest::newRow("letters after height:") << "height:abc" << heights << "";
        QTest::newRow("nothing after height:") << "height:" << heights << "";
        QTest::newRow("a plus sign reads as a number") << "height:+720" << heights << "f1";
        QTest::newRow("a space after height:") << "height: 720" << heights << "";
        // Text that is neither "audio", nor a height, nor an id in the list gives the empty
        // result, the same as no text at all.
        QTest::newRow("an unknown identifier") << "137+140" << heights << "";
    }

    void format()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, heights);
        QFETCH(QString, expected);
        // Only a null string stands for a missing format text. An empty one that is not null would
        // reach the function as a text of its own.
        const std::optional<QString> formatText = text.isNull() ? std::nullopt : std::optional<QString>(text);
        QCOMPARE(Preselection::preselectedFormat(formatText, formatsOfHeights(heights)), expected);
    }

    void autoDubbedSwitch_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("setting");
        QTest::addColumn<bool>("expected");
        // In original mode the answer is true even with the setting off; the two rows below show
        // that the setting decides in preferred mode.
        QTest::newRow("original mode lists them") << "original" << false << true;
        QTest::newRow("preferred mode follows the setting, off") << "preferred" << false << false;
        QTest::newRow("preferred mode follows the setting, on") << "preferred" << true << true;
    }

    void autoDubbedSwitch()
    {
        QFETCH(QString, mode);
        QFETCH(bool, setting);
        QFETCH(bool, expected);
        m_defaults->setString(SettingsKey::audioLanguageMode, mode);
        m_defaults->setBoolean(SettingsKey::includeAutoDubbedAudio, setting);
        QCOMPARE(Preselection::includesAutoDubbedAudio(*m_defaults), expected);
    }
};

// The class with Q_OBJECT is declared in a .cpp, so the moc output has to be included after it for
// its meta-object code to be built.
MIVELO_TEST_MAIN(TestPreselection)
#include "tst_Preselection.moc"
