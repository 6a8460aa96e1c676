// test-options: gui
#include "app/shell/AppModel.h"
#include "app/shell/AppModelFixture.h"
#include "app/main_window/DownloadListModel.h"
#include "app/main_window/EngineBannerState.h"
#include "app/updates/UpdateGate.h"
#include "app/shell/WindowActions.h"
#include "base/ChoiceDialog.h"
#include "platform/FileManager.h"
#include "platform/FilePreviewer.h"
#include "queue/QueueFixture.h"
#include "support/IsolatedEnvironment.h"
#include "support/QuietUpkeep.h"
#include "support/RecordingFiles.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "tools/ComponentCheck.h"
#include "tools/ReleaseFixture.h"
#include "tools/ToolUpkeep.h"
#include "ui/main_window/DestinationFooter.h"
#include "ui/main_window/DownloadListView.h"
#include "ui/main_window/DownloadListWidget.h"
#include "ui/main_window/DropHighlight.h"
#include "ui/main_window/EmptyStateView.h"
#include "ui/main_window/EngineBanner.h"
#include "ui/main_window/MainWindow.h"
#include "ui/main_window/SidebarFilterButton.h"
#include "ui/main_window/SidebarView.h"
#include "ui/main_window/WelcomeView.h"
#include "ui/sheets/ChoiceDialogPanel.h"
#include "ui/sheets/RenameSheet.h"
#include "ui/theme/DraculaButton.h"
#include "ui/theme/DraculaTheme.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QPainter>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {

using TestSupport::screenshotFolder;

// Renders the widget itself, so what lies over it on the screen does not matter, saves the picture
// under the given name and returns the same pixels for the colour checks. The tests index the
// picture with widget coordinates, which match its pixels at a device pixel ratio of 1.
QImage grab(QWidget &widget, const QString &name)
{
    const QImage image = widget.grab().toImage();
    image.save(screenshotFolder() + u'/' + name);
    return image;
}

// Compares red, green and blue one by one and ignores alpha. With the default tolerance a red of
// 40 matches 43 but not 44, however well the other two channels agree.
bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// A small picture standing in for a video thumbnail.
void writeThumbnail(const QString &path, int seed)
{
    QImage image(320, 180, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 320, 180);
    const QList<QColor> palette{DraculaTheme::purple(), DraculaTheme::pink(), DraculaTheme::cyan(),
                                DraculaTheme::orange(), DraculaTheme::green()};
    // The seed picks two of the five colours, two places apart, so the gradient always has two
    // different ends. Seed 4 takes index 4 (green) and index 6 % 5 = 1 (pink).
    sky.setColorAt(0, palette.at(seed % palette.size()).darker(160));
    sky.setColorAt(1, palette.at((seed + 2) % palette.size()).darker(110));
    // A new QImage starts with undefined pixels, so the gradient has to cover the whole picture
    // before the shapes go on top.
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(255, 255, 255, 60));
    painter.setPen(Qt::NoPen);
    // The product is reduced before 80 is added, so the centre stays between 80 and 239 and the
    // circle of radius 34 inside the 320 pixels. Seed 7 gives 161 % 160 = 1 and a centre at 81.
    painter.drawEllipse(QPointF(80 + seed * 23 % 160, 60), 34, 34);
    QPolygonF hills;
    // The first and last points are the lower corners, so the shape closes along the bottom edge.
    // The seed moves only the first peak, between heights 95 and 114.
    hills << QPointF(0, 180) << QPointF(0, 130) << QPointF(90, 95 + seed % 20) << QPointF(170, 140)
          << QPointF(250, 100) << QPointF(320, 125) << QPointF(320, 180);
    painter.setBrush(QColor(0, 0, 0, 90));
    painter.drawPolygon(hills);
    // Ends painting before the image is saved, while the painter object is still in scope.
    painter.end();
    image.save(path);
}

// The windows the main window asks for, recorded.
class MainWindowRequests final : public WindowActions
{
public:
    // Files in the order they were asked for. The recorder outlives a single test, so init()
    // empties it.
    QList<QUrl> mediaInfo;
    int browsers = 0;

