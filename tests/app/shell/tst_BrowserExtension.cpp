/*
 * Drives the browser extension model over a throwaway folder tree and checks what it writes,
 * launches and asks. Fixture lays out an application folder and a home, then hands the model fakes
 * for activity, dialog, browser lookup and program start, so no real browser opens. Tests call the
 * model's entry points, then compare its state with the recorded launches and questions. State
 * follows the manifests on disk, so a test that changes one directly calls refresh() before
 * reading the state again. The offer runs from a timer, so its result can be read only after the
 * event loop has turned. The last tests check the text and tone that the settings section derives
 * from the same states.
 */
#include "app/shell/BrowserExtension.h"
#include "app/settings/BrowserExtensionSection.h"
#include "app/updates/UpdateGate.h"
#include "base/ChoiceDialog.h"
#include "base/StoredJson.h"
#include "model/Settings.h"
#include "platform/ApplicationActivity.h"
#include "platform/UserDefaults.h"
#include "support/RunProcess.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace std::chrono_literals;
using NativeHostManifests::Status;
using State = BrowserExtension::State;

namespace {

// Lets a test put the application in the background by flipping one field; activate() does
// nothing, so no window is raised during a run.
class FakeActivity final : public ApplicationActivity
{
public:
    bool active = true;
    bool isActive() const override { return active; }
    void activate() override {}
};

// Answers at once with a fixed index and keeps what was asked, so a test can count questions and
// inspect their buttons without a visible window.
class ScriptedDialog final : public ChoiceDialog
{
public:
    // Index into the offered choices. In the offer, 0 installs and 1 declines, so a test that sets
    // nothing declines.
    int answer = 1;
    // Grows together with choices, one entry per question: titles.size() is the number of
    // questions asked, and choices[i] belongs to titles[i].
    QStringList titles;
    QList<QList<Choice>> choices;

protected:
    // The body text is left unnamed and unrecorded, so these tests can check a question's title
    // and buttons but not its message.
    int ask(const QString &title, const QString &, const QList<Choice> &offered) override
    {
        titles.append(title);
        choices.append(offered);
        return answer;
    }
};

// One request to start a program, kept even when the start is reported as failed.
struct Started
{
    QString program;
    QStringList arguments;
};

// An application folder with (or without) the host and the extension's
// files, a home with Firefox and Chromium, and the model over them.
struct Fixture
{
    // Declared first because defaults takes its path from it. Members are destroyed in reverse
    // order, so extension goes before the fakes it was given, and the folder is removed last.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("config/Mivelo.conf"))};
    UpdateGate gate;
    FakeActivity activity;
    ScriptedDialog dialog;
    // This flag and mainInFront reach the model through lambdas that read them at call time, so a
    // test may change them after construction.
    bool addSheet = false;
    bool mainInFront = true;
    // Whether a browser program starts.
    bool starts = true;
    QList<Started> started;
    std::unique_ptr<BrowserExtension> extension;

    QString appFolder() const { return dir.filePath(QStringLiteral("app")); }

    // With bundled false the application folder exists but stays empty. The programs list names
    // the browsers the lookup will find; an empty list gives a machine with no browser.
    explicit Fixture(bool bundled = true, QStringList programs = {QStringLiteral("firefox"), QStringLiteral("chromium")})
    {
        QDir().mkpath(appFolder());
        if (bundled) {
            makeExecutable(QDir(appFolder()).filePath(QStringLiteral("mivelo-nm-host")));
            makeExecutable(QDir(appFolder()).filePath(QStringLiteral("mivelo-share")));
            // Both engines get their own folder. A bare {} is enough as manifest content for these
            // tests, and each QFile closes when its loop pass ends, before the model is built.
            for (const char *variant : {"chromium", "firefox"}) {
                const QString folder = QDir(appFolder()).filePath(QStringLiteral("webextension/") + QLatin1String(variant));
                QDir().mkpath(folder);
                QFile manifest(QDir(folder).filePath(QStringLiteral("manifest.json")));
                manifest.open(QIODevice::WriteOnly);
                manifest.write("{}");
            }
        }
        // The temporary folder is "tmp", beside "app" and not above it. That keeps the default
        // fixture out of the temporary-location case even though the whole tree sits in a
        // QTemporaryDir.
        BrowserExtension::Location location{
            appFolder(),
            {dir.filePath(QStringLiteral("home")), dir.filePath(QStringLiteral("home/.config")),
             [programs](const QString &name) {
                 // Replaces the search for installed programs: "firefox" gives "/usr/bin/firefox",
                 // and a name not in the list gives a null string. Browsers present on the machine
                 // running the tests therefore have no influence.
                 return programs.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
             }},
            dir.filePath(QStringLiteral("home/.local/share/applications")),
            dir.filePath(QStringLiteral("tmp")),
        };
        make(location);
    }

