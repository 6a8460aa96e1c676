// test-options: gui
#include "../tools/ReleaseFixture.h"
#include "app/shell/BrowserExtension.h"
#include "app/updates/UpdateGate.h"
#include "platform/ApplicationActivity.h"
#include "app/shell/InterfaceTranslation.h"
#include "app/settings/NetworkFooter.h"
#include "app/settings/SettingsRouter.h"
#include "base/AsyncTask.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "support/Await.h"
#include "support/ButtonPadding.h"
#include "support/Files.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "support/Wheel.h"
#include "tools/EngineManager.h"
#include "ui/settings/AdvancedPane.h"
#include "ui/settings/BrowserExtensionPanel.h"
#include "ui/settings/EnginePane.h"
#include "ui/settings/FailureLabel.h"
#include "ui/settings/FormatPane.h"
#include "ui/settings/GeneralPane.h"
#include "ui/settings/LanguagePane.h"
#include "ui/settings/OrderedLanguageList.h"
#include "ui/theme/SegmentedControl.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/settings/StepperButtons.h"
#include "ui/settings/ToggleSwitch.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/DraculaButtonStyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLibraryInfo>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTranslator>
#include <QToolButton>

#include <functional>
#include <memory>
#include <type_traits>

using namespace std::chrono_literals;
using namespace ToolTest;

namespace {

// Gathers labels first and buttons after them, so the result is not in layout order and callers
// look for a text with contains(). Visibility is asked relative to `root`: a pane that is not the
// current tab still gives the texts it would show, while a row hidden inside the pane is left out.
QStringList visibleTexts(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisibleTo(root) && !label->text().isEmpty())
            texts << label->text();
    }
    for (const QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (button->isVisibleTo(root) && !button->text().isEmpty())
            texts << button->text();
    }
    return texts;
}

// Answers with a constant, so the outcome of browserExtensionSection() does not hang on whether
// the offscreen application counts as active; activate() has no effect for the same reason.
class StillActivity final : public ApplicationActivity
{
public:
    bool isActive() const override { return true; }
    void activate() override {}
};

} // namespace

// The question before the removal of the browser's data cannot be left out.
static_assert(!std::is_default_constructible_v<AdvancedPane::ClearingQuestion>);
// A std::function can be built from nullptr and is then empty, so a question accepting it would
// compile and fail only when asked.
static_assert(!std::is_constructible_v<AdvancedPane::ClearingQuestion, std::nullptr_t>);
// Nor given as a function that may be empty: a std::function or a pointer.
static_assert(!std::is_constructible_v<AdvancedPane::ClearingQuestion, std::function<bool()>>);
// The rvalue and the const lvalue are checked apart because a constructor template deduces a
// different type for each; a constraint that compares without stripping const and the reference
// would refuse one and let the other in.
static_assert(!std::is_constructible_v<AdvancedPane::ClearingQuestion, const std::function<bool()> &>);
// int converts to bool, so a test for "callable with a result usable as bool" would let this one
// through. It can be empty just as std::function<bool()> can.
static_assert(!std::is_constructible_v<AdvancedPane::ClearingQuestion, std::function<int()>>);
// A plain function pointer may be null. A lambda without captures converts to one, but is taken by
// its own type, as the last assertion shows.
static_assert(!std::is_constructible_v<AdvancedPane::ClearingQuestion, bool (*)()>);
// Convertibility is what counts when a value is passed or put in a field without naming the type,
// as .confirmClearing is in dependencies().
static_assert(!std::is_convertible_v<std::function<bool()>, AdvancedPane::ClearingQuestion>);
// A function object that always holds its question is taken, as the
// application gives it.
static_assert(std::is_constructible_v<AdvancedPane::ClearingQuestion, decltype([] { return true; })>);

// The settings window offscreen, over a store and a tool manager of the
// test's own. Every pane is saved in Italian and in English as
// "screenshots/settings-<pane>[-en].png" in the build folder.
class TestSettingsWindow : public QObject
{
    Q_OBJECT

private:
    // The order of these members matters: they are destroyed in reverse, so the manager goes
    // before the store it was built on, and the store before the folder holding its settings.conf.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<EngineManager> m_engine;
    std::unique_ptr<SettingsRouter> m_router;
    // Counts the calls instead of restarting, so the test process goes on after a click on the
    // relaunch button.
    int m_relaunches = 0;
    int m_cleared = 0;
    // The answers to the question before the removal; none: not asked.
    QList<bool> m_clearingAnswers;
    // Counted apart from m_cleared, so that a refused question can be told from one that was never
    // put.
    int m_clearingQuestions = 0;
    // Shared by openFolder and openURL. A comparison of the whole list therefore also proves that
    // nothing else was opened through either.
    QList<QUrl> m_opened;
    // The window each folder dialog was asked over.
    QList<QWidget *> m_folderDialogParents;

