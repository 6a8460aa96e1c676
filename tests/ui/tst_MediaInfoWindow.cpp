// test-options: gui
#include "app/media_info/MediaInfoModel.h"
#include "base/AsyncTask.h"
#include "base/ProcessRunner.h"
#include "platform/FileManager.h"
#include "platform/UserDefaults.h"
#include "support/Files.h"
#include "support/FakeTool.h"
#include "support/MediaInfoFixture.h"
#include "support/IsolatedEnvironment.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "tools/EngineManager.h"
#include "ui/theme/ClampedLabel.h"
#include "ui/media_info/MediaInfoStyle.h"
#include "ui/media_info/MediaInfoWindow.h"
#include "ui/theme/DraculaTheme.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QFileInfo>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <memory>

using namespace std::chrono_literals;
using TestSupport::FakeTool;

namespace {

// The texts of the visible labels under a widget.
QStringList visibleTexts(const QWidget *root)
{
    // findChildren searches the whole subtree, so labels nested in sections are found too.
    // isVisibleTo asks whether a label would show once its window is shown, which leaves out
    // labels on a page that is hidden at the moment. Empty labels are skipped.
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisibleTo(root->window()) && !label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

// The relative luminance of a colour (sRGB, as contrast ratios use it).
double relativeLuminance(const QColor &color)
{
    // A channel from 0 to 1 is made linear before weighting: a straight line near black, a power
    // curve above it. For example 0.5 gives ((0.5 + 0.055) / 1.055)^2.4, about 0.214, so a middle
    // grey is much darker than half of white.
    const auto channel = [](double value) { return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); };
    // The weights add up to 1, so white has luminance 1 and black 0. Alpha is not looked at: a
    // transparent colour counts by its red, green and blue alone.
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

// The contrast ratio of two colours.
double contrast(const QColor &one, const QColor &other)
{
    const double first = relativeLuminance(one);
    const double second = relativeLuminance(other);
    // The lighter colour goes on top, so the order of the arguments does not matter and the result
    // is at least 1. White on black gives 1.05 / 0.05 = 21. The added 0.05 also keeps a black
    // colour from dividing by zero.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// The application's dark theme while it lives; the palette and style sheet
// from before after (the style stays).
class DarkTheme
{
public:
    // The members are initialised before the body runs, so they hold the palette and style sheet
    // from before the theme is applied.
    DarkTheme() : m_palette(QApplication::palette()), m_styleSheet(qApp->styleSheet()) { DraculaTheme::apply(*qApp); }
    ~DarkTheme()
    {
        // A failed QVERIFY returns from the test function early. Restoring in the destructor
        // covers that path as well, so a failure does not carry the dark palette into the next
        // test.
        QApplication::setPalette(m_palette);
        qApp->setStyleSheet(m_styleSheet);
    }

private:
    QPalette m_palette;
    QString m_styleSheet;
};

// The mean colour of a symbol's drawn (mostly opaque) pixels.
QColor inkOf(const QImage &image)
{
    double red = 0, green = 0, blue = 0;
    int count = 0;
    // A known format with 8 bits per channel and straight alpha, whatever format the caller's
    // image came in.
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            const QColor pixel = pixels.pixelColor(x, y);
            // The faint, antialiased edge pixels are left out, since they would blur the colour
            // being measured. An alpha of exactly one half still counts.
            if (pixel.alphaF() < 0.5)
                continue;
            red += pixel.redF();
            green += pixel.greenF();
            blue += pixel.blueF();
            ++count;
        }
    }
    // With nothing drawn the division would be 0 / 0, so the answer is transparent, whose channels
    // are all 0. contrast() then measures it as black, which scores low on a dark window, so an
    // empty icon fails the check instead of passing it.
    return count ? QColor::fromRgbF(float(red / count), float(green / count), float(blue / count)) : QColor(Qt::transparent);
}

} // namespace