    // Also called by tests that need another location, in which case the earlier model is
    // replaced. The dialog and the delay are set on the instance, so they have to be given again
    // to each new one.
    void make(const BrowserExtension::Location &location)
    {
        extension = std::make_unique<BrowserExtension>(
            BrowserExtension::Collaborators{
                defaults, gate, activity, [this] { return addSheet; }, [this] { return mainInFront; },
                [this](const QString &program, const QStringList &arguments) {
                    // Recorded before the result is returned, so a refused start still counts as
                    // an attempt.
                    started.append({program, arguments});
                    return starts;
                }},
            location);
        extension->setChoiceDialog(dialog);
        // Without a zero delay the short wait in offer() could end before the timer fires.
        extension->setOfferDelay(0ms);
    }

    // setPermissions() replaces the whole set, so read and write are listed along with execute.
    static void makeExecutable(const QString &path)
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // The first use, this many seconds ago.
    void setFirstUse(double secondsAgo)
    {
        // Stored as seconds since a reference date, so going back in time is a subtraction: 90000
        // is 25 hours ago, 3600 is one hour ago.
        defaults.setReal(SettingsKey::firstUse,
                         StoredJson::secondsSinceReferenceDate(QDateTime::currentDateTimeUtc()) - secondsAgo);
    }

    // Reads the stored setting and not the model, so it shows what a later check would find.
    bool offered() const { return defaults.boolean(BrowserExtension::offeredKey); }

