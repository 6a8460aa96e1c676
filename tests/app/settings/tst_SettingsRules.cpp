/*
 * Checks the decisions and Italian texts behind the settings window by calling plain rule
 * functions and comparing what they return, mostly from tables of rows. Tests that read or write
 * settings first make a new store in a temporary directory, where a counter keeps the file names
 * apart. The tool rows go one step further: a ToolState is put on a new EngineManager, and
 * EnginePaneRules then derives the status and the button from that manager. The last tests cover
 * tab changes, the feedback mail and the handover from an old process to its successor, for which
 * a real short-lived process is started.
 */
#include "app/settings/AboutInfo.h"
#include "app/settings/EnginePaneRules.h"
#include "app/settings/FormatSettingsRules.h"
#include "app/settings/GeneralSettingsRules.h"
#include "app/settings/LanguageListRules.h"
#include "app/shell/Relaunch.h"
#include "app/settings/SettingsRouter.h"
#include "model/DownloadOptions.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "support/TestMain.h"
#include "tools/EngineManager.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <memory>

using namespace std::chrono_literals;
using Look = EnginePaneRules::Status::Look;
using Action = EnginePaneRules::Button::Action;
using Status = EngineManager::Status;

// QFETCH and addColumn carry a value through QVariant, which needs the type declared to the
// meta-type system. The macro specialises a Qt template, so it has to stand at global scope,
// outside the unnamed namespace below.
Q_DECLARE_METATYPE(EnginePaneRules::Status)
Q_DECLARE_METATYPE(EnginePaneRules::Button)

namespace {

// Builds a path inside the engine directory. The component rows expect "gestito" for a tool with
// such a path and "di sistema" for one in /usr/bin, so the location is what tells the two apart.
// No file is created there.
QString managed(const QString &name)
{
    return EngineManager::engineDirectory() + QLatin1Char('/') + name;
}

// The state of the tool manager a row is drawn from.
struct ToolState
{
    // A state left at its defaults is a manager that has detected nothing: the engine row then
    // reads "Verifica…" and the ffmpeg row "Non installato".
    Status status = Status::unknown;
    // No value means the latest version is not known, which must not be shown as an update: with
    // version 1.0 ready the row stays plain and has no button.
    std::optional<QString> latest;
    std::optional<QString> updateError;
    // ffmpeg: none, "managed" or "system"; its version.
    QString ffmpeg;
    // Without a value the row names only where the copy comes from, with no version and no
    // separator before it.
    std::optional<QString> ffmpegVersion;
    // An empty text here and in the error below means "none", since applyTo then adds no entry to
    // the manager's map.
    QString ffmpegLatest;
    QString ffmpegError;
    bool ffmpegInstalling = false;
    bool ffmpegSystemCopy = false;
    // The runtime in use: empty, "deno" (managed), "node" (system).
    QString runtime;

    // Meant for a new manager. The ffmpeg path, the running installation, the system copy and the
    // runtime are set only when the state has them, so values from an earlier state would stay
    // behind on a manager used twice.
    void applyTo(EngineManager &engine) const
    {
        engine.setYtdlpStatus(status);
        engine.setLatestAvailableVersion(latest);
        engine.setYtdlpUpdateError(updateError);
        if (ffmpeg == QLatin1String("managed"))
            engine.setFfmpegURL(QUrl::fromLocalFile(managed(QStringLiteral("ffmpeg"))));
        else if (ffmpeg == QLatin1String("system"))
            engine.setFfmpegURL(QUrl::fromLocalFile(QStringLiteral("/usr/bin/ffmpeg")));
        engine.setFfmpegVersion(ffmpegVersion);
        // Starts from an empty map and adds a key only for a text that is there. The map is handed
        // over even when empty, so "no entry" and not "an empty text" stands for an unknown
        // version.
        EngineManager::ComponentTexts latestTexts;
        if (!ffmpegLatest.isEmpty())
            latestTexts.insert(ManagedComponent::ffmpeg, ffmpegLatest);
        engine.setComponentLatest(latestTexts);
        EngineManager::ComponentTexts errors;
        if (!ffmpegError.isEmpty())
            errors.insert(ManagedComponent::ffmpeg, ffmpegError);
        engine.setComponentErrors(errors);
        if (ffmpegInstalling)
            engine.setInstallingComponents({ManagedComponent::ffmpeg});
        if (ffmpegSystemCopy)
            engine.setSystemCopies({{ManagedComponent::ffmpeg, QUrl::fromLocalFile(QStringLiteral("/usr/bin/ffmpeg"))}});
        // A runtime named "deno" gets a path in the engine directory; another name, such as
        // "node", becomes /usr/bin/node. An empty name leaves the manager without a runtime.
        if (runtime == QLatin1String("deno"))
            engine.setJsRuntime(EngineManager::JSRuntime{runtime, QUrl::fromLocalFile(managed(QStringLiteral("deno")))});
        else if (!runtime.isEmpty())
            engine.setJsRuntime(EngineManager::JSRuntime{runtime, QUrl::fromLocalFile(QStringLiteral("/usr/bin/") + runtime)});
    }
};

} // namespace