// The media-information window, offscreen, over a stand-in ffprobe that
// answers with a fixture. Each state is saved as a screenshot in the build
// folder's "screenshots".
class TestMediaInfoWindow : public QObject
{
    Q_OBJECT

private:
    // Made anew by init() for each test, so what it records, such as the files revealed and
    // opened, starts empty. The tests' windows are local variables and are gone before cleanup()
    // drops it.
    std::unique_ptr<TestSupport::MediaInfoFixture> m_fixture;
    // The path that new models are given. A test that renames the file must store the new path
    // here, or window() would use the old one and cleanup() would leave the file behind.
    QString m_file;

    QString tools() const { return m_fixture->tools(); }

    // Puts a working ffprobe in the fixture's tools folder. It has to be there before the model
    // starts reading, except in the installation test, where the installer calls this to stand for
    // the component it brings.
    void writeFfprobe() const
    {
        const QByteArray answer = TestSupport::readFile(TestSupport::sourceDirectory()
                                                        + QStringLiteral("/tests/ui/data/ffprobe-film.json"));
        FakeTool(tools() + QStringLiteral("/ffprobe")).out(answer).write();
    }

    // The window is shown but the reading is not started: the test calls model().start() itself,
    // and can look at the reading page before that. An empty install function leaves the fixture
    // to do without one.
    std::unique_ptr<MediaInfoWindow> window(MediaInfoModel::ComponentInstall install = {})
    {
        auto *model = m_fixture->newModel(m_file, std::move(install));
        auto shown = std::make_unique<MediaInfoWindow>(model);
        shown->show();
        return shown;
    }

    // A QVERIFY in a helper returns from the helper only: a screenshot that can't be saved marks
    // the test as failed, but the test goes on.
    static void save(QWidget *widget, const QString &name)
    {
        QVERIFY(TestSupport::saveScreenshot(widget, name));
    }