    // Runs the offer check and lets its timer fire.
    void offer()
    {
        // qWait() runs the event loop for 20 ms; with the zero delay the timer fires inside it,
        // and the scripted dialog answers without blocking.
        extension->offerIfNeeded();
        QTest::qWait(20);
    }
};

// Keeps the order of browsers(), which in the default fixture is Firefox, then Chromium. The
// expected lists below depend on that order.
QList<Status> statuses(const BrowserExtension &extension)
{
    QList<Status> list;
    for (const BrowserExtension::BrowserStatus &entry : extension.browsers())
        list.append(entry.status);
    return list;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for its
// namesake. Tests that need a model build their own Fixture, so none depends on what another left
// on disk.
class TestBrowserExtension : public QObject
{
    Q_OBJECT

private slots:
    void bundledAndLocation()
    {
        Fixture bundled;
        QVERIFY(bundled.extension->isBundled());
        QVERIFY(!bundled.extension->isInTemporaryLocation());
        QCOMPARE(bundled.extension->extensionFolder(NativeHostManifests::Engine::firefox),
                 QDir(bundled.appFolder()).filePath(QStringLiteral("webextension/firefox")));

        // QString() compares equal to any empty string, so this asks for an empty folder path,
        // null or not.
        Fixture bare(false);
        QVERIFY(!bare.extension->isBundled());
        QCOMPARE(bare.extension->extensionFolder(NativeHostManifests::Engine::chromium), QString());

        // An application started from inside the temporary folder.
        Fixture temporary;
        // Starts from the real location and overrides the two folders that matter: the application
        // is dir/app and the temporary folder is dir, so one lies inside the other.
        BrowserExtension::Location location = BrowserExtension::currentLocation();
        location.applicationFolder = temporary.appFolder();
        location.temporaryFolder = temporary.dir.path();
        temporary.make(location);
        QVERIFY(temporary.extension->isInTemporaryLocation());
    }

    // The state over the browsers found: none, each missing, one repaired,
    // all installed.
    void stateFollowsManifests()
    {
        // No browser found gives unknown, which is distinct from notInstalled: there is nothing to
        // install into.
        Fixture none(true, {});
        none.extension->refresh();
        QCOMPARE(none.extension->state(), State::unknown);
        QVERIFY(none.extension->browsers().isEmpty());

        Fixture f;
        // The first refresh() changes the state and signals once. The second finds the same state
        // and must stay silent, so the count remains 1.
        QSignalSpy stateChanged(f.extension.get(), &BrowserExtension::stateChanged);
        f.extension->refresh();
        QCOMPARE(f.extension->state(), State::notInstalled);
        QCOMPARE(statuses(*f.extension), (QList<Status>{Status::missing, Status::missing}));
        QCOMPARE(stateChanged.size(), 1);
        f.extension->refresh();
        QCOMPARE(stateChanged.size(), 1);

        // Installs for Firefox alone. The overall state stays notInstalled because one current
        // manifest out of two is not enough; all the browsers found must be current.
        const NativeHostManifests::Browser firefox = f.extension->browsers().constFirst().browser;
        QVERIFY(NativeHostManifests::install(firefox, f.extension->hostProgram()));
        f.extension->refresh();
        QCOMPARE(statuses(*f.extension), (QList<Status>{Status::current, Status::missing}));
        QCOMPARE(f.extension->state(), State::notInstalled);

        QString error;
        // No refresh() follows: installAndOpen() leaves the state and the browser list up to date
        // by itself.
        QVERIFY2(f.extension->installAndOpen(&error), qPrintable(error));
        QCOMPARE(f.extension->state(), State::installed);
        QCOMPARE(statuses(*f.extension), (QList<Status>{Status::current, Status::current}));
        // The page opened is that of the browser that lacked the manifest.
        QCOMPARE(f.started.size(), 1);
        QCOMPARE(f.started[0].program, QStringLiteral("/usr/bin/chromium"));
        QCOMPARE(f.started[0].arguments, QStringList{QStringLiteral("chrome://extensions/")});

        // A manifest pointing elsewhere (the application moved) needs repair.
        QVERIFY(NativeHostManifests::install(firefox, QStringLiteral("/old/place/mivelo-nm-host")));
        f.extension->refresh();
        // An outdated manifest counts like a missing one for the overall state, even with Chromium
        // still current.
        QCOMPARE(f.extension->state(), State::notInstalled);
        QCOMPARE(statuses(*f.extension), (QList<Status>{Status::outdated, Status::current}));
        // The error pointer may be left out. Firefox is the browser opened this time, since its
        // manifest was the one needing work.
        QVERIFY(f.extension->installAndOpen());
        QCOMPARE(f.started.last().program, QStringLiteral("/usr/bin/firefox"));
        QCOMPARE(f.started.last().arguments, QStringList{QStringLiteral("about:debugging#/runtime/this-firefox")});
        QCOMPARE(f.extension->state(), State::installed);
    }

    void installRefusals()
    {
        // Without the host there is nothing to link to, so the call fails with a message before
        // any program is started.
        Fixture bare(false);
        QString error;
        QVERIFY(!bare.extension->installAndOpen(&error));
        QVERIFY(!error.isEmpty());
        QVERIFY(bare.started.isEmpty());

        // The error string still holds the text from the first refusal, so only the return value
        // and the absence of launches are checked here.
        Fixture none(true, {});
        QVERIFY(!none.extension->installAndOpen(&error));
        QVERIFY(none.started.isEmpty());
    }

    // Each row: the conditions of one offer check, and whether the question
    // is asked and the flag set.
    void offerRules_data()
    {
        // The first seven columns are conditions and the last two are expectations. Each row after
        // the first departs from "all allow" in one condition, so a failing row points at the rule
        // that broke.
        QTest::addColumn<bool>("bundled");
        QTest::addColumn<double>("firstUseSecondsAgo");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("addSheet");
        QTest::addColumn<bool>("gateClosed");
        QTest::addColumn<bool>("mainInFront");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("flagSet");

        // 90000 seconds is 25 hours, just past the first day, while the next row's 3600 is one
        // hour and too early.
        QTest::newRow("all allow") << true << 90000.0 << false << true << false << false << true << true << true;
        QTest::newRow("first day") << true << 3600.0 << false << true << false << false << true << false << false;
        // A negative value means no first use is stored. The check then records the current time
        // itself, which makes this the first day, so nothing is asked.
        QTest::newRow("first use recorded now") << true << -1.0 << false << true << false << false << true << false << false;
        // The one row where the two expectations differ: there is nothing to ask, yet the flag is
        // set. In the other rows without a question the flag stays unset, leaving the offer open
        // for a later check.
        QTest::newRow("already installed") << true << 90000.0 << true << true << false << false << true << false << true;
        QTest::newRow("in the background") << true << 90000.0 << false << false << false << false << true << false << false;
        QTest::newRow("add sheet requested") << true << 90000.0 << false << true << true << false << true << false << false;
        QTest::newRow("update required") << true << 90000.0 << false << true << false << true << true << false << false;
        QTest::newRow("another window in front") << true << 90000.0 << false << true << false << false << false << false << false;
        QTest::newRow("not bundled") << false << 90000.0 << false << true << false << false << true << false << false;
    }
    void offerRules()
    {
        QFETCH(bool, bundled);
        QFETCH(double, firstUseSecondsAgo);
        QFETCH(bool, installed);
        QFETCH(bool, active);
        QFETCH(bool, addSheet);
        QFETCH(bool, gateClosed);
        QFETCH(bool, mainInFront);
        QFETCH(bool, asked);
        QFETCH(bool, flagSet);

        Fixture f(bundled);
        // Skipped for the negative marker, so the setting is still absent when the check runs.
        if (firstUseSecondsAgo >= 0)
            f.setFirstUse(firstUseSecondsAgo);
        // The list of browsers is read after refresh(). There is no second refresh() once the
        // manifests are written, so the offer check has to look at the disk again itself; relying
        // on the earlier result would make it ask.
        if (installed) {
            f.extension->refresh();
            for (const BrowserExtension::BrowserStatus &entry : f.extension->browsers())
                QVERIFY(NativeHostManifests::install(entry.browser, f.extension->hostProgram()));
        }
        // Set after the model was built, which works because the model consults its collaborators
        // when the check runs.
        f.activity.active = active;
        f.addSheet = addSheet;
        // A default-constructed Required is enough to close the gate.
        if (gateClosed)
            f.gate.setRequired(UpdateGate::Required{});
        f.mainInFront = mainInFront;

        f.offer();
        // Counts the questions exactly, so asking twice fails as well as not asking.
        QCOMPARE(f.dialog.titles.size(), asked ? 1 : 0);
        QCOMPARE(f.offered(), flagSet);
        // The first use is recorded by the check when nothing had been.
        QVERIFY(f.defaults.real(SettingsKey::firstUse) > 0);
        // The recorded lists are empty when nothing was asked, so indexing them is limited to the
        // rows that expect a question.
        if (asked) {
            QCOMPARE(f.dialog.titles[0], QStringLiteral("Scarica i video anche dal tuo browser"));
            QCOMPARE(f.dialog.choices[0].size(), 2);
            // The order of the two buttons matters beyond appearance: the answers used in the
            // other tests are indexes, 0 for this one and 1 for the refusal.
            QCOMPARE(f.dialog.choices[0][0].title, QStringLiteral("Installa nel browser"));
            QCOMPARE(f.dialog.choices[0][0].style, ChoiceDialog::Choice::Style::prominent);
            QCOMPARE(f.dialog.choices[0][1].title, QStringLiteral("No, grazie"));
        }
    }

    // "No, grazie" installs nothing and the offer never comes back;
    // "Installa nel browser" installs and opens the extensions page.
    void offerAnswers()
    {
        // The test never calls refresh(), so notInstalled shows that the offer check looked at the
        // browsers. The second offer() must leave the count at 1, because declining also sets the
        // stored flag.
        Fixture declined;
        declined.setFirstUse(90000);
        declined.dialog.answer = 1;
        declined.offer();
        QCOMPARE(declined.dialog.titles.size(), 1);
        QCOMPARE(declined.extension->state(), State::notInstalled);
        QVERIFY(declined.started.isEmpty());
        declined.offer();
        QCOMPARE(declined.dialog.titles.size(), 1);

        // Same conditions with index 0: both manifests get installed but only one browser is
        // started.
        Fixture accepted;
        accepted.setFirstUse(90000);
        accepted.dialog.answer = 0;
        accepted.offer();
        QCOMPARE(accepted.extension->state(), State::installed);
        QCOMPARE(accepted.started.size(), 1);
    }

    // A browser that does not start leaves the link installed and says which
    // page to open by hand: at the button, and after the offer.
    void aBrowserThatDoesNotStartIsTold()
    {
        // False from installAndOpen() does not mean nothing was written: here the manifests are in
        // place and the state is installed, and only the launch failed. A single recorded start
        // shows that the other browser is not tried instead.
        Fixture f;
        f.starts = false;
        QString error;
        QVERIFY(!f.extension->installAndOpen(&error));
        QCOMPARE(f.extension->state(), State::installed);
        QCOMPARE(f.started.size(), 1);
        // Both lacked the link: the first found is the one opened.
        QVERIFY2(error.contains(f.extension->browsers().constFirst().browser.name), qPrintable(error));
        // The page is taken from the recorded launch, so the message has to name the same address
        // the browser was asked to open.
        QVERIFY2(error.contains(f.started[0].arguments.constFirst()), qPrintable(error));

        // The failure arrives as a second question with a single button. Answer 0 is a valid index
        // for both, accepting the offer and then dismissing the message.
        Fixture offered;
        offered.starts = false;
        offered.setFirstUse(90000);
        offered.dialog.answer = 0;
        offered.offer();
        QCOMPARE(offered.extension->state(), State::installed);
        // The offer, then what went wrong.
        QCOMPARE(offered.dialog.titles.size(), 2);
        QCOMPARE(offered.dialog.choices.last().size(), 1);
    }

    // A check that ends without asking (the main window was not in front)
    // asks at the next one.
    void offerRepeats()
    {
        // The first check must leave the flag unset. If it were set whenever a check ran, the
        // second offer() would find it and stay silent.
        Fixture f;
        f.setFirstUse(90000);
        f.mainInFront = false;
        f.offer();
        QVERIFY(f.dialog.titles.isEmpty());
        f.mainInFront = true;
        f.offer();
        QCOMPARE(f.dialog.titles.size(), 1);
        // Two checks under way together ask once.
        Fixture twice;
        // Both calls come before the event loop runs, so neither has asked or set the flag when
        // the other starts. The wait then gives time for whatever timers they left pending.
        twice.setFirstUse(90000);
        twice.extension->offerIfNeeded();
        twice.extension->offerIfNeeded();
        QTest::qWait(20);
        QCOMPARE(twice.dialog.titles.size(), 1);
    }

    // The share program's desktop entry: written once, current afterwards,
    // and not at all from a temporary place or without the program.
    void desktopEntry()
    {
        // The home folder of the fixture has no applications folder yet, so registering has to
        // create the path as well as the file.
        Fixture f;
        const QString path = f.dir.filePath(QStringLiteral("home/.local/share/applications/mivelo-share.desktop"));
        f.extension->registerWithDesktop();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        file.close();
        QVERIFY(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
        // The leading line break ties each match to the start of a line, so Exec= inside another
        // key's text would not satisfy it. The path must be the share program's full path in this
        // application folder.
        QVERIFY(text.contains(QStringLiteral("\nExec=") + QDir(f.appFolder()).filePath(QStringLiteral("mivelo-share"))
                              + QStringLiteral(" %U\n")));
        QVERIFY(text.contains(QStringLiteral("\nNoDisplay=true\n")));
        // Checks just the beginning of the list, so further types may follow text/plain.
        QVERIFY(text.contains(QStringLiteral("\nMimeType=text/plain;")));
        // The interface's language (Italian here) by default, and each
        // language for a desktop that speaks it.
        for (const QString &line : {QStringLiteral("Name=Scarica con Mivelo"), QStringLiteral("Name[en]=Download with Mivelo"),
                                    QStringLiteral("Name[it]=Scarica con Mivelo"),
                                    QStringLiteral("Comment=Scarica con Mivelo il video della pagina indicata"),
                                    QStringLiteral("Comment[en]=Download the video of the page with Mivelo"),
                                    QStringLiteral("Comment[it]=Scarica con Mivelo il video della pagina indicata")})
            QVERIFY2(text.contains(u'\n' + line + u'\n'), qPrintable(line));
        // The validator is optional: on a machine without it this part is skipped and the checks
        // above stand alone.
        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (!validator.isEmpty()) {
            // Output is required to be empty as well as the run successful, so a remark from the
            // validator fails the test even when it accepts the file.
            const TestSupport::ProcessResult validated = TestSupport::runProcess(validator, {path}, 30000);
            QVERIFY2(validated.succeeded() && validated.standardOutput.isEmpty(),
                     (validated.standardOutput + validated.standardError).constData());
        }
        // An unchanged modification time shows that the second call did not rewrite the file. The
        // 20 ms pause separates the two moments; without it a rewrite could carry the same time
        // and go unnoticed.
        const QDateTime written = QFileInfo(path).lastModified();
        QTest::qWait(20);
        f.extension->registerWithDesktop();
        QCOMPARE(QFileInfo(path).lastModified(), written);

        Fixture bare(false);
        bare.extension->registerWithDesktop();
        QVERIFY(!QFileInfo::exists(bare.dir.filePath(QStringLiteral("home/.local/share/applications/mivelo-share.desktop"))));

        // The applications folder is redirected into the fixture too, so a mistaken write would
        // land there and not in the user's own folder. It does not exist beforehand, and the last
        // check requires that not even the folder is created.
        Fixture temporary;
        BrowserExtension::Location location = BrowserExtension::currentLocation();
        location.applicationFolder = temporary.appFolder();
        location.temporaryFolder = temporary.dir.path();
        location.applicationsFolder = temporary.dir.filePath(QStringLiteral("applications"));
        temporary.make(location);
        temporary.extension->registerWithDesktop();
        QVERIFY(!QFileInfo::exists(location.applicationsFolder));
    }

    // What the settings section shows for each situation.
    void section_data()
    {
        // The state is given directly, with no manifests or browsers involved, so situations can
        // be combined freely, such as installed with no host.
        QTest::addColumn<bool>("bundled");
        QTest::addColumn<bool>("temporary");
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("tone");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("noteStart");

        // Tones travel through the table as int, and section() casts the actual tone the same way
        // before comparing.
        const int secondary = int(BrowserExtensionSection::Tone::secondary);
        const int warning = int(BrowserExtensionSection::Tone::warning);
        const int success = int(BrowserExtensionSection::Tone::success);
        // The state says installed, yet the missing host decides the text: bundled is considered
        // before the state. A null button title stands for no button at all.
        QTest::newRow("no host in this build") << false << false << State::installed << "Non inclusa in questa build"
                                               << secondary << QString() << "Questa build non contiene";
        // Being in a temporary place also outranks installed, turning what would be a success into
        // a warning while keeping the button.
        QTest::newRow("temporary place") << true << true << State::installed << "Mivelo è in una cartella temporanea"
                                         << warning << "Apri le estensioni del browser…" << "Il browser trova Mivelo";
        QTest::newRow("installed") << true << false << State::installed << "Collegata" << success
                                   << "Apri le estensioni del browser…" << "Mivelo non può sapere";
        // A null noteStart expects an empty note; the other rows give only the opening words.
        QTest::newRow("to install") << true << false << State::notInstalled << "Da installare" << warning
                                    << "Installa nel browser…" << QString();
        QTest::newRow("no browser") << true << false << State::unknown << "Nessun browser trovato" << secondary
                                    << "Installa nel browser…" << "Non è stato trovato";
    }
    void section()
    {
        QFETCH(bool, bundled);
        QFETCH(bool, temporary);
        QFETCH(State, state);
        QFETCH(QString, status);
        QFETCH(int, tone);
        QFETCH(QString, button);
        QFETCH(QString, noteStart);

        // The browser list is passed empty here; the lines built from it are checked in
        // sectionBrowserLines().
        const BrowserExtensionSection section = BrowserExtensionSection::make(bundled, temporary, state, {});
        QCOMPARE(section.title, QStringLiteral("Estensione del browser"));
        QCOMPARE(section.statusText, status);
        QCOMPARE(int(section.statusTone), tone);
        // isNull() tells "no button" from a title, so the title is compared just for rows that
        // expect a button.
        QCOMPARE(section.showsButton, !button.isNull());
        if (!button.isNull())
            QCOMPARE(section.buttonTitle, button);
        QVERIFY(section.description.contains(QStringLiteral("«Scarica con Mivelo»")));
        if (noteStart.isNull())
            QCOMPARE(section.note, QString());
        else
            QVERIFY2(section.note.startsWith(noteStart), qPrintable(section.note));
    }

    void sectionBrowserLines()
    {
        Fixture f;
        // Two refreshes are needed: this one finds the browsers so that the first can be linked,
        // and the later one picks up the manifest just written.
        f.extension->refresh();
        QVERIFY(NativeHostManifests::install(f.extension->browsers().constFirst().browser, f.extension->hostProgram()));
        f.extension->refresh();
        // This overload takes its values from the model. It gives one line per browser in the
        // order of browsers(), each with its own status, so a half-finished setup shows which
        // browser still lacks the link.
        const BrowserExtensionSection section = BrowserExtensionSection::make(*f.extension);
        QCOMPARE(section.browserLines,
                 (QStringList{QStringLiteral("Firefox: collegata"), QStringLiteral("Chromium: da installare")}));
    }
};

// The moc include below is needed because the Q_OBJECT class is defined in this source file and
// not in a header; without it the class's meta-object code would be missing at link time.
MIVELO_TEST_MAIN(TestBrowserExtension)
#include "tst_BrowserExtension.moc"