// Lets a whole ToolState be one column of a test table. It comes after the closed namespace
// because the specialisation has to be at global scope, and after the struct because the type must
// be complete.
Q_DECLARE_METATYPE(ToolState)

// The rules of the settings window's panes, without any window.
class TestSettingsRules : public QObject
{
    Q_OBJECT

private:
    // Removed with its contents when the test object is destroyed, so no settings file outlives
    // the run.
    QTemporaryDir m_dir;
    // Raised before each use, so the first store is s1.conf and the next s2.conf. A test therefore
    // never opens a file that an earlier one has written.
    int m_stores = 0;

    // Hands the caller a new store with Italian as the app language and the defaults registered.
    // The expected texts are Italian, so a change of language here breaks them. It stands outside
    // the private slots because Qt Test would otherwise look at it as a test function.
    std::unique_ptr<UserDefaults> store()
    {
        auto defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("s%1.conf").arg(++m_stores)));
        Settings::applyAppLanguage(AppLanguage::it, *defaults);
        Settings::registerDefaults(*defaults);
        return defaults;
    }

    // Makes a manager with an empty list of search directories, so tools installed on the test
    // machine do not enter through that list and the rows depend on what the test sets. Callers
    // declare the store before the manager, so it is destroyed after it.
    std::unique_ptr<EngineManager> engine(UserDefaults &defaults)
    {
        EngineManager::Configuration configuration = EngineManager::Configuration::standard();
        configuration.searchDirectories = {};
        return std::make_unique<EngineManager>(defaults, configuration);
    }