    void openMediaInfo(const QUrl &file) override { mediaInfo.append(file); }
    void showBrowser() override { ++browsers; }
};

// Builds the identifier from a decimal number padded with zeros to twelve digits: 7 becomes
// 00000000-0000-4000-8000-000000000007. The entries of the saved list are looked up with it, so
// their identifiers have to keep this pattern.
QUuid idOf(int number)
{
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(number, 12, 10, QLatin1Char('0')));
}

} // namespace

// Drives the real main window over a queue that is new for every test. Qt Test calls init() and
// cleanup() around each test slot. A test first fills the queue with loadFixture() or leaves it
// empty with q->make(), then calls makeWindow(), and from there acts through clicks, events, the
// model or the engine and reads the widgets back.
class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    // The queue, the model and the window are made anew for each test and build on one another in
    // that order. The recorders, the upkeep and the gate between them live as long as the test
    // object.
    std::unique_ptr<QueueTest::Queue> q;
    TestSupport::RecordingFiles files;
    TestSupport::RecordingPreviewer previewer;
    TestSupport::QuietUpkeep upkeep;
    UpdateGate gate;
    MainWindowRequests windows;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<MainWindow> window;

    DownloadManager &downloads() { return *q->manager; }

    // The saved list of the fixture, one item per state, with its files and
    // pictures in the test's folders; the running states are put back as
    // the engine would report them.
    void loadFixture()
    {
        QFile fixture(TestSupport::sourceDirectory() + QStringLiteral("/tests/ui/data/downloads.json"));
        // A failed check in a helper returns from the helper only; the test that called it goes on
        // running.
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(fixture.readAll());
        const QString thumbs = q->path(QStringLiteral("thumbs"));
        QDir().mkpath(thumbs);
        QDir().mkpath(q->downloads());
        // One picture for each of the ten items, with the number serving both as file name and as
        // seed.
        for (int n = 1; n <= 10; ++n)
            writeThumbnail(thumbs + QStringLiteral("/%1.png").arg(n), n);
        // The saved list holds placeholder addresses. They are replaced as whole file URLs, not as
        // paths, and before the list is written, because the manager reads the finished file.
        text.replace(QStringLiteral("file:///THUMBS"), QUrl::fromLocalFile(thumbs).toString());
        text.replace(QStringLiteral("file:///DOWNLOADS"), QUrl::fromLocalFile(q->downloads()).toString());
        // Gives two items a real file on disk. The rename test depends on the first one, since it
        // checks that the file exists under its new name.
        for (const QString &name : {QStringLiteral("Festival del Jazz di Umbria.mp4"),
                                    QStringLiteral("Drone sopra le Cinque Terre.webm")}) {
            QFile file(q->downloads() + u'/' + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("video");
        }
        QDir().mkpath(q->support());
        QFile list(q->support() + QStringLiteral("/downloads.json"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(text.toUtf8());
        // Closing writes out the buffered text. Without it q->make() could read an incomplete
        // list.
        list.close();

        DownloadManager &manager = q->make();
        QCOMPARE(manager.items().size(), 10);
        // Runs after the two video files were written, so the check finds them in the downloads
        // folder.
        manager.refreshMissingFiles();
        // Looks an item up by its number in the saved list, which spares the lines below the full
        // identifier.
        const auto running = [&manager](int n) { return manager.item(idOf(n)); };
        running(3)->setState(DownloadState::downloading);
        running(3)->setBytesPerSecond(4'250'000);
        running(3)->setEtaSeconds(51);
        running(4)->setState(DownloadState::postprocessing);
        running(4)->setStatusDetail(QStringLiteral("Unione di video e audio…"));
        running(5)->setState(DownloadState::converting);
        running(5)->setFraction(0.62);
        // Opening for writing is enough to create the empty log at the address item 9 gives for
        // it.
        QFile log(running(9)->logURL().toLocalFile());
        QVERIFY(log.open(QIODevice::WriteOnly));
    }

    void makeWindow()
    {
        // Dereferences the queue, so init() must have run, and the tests also fill or make the
        // queue before coming here. The window in turn is built on this model, which is why
        // cleanup() takes them down in the opposite order.
        model = std::make_unique<AppModel>(AppTest::collaborators(*q, upkeep, gate, windows));
        window = std::make_unique<MainWindow>(*model, *q->defaults,
                                              MainWindow::Services{.files = files, .previewer = previewer});
        // Shortens the batching of row repaints to 10 ms, far below the 150 ms that settle()
        // waits.
        window->rows().setRepaintInterval(10ms);
        window->resize(MainWindow::defaultSize);
        window->show();
        // Visibility checks and simulated clicks need a window that is really on the screen, so
        // the helper waits for it.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void readyEngine()
    {
        // Puts a ready status and an ffmpeg address straight into the engine, with no detection or
        // installation. screenshotOfEveryState() needs this to find the banner hidden.
        q->engine->setYtdlpStatus(EngineManager::Status::readyWith(QStringLiteral("2025.01.01")));
        q->engine->setFfmpegURL(QUrl::fromLocalFile(QStringLiteral("/usr/bin/true")));
    }

    // Lets pictures load and batched repaints happen.
    void settle()
    {
        // qWait keeps the event loop running, so timers and queued repaints go on during the wait;
        // a plain sleep would hold them back. The call after it handles events still in the queue.
        QTest::qWait(150);
        QApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        QApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        // Applied once to the whole application before the first test, because the colour checks
        // compare pixels with the values of DraculaTheme.
        DraculaTheme::apply(*qApp);
    }

    void init()
    {
        // The recorders are members and keep what an earlier test left in them, so they are
        // emptied before the new queue is made.
        files.opened.clear();
        windows.mediaInfo.clear();
        windows.browsers = 0;
        q = std::make_unique<QueueTest::Queue>();
    }

    void cleanup()
    {
        // The window uses the model and the model uses the queue, so each is destroyed before the
        // thing it depends on.
        window.reset();
        model.reset();
        q.reset();
    }

    void screenshotOfEveryState()
    {
        loadFixture();
        readyEngine();
        makeWindow();
        // Tall enough for every row.
        window->resize(MainWindow::defaultSize.width(), 900);
        QApplication::processEvents();
        settle();
        QCOMPARE(window->listView()->shown(), DownloadListView::Shown::list);
        QVERIFY(window->banner()->isHidden());
        const QImage image = grab(*window, QStringLiteral("main-window.png"));

        // The theme's colours: the window and list background, the sidebar
        // panel, the green progress of the downloading row.
        DownloadListWidget *list = window->listView()->list();
        // Row rectangles are relative to the list's viewport, while the picture covers the whole
        // window. Adding this origin turns one into the other.
        const QPoint listOrigin = list->viewport()->mapTo(window.get(), QPoint(0, 0));
        const QRect lastRow = list->visualRect(window->rows().index(window->rows().rowCount() - 1));
        const QPoint belowRows = listOrigin + QPoint(list->viewport()->width() / 2, lastRow.bottom() + 20);
        // The sample lies 20 pixels under the last row. If that falls outside the viewport there
        // is no list background to look at, and the check is skipped.
        if (belowRows.y() < listOrigin.y() + list->viewport()->height())
            QVERIFY2(near(image.pixelColor(belowRows), DraculaTheme::background()),
                     qPrintable(image.pixelColor(belowRows).name()));
        const QPoint sidebarPoint = window->sidebar()->mapTo(window.get(), QPoint(6, window->sidebar()->height() / 2));
        QVERIFY2(near(image.pixelColor(sidebarPoint), DraculaTheme::panel()), qPrintable(image.pixelColor(sidebarPoint).name()));

        const int downloadingRow = window->rows().rowOf(idOf(3));
        const QRect row = list->visualRect(window->rows().index(downloadingRow));
        // The sample starts 14 + 96 + 12 + 6 = 128 pixels from the row's left edge, at half its
        // height.
        const QPoint barStart = listOrigin + QPoint(row.left() + 14 + 96 + 12 + 6, row.center().y());
        bool sawGreen = false;
        // Tries nine heights, from 4 pixels above the centre to 4 below, and stops at the first
        // green one, so a small vertical shift of the bar does not fail the test.
        for (int dy = -4; dy <= 4 && !sawGreen; ++dy)
            sawGreen = near(image.pixelColor(barStart + QPoint(0, dy)), DraculaTheme::green(), 6);
        QVERIFY2(sawGreen, "the downloading row shows a green bar");

        // Every row is laid out inside the window, one after the other.
        QCOMPARE(window->rows().rowCount(), 10);
        // Starting at -1 lets the first row begin at 0. QRect::bottom() is the last line inside
        // the rectangle, so a row covering 0 to 75 may be followed by one starting at 76, but not
        // at 75.
        int previousBottom = -1;
        for (int r = 0; r < window->rows().rowCount(); ++r) {
            const QRect rect = list->visualRect(window->rows().index(r));
            QCOMPARE(rect.height(), 76);
            QVERIFY(rect.top() > previousBottom);
            previousBottom = rect.bottom();
            // Only the top line of each row, one pixel high, has to lie inside the window; the
            // last row may be cut off below.
            const QRect inWindow(list->viewport()->mapTo(window.get(), rect.topLeft()), rect.size());
            QVERIFY2(window->rect().contains(QRect(inWindow.left(), inWindow.top(), inWindow.width(), 1)),
                     qPrintable(QStringLiteral("row %1 starts outside the window").arg(r)));
            QVERIFY(inWindow.right() <= window->rect().right());
        }
        // The sidebar's counts.
        SidebarView *sidebar = window->sidebar();
        // The entry for all downloads carries no number even with ten items. The other three add
        // up to the whole list: 6 + 2 + 2 = 10.
        QCOMPARE(sidebar->filterButton(SidebarFilter::all)->count(), 0);
        QCOMPARE(sidebar->filterButton(SidebarFilter::active)->count(), 6);
        QCOMPARE(sidebar->filterButton(SidebarFilter::completed)->count(), 2);
        QCOMPARE(sidebar->filterButton(SidebarFilter::failed)->count(), 2);
        // The subtitle says five while the active filter counts six, so the two follow different
        // rules and one cannot replace the other.
        QCOMPARE(window->subtitleLabel()->text(), QStringLiteral("5 download in corso"));
        QVERIFY(window->removeFinishedButton()->isEnabled());
        QCOMPARE(window->windowTitle(), QStringLiteral("Tutti"));
        // Without the title font the family is compared with itself, so the check has effect only
        // where the font was loaded.
        QCOMPARE(sidebar->nameLabel()->font().family(),
                 DraculaTheme::hasTitleFont() ? QStringLiteral("Space Grotesk") : sidebar->nameLabel()->font().family());
    }

    void otherStatesForReview()
    {
        // Makes the manager without a saved list. The empty queue together with the missing tool
        // is what leads to the welcome view below.
        q->make();
        q->engine->setYtdlpStatus(EngineManager::Status::missing);
        makeWindow();
        settle();
        QCOMPARE(window->listView()->shown(), DownloadListView::Shown::welcome);
        QVERIFY(window->banner()->isVisible());
        QVERIFY(window->banner()->button()->isVisible());
        QVERIFY(!window->removeFinishedButton()->isEnabled());
        QVERIFY(window->subtitleLabel()->text().isEmpty());
        const QImage image = grab(*window, QStringLiteral("main-window-welcome.png"));
        DraculaButton *download = window->listView()->welcome()->downloadButton();
        // Text pixels would not match the button's fill, so the sample is taken 12 pixels from the
        // right edge and not in the middle.
        const QPoint inside = download->mapTo(window.get(), QPoint(download->width() - 12, download->height() / 2));
        QVERIFY2(near(image.pixelColor(inside), DraculaTheme::green()), qPrintable(image.pixelColor(inside).name()));

        // A drag over the empty window: nothing in place of the welcome, the highlight over it.
        model->setDropTargeted(true);
        QApplication::processEvents();
        QCOMPARE(window->listView()->shown(), DownloadListView::Shown::nothing);
        QVERIFY(window->dropHighlight()->isVisible());
        grab(*window, QStringLiteral("main-window-drop.png"));
        model->setDropTargeted(false);
        // Read without processing events first, so the highlight has to disappear within the call
        // that ends the drag.
        QVERIFY(window->dropHighlight()->isHidden());
    }

    void engineBannerStates()
    {
        // Each check follows directly on a change to the engine, with no return to the event loop.
        // The banner therefore has to update while the engine's change signal is being delivered.
        q->make();
        makeWindow();
        EngineBanner *banner = window->banner();
        // While the tools are being detected nothing shows.
        q->engine->setYtdlpStatus(EngineManager::Status::unknown);
        QVERIFY(banner->isHidden());
        q->engine->setYtdlpStatus(EngineManager::Status::missing);
        QVERIFY(!banner->isHidden());
        QCOMPARE(banner->button()->text(), QStringLiteral("Installa"));
        QVERIFY(!banner->showsSpinner());
        // The status is still "missing" here, yet a running installation takes precedence: the
        // spinner replaces the button.
        q->engine->setInstallingComponents({ManagedComponent::ffmpeg});
        QVERIFY(banner->showsSpinner());
        QVERIFY(banner->button()->isHidden());
        // Ends the installing state before the failure is set, so the banner is free to show the
        // error.
        q->engine->setInstallingComponents({});
        q->engine->setYtdlpStatus(EngineManager::Status::failure(QStringLiteral("Riga uno\nRiga due\nRiga tre\nRiga quattro")));
        QCOMPARE(banner->button()->text(), QStringLiteral("Riprova"));
        QCOMPARE(banner->message()->toolTip(), QStringLiteral("Riga uno\nRiga due\nRiga tre\nRiga quattro"));
        // Plain text keeps an error message that contains angle brackets from being read as
        // markup.
        QCOMPARE(banner->message()->textFormat(), Qt::PlainText);
        grab(*window, QStringLiteral("main-window-banner.png"));
    }

    // An engine installation that fails at once: the banner keeps its
    // installing row through the installation and the detection that closes
    // it (where the engine passes through "unknown" and "missing"), never
    // emptying, then offers "Riprova".
    void theBannerStaysThroughAFailedInstallation()
    {
        // Publishers with nothing published: every request fails.
        ToolTest::Publishers publishers;
        QTemporaryDir noTools;
        QVERIFY(noTools.isValid());
        // This test has its own engine and banner, apart from those of the queue. The banner is
        // declared after the engine and the engine after the publishers, so each is destroyed
        // before what it uses.
        EngineManager engine(*q->defaults, publishers.configuration({noTools.path()}));
        EngineBanner banner(engine);
        banner.resize(800, 90);
        banner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&banner));
        engine.setYtdlpStatus(EngineManager::Status::missing);
        QCOMPARE(banner.content().row, EngineBannerState::Row::engineMissing);

        // Seen after the banner has followed each change.
        QList<EngineBannerState::Row> rows;
        bool emptied = false;
        // Notes a row only when it differs from the last one noted, so several signals during one
        // state count once: installing, installing, failed is kept as installing, failed. Hiding
        // is noted separately, since one empty moment is enough to fail.
        const auto look = [&] {
            if (banner.isHidden())
                emptied = true;
            if (rows.isEmpty() || rows.constLast() != banner.content().row)
                rows.append(banner.content().row);
        };
        // Qt calls slots in the order of their connection. Connecting after the banner was built
        // makes the look come after the banner's own update. The signals share one list and so
        // must all have the same signature.
        for (auto signal : {&EngineManager::ytdlpStatusChanged, &EngineManager::ytdlpInstallTaskChanged,
                            &EngineManager::installingComponentsChanged, &EngineManager::componentErrorsChanged,
                            &EngineManager::ffmpegURLChanged})
            connect(&engine, signal, &banner, look);

        QTest::mouseClick(banner.button(), Qt::LeftButton);
        // The task must exist as soon as the click returns; otherwise the wait below would pass
        // before anything had started.
        QVERIFY(engine.ytdlpInstallTask());
        // Ends as soon as the task is gone; the 30 seconds are only the upper limit.
        QTRY_VERIFY_WITH_TIMEOUT(!engine.ytdlpInstallTask(), 30'000);
        QVERIFY(engine.ytdlpStatus().is(EngineManager::Status::failed));
        QVERIFY(!emptied);
        // The list has to match exactly, so a brief return to the "missing" row between the two
        // would fail here.
        QCOMPARE(rows, (QList<EngineBannerState::Row>{EngineBannerState::Row::engineInstalling,
                                                      EngineBannerState::Row::engineFailed}));
        QVERIFY(banner.button()->isVisible());
        QCOMPARE(banner.button()->text(), QStringLiteral("Riprova"));
        // Only the fixed beginning is compared, because the reason after the colon comes from the
        // failure itself.
        QVERIFY(banner.message()->text().startsWith(QStringLiteral("Installazione del motore di download non riuscita: ")));
    }

    void filtersAndSearch()
    {
        loadFixture();
        makeWindow();
        SidebarView *sidebar = window->sidebar();
        // The click has to travel from the button to the model's selection and from there to the
        // rows and the window title, and each stage is checked.
        QTest::mouseClick(sidebar->filterButton(SidebarFilter::failed), Qt::LeftButton);
        QCOMPARE(model->sidebarSelection(), SidebarFilter::failed);
        QCOMPARE(window->rows().rowCount(), 2);
        QCOMPARE(window->windowTitle(), QStringLiteral("Non riusciti"));
        // Clicking the chosen filter again keeps it chosen.
        QTest::mouseClick(sidebar->filterButton(SidebarFilter::failed), Qt::LeftButton);
        QVERIFY(sidebar->filterButton(SidebarFilter::failed)->isChecked());

        QTest::mouseClick(sidebar->filterButton(SidebarFilter::all), Qt::LeftButton);
        // The search is typed in capitals and still narrows the ten items to one.
        QTest::keyClicks(window->searchField(), QStringLiteral("JAZZ"));
        QCOMPARE(window->rows().rowCount(), 1);
        // keyClicks adds to what is already in the field, so the search becomes "JAZZzz". The
        // empty state repeats it exactly as typed.
        QTest::keyClicks(window->searchField(), QStringLiteral("zz"));
        QCOMPARE(window->listView()->shown(), DownloadListView::Shown::emptyState);
        QCOMPARE(window->listView()->emptyState()->title(), QStringLiteral("Nessun risultato per “JAZZzz”"));
        grab(*window, QStringLiteral("main-window-search.png"));
        window->searchField()->clear();
        QCOMPARE(window->rows().rowCount(), 10);

        // The selection is changed through the model this time, without a click, and the rows have
        // to follow just the same.
        model->setSidebarSelection(SidebarFilter::completed);
        QCOMPARE(window->rows().rowCount(), 2);
        downloads().remove(downloads().items());
        // The list may follow a removal a little later, hence the wait. With the completed filter
        // chosen, the empty queue leads to that filter's own message and not to the welcome view.
        QTRY_COMPARE(window->listView()->shown(), DownloadListView::Shown::emptyState);
        QCOMPARE(window->listView()->emptyState()->title(), QStringLiteral("Nessun download completato"));
    }

    void sidebarToggle()
    {
        q->make();
        makeWindow();
        // The button names what a click will do, so an open sidebar offers to hide it and a
        // collapsed one offers to show it.
        QCOMPARE(window->sidebarToggle()->toolTip(), QStringLiteral("Nascondi barra laterale (Ctrl+Alt+S)"));
        QTest::mouseClick(window->sidebarToggle(), Qt::LeftButton);
        QVERIFY(window->isSidebarCollapsed());
        QCOMPARE(window->sidebarToggle()->text(), QStringLiteral("Mostra barra laterale"));
        QTest::mouseClick(window->sidebarToggle(), Qt::LeftButton);
        QVERIFY(!window->isSidebarCollapsed());
    }

    void revealSelectsTheItemAlone()
    {
        loadFixture();
        makeWindow();
        DownloadListWidget *list = window->listView()->list();
        // Selects all ten rows first, so a reveal that merely added its item to the selection
        // would fail.
        list->selectAll();
        model->reveal(idOf(1));
        // The model holds the request until the window has carried it out, so an empty request is
        // the sign to read the selection.
        QTRY_VERIFY(!model->revealedDownload());
        QCOMPARE(window->listView()->selectedItems(), QList<DownloadItem *>{downloads().item(idOf(1))});
        // An overlap is enough: the row has to be scrolled into view, but may be partly cut off.
        QVERIFY(list->viewport()->rect().intersects(list->visualRect(window->rows().index(window->rows().rowOf(idOf(1))))));

        // Hidden by the search: the request waits.
        window->searchField()->setText(QStringLiteral("Jazz"));
        model->reveal(idOf(2));
        QApplication::processEvents();
        // Events have been processed by now, so the window had its chance to act. The request must
        // still be there, because it is served once the search is cleared.
        QCOMPARE(model->revealedDownload(), std::optional<QUuid>(idOf(2)));
        window->searchField()->clear();
        QTRY_VERIFY(!model->revealedDownload());
        QCOMPARE(window->listView()->selectedItems(), QList<DownloadItem *>{downloads().item(idOf(2))});
    }

    // A local media file and a page address dropped together: one
    // media-information request and one download; a row dragged from the
    // list itself is refused.
    void dropsOpenFilesAndAddresses()
    {
        q->make();
        // Set before the window is made. With analysis off, the dropped address becomes an item
        // during the drop itself, which the count below reads at once.
        q->defaults->setBoolean(SettingsKey::analyzeBeforeDownload, false);
        makeWindow();
        QWidget *target = window->detailColumn();
        const QString media = q->path(QStringLiteral("clip.mkv"));
        // Opening for writing creates an empty file, and the temporary object closes it at the end
        // of the statement. The drop then refers to a file that really exists.
        QFile(media).open(QIODevice::WriteOnly);

        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(media), QUrl(QStringLiteral("https://video.example.test/watch/1"))});
        const QPoint centre = target->rect().center();
        // The events are made by hand and delivered directly, in the order of a real drag:
        // entering marks the target, dropping clears the mark. They only point to the data, which
        // must outlive them.
        QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QVERIFY(model->isDropTargeted());
        QVERIFY(window->dropHighlight()->isVisible());
        QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QVERIFY(drop.isAccepted());
        QVERIFY(!model->isDropTargeted());
        // Each address must go one way only: the file is not added to the downloads, and the page
        // is not among the media requests.
        QCOMPARE(windows.mediaInfo, QList<QUrl>{QUrl::fromLocalFile(media)});
        QCOMPARE(downloads().items().size(), 1);
        QCOMPARE(downloads().items().constFirst()->sourceURL().text(), QStringLiteral("https://video.example.test/watch/1"));

        // Our own row.
        std::unique_ptr<QMimeData> own(DownloadListModel::dragData(downloads().items()));
        QDragEnterEvent ownEnter(centre, Qt::CopyAction, own.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &ownEnter);
        QVERIFY(!ownEnter.isAccepted());
        QVERIFY(!model->isDropTargeted());

        // Text without an address.
        QMimeData words;
        words.setText(QStringLiteral("nessun indirizzo qui"));
        QDragEnterEvent wordsEnter(centre, Qt::CopyAction, &words, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &wordsEnter);
        QVERIFY(!wordsEnter.isAccepted());
    }

    void contextMenuAndRenameFromTheList()
    {
        loadFixture();
        makeWindow();
        DownloadListView *view = window->listView();
        DownloadItem *completed = downloads().item(idOf(7));
        std::unique_ptr<QMenu> menu(view->contextMenu({completed}, nullptr));
        QStringList texts;
        // Separators are written as a dash, so the comparison covers the grouping as well as the
        // order.
        for (QAction *action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
        // The positions used below count separators too: "Anteprima" is 2, the first separator is
        // 4 and "Rinomina…" is 5. A new entry above them shifts these numbers.
        QCOMPARE(texts, (QStringList{QStringLiteral("Apri"), QStringLiteral("Mostra nella cartella"),
                                     QStringLiteral("Anteprima"), QStringLiteral("Mostra specifiche"), QStringLiteral("—"),
                                     QStringLiteral("Rinomina…"), QStringLiteral("Copia indirizzo della pagina"),
                                     QStringLiteral("Apri pagina nel browser"), QStringLiteral("—"),
                                     QStringLiteral("Rimuovi dall'elenco")}));

        // "Rinomina…" opens the sheet with the file's name and extension.
        menu->actions().at(5)->trigger();
        RenameSheet *sheet = view->renameSheet();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        // The field holds the name without ".mp4". The extension comes back when the name is
        // confirmed, as the check on the file below shows.
        QCOMPARE(sheet->text(), QStringLiteral("Festival del Jazz di Umbria"));
        grab(*sheet, QStringLiteral("rename-sheet.png"));
        sheet->field()->setText(QStringLiteral("Jazz in Umbria"));
        QTest::keyClick(sheet->field(), Qt::Key_Return);
        // Checked right after the key press, so the item's address must already point to the new
        // name when Return has been handled.
        QCOMPARE(QFileInfo(completed->fileURL()->toLocalFile()).fileName(), QStringLiteral("Jazz in Umbria.mp4"));
        QVERIFY(QFileInfo::exists(completed->fileURL()->toLocalFile()));
        QCOMPARE(completed->title(), QStringLiteral("Jazz in Umbria"));

        // "Anteprima" goes to the previewer with the file.
        menu.reset(view->contextMenu({completed}, nullptr));
        // The menu was built again after the rename, so the previewer has to receive the new
        // address. Exactly one request with one file is expected.
        menu->actions().at(2)->trigger();
        QCOMPARE(previewer.previews, QList<QList<QUrl>>{{*completed->fileURL()}});
    }

    void choiceDialogLook()
    {
        // The panel is shown by itself, without a queue, a model or a main window. The buttons
        // keep the order of the choices given here, so index 1 below is the destructive one.
        ChoiceDialogPanel panel(QStringLiteral("Vuoi annullare la conversione?"),
                                QStringLiteral("Il video è già stato scaricato. Puoi tenerlo com'è o eliminare tutto."),
                                {{QStringLiteral("Annulla e tieni il file originale"), ChoiceDialog::Choice::Style::prominent},
                                 {QStringLiteral("Annulla ed elimina tutto"), ChoiceDialog::Choice::Style::destructive},
                                 {QStringLiteral("Continua la conversione"), ChoiceDialog::Choice::Style::secondary}});
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const QImage image = grab(panel, QStringLiteral("choice-dialog.png"));
        QVERIFY(near(image.pixelColor(4, 4), DraculaTheme::background()));
        DraculaButton *destructive = panel.buttons().at(1);
        // Samples 3 pixels under the button's top edge, above the line of text, with a wider
        // tolerance of 8 for the colour so near the border.
        const QPoint inside = destructive->mapTo(&panel, QPoint(destructive->width() / 2, 3));
        QVERIFY2(near(image.pixelColor(inside), DraculaTheme::red(), 8), qPrintable(image.pixelColor(inside).name()));
    }
};

// Has to come after the complete class. The class uses Q_OBJECT inside a source file, so moc's
// output for it is included here at the end and not compiled on its own.
MIVELO_GUI_TEST_MAIN(TestMainWindow)
#include "tst_MainWindow.moc"