    // Pages change as the reading proceeds, so this runs the event loop for up to ten seconds
    // until the wanted page is current. It returns a bool instead of verifying, so that the
    // caller's own QVERIFY can end the test there.
    static bool shows(MediaInfoWindow &shown, QWidget *page)
    {
        return QTest::qWaitFor([&] { return shown.currentPage() == page; }, 10'000);
    }

private slots:
    void initTestCase()
    {
        // The expected texts below are in Italian, so the locale must not depend on the machine
        // that runs the tests.
        QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
        // Far shorter than the 1000 ms that closingTheWindowStopsTheReading waits after it
        // destroys the window.
        ProcessRunner::setTerminateDelay(200ms);
        // A home folder of the test's own ("~/Video" in the folder row).
        const QString home = QDir::cleanPath(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/../home"));
        QVERIFY(QDir().mkpath(home));
        // Must be done before init() runs, as QDir::homePath() reads HOME on Unix. With an
        // XDG_DATA_HOME of /tmp/t/data the home becomes /tmp/t/home, because cleanPath folds the
        // "..".
        qputenv("HOME", QFile::encodeName(home));
    }

    void init()
    {
        m_fixture = std::make_unique<TestSupport::MediaInfoFixture>();
        const QString folder = QDir::homePath() + QStringLiteral("/Video");
        QDir().mkpath(folder);
        m_file = folder + QStringLiteral("/Il viaggio (2024).mp4");
        // Opening for writing creates the file, and resize then sets its length without writing
        // any contents.
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The size of the film the fixture describes, without its bytes.
        QVERIFY(file.resize(3'402'118'656));
    }

    void cleanup()
    {
        // The home folder is shared by the whole run and lies outside the fixture, so the film has
        // to be removed by hand. This also runs after a failed test.
        QFile::remove(m_file);
        m_fixture.reset();
    }

    void showsTheDetails()
    {
        writeFfprobe();
        auto shown = window();
        QCOMPARE(shown->windowTitle(), QStringLiteral("Il viaggio (2024).mp4"));
        // The model has not been started, so the reading page is certain to be current here,
        // without a race against the tool.
        QCOMPARE(shown->currentPage(), shown->readingPage());
        QVERIFY(visibleTexts(shown->readingPage()).contains(QStringLiteral("Lettura delle specifiche…")));
        save(shown.get(), QStringLiteral("media-info-reading.png"));
        QVERIFY(!shown->copyAction()->isEnabled());

        shown->model().start();
        QVERIFY(shows(*shown, shown->specificationsPage()));
        const QStringList texts = visibleTexts(shown->specificationsPage());
        // The labels are joined into one text and searched for substrings, so an expected word may
        // be just part of a label. fromUtf8 is needed for characters such as "×".
        for (const char *expected : {"Generale", "Video", "Audio 1", "Audio 2", "Sottotitoli", "Copertina",
                                     "Capitoli (3)", "Risoluzione", "1920 × 1080 (1080p)", "Il passo"}) {
            QVERIFY2(texts.join('\n').contains(QString::fromUtf8(expected)), expected);
        }
        QVERIFY(shown->copyAction()->isEnabled());
        QCOMPARE(shown->size(), MediaInfoWindow::initialWindowSize);
        QCOMPARE(shown->minimumSize(), MediaInfoWindow::minimumWindowSize);
        save(shown.get(), QStringLiteral("media-info.png"));
        // Scrolled to the end: the last sections and the chapters.
        auto *area = qobject_cast<QScrollArea *>(shown->specificationsPage());
        QVERIFY(area);
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        save(shown.get(), QStringLiteral("media-info-end.png"));
        // At the smallest size nothing spills sideways.
        shown->resize(MediaInfoWindow::minimumWindowSize);
        // Back to the top, since the bar was left at its end for the previous screenshot.
        area->verticalScrollBar()->setValue(0);
        save(shown.get(), QStringLiteral("media-info-narrow.png"));
        // The content must fit the visible part of the scroll area. If a row refused to shrink,
        // the content would be wider than the viewport.
        QVERIFY(area->widget()->width() <= area->viewport()->width());
    }

    void longValuesAreClamped()
    {
        writeFfprobe();
        auto shown = window();
        shown->model().start();
        QVERIFY(shows(*shown, shown->specificationsPage()));
        // Clamping depends on a label's width, so pending layout work is let through before the
        // lines are counted.
        QCoreApplication::processEvents();
        ClampedLabel *description = nullptr;
        ClampedLabel *address = nullptr;
        // The labels share the object name "value" and are told apart by how their full text
        // starts. fullText() is used because text() may already be shortened.
        for (ClampedLabel *label : shown->findChildren<ClampedLabel *>(QStringLiteral("value"))) {
            if (label->fullText().startsWith(QLatin1String("Un documentario")))
                description = label;
            if (label->fullText().startsWith(QLatin1String("https://")))
                address = label;
        }
        QVERIFY(description && address);
        QCOMPARE(description->maxLines(), MediaInfoWindow::descriptionLines);
        QCOMPARE(address->maxLines(), MediaInfoWindow::valueLines);
        QVERIFY(description->isClamped());
        // The shown text has one line break fewer than it has lines: five breaks make the six
        // lines expected here. The last of them must end with an ellipsis, U+2026.
        QCOMPARE(description->text().count(QLatin1Char('\n')) + 1, 6);
        QVERIFY(description->text().endsWith(QChar(0x2026)));
        // The tooltip has to carry a sentence from the text that the clamped label may no longer
        // show.
        QVERIFY(description->toolTip().contains(QStringLiteral("Alla fine del viaggio resta la domanda")));
        // A narrow label clamps any value at three lines.
        QVERIFY(address->linesFor(30).size() <= 3);
        // linesFor works out the lines for a given width without resizing the label. At 2000 the
        // address fits on one line and must come back whole, with no ellipsis.
        QCOMPARE(address->linesFor(2000), QStringList{address->fullText()});
    }

    void copyRevealAndOpen()
    {
        writeFfprobe();
        auto shown = window();
        shown->model().start();
        QVERIFY(shows(*shown, shown->specificationsPage()));
        // Emptied first, so the comparison can't pass on text that was on the clipboard before.
        QApplication::clipboard()->clear();
        shown->copyAction()->trigger();
        QCOMPARE(QApplication::clipboard()->text(), shown->model().info()->plainText());
        // The action's text turns into a confirmation right after the copy, while its tooltip
        // keeps describing the command.
        QCOMPARE(shown->copyAction()->text(), QStringLiteral("Copiato"));
        QCOMPARE(shown->copyAction()->toolTip(), QStringLiteral("Copia tutte le specifiche come testo"));

        shown->revealAction()->trigger();
        shown->openAction()->trigger();
        // One call to reveal, holding one file, hence a list inside a list. Opening is recorded as
        // a flat list of URLs.
        QCOMPARE(m_fixture->files.revealed, QList<QList<QUrl>>{{QUrl::fromLocalFile(m_file)}});
        QCOMPARE(m_fixture->files.opened, QList<QUrl>{QUrl::fromLocalFile(m_file)});
        QCOMPARE(shown->revealAction()->text(), QStringLiteral("Mostra nella cartella"));
        QCOMPARE(shown->openAction()->text(), QStringLiteral("Apri"));
    }

    void offersTheInstallationWhenFfprobeIsMissing()
    {
        // Shared by the test and the installer below. As long as it is false the installation
        // stays unfinished, which holds the window in its installing state for the checks and the
        // screenshot.
        std::shared_ptr<bool> release = std::make_shared<bool>(false);
        // A coroutine lambda reads its captures from the lambda object, not from its own frame, so
        // that object has to live until the task ends. It looks at the flag every 10 ms and writes
        // ffprobe only after the release.
        auto shown = window([this, release](ManagedComponent) -> QCoro::Task<void> {
            while (!*release)
                co_await Async::sleep(10ms);
            writeFfprobe();
        });
        // No ffprobe has been written yet, so the reading fails and the failure page offers the
        // installation.
        shown->model().start();
        QVERIFY(shows(*shown, shown->failurePage()));
        const QStringList texts = visibleTexts(shown->failurePage());
        QVERIFY(texts.contains(QStringLiteral("Specifiche non disponibili")));
        QVERIFY(texts.contains(QStringLiteral("Per leggere le specifiche serve un componente di Mivelo: installalo qui o "
                                              "da Impostazioni › Motore.")));
        QVERIFY(shown->installButton()->isVisibleTo(shown.get()));
        QCOMPARE(shown->installButton()->text(), QStringLiteral("Installa"));
        QVERIFY(!shown->installProgress()->isVisibleTo(shown.get()));
        QVERIFY(!shown->copyAction()->isEnabled());
        save(shown.get(), QStringLiteral("media-info-missing.png"));

        QTest::mouseClick(shown->installButton(), Qt::LeftButton);
        // Checked without waiting: the button must give way to the progress bar within the click
        // itself, before the installer is released.
        QVERIFY(!shown->installButton()->isVisibleTo(shown.get()));
        QVERIFY(shown->installProgress()->isVisibleTo(shown.get()));
        save(shown.get(), QStringLiteral("media-info-installing.png"));

        *release = true;
        // The test does not call start() again: once the installation is over the window has to
        // read the file by itself and show the specifications.
        QVERIFY(shows(*shown, shown->specificationsPage()));
    }

    void showsTheInstallersMessage()
    {
        // Set before the window is made. The failure page puts this text after its own
        // "Installazione del componente non riuscita: ", and the button stays so that the user can
        // try again.
        m_fixture->engine->setComponentErrors({{ManagedComponent::ffmpeg, QStringLiteral("il checksum non corrisponde")}});
        auto shown = window();
        shown->model().start();
        QVERIFY(shows(*shown, shown->failurePage()));
        QVERIFY(visibleTexts(shown->failurePage())
                    .contains(QStringLiteral("Installazione del componente non riuscita: il checksum non corrisponde")));
        QVERIFY(shown->installButton()->isVisibleTo(shown.get()));
    }

    void unreadableFileHasNoInstallButton()
    {
        // The tool is present but rejects the file. This known ffprobe message is replaced by an
        // Italian sentence, and no installation is offered, as ffprobe is already there.
        FakeTool(tools() + QStringLiteral("/ffprobe")).err("file:x: Invalid data found when processing input\n").exitWith(1).write();
        auto shown = window();
        shown->model().start();
        QVERIFY(shows(*shown, shown->failurePage()));
        QVERIFY(visibleTexts(shown->failurePage())
                    .contains(QStringLiteral("Impossibile leggere il file: non è un file audio o video riconosciuto.")));
        QVERIFY(!shown->installButton()->isVisibleTo(shown.get()));
        QVERIFY(!shown->installProgress()->isVisibleTo(shown.get()));
        save(shown.get(), QStringLiteral("media-info-unreadable.png"));
    }

    void outsideTextIsPlain()
    {
        // An error that is not recognised is shown as it came, after the window's own opening
        // words, so its markup characters must survive.
        FakeTool(tools() + QStringLiteral("/ffprobe")).err("<b>bold</b> & <i>x</i>\n").exitWith(1).write();
        auto shown = window();
        shown->model().start();
        QVERIFY(shows(*shown, shown->failurePage()));
        // A QLabel left on its automatic format would draw "<b>" as bold. The loop alone would
        // pass if no label held the text, so the check after it makes sure that one does.
        for (const QLabel *label : shown->failurePage()->findChildren<QLabel *>()) {
            if (label->text().contains(QLatin1String("<b>")))
                QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        QVERIFY(visibleTexts(shown->failurePage()).contains(QStringLiteral("Impossibile leggere il file: <b>bold</b> & <i>x</i>")));
    }

    void aFileNameIsTheTitleAsItIs()
    {
        // Qt reads "[*]" in a window title as the place of its unsaved mark.
        const QString named = QFileInfo(m_file).absolutePath() + QStringLiteral("/Bozza [*] finale.mp4");
        // The film made by init() is moved, not copied, and m_file follows so that the window and
        // cleanup() use the new name.
        QVERIFY(QFile::rename(m_file, named));
        m_file = named;
        auto shown = window();
        // windowHandle() is null until the native window exists. The title is read there because
        // QWidget::windowTitle() returns the text as it was set, while the native title has had
        // "[*]" processed: a single one would vanish in a window that is not modified.
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        QCOMPARE(shown->windowHandle()->title(), QStringLiteral("Bozza [*] finale.mp4"));
    }

    void closingTheWindowStopsTheReading()
    {
        const QString marker = m_fixture->dir.filePath(QStringLiteral("finished"));
        FakeTool(tools() + QStringLiteral("/ffprobe")).sleep(20).shell(QStringLiteral("touch %1").arg(FakeTool::quote(marker))).out("{}").write();
        auto shown = window();
        shown->model().start();
        // Leaves the tool time to start, so that the window is destroyed while a reading is under
        // way.
        QTest::qWait(300);
        shown.reset();
        QTest::qWait(1000);
        QVERIFY(!QFile::exists(marker));
    }

    // Under the application's dark theme the toolbar's symbols take its light
    // text colour: none is drawn dark on the dark window. Last, as it leaves
    // the theme's style behind.
    void toolbarSymbolsReadOnTheDarkTheme()
    {
        // Declared before the window, so that the window and its icons are made under the theme
        // and are destroyed before the old palette returns.
        const DarkTheme theme;
        writeFfprobe();
        auto shown = window();
        shown->model().start();
        QVERIFY(shows(*shown, shown->specificationsPage()));
        const QColor background = shown->palette().color(QPalette::Window);
        // Asks the action for its icon at each call, so that a later call measures the icon shown
        // at that time.
        const auto symbolContrast = [background](QAction *action) {
            return contrast(inkOf(action->icon().pixmap(MediaInfoStyle::toolbarIconSize).toImage()), background);
        };
        // At a ratio of 4.5 a window of luminance 0.02 needs a symbol of at least 4.5 × 0.07 −
        // 0.05 = 0.265. A black one would reach only 0.07 / 0.05 = 1.4.
        for (QAction *action : {shown->copyAction(), shown->revealAction(), shown->openAction()})
            QVERIFY2(symbolContrast(action) >= 4.5,
                     qPrintable(action->text() + QStringLiteral(": ") + QString::number(symbolContrast(action))));
        save(shown.get(), QStringLiteral("media-info-dark.png"));
        shown->copyAction()->trigger();
        QCOMPARE(shown->copyAction()->text(), QStringLiteral("Copiato"));
        // Measured again because the action has changed to its "Copiato" state, whose symbol must
        // be readable too.
        QVERIFY(symbolContrast(shown->copyAction()) >= 4.5);
    }

    // The symbols beside the section titles, and the one of the failure
    // view, are of one kind: each in one colour, that of the titles, which
    // reads on the dark window. Last, as it leaves the theme's style behind.
    void sectionSymbolsReadOnTheDarkTheme()
    {
        const DarkTheme theme;
        writeFfprobe();
        auto shown = window();
        shown->model().start();
        QVERIFY(shows(*shown, shown->specificationsPage()));
        QCoreApplication::processEvents();
        const QColor titleColor = MediaInfoStyle::secondaryText(shown.get());
        const QColor background = shown->palette().color(QPalette::Window);
        // Every drawn pixel of the symbol in the title's colour.
        const auto checkSymbol = [&](const QLabel *symbol, const QString &where) {
            const QImage image = symbol->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
            int drawn = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    if (pixel.alphaF() < 0.5)
                        continue;
                    ++drawn;
                    // The differences of the three channels are added up. Four steps off in each
                    // channel makes 12 and passes; 13 steps in a single channel fails. This leaves
                    // room for rounding when the symbol is tinted and drawn.
                    const int distance = std::abs(pixel.red() - titleColor.red()) + std::abs(pixel.green() - titleColor.green())
                                         + std::abs(pixel.blue() - titleColor.blue());
                    QVERIFY2(distance <= 12, qPrintable(where + QStringLiteral(": ") + pixel.name() + QStringLiteral(" beside ")
                                                        + titleColor.name()));
                }
            }
            // With an empty pixmap the loop above has nothing to check and would pass, so a
            // minimum of drawn pixels is required.
            QVERIFY2(drawn > 10, qPrintable(where));
            const double ratio = contrast(inkOf(image), background);
            QVERIFY2(ratio >= 4.5, qPrintable(where + QStringLiteral(": ") + QString::number(ratio)));
        };

        QStringList titles;
        // Sections are found by object name, and each gives its title in a dynamic property, which
        // also labels the failure messages.
        for (const QWidget *section : shown->specificationsPage()->findChildren<QWidget *>(QStringLiteral("section"))) {
            const QString title = section->property("sectionTitle").toString();
            titles << title;
            const QLabel *symbol = nullptr;
            for (const QLabel *label : section->findChildren<QLabel *>()) {
                if (!label->pixmap().isNull())
                    symbol = label;
            }
            QVERIFY2(symbol, qPrintable(title));
            checkSymbol(symbol, title);
            // Stops at the first bad symbol, since the lambda's failed check has not left this
            // function.
            if (QTest::currentTestFailed())
                return;
        }
        // Guards the loop above, which would pass without checking anything if no section were
        // found.
        for (const char *expected : {"Generale", "Video", "Audio 1", "Sottotitoli", "Copertina", "Capitoli (3)"})
            QVERIFY2(titles.contains(QString::fromUtf8(expected)), expected);
        save(shown.get(), QStringLiteral("media-info-dark-sections.png"));
        auto *area = qobject_cast<QScrollArea *>(shown->specificationsPage());
        QVERIFY(area);
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        save(shown.get(), QStringLiteral("media-info-dark-end.png"));

        // The failure view's triangle, in the same kind.
        FakeTool(tools() + QStringLiteral("/ffprobe")).err("file:x: Invalid data found when processing input\n").exitWith(1).write();
        // A second window, started after the tool was replaced by one that fails. The first window
        // has its answer already and is not affected.
        auto failed = window();
        failed->model().start();
        QVERIFY(shows(*failed, failed->failurePage()));
        const QLabel *triangle = nullptr;
        for (const QLabel *label : failed->failurePage()->findChildren<QLabel *>()) {
            if (!label->pixmap().isNull())
                triangle = label;
        }
        QVERIFY(triangle);
        checkSymbol(triangle, QStringLiteral("failure"));
        save(failed.get(), QStringLiteral("media-info-dark-unreadable.png"));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the .moc made from it has to be included
// here, after the class.
MIVELO_GUI_TEST_MAIN(TestMediaInfoWindow)
#include "tst_MediaInfoWindow.moc"