private slots:
    // --- General pane ---------------------------------------------------------

    void folderAsShown_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("shown");
        // Two changes in one row: the trailing slash goes, and the home part becomes "~".
        QTest::newRow("inside home") << "/home/ann/Video/" << "/home/ann" << "~/Video";
        QTest::newRow("home itself") << "/home/ann/" << "/home/ann" << "~";
        QTest::newRow("home with a trailing slash") << "/home/ann/Scaricati" << "/home/ann/" << "~/Scaricati";
        // "/home/anna" begins with the characters of "/home/ann", so a bare prefix comparison
        // would give "~a/Video". The match has to end at a path separator.
        QTest::newRow("a longer name is not home") << "/home/anna/Video" << "/home/ann" << "/home/anna/Video";
        QTest::newRow("home in the middle") << "/mnt/home/ann/Video" << "/home/ann" << "/mnt/home/ann/Video";
        QTest::newRow("outside home") << "/srv/media/" << "/home/ann" << "/srv/media";
        // Dropping the trailing slash must not turn the root into an empty text.
        QTest::newRow("root") << "/" << "/home/ann" << "/";
        // With "/" as home every absolute path would lie inside it; the expected text keeps the
        // path as it is, without "~".
        QTest::newRow("root as home shortens nothing") << "/data" << "/" << "/data";
        QTest::newRow("dots cleaned") << "/home/ann/a/../Video" << "/home/ann" << "~/Video";
    }

    void folderAsShown()
    {
        QFETCH(QString, path);
        QFETCH(QString, home);
        QFETCH(QString, shown);
        QCOMPARE(GeneralSettingsRules::displayedFolder(QUrl::fromLocalFile(path), home), shown);
    }

    void fileNameExample_data()
    {
        QTest::addColumn<FileNameStyle>("fileName");
        QTest::addColumn<SubfolderStyle>("subfolder");
        QTest::addColumn<QString>("example");
        // Only the last part of the folder is shown: /home/ann/Downloads gives "Downloads/". The
        // subfolder, when there is one, comes between that and the file name.
        QTest::newRow("defaults") << FileNameStyle::title << SubfolderStyle::none << "Downloads/Tramonto sul lago.mp4";
        QTest::newRow("uploader") << FileNameStyle::uploaderTitle << SubfolderStyle::none
                                  << "Downloads/studionord – Tramonto sul lago.mp4";
        QTest::newRow("date") << FileNameStyle::dateTitle << SubfolderStyle::none
                              << "Downloads/2019-06-21 – Tramonto sul lago.mp4";
        QTest::newRow("identifier") << FileNameStyle::titleID << SubfolderStyle::none
                                    << "Downloads/Tramonto sul lago [Xq7Lm2Pz9Rt].mp4";
        QTest::newRow("per site") << FileNameStyle::title << SubfolderStyle::site
                                  << "Downloads/vimeo.com/Tramonto sul lago.mp4";
        // Both styles apply at once and independently: the uploader becomes a folder, while the
        // identifier goes in brackets after the title.
        QTest::newRow("per uploader") << FileNameStyle::titleID << SubfolderStyle::uploader
                                      << "Downloads/studionord/Tramonto sul lago [Xq7Lm2Pz9Rt].mp4";
        QTest::newRow("per playlist") << FileNameStyle::title << SubfolderStyle::playlist
                                      << "Downloads/Nome della playlist/Tramonto sul lago.mp4";
    }

    void fileNameExample()
    {
        QFETCH(FileNameStyle, fileName);
        QFETCH(SubfolderStyle, subfolder);
        QFETCH(QString, example);
        QCOMPARE(GeneralSettingsRules::fileNameExample(fileName, subfolder, Settings::folderURL(QStringLiteral("/home/ann/Downloads"))),
                 example);
    }

    // Sets only the destination and leaves both styles to the registered defaults, so it ties
    // those defaults to the "defaults" row above. A changed default style fails here even if the
    // example function itself still works.
    void exampleWithTheDefaultSettings()
    {
        auto defaults = store();
        defaults->setString(SettingsKey::destinationPath, m_dir.filePath(QStringLiteral("Downloads")));
        QCOMPARE(GeneralSettingsRules::fileNameExample(Settings::current<FileNameStyle>(*defaults),
                                                       Settings::current<SubfolderStyle>(*defaults),
                                                       DownloadOptions::downloadFolder(*defaults)),
                 QStringLiteral("Downloads/Tramonto sul lago.mp4"));
    }

    // --- Format pane ----------------------------------------------------------

    void audioSwitchKeepsTheVideoQuality_data()
    {
        // Two stored keys work together: "quality" is what is in force and may be "audioOnly",
        // while "last" remembers the video quality to return to. Each row starts from both, takes
        // one step and checks both again, plus the quality the picker shows.
        QTest::addColumn<QString>("quality");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("step"); // audio, video, or a quality picked
        QTest::addColumn<QString>("storedQuality");
        QTest::addColumn<QString>("storedLast");
        QTest::addColumn<QualityPreset>("shown");

        // Switching to audio saves the quality in force first: p1080 replaces "best" as the
        // remembered one, and the picker goes on showing p1080.
        QTest::newRow("audio at 1080p") << "p1080" << "best" << "audio" << "audioOnly" << "p1080" << QualityPreset::p1080;
        // A quality picked during audio only goes to the remembered key alone, so picking p720
        // does not switch the download back to video.
        QTest::newRow("picking while audio only") << "audioOnly" << "p1080" << "p720" << "audioOnly" << "p720"
                                                  << QualityPreset::p720;
        QTest::newRow("back to video") << "audioOnly" << "p720" << "video" << "p720" << "p720" << QualityPreset::p720;
        // The second switch finds "audioOnly" in force and must not remember it, or p480 would be
        // lost.
        QTest::newRow("audio twice keeps the remembered") << "audioOnly" << "p480" << "audio" << "audioOnly" << "p480"
                                                          << QualityPreset::p480;
        // "audioOnly" is no video quality to return to, so the switch falls back to best. The
        // remembered key is left as it was.
        QTest::newRow("both audio only") << "audioOnly" << "audioOnly" << "video" << "best" << "audioOnly"
                                         << QualityPreset::best;
        // In video mode the choice goes straight to the quality in force. The remembered p480
        // stays, as it is only replaced on the way to audio or by a choice made during audio only.
        QTest::newRow("picking a video quality") << "best" << "p480" << "p1440" << "p1440" << "p480" << QualityPreset::p1440;
        // A stored text that names no known quality is treated like a missing one: best is used,
        // and "8k" stays in the store untouched.
        QTest::newRow("unknown remembered") << "audioOnly" << "8k" << "video" << "best" << "8k" << QualityPreset::best;
    }

    void audioSwitchKeepsTheVideoQuality()
    {
        QFETCH(QString, quality);
        QFETCH(QString, last);
        QFETCH(QString, step);
        QFETCH(QString, storedQuality);
        QFETCH(QString, storedLast);
        QFETCH(QualityPreset, shown);
        auto defaults = store();
        defaults->setString(SettingsKey::quality, quality);
        defaults->setString(SettingsKey::lastVideoQuality, last);
        // A step other than "audio" and "video" is read as the raw value of a quality. The result
        // is dereferenced at once, so a new row must use a name that fromRawValue knows.
        if (step == QLatin1String("audio"))
            FormatSettingsRules::chooseAudioOnly(*defaults);
        else if (step == QLatin1String("video"))
            FormatSettingsRules::chooseVideo(*defaults);
        else
            FormatSettingsRules::chooseVideoQuality(*fromRawValue<QualityPreset>(step), *defaults);
        QCOMPARE(defaults->string(SettingsKey::quality), storedQuality);
        QCOMPARE(defaults->string(SettingsKey::lastVideoQuality), storedLast);
        QCOMPARE(FormatSettingsRules::shownVideoQuality(*defaults), shown);
        // The expected value is derived from the stored quality, so the table needs no column for
        // it.
        QCOMPARE(FormatSettingsRules::isAudioOnly(*defaults), storedQuality == QLatin1String("audioOnly"));
    }

    void conversionRules()
    {
        QVERIFY(FormatSettingsRules::keepOriginalEnabled(AV1Conversion::ask));
        QVERIFY(FormatSettingsRules::keepOriginalEnabled(AV1Conversion::always));
        QVERIFY(!FormatSettingsRules::keepOriginalEnabled(AV1Conversion::never));
        // Both footers contain "VP9", so this line alone could not tell them apart. The pair "AV1
        // e VP9" does: it must be absent for true and present for false.
        QVERIFY(FormatSettingsRules::conversionFooter(true).contains(QLatin1String("VP9")));
        QVERIFY(!FormatSettingsRules::conversionFooter(true).contains(QLatin1String("AV1 e VP9")));
        QVERIFY(FormatSettingsRules::conversionFooter(false).contains(QLatin1String("AV1 e VP9")));
    }

    // --- Language lists -----------------------------------------------------

    void languageListEdits_data()
    {
        // The argument depends on the edit: a language code for "add" and "remove", nothing for
        // "tidy", and for "move" the rows, a ">" and the destination, as in "0,2>4".
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("result");
        // Spaces and empty entries go, and a repeated code is dropped whatever its letter case.
        // The first spelling wins, so "IT" stays and the later "it" goes.
        QTest::newRow("tidied") << " IT , en,, it" << "tidy" << "" << "IT,en";
        QTest::newRow("empty") << "" << "tidy" << "" << "";
        QTest::newRow("add to empty") << "" << "add" << "de" << "de";
        QTest::newRow("add at the end") << "it, en" << "add" << "fr" << "it,en,fr";
        // A code already in the list is not added again, and the spelling that is there is not
        // changed to the new one.
        QTest::newRow("add present in another case") << "IT,en" << "add" << "it" << "IT,en";
        QTest::newRow("remove exact") << "it,en,de" << "remove" << "en" << "it,de";
        // An edit that finds nothing to remove still returns the tidied list, not the text as it
        // came.
        QTest::newRow("remove unknown tidies") << " it ,,en" << "remove" << "xx" << "it,en";
        // Whole entries are compared, and the code need not be one the picker knows. "it" and
        // "ita" stay side by side, since neither counts as the other.
        QTest::newRow("remove a code no picker offers") << "it,ita,zz-orig" << "remove" << "zz-orig" << "it,ita";
        QTest::newRow("last to the top") << "it,en,de" << "move" << "2>0" << "de,it,en";
        // The destination is a position in the list before the move, so in a list of three, 3
        // means after the last row.
        QTest::newRow("first to the end") << "it,en,de" << "move" << "0>3" << "en,de,it";
        // Position 2 is where "de" stood before the move, so "it" lands just before it: en, it,
        // de. Counting after "it" had been taken out would put it last instead.
        QTest::newRow("first before the last") << "it,en,de" << "move" << "0>2" << "en,it,de";
        // Rows 0 and 2 are "a" and "c". Taken out they leave b, d, and position 4 is the end, so
        // they follow there in their old order.
        QTest::newRow("two rows keep their order") << "a,b,c,d" << "move" << "0,2>4" << "b,d,a,c";
        QTest::newRow("onto itself") << "it,en" << "move" << "1>1" << "it,en";
    }

    void languageListEdits()
    {
        QFETCH(QString, text);
        QFETCH(QString, edit);
        QFETCH(QString, argument);
        QFETCH(QString, result);
        QString edited;
        if (edit == QLatin1String("tidy")) {
            edited = LanguageListRules::tidied(text);
        } else if (edit == QLatin1String("add")) {
            edited = LanguageListRules::appended(text, argument);
        } else if (edit == QLatin1String("remove")) {
            edited = LanguageListRules::removed(text, argument);
        } else {
            // Splits "0,2>4" at the mark: the part before it gives the rows 0 and 2, the part
            // after it the destination 4. This branch also takes any misspelt edit name in the
            // table.
            QList<int> rows;
            for (const QString &row : argument.section(u'>', 0, 0).split(u','))
                rows << row.toInt();
            edited = LanguageListRules::moved(text, rows, argument.section(u'>', 1).toInt());
        }
        QCOMPARE(edited, result);
    }

    void languageNames_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("Italian") << "it" << "Italiano";
        QTest::newRow("capitalised") << "en" << "Inglese";
        // The "-orig" ending is not part of the language: the name is looked up for "en" and the
        // ending becomes the word in brackets.
        QTest::newRow("original track") << "en-orig" << "Inglese (originale)";
        QTest::newRow("region") << "pt-BR" << "Portoghese (Brasile)";
        // An unknown code gives an empty name and not the code itself, so a caller can tell that
        // there is no name.
        QTest::newRow("unknown code") << "zz" << "";
    }

    void languageNames()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QCOMPARE(LanguageListRules::displayName(code), name);
    }

    void languageChoices()
    {
        const QList<LanguageListRules::Choice> &choices = LanguageListRules::choices();
        QVERIFY(choices.size() > 100);
        QStringList codes;
        for (const auto &choice : choices) {
            QCOMPARE(choice.code.size(), 2);
            QVERIFY(!choice.name.isEmpty());
            // A name equal to its code would mean that the language has no real name to show in
            // the picker.
            QVERIFY(choice.name != choice.code);
            codes << choice.code;
        }
        QVERIFY(codes.contains(QStringLiteral("it")));
        // Sorted by name in the interface language.
        QVERIFY(codes.indexOf(QStringLiteral("sq")) < codes.indexOf(QStringLiteral("de"))); // Albanese before Tedesco
        QVERIFY(codes.indexOf(QStringLiteral("de")) > codes.indexOf(QStringLiteral("fr"))); // Tedesco after Francese

        // Never a language already in the list, whatever its letter case.
        const auto offered = LanguageListRules::filteredChoices(choices, LanguageListRules::excludedCodes(QStringLiteral("IT,en")),
                                                                QString());
        // Exactly two fewer: it shows that both languages were on offer before, that "IT" was
        // matched to "it", and that nothing else was dropped.
        QCOMPARE(offered.size(), choices.size() - 2);
        for (const auto &choice : offered)
            QVERIFY(choice.code != QLatin1String("it") && choice.code != QLatin1String("en"));

        // "ita" in any letter case within the name.
        for (const auto &choice : LanguageListRules::filteredChoices(choices, {}, QStringLiteral("ita")))
            QVERIFY2(choice.name.contains(QLatin1String("ita"), Qt::CaseInsensitive), qPrintable(choice.name));
        // The loop above would also pass on an empty result, so this makes sure that the search
        // finds something, here with capitals.
        QVERIFY(!LanguageListRules::filteredChoices(choices, {}, QStringLiteral("ITA")).isEmpty());
        // One capital letter also finds the codes that begin with it.
        const auto byCode = LanguageListRules::filteredChoices(choices, {}, QStringLiteral("Z"));
        QVERIFY(std::any_of(byCode.begin(), byCode.end(), [](const auto &choice) { return choice.code == QLatin1String("zu"); }));
    }

    // --- Engine pane ----------------------------------------------------------

    void engineRow_data()
    {
        QTest::addColumn<ToolState>("state");
        QTest::addColumn<EnginePaneRules::Status>("status");
        QTest::addColumn<EnginePaneRules::Button>("button");
        const QString prefix = QStringLiteral("Installazione del motore di download non riuscita: ");
        // One state is changed step by step, and each row stores a copy of it as it is at that
        // moment. A row therefore inherits what was set above it, and moving or inserting rows
        // changes the ones below.
        ToolState s;

        QTest::newRow("not detected yet") << s << EnginePaneRules::Status{Look::secondary, "Verifica…", {}}
                                          << EnginePaneRules::Button{};
        s.status = Status::missing;
        QTest::newRow("missing") << s << EnginePaneRules::Status{Look::attention, "Non installato", {}}
                                 << EnginePaneRules::Button{Action::installEngine, "Installa", {}};
        s.status = Status::installing;
        // No button during an installation, so the row offers no way to start a second one.
        QTest::newRow("installing") << s << EnginePaneRules::Status{Look::progress, {}, {}} << EnginePaneRules::Button{};
        // The failure's title already says that the installation failed, so the known opening of
        // the message is cut and "rete assente" is left. The next row has no such opening and
        // keeps its message whole.
        s.status = Status::failure(prefix + "rete assente");
        QTest::newRow("failed, prefix dropped")
            << s << EnginePaneRules::Status{Look::failure, {}, EnginePaneRules::Failure{"Installazione di yt-dlp non riuscita", "rete assente"}}
            << EnginePaneRules::Button{Action::installEngine, "Riprova", {}};
        s.status = Status::failure("Il programma non parte");
        QTest::newRow("failed, other message whole")
            << s << EnginePaneRules::Status{Look::failure, {}, EnginePaneRules::Failure{"Installazione di yt-dlp non riuscita", "Il programma non parte"}}
            << EnginePaneRules::Button{Action::installEngine, "Riprova", {}};
        s.status = Status::readyWith("1.0");
        s.latest = "1.1";
        QTest::newRow("update available") << s << EnginePaneRules::Status{Look::attention, "1.0 → 1.1 disponibile", {}}
                                          << EnginePaneRules::Button{Action::installEngine, "Aggiorna a 1.1", {}};
        // The newer version 1.1 is still set from the row above. The error decides the look and
        // turns the button into "Riprova", while the text goes on showing the installed 1.0.
        s.updateError = prefix + "checksum errato";
        QTest::newRow("failed update wins over a newer version")
            << s << EnginePaneRules::Status{Look::failure, "1.0", EnginePaneRules::Failure{"Aggiornamento di yt-dlp non riuscito", "checksum errato"}}
            << EnginePaneRules::Button{Action::installEngine, "Riprova", {}};
        // The error has to go first, as it would win over the version comparison in the remaining
        // rows.
        s.updateError.reset();
        s.latest = "1.0";
        QTest::newRow("up to date") << s << EnginePaneRules::Status{Look::secondary, "1.0", {}} << EnginePaneRules::Button{};
        s.latest.reset();
        QTest::newRow("latest unknown") << s << EnginePaneRules::Status{Look::secondary, "1.0", {}} << EnginePaneRules::Button{};
    }

    void engineRow()
    {
        QFETCH(ToolState, state);
        QFETCH(EnginePaneRules::Status, status);
        QFETCH(EnginePaneRules::Button, button);
        auto defaults = store();
        auto tools = engine(*defaults);
        state.applyTo(*tools);
        QCOMPARE(EnginePaneRules::engineStatus(*tools), status);
        QCOMPARE(EnginePaneRules::engineButton(*tools), button);
    }

    // Compares the parts of a status one by one, with the enums as int. The details of a failure
    // are not compared here; only its title is. As in engineRow_data, the state builds up from row
    // to row.
    void componentRow_data()
    {
        QTest::addColumn<ToolState>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("look");
        QTest::addColumn<QString>("failure"); // the popover's title
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("button");
        const int secondary = int(Look::secondary);
        ToolState s;

        QTest::newRow("missing") << s << "Non installato" << int(Look::attention) << "" << int(Action::installComponent)
                                 << "Installa";
        s.ffmpeg = "managed";
        s.ffmpegVersion = "7.1";
        QTest::newRow("managed, latest unknown") << s << "7.1 · gestito da Mivelo" << secondary << "" << int(Action::none) << "";
        // With no known update the button is free to offer the system's copy.
        s.ffmpegSystemCopy = true;
        QTest::newRow("managed with a system copy") << s << "7.1 · gestito da Mivelo" << secondary << ""
                                                    << int(Action::useSystemCopy) << "Usa versione di sistema";
        // The system copy is still there, but there is one button only, and the update to 7.2
        // comes before the change of copy.
        s.ffmpegLatest = "7.2";
        QTest::newRow("managed and out of date") << s << "7.1 · gestito da Mivelo" << secondary << ""
                                                 << int(Action::installComponent) << "Aggiorna a 7.2";
        // The update is offered even though the installed version could not be read; a known
        // latest version is enough for a managed copy.
        s.ffmpegVersion.reset();
        QTest::newRow("managed, version unread") << s << "gestito da Mivelo" << secondary << ""
                                                 << int(Action::installComponent) << "Aggiorna a 7.2";
        s.ffmpegError = "Download non riuscito: rete";
        QTest::newRow("failed") << s << "" << int(Look::failure) << "Installazione di ffmpeg non riuscita"
                                << int(Action::installComponent) << "Riprova";
        // The error from the row above is still set, yet neither it nor its "Riprova" shows while
        // a new attempt runs.
        s.ffmpegInstalling = true;
        QTest::newRow("installing wins over an error") << s << "Installazione…" << int(Look::progress) << ""
                                                       << int(Action::none) << "";
        // A new state, so that the error and the running installation above do not carry over.
        ToolState system;
        system.ffmpeg = "system";
        system.ffmpegVersion = "5.1.6";
        system.ffmpegLatest = "7.2";
        // 7.2 is newer than 5.1.6, but a system copy is not updated from here. The button installs
        // a managed copy instead, so the action is the same as for an update and only the title
        // differs.
        QTest::newRow("system copy, never out of date") << system << "5.1.6 · di sistema" << secondary << ""
                                                        << int(Action::installComponent) << "Usa versione gestita";
    }

    void componentRow()
    {
        QFETCH(ToolState, state);
        QFETCH(QString, text);
        QFETCH(int, look);
        QFETCH(QString, failure);
        QFETCH(int, action);
        QFETCH(QString, button);
        auto defaults = store();
        auto tools = engine(*defaults);
        state.applyTo(*tools);
        const EnginePaneRules::Status status = EnginePaneRules::componentStatus(*tools, ManagedComponent::ffmpeg);
        QCOMPARE(status.text, text);
        QCOMPARE(int(status.look), look);
        // A status without a failure reads as an empty title, so an empty column also checks that
        // no failure is reported.
        QCOMPARE(status.failure ? status.failure->title : QString(), failure);
        const EnginePaneRules::Button shown = EnginePaneRules::componentButton(*tools, ManagedComponent::ffmpeg);
        QCOMPARE(int(shown.action), action);
        QCOMPARE(shown.title, button);
    }

    void runtimeRowNamesTheRuntime()
    {
        auto defaults = store();
        auto tools = engine(*defaults);
        // The row is asked for under the key deno whichever runtime is in use. Until one is set,
        // the name has no brackets.
        QCOMPARE(EnginePaneRules::componentDisplayName(*tools, ManagedComponent::deno), QStringLiteral("Runtime JavaScript"));
        tools->setJsRuntime(EngineManager::JSRuntime{QStringLiteral("node"), QUrl::fromLocalFile(QStringLiteral("/usr/bin/node"))});
        tools->setJsRuntimeVersion(QStringLiteral("18.19.0"));
        QCOMPARE(EnginePaneRules::componentDisplayName(*tools, ManagedComponent::deno), QStringLiteral("Runtime JavaScript (node)"));
        QCOMPARE(EnginePaneRules::componentStatus(*tools, ManagedComponent::deno).text, QStringLiteral("18.19.0 · di sistema"));
        // The runtime and its version stay set: the error takes over the status, and its title
        // uses the display name with "(node)" in it.
        tools->setComponentErrors({{ManagedComponent::deno, QStringLiteral("boom")}});
        const auto status = EnginePaneRules::componentStatus(*tools, ManagedComponent::deno);
        // QVERIFY leaves the test when it fails, so the two lines below never dereference a
        // missing failure.
        QVERIFY(status.failure);
        QCOMPARE(status.failure->title, QStringLiteral("Installazione di Runtime JavaScript (node) non riuscita"));
        QCOMPARE(status.failure->details, QStringLiteral("boom"));
    }

    // --- Router, About, reopening ----------------------------------------------

    void routerNotifiesOnlyChanges()
    {
        SettingsRouter router;
        QCOMPARE(router.tab(), QStringLiteral("general"));
        QSignalSpy changed(&router, &SettingsRouter::tabChanged);
        // "general" is already the current tab, so setting it again must not emit the signal.
        router.setTab(QStringLiteral("general"));
        QCOMPARE(changed.count(), 0);
        router.setTab(QStringLiteral("about"));
        router.setTab(QStringLiteral("about"));
        // Two calls with "about" give one signal: the first changes the tab, the second finds it
        // already set.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(SettingsRouter::tabs().size(), 7);
    }

    void feedbackMail()
    {
        const QUrl mail = AboutInfo::feedbackMailURL(QStringLiteral("2.0 (57)"), QStringLiteral("Debian GNU/Linux 12 & co"));
        QCOMPARE(mail.scheme(), QStringLiteral("mailto"));
        QCOMPARE(mail.path(), QString::fromLatin1(AboutInfo::feedbackAddress));
        const QUrlQuery query(mail);
        // The system name contains "&", which separates items in a query. Left unescaped it would
        // cut the body short and add a third item, so the count of two and the full body below
        // check the escaping together.
        QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 2);
        QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
                 QStringLiteral("Mivelo: feedback e suggerimenti"));
        QCOMPARE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
                 QStringLiteral("\n\n---\nMivelo 2.0 (57)\nDebian GNU/Linux 12 & co"));
    }

    void relaunchArguments()
    {
        // The option and the value after it go together, while the texts on either side stay in
        // order. A "123" left behind would look like an argument of the user's.
        const QStringList arguments{QStringLiteral("https://a.example/v"), QStringLiteral("--relaunch-after"),
                                    QStringLiteral("123"), QStringLiteral("x")};
        QCOMPARE(Relaunch::withoutRelaunchArguments(arguments),
                 (QStringList{QStringLiteral("https://a.example/v"), QStringLiteral("x")}));
        // Only the process id matters for these arguments, so the executable and the quit request
        // can stay empty.
        Relaunch relaunch({.executable = {}, .pid = 4242, .requestQuit = {}});
        QCOMPARE(relaunch.relaunchArguments(), (QStringList{QStringLiteral("--relaunch-after"), QStringLiteral("4242")}));
    }

    void aRefusedQuitStartsNothing()
    {
        int asked = 0;
        // The callback stands for an app that refuses to quit. It counts through a reference to
        // "asked", which is declared first and so outlives the Relaunch object.
        Relaunch relaunch({.executable = QStringLiteral("/bin/true"), .pid = 1, .requestQuit = [&asked] {
                               ++asked;
                               return false;
                           }});
        QSignalSpy started(&relaunch, &Relaunch::started);
        // The refusal must reach the caller as false. The count shows that quitting was asked for
        // exactly once, and the spy that no start was announced.
        QVERIFY(!relaunch.relaunchApp());
        QCOMPARE(asked, 1);
        QCOMPARE(started.count(), 0);
    }

    void newProcessWaitsForTheOldOne()
    {
        // Without the option, or with a process that is gone, nothing waits.
        QVERIFY(Relaunch::waitForPredecessor({QStringLiteral("mivelo")}, 1ms, 1));
        QProcess old;
        // The 0.4 seconds are long against the short waits of 10ms below, so the first wait ends
        // with the process still there. A much shorter sleep would make that check depend on
        // timing.
        old.start(QStringLiteral("/bin/sleep"), {QStringLiteral("0.4")});
        QVERIFY(old.waitForStarted());
        // Taken while the process runs, because QProcess reports 0 as the id once it has finished,
        // and the last check still needs the real one.
        const QString pid = QString::number(old.processId());
        QVERIFY(Relaunch::isRunning(old.processId()));
        // Still there after a short wait: the new process gives up.
        QVERIFY(!Relaunch::waitForPredecessor({QStringLiteral("mivelo"), QStringLiteral("--relaunch-after"), pid}, 10ms, 2));
        // Besides waiting, this lets QProcess collect the finished child. Until that happens, an
        // ended child keeps its process id on Unix and could still pass for a running one.
        QVERIFY(old.waitForFinished(5000));
        QVERIFY(Relaunch::waitForPredecessor({QStringLiteral("mivelo"), QStringLiteral("--relaunch-after"), pid}, 10ms, 2));
    }
};

// The class has Q_OBJECT in a .cpp file, so the moc output is included at the end, after the class
// it refers to.
MIVELO_TEST_MAIN(TestSettingsRules)
#include "tst_SettingsRules.moc"