    // The result refers to the objects init() made and its functions capture this test object.
    // Call it after init(), and let the window built from it go before cleanup() drops the
    // manager; windows local to a test function do so.
    SettingsWindow::Dependencies dependencies(AppLanguage launch = AppLanguage::system)
    {
        AdvancedPane::Actions advanced;
        // The co_return is what makes this a coroutine: without it the function would have to
        // build and return a Task. The body awaits nothing, so once it runs the count goes up and
        // the task finishes in one go.
        advanced.clearWebsiteData = [this]() -> QCoro::Task<void> {
            ++m_cleared;
            co_return;
        };
        advanced.openFolder = [this](const QUrl &folder) { m_opened << folder; };
        // Just a path inside the test's folder. Nothing here creates it, since openFolder records
        // the URL and does not look at the disk.
        advanced.supportFolder = QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("support")));
        // Designated initialisers must follow the order in which the fields are declared; a field
        // added to SettingsWindow::Dependencies goes in at its own place here.
        return {.defaults = *m_defaults,
                .engine = *m_engine,
                .router = *m_router,
                .advanced = advanced,
                .confirmClearing =
                    [this] {
                        ++m_clearingQuestions;
                        // With no answers prepared the reply is yes, and the short circuit keeps
                        // takeFirst() off an empty list. With {false, true} the first question
                        // gets no, the second yes, and a third would get yes again.
                        return m_clearingAnswers.isEmpty() || m_clearingAnswers.takeFirst();
                    },
                .chooseFolder = [this](const QString &, QWidget *parent) -> std::optional<QString> {
                    // Kept so that a test can check which window the dialog would have belonged
                    // to. The reply is the same path each time, as if the user had accepted at
                    // once; the folder itself is not made.
                    m_folderDialogParents << parent;
                    return m_dir->filePath(QStringLiteral("Scelta"));
                },
                .openURL = [this](const QUrl &url) { m_opened << url; },
                .relaunch = [this] { ++m_relaunches; },
                .launchLanguage = launch,
                .hardwareAV1Decoder = false,
                .requiredUpdate = {}};
    }

    // A tool manager as a user sees it: an engine with an update, FFmpeg of
    // Mivelo's own, node from the system.
    void describeTools()
    {
        // The state is put in through the manager's setters, without a refresh(), so the versions
        // the panes show are fixed and can be compared word for word.
        m_engine->setYtdlpStatus(EngineManager::Status::readyWith(QStringLiteral("2025.10.22")));
        m_engine->setYtdlpURL(QUrl::fromLocalFile(engineFile(QStringLiteral("yt-dlp"))));
        // Differs from the installed version set above, which is what gives the row "2025.10.22 →
        // 2026.01.01 disponibile" and the button "Aggiorna a 2026.01.01" that the tests expect.
        m_engine->setLatestAvailableVersion(QStringLiteral("2026.01.01"));
        m_engine->setFfmpegURL(QUrl::fromLocalFile(engineFile(QStringLiteral("ffmpeg"))));
        m_engine->setFfmpegVersion(QStringLiteral("7.1"));
        // FFmpeg now exists twice, as Mivelo's own copy and as the system's.
        // buttonLabelsHaveThePadding() expects the offer to change over, "Usa versione di
        // sistema".
        m_engine->setSystemCopies({{ManagedComponent::ffmpeg, QUrl::fromLocalFile(QStringLiteral("/usr/bin/ffmpeg"))}});
        m_engine->setJsRuntime(EngineManager::JSRuntime{QStringLiteral("node"), QUrl::fromLocalFile(QStringLiteral("/usr/bin/node"))});
        m_engine->setJsRuntimeVersion(QStringLiteral("18.19.0"));
    }

    // Types `text` into the speed field in place of what it holds, and
    // leaves the field with Return.
    static void typeSpeed(AdvancedPane *pane, const QString &text)
    {
        // selectAll() makes the first key replace the old text. An empty `text` would type nothing
        // and Return would finish the old value, so this helper cannot empty the field.
        QLineEdit *field = pane->speedField();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    // The window shown and active, so that focus moves as a user moves it.
    static void activate(QWidget *window)
    {
        // A widget has the focus only while its window is the active one, so without this
        // hasFocus() would stay false whatever setFocus() did. The QVERIFY leaves this helper
        // alone: after a failure the test is marked as failed, but its caller runs on.
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
    }

    // The width the field has for its text (inside its frame, padding and margins).
    static int textWidth(QLineEdit *field)
    {
        // The option is filled in by hand because QLineEdit keeps its own initStyleOption()
        // protected. The frame width has to be set before the contents are asked for, as
        // initFrom() does not know it and the style may take it off the rectangle. For contents 80
        // wide and no text margins the result is 80 - 4 = 76.
        QStyleOptionFrame option;
        option.initFrom(field);
        option.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
        const QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
        const QMargins margins = field->textMargins();
        // QLineEdit keeps two pixels on each side of the text.
        return contents.width() - margins.left() - margins.right() - 4;
    }

    // Climbs from the parent, so `widget` itself is never the answer, and stops at the innermost
    // scroll area. Returns null when there is none up to the window; the caller has to check.
    static QScrollArea *scrollAreaOf(QWidget *widget)
    {
        for (QWidget *holder = widget->parentWidget(); holder; holder = holder->parentWidget()) {
            if (auto *area = qobject_cast<QScrollArea *>(holder))
                return area;
        }
        return nullptr;
    }

    static void save(QWidget *widget, const QString &name)
    {
        // A screenshot that cannot be saved fails the test, but the return is from this helper
        // only and the steps after the call still run.
        QVERIFY(TestSupport::saveScreenshot(widget, name));
    }

    // The button, as drawn, keeps the theme's padding around its label.
    static void checkPadding(QPushButton *button, const QString &label)
    {
        // Checked first because all that follows dereferences the pointer.
        QVERIFY(button);
        QCOMPARE(button->text(), label);
        // The room is measured on the button as drawn, so callers first bring its pane to the
        // front and let the events run.
        QVERIFY2(button->isVisible(), qPrintable(label));
        const QMargins padding = DraculaButtonStyle::padding(DraculaButtonStyle::ControlSize::regular);
        const QMargins room = TestSupport::labelRoom(*button);
        // Each side is compared for itself, and more room than the padding is fine: a label off
        // centre cannot make up for one tight side with the other. On failure the message gives
        // the label, then the room left, top, right and bottom.
        QVERIFY2(room.left() >= padding.left() && room.right() >= padding.right() && room.top() >= padding.top()
                     && room.bottom() >= padding.bottom(),
                 qPrintable(QStringLiteral("%1: %2 %3 %4 %5")
                                .arg(label)
                                .arg(room.left())
                                .arg(room.top())
                                .arg(room.right())
                                .arg(room.bottom())));
    }

    // Each call builds a new window over the same store, manager and router, so what a test put in
    // them beforehand is what the window opens with, the tab included. The events are run once so
    // that the layout is settled when the caller measures or draws. The caller owns the window.
    std::unique_ptr<SettingsWindow> window(AppLanguage launch = AppLanguage::system)
    {
        auto shown = std::make_unique<SettingsWindow>(dependencies(launch));
        shown->showSettings();
        QCoreApplication::processEvents();
        return shown;
    }

private slots:
    // QtTest runs this once before the other slots, and init() and cleanup() around each test
    // function and each of its data rows. The theme is in place before any window is built.
    void initTestCase()
    {
        DraculaTheme::apply(*qApp);
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        // A home folder of the test's own.
        const QString home = QDir::cleanPath(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/../home"));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/Downloads")));
        // QDir::homePath() reads HOME on Unix. init() builds the destination from it, and the
        // general pane is expected to shorten that to "~/Downloads", so this has to come before
        // both.
        qputenv("HOME", QFile::encodeName(home));
    }

    void init()
    {
        // The engine's directory is found by a static function that knows nothing of m_dir, so a
        // fresh temporary folder does not empty it. An engine written by one test would otherwise
        // be there for the next.
        QDir(EngineManager::engineDirectory()).removeRecursively();
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(QStringLiteral("settings.conf")));
        // The defaults are registered between the two calls, so whatever they take from the
        // interface language is Italian on any machine. The choice then goes back to system, the
        // launch language dependencies() gives unless told otherwise, so the hint to reopen starts
        // hidden.
        Settings::applyAppLanguage(AppLanguage::it, *m_defaults);
        Settings::registerDefaults(*m_defaults);
        Settings::applyAppLanguage(AppLanguage::system, *m_defaults);
        m_defaults->setString(SettingsKey::destinationPath, QDir::homePath() + QStringLiteral("/Downloads"));
        EngineManager::Configuration configuration = EngineManager::Configuration::standard();
        // With no directories to search, the tools that happen to be installed on the machine stay
        // out of the results.
        configuration.searchDirectories = {};
        // Built after the store, which it takes by reference.
        m_engine = std::make_unique<EngineManager>(*m_defaults, configuration);
        m_router = std::make_unique<SettingsRouter>();
        // QtTest uses one object for all the test functions, so counts and lists left by the one
        // before have to be emptied by hand.
        m_relaunches = 0;
        m_cleared = 0;
        m_clearingAnswers.clear();
        m_clearingQuestions = 0;
        m_opened.clear();
        m_folderDialogParents.clear();
    }

    void cleanup()
    {
        // init() replaces the store at the start of the next test while the manager still refers
        // to the old one. Dropping the manager here keeps it from outliving its store.
        m_engine.reset();
    }

    void rendersEveryPane_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("Italian") << "it";
        QTest::newRow("English") << "en";
    }

    void rendersEveryPane()
    {
        QFETCH(QString, language);
        const bool english = language == QLatin1String("en");
        // Declared before the window, so it is destroyed after it. It is also installed before the
        // window is built, because the texts are looked up in the installed catalogue while the
        // widgets are made; with none installed the interface is in Italian.
        QTranslator translator;
        if (english) {
            QVERIFY(translator.load(QString::fromLatin1(InterfaceTranslation::englishCatalogue)));
            QCoreApplication::installTranslator(&translator);
            Settings::applyAppLanguage(AppLanguage::en);
        }
        describeTools();
        // These settings bring out rows that are otherwise hidden: the subtitle languages, the
        // list of audio languages and the speed limit. Without them the pictures would leave those
        // parts out.
        m_defaults->setBoolean(SettingsKey::downloadSubtitles, true);
        m_defaults->setString(SettingsKey::audioLanguageMode, QStringLiteral("preferred"));
        m_defaults->setString(SettingsKey::audioLanguages, QStringLiteral("it,en-orig,ja"));
        m_defaults->setBoolean(SettingsKey::speedLimitEnabled, true);
        m_defaults->setReal(SettingsKey::speedLimitMB, 2.5);
        auto shown = window();
        QCOMPARE(shown->windowTitle(), english ? QStringLiteral("Settings") : QStringLiteral("Impostazioni"));
        QCOMPARE(shown->tabs(), (QStringList{"general", "format", "language", "engine", "advanced", "about"}));
        for (const QString &tab : shown->tabs()) {
            // The tab is changed through the router, as other parts of the application can do. The
            // events are run before the size is read, since the new pane's layout may still be
            // pending.
            m_router->setTab(tab);
            QCoreApplication::processEvents();
            QCOMPARE(shown->currentTab(), tab);
            QCOMPARE(shown->width(), SettingsWindow::windowWidth);
            // An upper limit, not an exact height: a short pane may make the window lower, while a
            // long one has to scroll within heightCap().
            QVERIFY(shown->height() <= shown->tabButton(tab)->height() + 40 + shown->heightCap());
            save(shown.get(), QStringLiteral("settings-%1%2.png").arg(tab, english ? QStringLiteral("-en") : QString()));
        }
        // The loop ended on "about", so the engine pane is hidden by now. visibleTexts() still
        // works because it asks for visibility relative to the pane.
        const QStringList texts = visibleTexts(shown->pane(QStringLiteral("engine")));
        QVERIFY2(texts.contains(english ? QStringLiteral("2025.10.22 → 2026.01.01 available")
                                        : QStringLiteral("2025.10.22 → 2026.01.01 disponibile")),
                 qPrintable(texts.join(u'|')));
        if (english) {
            QVERIFY(visibleTexts(shown->pane(QStringLiteral("general"))).contains(QStringLiteral("Save downloads in")));
            // The translator and the language are the process's own, not this window's, and the
            // test functions that follow compare Italian texts.
            QCoreApplication::removeTranslator(&translator);
            Settings::applyAppLanguage(AppLanguage::system);
        }
    }

    void windowFollowsTheRouter()
    {
        auto shown = window();
        QCOMPARE(shown->currentTab(), QStringLiteral("general"));
        // No events are run between the change and the check: the window has to follow the router
        // within the call.
        m_router->setTab(QStringLiteral("format"));
        QCOMPARE(shown->currentTab(), QStringLiteral("format"));
        // The user's own tab choice is written back.
        shown->tabButton(QStringLiteral("advanced"))->click();
        QCOMPARE(m_router->tab(), QStringLiteral("advanced"));
        // Closing hides the window without destroying it; the same object is shown again below and
        // has to remember its pane.
        shown->close();
        // Reopened on the pane last shown; the engine window asks for its pane.
        shown->showSettings();
        QCOMPARE(shown->currentTab(), QStringLiteral("advanced"));
        shown->showEngineSettings();
        QCOMPARE(shown->currentTab(), QStringLiteral("engine"));
        QVERIFY(shown->isVisible());
        // A tag without a pane here leaves the pane shown.
        m_router->setTab(QStringLiteral("updates"));
        // The router may therefore hold a tag that differs from the pane on show.
        QCOMPARE(shown->currentTab(), QStringLiteral("engine"));
        // Escape closes the window, from wherever the focus is.
        shown->tabButton(QStringLiteral("general"))->setFocus();
        QTest::keyClick(shown->tabButton(QStringLiteral("general")), Qt::Key_Escape);
        QVERIFY(!shown->isVisible());
    }

    void generalPane()
    {
        auto shown = window();
        auto *pane = qobject_cast<GeneralPane *>(shown->pane(QStringLiteral("general")));
        QVERIFY(pane);
        // The stored path is absolute, home folder and all; the pane shortens the home part to
        // "~".
        QCOMPARE(pane->folderText(), QStringLiteral("~/Downloads"));
        QCOMPARE(pane->exampleText(), QStringLiteral("Esempio: Downloads/Tramonto sul lago.mp4"));
        QCOMPARE(pane->concurrencyText(), QStringLiteral("Download simultanei: 3"));

        // setCurrentIndex() does not emit activated(), which QComboBox keeps for choices made by
        // the user. The pane stores on that signal, so the test moves the index and then emits it,
        // as a click would.
        pane->subfolderPicker()->setCurrentIndex(1);
        emit pane->subfolderPicker()->activated(1);
        QCOMPARE(m_defaults->string(SettingsKey::subfolderStyle), QStringLiteral("site"));
        QCOMPARE(pane->exampleText(), QStringLiteral("Esempio: Downloads/vimeo.com/Tramonto sul lago.mp4"));

        // The stepper stops at 8.
        for (int i = 0; i < 7; ++i)
            emit pane->concurrencyStepper()->stepped(1);
        // The default is 3, so five of the seven steps reach 8 and the last two must change
        // nothing. The signal is emitted directly and so passes by the disabled button: the pane
        // itself has to hold the limit.
        QCOMPARE(m_defaults->integer(SettingsKey::maxConcurrentDownloads), 8);
        QVERIFY(!pane->concurrencyStepper()->increaseButton()->isEnabled());
        QCOMPARE(pane->concurrencyText(), QStringLiteral("Download simultanei: 8"));

        pane->chooseButton()->click();
        // The folder dialog belongs to the settings window.
        QCOMPARE(m_folderDialogParents, QList<QWidget *>{shown.get()});
        // The path is stored in full, while the example shows its last part alone. The subfolder
        // per site chosen above is still there after the change of folder.
        QCOMPARE(m_defaults->string(SettingsKey::destinationPath), m_dir->filePath(QStringLiteral("Scelta")));
        QCOMPARE(pane->exampleText(), QStringLiteral("Esempio: Scelta/vimeo.com/Tramonto sul lago.mp4"));
    }

    void audioOnlyAt1080p()
    {
        Settings::setCurrent(QualityPreset::p1080, *m_defaults);
        auto shown = window();
        auto *pane = qobject_cast<FormatPane *>(shown->pane(QStringLiteral("format")));
        QVERIFY(pane);
        QCOMPARE(pane->downloadKind()->currentIndex(), 0);
        // The signal is emitted without moving the index first. The index checked below can thus
        // be 1 only because the pane set it from the store.
        emit pane->downloadKind()->activated(1);
        QCOMPARE(m_defaults->string(SettingsKey::quality), QStringLiteral("audioOnly"));
        // The quality setting now says audioOnly, so the video quality has to be kept under a key
        // of its own. The quality picker goes on showing it, and a return to video finds it again.
        QCOMPARE(m_defaults->string(SettingsKey::lastVideoQuality), QStringLiteral("p1080"));
        QCOMPARE(pane->downloadKind()->currentIndex(), 1);
        QCOMPARE(pane->qualityPicker()->currentText(), QStringLiteral("1080p"));

        // Conversion off disables the choice about the original, keeping it.
        Settings::setCurrent(AV1KeepOriginal::keep, *m_defaults);
        // Written straight to the store while the window is open: the pane has to follow changes
        // that do not come from its own controls.
        Settings::setCurrent(AV1Conversion::never, *m_defaults);
        QVERIFY(!pane->keepOriginalPicker()->isEnabled());
        // "No" is what this picker shows for AV1KeepOriginal::keep, stored just before. A disabled
        // picker that fell back to another entry would misreport a choice that is still in the
        // store.
        QCOMPARE(pane->keepOriginalPicker()->currentText(), QStringLiteral("No"));
        Settings::setCurrent(AV1Conversion::always, *m_defaults);
        QVERIFY(pane->keepOriginalPicker()->isEnabled());
    }

    void languageListsAndReopening()
    {
        m_defaults->setBoolean(SettingsKey::downloadSubtitles, true);
        // Spaces around the codes, an empty entry and a repetition in another case. The list trims
        // them, skips the empty one and compares without case, keeping the first spelling: " IT ,
        // en,, it" shows as IT, en.
        m_defaults->setString(SettingsKey::subtitleLanguages, QStringLiteral(" IT , en,, it"));
        auto shown = window();
        auto *pane = qobject_cast<LanguagePane *>(shown->pane(QStringLiteral("language")));
        QVERIFY(pane);
        OrderedLanguageList *list = pane->subtitleLanguages();
        QCOMPARE(list->shownCodes(), (QStringList{"IT", "en"}));
        QCOMPARE(list->shownNames(), (QStringList{"Italiano", "Inglese"}));
        // The first edit tidies the stored text.
        list->moveRows({1}, 1);
        // Moving row 1 to row 1 leaves the order alone, so the stored text changes through the
        // tidying and nothing else.
        QCOMPARE(m_defaults->string(SettingsKey::subtitleLanguages), QStringLiteral("IT,en"));
        list->moveRows({1}, 0);
        QCOMPARE(m_defaults->string(SettingsKey::subtitleLanguages), QStringLiteral("en,IT"));
        // The remove button works on the selected rows. Once the row is gone nothing is selected,
        // and the button has to be disabled again.
        list->list()->item(1)->setSelected(true);
        QVERIFY(list->removeButton()->isEnabled());
        list->removeButton()->click();
        QCOMPARE(m_defaults->string(SettingsKey::subtitleLanguages), QStringLiteral("en"));
        QVERIFY(!list->removeButton()->isEnabled());

        // The picker offers no language of the list and adds at the end.
        list->addButton()->click();
        QVERIFY(list->openPicker());
        QVERIFY(!list->openPicker()->offeredCodes().contains(QStringLiteral("en")));
        // The search goes by the name in the interface language, not by the code: "tedes" finds
        // Tedesco, whose code is de.
        QTest::keyClicks(list->openPicker()->searchField(), QStringLiteral("tedes"));
        QCOMPARE(list->openPicker()->offeredCodes(), QStringList{QStringLiteral("de")});
        // Emitted in place of a click on the entry; the list adds the code at its end and stores
        // the result.
        emit list->openPicker()->picked(QStringLiteral("de"));
        QCOMPARE(m_defaults->string(SettingsKey::subtitleLanguages), QStringLiteral("en,de"));

        // Subtitles off: the rows leave the form, the list stays stored.
        pane->subtitlesSwitch()->click();
        QVERIFY(!list->isVisibleTo(pane));
        QCOMPARE(m_defaults->string(SettingsKey::subtitleLanguages), QStringLiteral("en,de"));

        // Original audio: no list of audio languages.
        QVERIFY(!pane->audioLanguages()->isVisibleTo(pane));

        // The interface language: stored at once, the hint to reopen shown.
        QVERIFY(!pane->relaunchRow()->isVisibleTo(pane));
        // Index 2 is English here and index 0 the system's language. As with the other pickers,
        // the move alone stores nothing; the signal emitted after it does.
        pane->appLanguagePicker()->setCurrentIndex(2);
        emit pane->appLanguagePicker()->activated(2);
        QCOMPARE(m_defaults->stringList(SettingsKey::appleLanguages), QStringList{QStringLiteral("en")});
        QVERIFY(pane->relaunchRow()->isVisibleTo(pane));
        pane->relaunchButton()->click();
        QCOMPARE(m_relaunches, 1);
        // Reopening the settings keeps the hint: it compares with the
        // language the process started with.
        shown.reset();
        // The old window is destroyed first, and the old `pane` with it, so the pointer has to be
        // fetched again from the new window before it is used.
        shown = window();
        pane = qobject_cast<LanguagePane *>(shown->pane(QStringLiteral("language")));
        QVERIFY(pane->relaunchRow()->isVisibleTo(pane));
        pane->appLanguagePicker()->setCurrentIndex(0);
        emit pane->appLanguagePicker()->activated(0);
        // The system's language is stored as the absence of the key, not as a value. It is also
        // the language this window was told the process started with, so the hint goes away.
        QVERIFY(!m_defaults->hasStoredValue(SettingsKey::appleLanguages));
        QVERIFY(!pane->relaunchRow()->isVisibleTo(pane));
    }

    void advancedPane()
    {
        auto shown = window();
        auto *pane = qobject_cast<AdvancedPane *>(shown->pane(QStringLiteral("advanced")));
        QVERIFY(pane);
        // The window is on the general pane at this point. Asking relative to the pane tells a row
        // switched off from one that is merely on another tab.
        QVERIFY(!pane->speedRow()->isVisibleTo(pane));
        pane->speedLimitSwitch()->click();
        QVERIFY(m_defaults->boolean(SettingsKey::speedLimitEnabled));
        QVERIFY(pane->speedRow()->isVisibleTo(pane));
        QCOMPARE(pane->speedField()->text(), QStringLiteral("5"));
        emit pane->speedStepper()->stepped(1);
        // One step is 0.5, so the default 5 becomes 5.5.
        QCOMPARE(m_defaults->real(SettingsKey::speedLimitMB), 5.5);
        // The field takes 0, no limit: the engine gets none.
        typeSpeed(pane, QStringLiteral("0"));
        // 0 is kept in the store as typed, and Settings::speedLimit() turns it into no value. The
        // engine must then get no --limit-rate at all rather than a rate of zero.
        QCOMPARE(m_defaults->real(SettingsKey::speedLimitMB), 0.0);
        QCOMPARE(pane->speedField()->text(), QStringLiteral("0"));
        QCOMPARE(Settings::speedLimit(*m_defaults), std::nullopt);
        QVERIFY(!m_engine->commonArguments().contains(QStringLiteral("--limit-rate")));
        m_router->setTab(QStringLiteral("advanced"));
        QCoreApplication::processEvents();
        save(shown.get(), QStringLiteral("settings-advanced-no-limit.png"));
        QVERIFY(!pane->speedStepper()->decreaseButton()->isEnabled());
        emit pane->speedStepper()->stepped(1);
        // The stepper has bounds of its own, 0.5 and 500, narrower than what the field takes. From
        // 0 a step up lands on 0.5, where the button down is disabled already: 0 can be typed but
        // not stepped to.
        QCOMPARE(m_defaults->real(SettingsKey::speedLimitMB), 0.5);
        QVERIFY(!pane->speedStepper()->decreaseButton()->isEnabled());
        // A value from elsewhere shows as it is: the field sets no bounds.
        m_defaults->setReal(SettingsKey::speedLimitMB, 1e9);
        QCOMPARE(pane->speedField()->text(), QStringLiteral("1000000000"));
        QCOMPARE(Settings::speedLimit(*m_defaults), 1e9);
        QVERIFY(!pane->speedStepper()->increaseButton()->isEnabled());
        emit pane->speedStepper()->stepped(-1);
        // A step down from 1e9 does not give 999999999.5: the result is brought within the
        // stepper's range, whose top is 500.
        QCOMPARE(m_defaults->real(SettingsKey::speedLimitMB), 500.0);

        // The footer says what goes through the proxy; while the proxy
        // written keeps Mivelo's own requests from being made, also why.
        const QString footer = pane->networkFooter()->text();
        QVERIFY(footer.startsWith(QStringLiteral("Valgono per tutti i download e per le analisi fatte con yt-dlp.")));
        QVERIFY(footer.contains(QStringLiteral("Dal proxy passano anche le richieste di Mivelo")));
        QVERIFY(footer.contains(QStringLiteral("del browser integrato e della pagina nascosta dell'analisi")));
        QCOMPARE(footer, NetworkFooter::text(NetworkAccess::Route::direct()));
        // The field starts out empty, so the keys make up the whole address. The footer changes as
        // it is typed, with no Return, unlike the speed field, which waits until the user has
        // finished.
        QTest::keyClicks(pane->proxyField(), QStringLiteral("https://127.0.0.1:9050"));
        QCOMPARE(pane->networkFooter()->text(),
                 footer + QStringLiteral("\nLe richieste di Mivelo passano solo da un proxy http:// o socks5://: con un "
                                         "proxy https:// non vengono fatte, per non aggirarlo."));
        pane->proxyField()->clear();
        // The field is cleared first, or the keys would be added to the old address. The footer
        // then has to be back to exactly the text it had without a proxy: the line about https
        // must not linger.
        QTest::keyClicks(pane->proxyField(), QStringLiteral("socks5://127.0.0.1:9050"));
        QCOMPARE(m_defaults->string(SettingsKey::proxy), QStringLiteral("socks5://127.0.0.1:9050"));
        QCOMPARE(pane->networkFooter()->text(), footer);
        QTest::keyClicks(pane->argumentsField(), QStringLiteral("--no-part"));
        QCOMPARE(m_defaults->string(SettingsKey::extraYTDLPArguments), QStringLiteral("--no-part"));

        pane->clearButton()->click();
        // The removal is a coroutine, so its end is waited for and not assumed at the click. No
        // answers were prepared, so the question was answered with yes.
        QVERIFY(QTest::qWaitFor([&] { return !pane->clearButton()->isEnabled(); }, 2000));
        QCOMPARE(m_cleared, 1);
        QCOMPARE(pane->clearButton()->text(), QStringLiteral("Eliminati"));
        pane->showFolderButton()->click();
        // Compares the whole list: one click opened the support folder once, and nothing earlier
        // in this test opened anything.
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("support")))});
    }

    // In the Italian interface the stored limit changes only when the text
    // the user finishes (Return, or leaving the field) is a number the field
    // takes, stored as typed with a decimal comma or point and handed to the
    // engine as value × 1024 whole kilobytes. Whatever else is typed never
    // reaches the store, not even the numbers met on the way ("1" of "1e9");
    // a refused or empty text gives way to the stored value, which shows.
    void speedFieldKeepsWhatIsTyped_data()
    {
        // The value in the store before the window is built, and the one that must still be there
        // until the text is finished.
        QTest::addColumn<double>("start");
        QTest::addColumn<QString>("typed");      // in place of the field's text
        QTest::addColumn<int>("erased");         // then Backspace as many times
        QTest::addColumn<bool>("leaving");       // finished by leaving, else Return
        QTest::addColumn<QString>("refusal");    // shown before finishing
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("rate");

        // 5 × 1024 = 5120, so the rate stays 5120K. A field that stored at each key would have
        // passed through 1.
        QTest::newRow("1e9 over 5") << 5.0 << "1e9" << 0 << false << "Non è un numero" << 5.0 << "5" << "5120K";
        // Nothing is typed over the text here; the four Backspaces take away the four characters
        // of "12,5". An empty field shows no refusal, yet 12.5 comes back: 12.5 × 1024 = 12800.
        QTest::newRow("12.5 erased to nothing") << 12.5 << "" << 4 << true << "" << 12.5 << "12,5" << "12800K";
        QTest::newRow("a word, left") << 5.0 << "tanto" << 0 << true << "Non è un numero" << 5.0 << "5" << "5120K";
        // 0.03 × 1024 = 30.72, rounded to the nearest whole kilobyte: 31K.
        QTest::newRow("0,03") << 5.0 << "0,03" << 0 << false << "" << 0.03 << "0,03" << "31K";
        // In the Italian locale the point separates thousands, so a reading that skips it would
        // turn 0.03 into 3. The text shown afterwards has the comma.
        QTest::newRow("0.03 is not 3") << 5.0 << "0.03" << 0 << true << "" << 0.03 << "0,03" << "31K";
        // 0.2 × 1024 = 204.8, which rounds up to 205K.
        QTest::newRow("0.2") << 5.0 << "0.2" << 0 << false << "" << 0.2 << "0,2" << "205K";
        // Over the 500 at which the stepper stops, yet the field takes it: 750 × 1024 = 768000.
        QTest::newRow("750, above the stepper") << 5.0 << "750" << 0 << false << "" << 750.0 << "750" << "768000K";
        // Six digits and three decimals are the most the field takes: 999999.999 × 1024 =
        // 1023999998.976, rounded to 1023999999. It is also the row that puts the field's width to
        // the test.
        QTest::newRow("the widest number") << 5.0 << "999999,999" << 0 << false << "" << 999999.999 << "999999,999"
                                           << "1023999999K";
        // Finer than a kilobyte, and than the field shows: refused.
        QTest::newRow("0,0000001") << 5.0 << "0,0000001" << 0 << false << "Al massimo 3 decimali" << 5.0 << "5"
                                   << "5120K";
        // One digit more than the widest number, so it is refused whole and not cut down to fit.
        QTest::newRow("a million") << 5.0 << "1000000" << 0 << true << "Troppo grande" << 5.0 << "5" << "5120K";
    }

    void speedFieldKeepsWhatIsTyped()
    {
        QFETCH(double, start);
        QFETCH(QString, typed);
        QFETCH(int, erased);
        QFETCH(bool, leaving);
        QFETCH(QString, refusal);
        QFETCH(double, stored);
        QFETCH(QString, shown);
        QFETCH(QString, rate);
        // A default-constructed QLocale copies the current default. The guard puts it back however
        // the function ends, since a failed check returns at once and the locale belongs to the
        // whole process.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
        const auto restore = qScopeGuard([previous] { QLocale::setDefault(previous); });
        m_defaults->setBoolean(SettingsKey::speedLimitEnabled, true);
        m_defaults->setReal(SettingsKey::speedLimitMB, start);
        // Set before the window is built, so that it opens on the pane and the field is on show
        // when it is given the focus.
        m_router->setTab(QStringLiteral("advanced"));
        auto window = this->window();
        activate(window.get());
        auto *pane = qobject_cast<AdvancedPane *>(window->pane(QStringLiteral("advanced")));
        QVERIFY(pane);
        QLineEdit *field = pane->speedField();
        // Measured in the window and before any typing, to be compared once the refusal has
        // appeared: a label that pushed the form about would move the field under the user's
        // cursor.
        const QPoint place = field->mapTo(window.get(), QPoint());

        field->setFocus();
        if (!typed.isEmpty()) {
            field->selectAll();
            QTest::keyClicks(field, typed);
        }
        // End drops any selection that came with the focus and puts the cursor last, so that each
        // Backspace takes away exactly one character.
        QTest::keyClick(field, Qt::Key_End);
        for (int i = 0; i < erased; ++i)
            QTest::keyClick(field, Qt::Key_Backspace);
        // Gives the layout the chance to react to the refusal; without it the position compared
        // below could be the old one even if the field were about to move.
        QCoreApplication::processEvents();
        // Nothing stored yet, and the refusal comes in without moving the field.
        QCOMPARE(m_defaults->real(SettingsKey::speedLimitMB), start);
        // An empty `refusal` means that no message may show, as for an accepted number or an
        // emptied field.
        QCOMPARE(pane->speedRefusal()->isVisibleTo(pane), !refusal.isEmpty());
        if (!refusal.isEmpty())
            QCOMPARE(pane->speedRefusal()->text(), refusal);
        QCOMPARE(field->mapTo(window.get(), QPoint()), place);
        if (QTest::currentDataTag() == QByteArrayLiteral("1e9 over 5"))
            save(window.get(), QStringLiteral("settings-advanced-refused-speed.png"));

        if (leaving)
            pane->proxyField()->setFocus();
        else
            QTest::keyClick(field, Qt::Key_Return);
        // Leaving has to take the focus away and Return has to keep it. If the focus had not
        // moved, the rows that finish by leaving would not be testing what they say.
        QVERIFY(field->hasFocus() != leaving);
        QCOMPARE(m_defaults->real(SettingsKey::speedLimitMB), stored);
        QCOMPARE(field->text(), shown);
        QVERIFY(!pane->speedRefusal()->isVisibleTo(pane));
        // What shows fits in the field.
        const int needed = field->fontMetrics().horizontalAdvance(shown);
        QVERIFY2(needed <= textWidth(field), qPrintable(QStringLiteral("%1 in %2").arg(needed).arg(textWidth(field))));
        const QStringList arguments = m_engine->commonArguments();
        const qsizetype at = arguments.indexOf(QStringLiteral("--limit-rate"));
        // The rate is the argument right after --limit-rate, so there has to be one more entry
        // before it is read.
        QVERIFY(at >= 0 && at + 1 < arguments.size());
        QCOMPARE(arguments.at(at + 1), rate);
        if (QTest::currentDataTag() == QByteArrayLiteral("the widest number"))
            save(window.get(), QStringLiteral("settings-advanced-widest-speed.png"));
    }

    // A limit stored by hand, finer than the field takes, shows whole: never
    // as a zero while the engine limits to a kilobyte.
    void speedFieldShowsWhatIsStored()
    {
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
        const auto restore = qScopeGuard([previous] { QLocale::setDefault(previous); });
        m_defaults->setBoolean(SettingsKey::speedLimitEnabled, true);
        m_defaults->setReal(SettingsKey::speedLimitMB, 0.0000001);
        m_router->setTab(QStringLiteral("advanced"));
        auto window = this->window();
        auto *pane = qobject_cast<AdvancedPane *>(window->pane(QStringLiteral("advanced")));
        QVERIFY(pane);
        // Seven decimals, more than the three that may be typed: the limit on decimals applies to
        // what the user enters, not to what is already stored. Nor may it turn into an exponent.
        QCOMPARE(pane->speedField()->text(), QStringLiteral("0,0000001"));
        QVERIFY(pane->speedField()->fontMetrics().horizontalAdvance(pane->speedField()->text())
                <= textWidth(pane->speedField()));
        // 0.0000001 × 1024 is about 0.0001 of a kilobyte and would round to 0. A stored limit
        // above zero never goes below 1K.
        QVERIFY(m_engine->commonArguments().contains(QStringLiteral("1K")));
    }

    // Scrolling a pane over a picker the user has not clicked scrolls the
    // pane and changes no setting; a picker with the focus takes the wheel.
    void wheelScrollsPastUnfocusedPickers_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::newRow("file names") << "general";
        QTest::newRow("quality") << "format";
    }

    void wheelScrollsPastUnfocusedPickers()
    {
        QFETCH(QString, tab);
        m_router->setTab(tab);
        auto window = this->window();
        // The difference under test is made by the focus, and a picker can have it only in an
        // active window.
        activate(window.get());
        QComboBox *box = tab == QLatin1String("general")
                             ? qobject_cast<GeneralPane *>(window->pane(tab))->fileNamePicker()
                             : qobject_cast<FormatPane *>(window->pane(tab))->qualityPicker();
        // A window lower than the pane, which scrolls.
        window->setFixedHeight(300);
        // The wheel's effect shows in the scroll bar of the area around the picker, so that area
        // is needed as well.
        QScrollArea *area = scrollAreaOf(box);
        QVERIFY(area);
        // The new height reaches the scroll area through the layout, which may come later, so the
        // check is repeated until there is something to scroll. With a maximum of 0 the pane could
        // not move and the test would prove nothing.
        QTRY_VERIFY(area->verticalScrollBar()->maximum() > 0);
        TestSupport::wheelOver(box, area);
    }

    // The panes' push buttons keep the theme's padding on each side of
    // their labels, however long.
    void buttonLabelsHaveThePadding()
    {
        describeTools();
        auto shown = window();
        auto *engine = qobject_cast<EnginePane *>(shown->pane(QStringLiteral("engine")));
        auto *advanced = qobject_cast<AdvancedPane *>(shown->pane(QStringLiteral("advanced")));
        QVERIFY(engine && advanced);
        // checkPadding() wants buttons that are visible, so each pane is brought to the front
        // before its own are measured.
        m_router->setTab(QStringLiteral("engine"));
        QCoreApplication::processEvents();
        checkPadding(engine->componentButton(ManagedComponent::deno), QStringLiteral("Usa versione gestita"));
        checkPadding(engine->componentButton(ManagedComponent::ffmpeg), QStringLiteral("Usa versione di sistema"));
        checkPadding(engine->engineButton(), QStringLiteral("Aggiorna a 2026.01.01"));
        m_router->setTab(QStringLiteral("advanced"));
        QCoreApplication::processEvents();
        checkPadding(advanced->clearButton(), QStringLiteral("Elimina cookie e cache…"));
        checkPadding(advanced->showFolderButton(), QStringLiteral("Mostra nella cartella"));
    }

    void engineFailureShowsItsDetails()
    {
        m_engine->setYtdlpStatus(EngineManager::Status::readyWith(QStringLiteral("1.0")));
        m_engine->setLatestAvailableVersion(QStringLiteral("1.1"));
        // The part after the colon is the detail: the row shows that there is a failure, and the
        // popover has "rete assente" as a text by itself.
        m_engine->setYtdlpUpdateError(QStringLiteral("Installazione del motore di download non riuscita: rete assente"));
        m_router->setTab(QStringLiteral("engine"));
        auto shown = window();
        auto *pane = qobject_cast<EnginePane *>(shown->pane(QStringLiteral("engine")));
        QVERIFY(pane);
        // A copy of the row as it is now; it does not follow later changes. A newer version is
        // known, but after a failed update the row shows plain "1.0" and the button offers another
        // try in place of the update.
        const EnginePane::RowView row = pane->engineRow();
        QCOMPARE(row.status, QStringLiteral("1.0"));
        QVERIFY(row.failure);
        QCOMPARE(row.button, QStringLiteral("Riprova"));
        QVERIFY(!pane->pathRow()->isVisibleTo(pane));
        pane->engineFailure()->questionButton()->click();
        QVERIFY(pane->engineFailure()->popover());
        QVERIFY(visibleTexts(pane->engineFailure()->popover()).contains(QStringLiteral("rete assente")));
        save(pane->engineFailure()->popover(), QStringLiteral("settings-engine-failure.png"));
        pane->engineFailure()->togglePopover();
        // The popover does not have to be gone when togglePopover() returns; popover() becomes
        // null once it is, hence the wait.
        QVERIFY(QTest::qWaitFor([&] { return !pane->engineFailure()->popover(); }, 2000));
    }

    // The browser extension's section: a browser without the host's
    // manifest is linked by the button, which opens its extensions page.
    // The removal closes the browser's windows: the pane asks first, and a
    // "no" removes nothing and leaves the button as it was.
    void clearingWaitsForTheAnswer()
    {
        auto shown = window();
        auto *pane = qobject_cast<AdvancedPane *>(shown->pane(QStringLiteral("advanced")));
        QVERIFY(pane);
        // Used up one for each question: the first click is refused, the second accepted.
        m_clearingAnswers = {false, true};
        pane->clearButton()->click();
        QCOMPARE(m_clearingQuestions, 1);
        // A removal started in spite of the "no" could still be waiting in the event loop. Running
        // the events lets it show up in the count before that is compared with 0.
        QCoreApplication::processEvents();
        QCOMPARE(m_cleared, 0);
        QVERIFY(pane->clearButton()->isEnabled());
        QCOMPARE(pane->clearButton()->text(), QStringLiteral("Elimina cookie e cache…"));
        pane->clearButton()->click();
        QCOMPARE(m_clearingQuestions, 2);
        QTRY_VERIFY_WITH_TIMEOUT(!pane->clearButton()->isEnabled(), 2000);
        QCOMPARE(m_cleared, 1);
        QCOMPARE(pane->clearButton()->text(), QStringLiteral("Eliminati"));
    }

    void browserExtensionSection()
    {
        // Stands for the folder the application is installed in, with the two programs and the two
        // variants of the extension. The home given further down is also inside m_dir, so linking
        // writes nothing into the user's own folders.
        const QString app = m_dir->filePath(QStringLiteral("app"));
        for (const QString &program : {QStringLiteral("mivelo-nm-host"), QStringLiteral("mivelo-share")})
            writeFile(QDir(app).filePath(program), "#!/bin/sh\n");
        for (const QString &variant : {QStringLiteral("chromium"), QStringLiteral("firefox")})
            writeFile(QDir(app).filePath(QStringLiteral("webextension/%1/manifest.json").arg(variant)), "{}", false);
        const QString home = m_dir->filePath(QStringLiteral("home"));
        // The gate, the activity and the list are declared before the extension that uses them,
        // and the extension before the window, so that each is destroyed after whatever refers to
        // it.
        UpdateGate gate;
        StillActivity activity;
        QStringList started;
        BrowserExtension extension(
            {*m_defaults, gate, activity, [] { return false; }, [] { return true; },
             [&started](const QString &program, const QStringList &) {
                 started << program;
                 return true;
             }},
            {app,
             {home, home + QStringLiteral("/.config"),
              [](const QString &name) {
                  return name == QLatin1String("firefox") ? QStringLiteral("/usr/bin/firefox") : QString();
              }},
             home + QStringLiteral("/.local/share/applications"), m_dir->filePath(QStringLiteral("tmp"))});

        // This window needs one more field than the others, so it is built here and not by
        // window(). dependencies() leaves browserExtension alone.
        SettingsWindow::Dependencies with = dependencies();
        with.browserExtension = &extension;
        SettingsWindow shown(with);
        shown.showSettings();
        QCoreApplication::processEvents();
        auto *pane = qobject_cast<GeneralPane *>(shown.pane(QStringLiteral("general")));
        QVERIFY(pane && pane->extensionPanel());
        BrowserExtensionPanel *panel = pane->extensionPanel();
        QCOMPARE(panel->statusLabel()->text(), QStringLiteral("Da installare"));
        QCOMPARE(panel->button()->text(), QStringLiteral("Installa nel browser…"));
        // The lookup above finds a program for "firefox" and for no other name, so Firefox is the
        // one browser listed.
        QCOMPARE(panel->browsersLabel()->text(), QStringLiteral("Firefox: da installare"));
        save(&shown, QStringLiteral("settings-general-extension.png"));
        checkPadding(panel->button(), QStringLiteral("Installa nel browser…"));
        panel->button()->click();
        QCOMPARE(panel->statusLabel()->text(), QStringLiteral("Collegata"));
        QCOMPARE(panel->browsersLabel()->text(), QStringLiteral("Firefox: collegata"));
        // Besides linking the browser, the click has to start a program; the launcher given above
        // notes its name and reports success without running it.
        QVERIFY(!started.isEmpty());
    }

    // With fake tools and the local release server: the update is offered,
    // runs with progress and ends on the new version.
    void engineUpdatesFromTheReleaseServer()
    {
        Publishers publishers;
        publishers.publishEngine(QStringLiteral("1.1"));
        // A script that answers as version 1.0 stands in for the installed engine. It has to be
        // there before refresh(), which reads the version from it.
        writeFile(engineFile(QStringLiteral("yt-dlp")), TestSupport::versionScript("1.0"));
        // Replaces the manager made by init() with one that asks the local server. This must come
        // before window(), whose window keeps a reference to the manager it was given.
        m_engine = std::make_unique<EngineManager>(*m_defaults, publishers.configuration());
        TestSupport::await(m_engine->refresh(true));
        QCOMPARE(m_engine->ytdlpStatus(), EngineManager::Status::readyWith(QStringLiteral("1.0")));

        m_router->setTab(QStringLiteral("engine"));
        auto shown = window();
        auto *pane = qobject_cast<EnginePane *>(shown->pane(QStringLiteral("engine")));
        QVERIFY(pane);
        // Showing the pane looks up the latest release.
        QVERIFY2(QTest::qWaitFor([&] { return pane->engineRow().status == QStringLiteral("1.0 → 1.1 disponibile"); }, 15'000),
                 qPrintable(pane->engineRow().status + u'|' + m_engine->latestAvailableVersion().value_or(QStringLiteral("none"))));
        QCOMPARE(pane->engineRow().button, QStringLiteral("Aggiorna a 1.1"));
        QCOMPARE(pane->pathLabel()->text(), engineFile(QStringLiteral("yt-dlp")));
        save(shown.get(), QStringLiteral("settings-engine-update.png"));

        bool sawProgress = false;
        // The manager outlives this function; what it calls here does not.
        QObject watching;
        // With `watching` as the context the connection ends when this function does; otherwise a
        // later signal would reach local variables that are gone. Progress is noted on each signal
        // because the busy state may be over before a wait looks at it.
        connect(m_engine.get(), &EngineManager::ytdlpStatusChanged, &watching, [&] {
            if (pane->engineRow().busy && pane->engineRow().button.isEmpty())
                sawProgress = true;
        });
        pane->engineButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return pane->engineRow().status == QLatin1String("1.1"); }, 20'000));
        QVERIFY(sawProgress);
        QVERIFY(!pane->engineRow().busy);
        QCOMPARE(pane->engineRow().button, QString());
        // Exactly one request: a click must neither fetch the engine twice nor finish without the
        // server.
        QCOMPARE(publishers.requestsFor(Publishers::releasePath(QStringLiteral("download/1.1/")) + Publishers::engineAsset()), 1);
    }
};

// The class has Q_OBJECT and is defined in this .cpp, so the moc output has to be included here as
// well. QtTest finds the private slots through it.
MIVELO_GUI_TEST_MAIN(TestSettingsWindow)
#include "tst_SettingsWindow.moc"
