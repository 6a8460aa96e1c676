// test-options: gui
#include "app/add_sheet/AddSheetFixture.h"
#include "app/shell/AddressRouter.h"
#include "app/shell/InterfaceTranslation.h"
#include "model/DownloadItem.h"
#include "support/ButtonKeys.h"
#include "support/Screenshots.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/Wheel.h"
#include "ui/add_sheet/AddSheetPresenter.h"
#include "ui/add_sheet/AddURLSheetDialog.h"
#include "ui/add_sheet/CandidateListView.h"
#include "ui/add_sheet/CandidateRow.h"
#include "ui/add_sheet/CandidateThumbnail.h"
#include "ui/add_sheet/FormSection.h"
#include "ui/add_sheet/QuickAddWindow.h"
#include "ui/theme/SegmentedControl.h"
#include "ui/add_sheet/SheetEmptyState.h"
#include "ui/add_sheet/SheetThumbnails.h"
#include "ui/add_sheet/SingleVideoOptionsView.h"
#include "ui/theme/DraculaButton.h"
#include "ui/theme/DraculaTheme.h"

#include <QApplication>
#include <QBuffer>
#include <QSignalSpy>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>

using namespace AddSheetTest;
using namespace std::chrono_literals;
using Kind = AddURLSheet::Phase::Kind;

namespace {

// Drives the add sheet, its presenter, its thumbnail cache and the quick-add window with simulated
// keys, clicks and wheel turns, and compares what the widgets show with what the sheet, the
// settings and the download list hold. The tests of the sheet put prepared answers into
// m->analysis first, since opening a sheet on an address starts the analysis at once. They then
// wait for the phase to change before they look at widgets. Model, sheet and dialog are built in
// that order and released in reverse, also between two openings within one test.
const QString page = QStringLiteral("https://video.example.test/page");

using TestSupport::screenshotFolder;

// Draws through QWidget::grab, so the picture comes from the widget's own painting and another
// window lying over it does not matter. Inside the tests a plain grab(...) is this function, while
// window.grab() is the QWidget method.
QImage grab(QWidget &widget, const QString &name)
{
    // Layouts settle over a few turns of the event loop.
    QTest::qWait(60);
    const QImage image = widget.grab().toImage();
    image.save(screenshotFolder() + u'/' + name);
    return image;
}

// A picture standing in for a thumbnail, put in the sheet's cache.
QUrl thumbnail(int seed)
{
    // The seed fixes both the address and the drawing, so a test gets the same picture on each
    // run. The host ends in .test, a reserved name that does not resolve, which is why the picture
    // has to be in the shared cache before a row asks for it.
    const QUrl url(QStringLiteral("https://img.example.test/%1.jpg").arg(seed));
    QImage image(320, 180, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 320, 180);
    const QList<QColor> colours{DraculaTheme::purple(), DraculaTheme::pink(), DraculaTheme::cyan(),
                                DraculaTheme::orange(), DraculaTheme::green()};
    // Two colours of the list, two places apart, make the gradient. Seed 3 takes index 3 (orange)
    // and (3 + 2) % 5 = 0 (purple). A negative seed would give a negative index, so seeds start at
    // 0.
    sky.setColorAt(0, colours.at(seed % colours.size()).darker(170));
    sky.setColorAt(1, colours.at((seed + 2) % colours.size()).darker(115));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 70));
    // Multiplication and remainder bind before the addition, so the centre lies between 70 and 249
    // and the circle of radius 30 stays inside the 320 pixels. Seed 3 gives 70 + 111 = 181, seed 5
    // gives 70 + 185 % 180 = 75.
    painter.drawEllipse(QPointF(70 + seed * 37 % 180, 58), 30, 30);
    painter.setBrush(QColor(0, 0, 0, 90));
    painter.drawPolygon(QPolygonF{QPointF(0, 180), QPointF(0, 130), QPointF(100, 92), QPointF(180, 140),
                                  QPointF(260, 104), QPointF(320, 126), QPointF(320, 180)});
    // Drawing has to be finished before the image is handed on, so that the cache gets the
    // complete picture and no painter is still active on it.
    painter.end();
    SheetThumbnails::shared().insert(url, image);
    return url;
}

// Besides building the candidate this fills the shared thumbnail cache, so a row made from it has
// its picture at once. The seed also spreads the durations: 1 gives 95 + 61 = 156, 3 gives 95 +
// 183 = 278.
MediaCandidate listed(const QString &title, int seed, MediaKind kind = MediaKind::extractor)
{
    MediaCandidate candidate = QueueTest::Queue::candidate(title, kind);
    candidate.title = title;
    candidate.thumbnailURL = thumbnail(seed);
    candidate.duration = 95 + seed * 61;
    candidate.height = 1080;
    return candidate;
}

} // namespace

// Qt Test runs init() before and cleanup() after each test function, and around each row of a
// data-driven one, so a test starts with its own model, settings and download list and can't see
// what an earlier one queued.
class TestAddSheet : public QObject
{
    Q_OBJECT

private:
    // The order of these three members matters: C++ destroys them from the last to the first, so
    // the dialog goes before the sheet it refers to, and the sheet before the model that made it.
    std::unique_ptr<Model> m;
    std::unique_ptr<AddURLSheet> sheet;
    std::unique_ptr<AddURLSheetDialog> dialog;

    // With an address as text the analysis starts without a click, so its answers must be set
    // before this call; with no text the sheet stays idle. A test that opens a second time resets
    // the dialog and then the sheet first, because the assignment to sheet would otherwise destroy
    // the old sheet under a dialog that still refers to it. A failed check here returns from this
    // helper alone and marks the test as failed.
    void open(const QString &text)
    {
        sheet = m->sheet(text);
        dialog = std::make_unique<AddURLSheetDialog>(*sheet);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    }

    // A video with 1080 AV1/VP9 formats and a 720 H.264 one, audio tracks
    // and subtitles.
    MediaCandidate richVideo()
    {
        MediaCandidate candidate = listed(QStringLiteral("Concerto all'alba sul lago di Garda"), 3);
        candidate.uploader = QStringLiteral("Orchestra del Lago");
        // The best resolution and the most compatible codec lie in different formats, so the
        // automatic choice depends on a setting: 1080p when compatible codecs are not preferred,
        // 720p H.264 when they are. The tests read that choice from the first entry of the quality
        // picker.
        candidate.formats = {videoFormat(QStringLiteral("399"), 1080, {"AV1"}, 182'000'000),
                             videoFormat(QStringLiteral("248"), 1080, {"VP9"}, 164'000'000),
                             videoFormat(QStringLiteral("136"), 720, {"H.264"}, 96'000'000),
                             audioOnlyFormat(12'400'000)};
        // One track of each kind the tests need, original, dubbed and automatically dubbed, so
        // that the form has a real choice of audio to offer.
        candidate.audioTracks = QList<AudioTrack>{{QStringLiteral("it"), AudioTrack::Kind::original},
                                                  {QStringLiteral("en"), AudioTrack::Kind::dubbed},
                                                  {QStringLiteral("de"), AudioTrack::Kind::autoDubbed}};
        QList<SubtitleTrack> subtitles;
        // The list holds both "it" and "it-orig" on purpose: oneVideo() asks for "it" in the
        // settings and expects the queued download to carry both.
        for (const auto &[code, name] : QList<std::pair<QString, QString>>{{"it", "Italiano"},
                                                                          {"en", "English"},
                                                                          {"fr", "Français"},
                                                                          {"es", "Español"},
                                                                          {"de", "Deutsch"},
                                                                          {"pt", "Português"},
                                                                          {"ja", "日本語"},
                                                                          {"it-orig", "Italiano (originale)"}})
            subtitles.append({code, name, false});
        // English is now present twice under the same code, told apart by the last value alone, so
        // a track can't be identified by its code.
        subtitles.append({QStringLiteral("en"), QStringLiteral("English"), true});
        candidate.subtitles = subtitles;
        return candidate;
    }

private slots:
    void initTestCase()
    {
        DraculaTheme::apply(*qApp);
        // Sizes are written in the default locale, and the expected texts rely on it: 95'000'000
        // bytes read "95,0 MB" here, with a comma, where the English test expects a point.
        QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    }

    void init()
    {
        m = std::make_unique<Model>();
        // The language is written to the defaults of the model just made, so it can't be set once
        // for the whole run. The Italian texts the tests compare, and the buttons they look up by
        // text, depend on it.
        Settings::applyAppLanguage(AppLanguage::it, *m->q.defaults);
    }

    void cleanup()
    {
        // Runs after a failed test too, where a check has returned early and left the dialog open.
        // The order is the reverse of open(): the dialog refers to the sheet, and the sheet to the
        // model's services.
        dialog.reset();
        sheet.reset();
        m.reset();
    }

    // Goes through the idle page, a running analysis and its cancellation. What has no meaning
    // without a result, such as the common options and the destination, must be hidden, and both
    // buttons stay off until there is something to act on.
    void idleAndAnalysing()
    {
        open(QString());
        QCOMPARE(dialog->currentPage(), static_cast<QWidget *>(dialog->idleView()));
        QCOMPARE(dialog->idleView()->title(), QStringLiteral("Incolla l'indirizzo di una pagina"));
        QVERIFY(!dialog->analyzeButton()->isEnabled());
        QVERIFY(!dialog->downloadButton()->isEnabled());
        QVERIFY(dialog->commonOptions()->isHidden());
        QVERIFY(dialog->destinationRow()->isHidden());
        grab(*dialog, QStringLiteral("add-sheet-idle.png"));

        // The delay keeps the analysis running long enough for its page to be seen, photographed
        // and cancelled before the answer arrives. The progress line must differ from the text
        // shown at the start, or its arrival could not be noticed.
        m->analysis.delay = 400ms;
        m->analysis.progress = {{QStringLiteral("Analisi della pagina…")}};
        m->analysis.answers = {resultOf({listed(QStringLiteral("a"), 1)})};
        QTest::keyClicks(dialog->addressField(), page);
        QVERIFY(dialog->analyzeButton()->isEnabled());
        // The phase is compared straight after the key, with no wait, so Return has to start the
        // analysis within the key event itself. The progress text comes later from the analysis
        // and is therefore waited for.
        QTest::keyClick(dialog->addressField(), Qt::Key_Return);
        QCOMPARE(sheet->phase().kind, Kind::analyzing);
        QCOMPARE(dialog->analyzingLabel()->text(), QStringLiteral("Ricerca dei video…"));
        QVERIFY(!dialog->analyzeButton()->isEnabled());
        QTRY_COMPARE(dialog->analyzingLabel()->text(), QStringLiteral("Analisi della pagina…"));
        grab(*dialog, QStringLiteral("add-sheet-analysing.png"));
        // "Annulla" drops the result that comes later.
        QTest::mouseClick(dialog->cancelAnalysisButton(), Qt::LeftButton);
        QCOMPARE(dialog->currentPage(), static_cast<QWidget *>(dialog->idleView()));
        // The analysis is left to end after the cancellation, and 50 ms more let its result be
        // delivered. Without both waits the checks below would pass simply because the late result
        // had not come yet.
        QTRY_COMPARE(m->analysis.finished, 1);
        QTest::qWait(50);
        QCOMPARE(sheet->phase().kind, Kind::idle);
        QCOMPARE(dialog->currentPage(), static_cast<QWidget *>(dialog->idleView()));
        QVERIFY(!sheet->result());
    }

    // Four candidates cover the states a row can open in: selected with formats, selected with a
    // bare media address, unavailable, and downloaded before. The last two start unselected, which
    // gives the "4 found, 2 selected" of the header and the 2 on the download button.
    void severalVideos()
    {
        MediaCandidate first = listed(QStringLiteral("Il tramonto su Venezia in 4K"), 1);
        // One format has a size and the other has none, so the menu must show "1080p · 95,0 MB"
        // beside a plain "720p".
        first.formats = {videoFormat(QStringLiteral("137"), 1080, {"H.264"}, 95'000'000),
                         videoFormat(QStringLiteral("136"), 720, {"H.264"})};
        // A stream without formats: its row has no format menu and shows the media address
        // instead, which is long here so that the label has to cope with it.
        MediaCandidate second = listed(QStringLiteral("Dietro le quinte del festival"), 2, MediaKind::hls);
        second.mediaURL = QUrl(QStringLiteral("https://cdn.example.test/streams/festival/backstage/master-playlist-v3.m3u8"));
        second.origin = MediaOrigin::html;
        MediaCandidate locked = listed(QStringLiteral("Intervista esclusiva"), 4);
        // The reason keeps the row from being selected at the start, yet a click can still select
        // it, as the clicks on its thumbnail show further down.
        locked.unavailableReason = QStringLiteral("Riservato agli abbonati");
        MediaCandidate done = listed(QStringLiteral("Prove generali"), 5);
        m->completed(done);
        // An entry already in the list lets the end of the test tell that new downloads go above
        // the older ones.
        m->q.add(QStringLiteral("già in elenco"));
        m->analysis.answers = {resultOf({first, second, locked, done}, false,
                                        {QStringLiteral("Un video richiede l'accesso al sito.")})};
        open(page);
        QTRY_COMPARE(sheet->phase().kind, Kind::done);
        CandidateListView *list = dialog->listView();
        QVERIFY(list);
        QCOMPARE(dialog->currentPage(), static_cast<QWidget *>(list));
        QCOMPARE(list->header()->text(), QStringLiteral("4 video trovati · 2 selezionati"));
        QCOMPARE(dialog->downloadButton()->text(), QStringLiteral("Scarica 2"));
        QVERIFY(dialog->downloadButton()->isEnabled());
        QVERIFY(dialog->commonOptions()->isVisible());
        QVERIFY(dialog->destinationRow()->isVisible());
        QVERIFY(list->notes()->isVisible());
        QCOMPARE(list->rows().size(), 4);
        QCOMPARE(list->rows().at(0)->formatEntries(),
                 (QStringList{"Automatico", QString(), "1080p · 95,0 MB", "720p"}));
        QVERIFY(!list->rows().at(1)->formatMenu());
        QVERIFY(list->rows().at(1)->mediaAddressLabel());
        QVERIFY(!list->rows().at(0)->mediaAddressLabel());
        // isVisibleTo() asks whether the label is hidden anywhere between itself and the list,
        // which doesn't depend on the list being on screen. Rows further down are checked this way
        // without any scrolling.
        QVERIFY(list->rows().at(3)->downloadedLabel()->isVisibleTo(list));
        QVERIFY(list->rows().at(0)->thumbnail()->hasPicture());
        grab(*dialog, QStringLiteral("add-sheet-several.png"));

        // A click on the thumbnail or the facts toggles; the name does not.
        CandidateRow *row = list->rows().at(2);
        QTest::mouseClick(row->thumbnail(), Qt::LeftButton);
        QVERIFY(sheet->isRowSelected(locked.id));
        QCOMPARE(list->header()->text(), QStringLiteral("4 video trovati · 3 selezionati"));
        QTest::mouseClick(row->factsLine(), Qt::LeftButton, {}, QPoint(4, row->factsLine()->height() / 2));
        QVERIFY(!sheet->isRowSelected(locked.id));
        QTest::mouseClick(row->nameField(), Qt::LeftButton);
        QVERIFY(!sheet->isRowSelected(locked.id));
        // A folder of the row's own shows in its facts.
        const QString own = m->q.path(QStringLiteral("Concerti"));
        // The folder chooser is answered from this list, so no dialog opens. The path comes back
        // at the end of the test as the destination of the first download, which shows that the
        // choice belongs to its row.
        m->folders.answers = {QUrl::fromLocalFile(own)};
        sheet->chooseRowFolder(first.id);
        QVERIFY(list->rows().at(0)->folderLabel()->isVisibleTo(list));
        QCOMPARE(list->rows().at(0)->folderLabel()->text(), QStringLiteral("Concerti"));
        QCOMPARE(list->rows().at(0)->folderMenuEntries(),
                 (QStringList{"Scegli una cartella per questo video…", "Usa la cartella comune"}));
        // "Solo audio" swaps the quality for the audio formats.
        QTest::mouseClick(dialog->commonAudioOnly()->segment(1), Qt::LeftButton);
        // Segment 1 is audio only and segment 0 is video. The switch acts on the sheet, and the
        // common controls follow: quality and subtitles give way to the audio format and come back
        // with segment 0.
        QVERIFY(sheet->isAudioOnly());
        QVERIFY(dialog->commonQuality()->isHidden());
        QVERIFY(dialog->commonAudioFormat()->isVisible());
        QVERIFY(dialog->commonSubtitles()->isHidden());
        QTest::mouseClick(dialog->commonAudioOnly()->segment(0), Qt::LeftButton);
        QVERIFY(dialog->commonQuality()->isVisible());
        QVERIFY(dialog->commonSubtitles()->isVisible());

        // "Scarica 2" queues the two at the top, in the result's order.
        QTest::mouseClick(dialog->downloadButton(), Qt::LeftButton);
        // The sheet is dismissed within the click, while the dialog may take some turns of the
        // event loop to close, hence the wait on the next line.
        QVERIFY(sheet->isDismissed());
        QTRY_VERIFY(!dialog->isVisible());
        QStringList titles;
        for (const DownloadItem *item : m->downloads().items())
            titles << item->title();
        // Both new downloads stand above the older entry and keep the order of the result, so the
        // first video is at 0 and the second at 1. Anything further down is left out of the
        // comparison.
        QCOMPARE(titles.mid(0, 3), (QStringList{"Il tramonto su Venezia in 4K", "Dietro le quinte del festival",
                                                "già in elenco"}));
        QCOMPARE(m->downloads().items().at(0)->options().destinationPath, own);
    }

    // Return after an analysis downloads with the choices made in the rows;
    // after an edit of the address it analyses the new one.
    void returnInTheAddressField()
    {
        const MediaCandidate first = listed(QStringLiteral("Il tramonto su Venezia in 4K"), 1);
        const MediaCandidate second = listed(QStringLiteral("Dietro le quinte del festival"), 2);
        // Two answers serve three analyses: they are used in order and the last one answers again.
        // The first opening gets two videos; the second opening and the analysis of the edited
        // address both get the single one.
        m->analysis.answers = {resultOf({first, second}), resultOf({listed(QStringLiteral("Un altro"), 3)})};
        open(page);
        QTRY_COMPARE(sheet->phase().kind, Kind::done);
        // Return in the field reaches the download button because it is the dialog's default
        // button. That is so just while the results belong to the address in the field.
        QVERIFY(dialog->downloadButton()->isDefault());
        CandidateRow *row = dialog->listView()->rows().at(1);
        row->nameField()->clear();
        QTest::keyClicks(row->nameField(), QStringLiteral("Backstage"));
        dialog->addressField()->setFocus();
        QTest::keyClick(dialog->addressField(), Qt::Key_Return);
        QVERIFY(sheet->isDismissed());
        // Still a single call, so Return downloaded without analysing the address again. The name
        // typed in the second row must reach the second download.
        QCOMPARE(m->analysis.calls.size(), 1);
        QCOMPARE(m->downloads().items().size(), 2);
        QCOMPARE(m->downloads().items().at(1)->customName(), QStringLiteral("Backstage"));

        dialog.reset();
        sheet.reset();
        open(page);
        QTRY_COMPARE(sheet->phase().kind, Kind::done);
        // The keys are added at the end of the text, so the field now holds the page address
        // followed by "?v=2". The results no longer belong to it, and the download button has to
        // stop being the default at once.
        QTest::keyClicks(dialog->addressField(), QStringLiteral("?v=2"));
        QVERIFY(!dialog->downloadButton()->isDefault());
        QTest::keyClick(dialog->addressField(), Qt::Key_Return);
        QCOMPARE(sheet->phase().kind, Kind::analyzing);
        QCOMPARE(m->analysis.calls.size(), 3);
        QCOMPARE(m->analysis.calls.last().url, QUrl(page + QStringLiteral("?v=2")));
        QTRY_COMPARE(sheet->phase().kind, Kind::done);
        QVERIFY(sheet->singleCandidate());
        // Still the two downloads from the first half: Return on the edited address started an
        // analysis and queued nothing.
        QCOMPARE(m->downloads().items().size(), 2);
    }

    // Tab and Shift+Tab reach the sheet's buttons from the address field;
    // Return and Enter press the one that has the keys, as Space does, and
    // it wears the ring: "Analizza" analyses again, "Annulla" closes
    // without a download, the folder and a row's folder open their menus.
    // In the address field Return downloads (the results are of its
    // address), and so it does in a row's name field.
    void returnPressesTheButtonWithTheKeys_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("holder");
        QTest::addColumn<QString>("outcome");
        // One way through the sheet: the phase it opens in, the steps that move the focus, the
        // widget that must then have it, and what pressing the key must do. "T" and "S" are the
        // Tab and Shift+Tab steps; "row name" and "row folder" put the focus there directly.
        struct Move
        {
            QString phase;
            QStringList steps;
            QString holder;
            QString outcome;
        };
        // Disabled buttons are skipped, so the same steps lead elsewhere in another phase.
        // Shift+Tab from the field reaches the download button when there are results, but the
        // cancel button when there are none, and Tab during an analysis passes over "Analizza" to
        // the button that stops it.
        const QList<Move> moves{
            {"list", {}, "field", "download"},
            {"list", {"S"}, "download", "download"},
            {"list", {"S", "S"}, "cancel", "dismiss"},
            {"list", {"S", "S", "S"}, "destination", "menu"},
            {"list", {"T"}, "analyze", "analyse"},
            {"list", {"S", "T"}, "field", "download"},
            {"list", {"row name"}, "row name", "download"},
            {"list", {"row folder"}, "row folder", "menu"},
            {"failed", {"T"}, "analyze", "analyse"},
            {"failed", {"T", "T", "T"}, "deep", "deep"},
            {"failed", {"T", "T", "T", "T"}, "browser", "browser"},
            {"failed", {"S"}, "cancel", "dismiss"},
            {"analyzing", {"T"}, "cancel analysis", "stop"},
            {"analyzing", {"S"}, "cancel", "dismiss"},
        };
        // Three keys for each of the 14 moves, less Space for the three that end in a text field:
        // 11 × 3 + 3 × 2 = 39 rows. Phase, steps, holder and key together keep the row names
        // distinct.
        for (const Move &move : moves) {
            for (const QString key : {"Return", "Enter", "Space"}) {
                // Space in a field types a space.
                if (move.holder.endsWith(QLatin1String("field")) || move.holder.endsWith(QLatin1String("name")))
                    if (key == QLatin1String("Space"))
                        continue;
                QTest::addRow("%s, %s, %s: %s", qPrintable(move.phase),
                              move.steps.isEmpty() ? "as it opens" : qPrintable(move.steps.join(u' ')),
                              qPrintable(move.holder), qPrintable(key))
                    << move.phase << move.steps << key << move.holder << move.outcome;
            }
        }
    }

    void returnPressesTheButtonWithTheKeys()
    {
        QFETCH(QString, phase);
        QFETCH(QStringList, steps);
        QFETCH(QString, key);
        QFETCH(QString, holder);
        QFETCH(QString, outcome);
        // Nothing of an analysis outlives the row.
        auto settled = qScopeGuard([this] {
            // Releases a held analysis and waits until as many have finished as were started. As a
            // scope guard it also runs when a check fails and returns early, and it comes before
            // cleanup() destroys the model the analysis reports to.
            m->analysis.hold = false;
            QTRY_COMPARE_WITH_TIMEOUT(m->analysis.finished, int(m->analysis.calls.size()), 10000);
        });
        if (phase == QLatin1String("list"))
            m->analysis.answers = {resultOf({listed(QStringLiteral("Il tramonto su Venezia in 4K"), 1),
                                             listed(QStringLiteral("Dietro le quinte del festival"), 2)})};
        else if (phase == QLatin1String("failed"))
            m->analysis.answers = {QStringList{QStringLiteral("Nessun lettore video.")}};
        // Holding the answer back keeps the sheet in the analysing phase for as long as the row
        // needs, where a delay would have to be guessed.
        m->analysis.hold = phase == QLatin1String("analyzing");
        open(page);
        if (phase == QLatin1String("list")) {
            QTRY_COMPARE(sheet->phase().kind, Kind::done);
            QVERIFY(dialog->listView());
            QVERIFY(dialog->downloadButton()->isDefault());
        } else if (phase == QLatin1String("failed")) {
            QTRY_COMPARE(sheet->phase().kind, Kind::failed);
        } else {
            QCOMPARE(sheet->phase().kind, Kind::analyzing);
        }
        // Qt reports a focus widget just for the active window, so the focus can't be checked or
        // moved with keys before this.
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog->addressField()));
        QCOMPARE(TestSupport::ringedButtons(dialog.get()), QStringList());

        // Rows exist in the list phase alone; in the others this stays null, and the uses below
        // test it first.
        CandidateRow *row = dialog->listView() ? dialog->listView()->rows().at(0) : nullptr;
        if (steps == QStringList{"row name"} && row)
            row->nameField()->setFocus(Qt::TabFocusReason);
        else if (steps == QStringList{"row folder"} && row)
            row->folderButton()->setFocus(Qt::TabFocusReason);
        else
            TestSupport::tabSteps(steps);
        // Translates the widget with the focus into the name the table uses. A widget that is not
        // listed shows up by its class name in the failed comparison, which tells where the focus
        // went instead.
        QHash<QWidget *, QString> names{{dialog->addressField(), "field"},
                                        {dialog->analyzeButton(), "analyze"},
                                        {dialog->cancelAnalysisButton(), "cancel analysis"},
                                        {dialog->destinationButton(), "destination"},
                                        {dialog->cancelButton(), "cancel"},
                                        {dialog->downloadButton(), "download"}};
        if (row) {
            names.insert(row->nameField(), QStringLiteral("row name"));
            names.insert(row->folderButton(), QStringLiteral("row folder"));
        }
        // These two buttons are found by their Italian text, which holds because init() sets the
        // language before the dialog is built.
        for (QAbstractButton *button : dialog->failedView()->findChildren<QAbstractButton *>()) {
            if (button->text() == QLatin1String("Scansione approfondita"))
                names.insert(button, QStringLiteral("deep"));
            else if (button->text() == QLatin1String("Apri nel browser integrato"))
                names.insert(button, QStringLiteral("browser"));
        }
        QWidget *focused = QApplication::focusWidget();
        QCOMPARE(names.value(focused, focused ? QString::fromLatin1(focused->metaObject()->className()) : QString()),
                 holder);
        auto *button = qobject_cast<QAbstractButton *>(focused);
        // The ring belongs to the button with the focus and to no other; with the focus in a text
        // field no button may wear one.
        QCOMPARE(TestSupport::ringedButtons(dialog.get()), button ? QStringList{button->text()} : QStringList());
        // One picture for each place reached by Tab steps, taken with Return so that the other
        // keys don't repeat it. Spaces in the name become hyphens: "cancel analysis" ends in
        // "analyzing-cancel-analysis.png".
        if (button && key == QLatin1String("Return") && !steps.isEmpty() && steps.first().size() == 1)
            TestSupport::saveScreenshot(dialog.get(),
                                        QStringLiteral("add-sheet-keys-%1-%2.png").arg(phase, holder).replace(u' ', u'-'));

        // A menu that opens is read and closed.
        QStringList menu;
        // Queued before the key is pressed, because a menu that runs its own event loop would keep
        // the press from returning until it is closed. The timer then fires inside that loop,
        // notes the entries and closes the menu.
        QTimer::singleShot(0, dialog.get(), [&menu] {
            if (auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (const QAction *action : popup->actions())
                    menu << action->text();
                popup->close();
            }
        });
        // Counted before the key, so that an analysis started by the press can be told from the
        // one that began with the opening.
        const int calls = int(m->analysis.calls.size());
        TestSupport::pressNamedKey(key);
        const bool dismissed = sheet->isDismissed();
        if (outcome == QLatin1String("download")) {
            QVERIFY(dismissed);
            // Both rows are selected by default, so a download from any of the places that trigger
            // it queues two items, not just the row with the focus.
            QCOMPARE(m->downloads().items().size(), 2);
        } else if (outcome == QLatin1String("dismiss")) {
            QVERIFY(dismissed);
            QVERIFY(m->downloads().items().isEmpty());
            QVERIFY(m->windows.browsers.isEmpty());
        } else if (outcome == QLatin1String("analyse") || outcome == QLatin1String("deep")) {
            QVERIFY(!dismissed);
            QCOMPARE(sheet->phase().kind, Kind::analyzing);
            QCOMPARE(m->analysis.calls.size(), calls + 1);
            // Both outcomes start one more analysis; the deep flag is what tells the thorough scan
            // from a plain repeat.
            QCOMPARE(m->analysis.calls.last().deep, outcome == QLatin1String("deep"));
            QVERIFY(m->downloads().items().isEmpty());
        } else if (outcome == QLatin1String("browser")) {
            QVERIFY(dismissed);
            QCOMPARE(m->windows.browsers.size(), 1);
            // The browser has to open on the address the sheet was working on, and the sheet gives
            // way to it.
            QCOMPARE(m->windows.browsers.first().first, std::optional<QUrl>(QUrl(page)));
        } else if (outcome == QLatin1String("stop")) {
            QVERIFY(!dismissed);
            QCOMPARE(sheet->phase().kind, Kind::idle);
        } else {
            // What remains is "menu": opening one leaves the sheet as it is, with no download and
            // no new analysis.
            QVERIFY(!dismissed);
            QVERIFY(!menu.isEmpty());
            QVERIFY(m->downloads().items().isEmpty());
            QCOMPARE(m->analysis.calls.size(), calls);
        }
    }

    void failure()
    {
        // A list of lines in place of a result makes the analysis fail. The failed view puts the
        // sheet's own sentence first and then these lines, one below the other, as the expected
        // description shows.
        m->analysis.answers = {QStringList{QStringLiteral("La pagina non contiene un lettore video riconoscibile."),
                                           QStringLiteral("Prova la scansione approfondita o il browser integrato.")}};
        open(page);
        QTRY_COMPARE(sheet->phase().kind, Kind::failed);
        QCOMPARE(dialog->currentPage(), static_cast<QWidget *>(dialog->failedView()));
        QCOMPARE(dialog->failedView()->title(), QStringLiteral("Nessun video trovato"));
        QCOMPARE(dialog->failedView()->description(),
                 QStringLiteral("Nessun video trovato in questa pagina.\nLa pagina non contiene un lettore video "
                                "riconoscibile.\nProva la scansione approfondita o il browser integrato."));
        QVERIFY(!dialog->downloadButton()->isEnabled());
        QVERIFY(dialog->destinationRow()->isHidden());
        grab(*dialog, QStringLiteral("add-sheet-failed.png"));
    }

    // Follows the form for a single video through its choices, each of which changes what the next
    // sections offer, and ends with the options of the queued download. The steps build on each
    // other, so a new one has to leave the form as the following checks expect it.
    void oneVideo()
    {
        // These settings are read when the sheet opens, so they come before open(). Without the
        // preference for compatible codecs the automatic quality is 1080p, which exists in AV1 and
        // VP9 alone and so brings up the conversion section.
        m->q.defaults->setBoolean(SettingsKey::preferCompatibleCodecs, false);
        m->q.defaults->setBoolean(SettingsKey::downloadSubtitles, true);
        m->q.defaults->setString(SettingsKey::subtitleLanguages, QStringLiteral("it"));
        const MediaCandidate video = richVideo();
        // An earlier download of the same video makes the form show its row about it.
        DownloadItem *earlier = m->completed(video);
        QVERIFY(earlier);
        m->analysis.answers = {resultOf({video})};
        open(page);
        QTRY_COMPARE(sheet->phase().kind, Kind::done);
        SingleVideoOptionsView *form = dialog->singleVideoView();
        QVERIFY(form);
        QVERIFY(dialog->commonOptions()->isHidden());
        QVERIFY(dialog->destinationRow()->isVisible());
        QCOMPARE(dialog->downloadButton()->text(), QStringLiteral("Scarica"));
        QCOMPARE(form->qualityPicker()->itemText(0), QStringLiteral("Automatica (1080p)"));
        QVERIFY(form->previousRow()->isVisibleTo(form));
        QVERIFY(form->conversionSection()->isVisibleTo(form));
        QCOMPARE(form->nameField()->text(), video.title);
        grab(*dialog, QStringLiteral("add-sheet-one-video.png"));

        // The form is longer than its window, so the pictures are taken at half the scroll range
        // and at its end to show the lower sections.
        form->verticalScrollBar()->setValue(form->verticalScrollBar()->maximum() / 2);
        grab(*dialog, QStringLiteral("add-sheet-one-video-audio-conversion.png"));
        form->verticalScrollBar()->setValue(form->verticalScrollBar()->maximum());
        QVERIFY(form->subtitlesSection()->isVisibleTo(form));
        QVERIFY(form->noSubtitlesButton()->isVisibleTo(form));
        QVERIFY(form->manualGroupButton());
        grab(*dialog, QStringLiteral("add-sheet-one-video-subtitles.png"));

        // "Preferisci H.264 e AAC": the 720 H.264 format, no conversion question.
        form->compatibleSwitch()->click();
        // The switch moves the automatic choice from 1080p to the 720p H.264 format. That needs no
        // conversion, so the question disappears and the sheet no longer applies one.
        QCOMPARE(form->qualityPicker()->itemText(0), QStringLiteral("Automatica (720p H.264)"));
        QVERIFY(!form->conversionSection()->isVisibleTo(form));
        QVERIFY(!sheet->av1().applies);
        form->verticalScrollBar()->setValue(0);

        // Audio only hides the subtitles and offers the audio formats.
        form->downloadPicker()->segment(1)->click();
        QCOMPARE(sheet->singleFormat(), QStringLiteral("audio"));
        QVERIFY(!form->subtitlesSection()->isVisibleTo(form));
        QVERIFY(form->audioFormatPicker()->isVisibleTo(form));
        QVERIFY(form->qualityText()->isVisibleTo(form));
        // With audio alone the quality is a fact and not a choice: one audio format of 12'400'000
        // bytes, written "~12,4 MB".
        QCOMPARE(form->qualityText()->text(), QStringLiteral("Migliore disponibile — ~12,4 MB"));
        grab(*dialog, QStringLiteral("add-sheet-one-video-audio-only.png"));
        form->downloadPicker()->segment(0)->click();
        QCOMPARE(sheet->singleFormat(), QString());

        // Typing a name and queueing.
        form->nameField()->clear();
        QTest::keyClicks(form->nameField(), QStringLiteral("Concerto"));
        QCOMPARE(sheet->name(video), QStringLiteral("Concerto"));
        QTest::mouseClick(dialog->downloadButton(), Qt::LeftButton);
        // New downloads go to the top of the list, so the first item is the one just queued and
        // not the earlier one.
        DownloadItem *queued = m->downloads().items().constFirst();
        QCOMPARE(queued->title(), QStringLiteral("Concerto"));
        // The setting names "it" alone; the selection also takes the "it-orig" track of the same
        // language. No audio track was picked in the form, so the download carries no audio
        // language.
        QCOMPARE(queued->options().subtitleLanguages, QStringLiteral("it,it-orig"));
        QCOMPARE(queued->options().audioLanguageValue, std::nullopt);
    }

    // Scrolling the sheet over a picker the user has not clicked scrolls the
    // sheet and changes no choice; a picker with the focus takes the wheel.
    void wheelScrollsPastUnfocusedPickers()
    {
        QList<MediaCandidate> several;
        // Six videos make the list taller than its window. With too few there would be nothing to
        // scroll, and the wheel could not be seen to move the list.
        for (int i = 1; i <= 6; ++i) {
            MediaCandidate video = listed(QStringLiteral("Video %1").arg(i), i);
            video.formats = {videoFormat(QStringLiteral("137"), 1080, {"H.264"}),
                             videoFormat(QStringLiteral("136"), 720, {"H.264"})};
            several << video;
        }
        m->analysis.answers = {resultOf({richVideo()}), resultOf(several)};
        open(page);
        QTRY_COMPARE(sheet->phase().kind, Kind::done);
        SingleVideoOptionsView *form = dialog->singleVideoView();
        QVERIFY(form);
        QApplication::setActiveWindow(dialog.get());
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        for (QComboBox *box : {form->qualityPicker(), form->audioPicker()}) {
            TestSupport::wheelOver(box, form);
            // A check that fails inside a helper ends the helper but not this test, so the test
            // looks for the failure itself and stops before the next picker.
            if (QTest::currentTestFailed())
                return;
        }

        dialog.reset();
        sheet.reset();
        open(page);
        QTRY_COMPARE(sheet->phase().kind, Kind::done);
        CandidateListView *list = dialog->listView();
        QVERIFY(list);
        QApplication::setActiveWindow(dialog.get());
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        // The scroll range becomes positive once the rows are laid out, which may take a few turns
        // of the event loop after the phase is done.
        QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);
        TestSupport::wheelOver(list->rows().at(0)->formatMenu(), list);
    }

    void conversionQuestion()
    {
        MediaCandidate video = richVideo();
        video.title = QStringLiteral("Documentario in VP9");
        // VP9 is the only video left, so the automatic choice can't avoid the conversion by taking
        // an H.264 format.
        video.formats = {videoFormat(QStringLiteral("248"), 1080, {"VP9"}, 164'000'000)};
        m->q.defaults->setBoolean(SettingsKey::preferCompatibleCodecs, false);
        m->analysis.answers = {resultOf({video})};
        open(page);
        QTRY_COMPARE(sheet->phase().kind, Kind::done);
        SingleVideoOptionsView *form = dialog->singleVideoView();
        QVERIFY(form->conversionSection()->isVisibleTo(form));
        QVERIFY(form->keepSection()->isVisibleTo(form));
        // The starting state: conversion is on and the original is kept, so no file is deleted
        // unless the user asks for it.
        QVERIFY(form->convertSwitch()->isChecked());
        QVERIFY(!form->deleteOriginalSwitch()->isChecked());
        QCOMPARE(form->deleteOriginalSwitch()->text(), QStringLiteral("Cancella il file originale (VP9) dopo la conversione"));
        form->ensureWidgetVisible(form->keepSection());
        grab(*dialog, QStringLiteral("add-sheet-conversion.png"));
        form->convertSwitch()->click();
        // Whether to delete the original is a question just while there is a conversion. Switching
        // it off hides that section and shows the footer of the conversion section instead.
        QVERIFY(!form->keepSection()->isVisibleTo(form));
        QVERIFY(form->conversionSection()->footer()->isVisibleTo(form));
    }

    void escapeClosesAndTheMainWindowForgetsTheText()
    {
        m->analysis.answers = {resultOf({listed(QStringLiteral("a"), 1)})};
        QWidget window;
        window.resize(1000, 640);
        window.show();
        // A plain widget takes the place of the main window. The presenter is declared after it
        // and so is destroyed first, while the window it was given still exists.
        AddSheetPresenter presenter(*m->model, *m->q.defaults, m->files, &window,
                                    m->analysis.services(&m->folders, &m->files));
        QVERIFY(!presenter.dialog());
        // The presenter reacts to the model: the dialog exists as soon as this returns, and
        // becomes visible a little later. The tests never create it themselves here.
        m->model->addresses().openSheet(page);
        QVERIFY(presenter.dialog());
        QTRY_VERIFY(presenter.dialog()->isVisible());
        QCOMPARE(presenter.dialog()->windowModality(), Qt::WindowModal);
        QTRY_COMPARE(presenter.sheet()->phase().kind, Kind::done);
        QTest::keyClick(presenter.dialog(), Qt::Key_Escape);
        QTRY_VERIFY(!presenter.dialog());
        // Closing with Escape has to clear the request in the model as well, or the model would
        // still ask for a sheet that is gone.
        QCOMPARE(m->model->addSheetText(), std::nullopt);
        // Asked again: a new sheet reads the settings anew.
        m->q.defaults->setString(SettingsKey::quality, QStringLiteral("p480"));
        m->model->addresses().openSheet(QString());
        QVERIFY(presenter.dialog());
        // The quality written to the defaults after the first sheet closed must be in the new one,
        // which it could not be if the old sheet were kept and shown again.
        QCOMPARE(presenter.sheet()->options().quality, QualityPreset::p480);
        // Closed from outside.
        m->model->addresses().closeSheet();
        QTRY_VERIFY(!presenter.dialog());
    }

    // An empty sheet takes an address handed over at once; the next one
    // waits, the sheet says so, and opens the sheet once this one closes.
    void handedOverAddressesFillTheEmptySheetThenWait()
    {
        m->q.defaults->setBoolean(SettingsKey::analyzeBeforeDownload, true);
        m->analysis.answers = {resultOf({listed(QStringLiteral("a"), 1)})};
        QWidget window;
        window.resize(1000, 640);
        window.show();
        AddSheetPresenter presenter(*m->model, *m->q.defaults, m->files, &window,
                                    m->analysis.services(&m->folders, &m->files));
        m->model->addresses().newDownload(nullptr);
        QTRY_VERIFY(presenter.dialog() && presenter.dialog()->isVisible());
        // This local name hides the fixture's member, which stays null in this test: the dialog
        // shown here belongs to the presenter.
        AddURLSheetDialog *dialog = presenter.dialog();
        QVERIFY(dialog->addressField()->text().isEmpty());
        QVERIFY(!dialog->waitingLabel()->isVisible());

        // The sheet is open and its field empty, so the address goes into it and is analysed
        // without a click.
        m->model->addresses().handleURLs({page});
        QCOMPARE(dialog->addressField()->text(), page);
        QTRY_COMPARE(presenter.sheet()->phase().kind, Kind::done);

        const QString later = QStringLiteral("https://video.example.test/later");
        m->model->addresses().handleURLs({later});
        // The same dialog with the same address: a second address must not replace what the user
        // is working on. It is counted in the waiting label instead.
        QCOMPARE(presenter.dialog(), dialog);
        QCOMPARE(dialog->addressField()->text(), page);
        QVERIFY(dialog->waitingLabel()->isVisible());
        QCOMPARE(dialog->waitingLabel()->text(),
                 QStringLiteral("1 indirizzo in attesa: si apre quando chiudi questa finestra."));
        QVERIFY(TestSupport::saveScreenshot(dialog, QStringLiteral("add-sheet-waiting-address.png")));

        // The next sheet may open as soon as this one closes, so presenter.dialog() can't tell
        // that the old dialog has gone. The QPointer follows that one object and becomes null when
        // it is destroyed.
        const QPointer<AddURLSheetDialog> closing(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!closing);
        QTRY_VERIFY(presenter.dialog() && presenter.dialog()->isVisible());
        QCOMPARE(presenter.dialog()->addressField()->text(), later);
        QVERIFY(!presenter.dialog()->waitingLabel()->isVisible());
        // The address has moved from the queue into the sheet, so closing this one would not open
        // it a second time.
        QVERIFY(m->model->addresses().waitingAddresses().isEmpty());
    }

    void thumbnails()
    {
        // Web pictures load once; a failure, a picture too large and an
        // address that is not a web address keep the placeholder, and the
        // last one is never read.
        TestSupport::TestHttpServer server;
        // One flat colour saved as PNG, which loses nothing, so any pixel of the loaded picture
        // can be compared exactly.
        QImage picture(64, 36, QImage::Format_RGB32);
        picture.fill(DraculaTheme::pink());
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        server.route(QStringLiteral("/ok.png"), TestSupport::HttpResponse::bytes(png, "image/png"));
        server.route(QStringLiteral("/missing.png"), TestSupport::HttpResponse::error(404));
        // One byte over the limit, the smallest body that must be refused for its size.
        server.route(QStringLiteral("/huge.png"),
                     TestSupport::HttpResponse::bytes(QByteArray(SheetThumbnails::maximumBytes + 1, 'x'), "image/png"));
        server.route(QStringLiteral("/garbage.png"), TestSupport::HttpResponse::bytes("not a picture", "image/png"));
        // A real picture that would decode, so the refusal can only come from its address being a
        // file and not a web address.
        const QString local = m->q.path(QStringLiteral("local.png"));
        picture.save(local);

        // A cache of its own and not the shared one: it starts empty, and its signal counts no
        // pictures of other tests.
        SheetThumbnails thumbnails;
        QSignalSpy loaded(&thumbnails, &SheetThumbnails::loaded);
        const QUrl ok = server.url(QStringLiteral("/ok.png"));
        // The first question finds nothing and starts the load; the picture is there once loaded
        // has been emitted. Callers are expected to ask again at that point.
        QVERIFY(!thumbnails.image(ok));
        QTRY_COMPARE(loaded.size(), 1);
        QVERIFY(thumbnails.image(ok));
        QCOMPARE(thumbnails.image(ok)->pixelColor(10, 10), DraculaTheme::pink());
        for (const QString &path : {QStringLiteral("/missing.png"), QStringLiteral("/huge.png"), QStringLiteral("/garbage.png")})
            QVERIFY(!thumbnails.image(server.url(path)));
        QVERIFY(!thumbnails.image(QUrl::fromLocalFile(local)));
        // Waits until the server has received the three requests, then 300 ms more for the answers
        // to be handled. Without this the count of loaded pictures would say nothing about the
        // failures.
        QTRY_VERIFY(!server.requestsFor("/missing.png").isEmpty() && !server.requestsFor("/huge.png").isEmpty()
                    && !server.requestsFor("/garbage.png").isEmpty());
        QTest::qWait(300);
        QCOMPARE(loaded.size(), 1);
        // A second question after the failures: the placeholder stays, and the address that failed
        // must not be asked for again.
        for (const QString &path : {QStringLiteral("/missing.png"), QStringLiteral("/huge.png"), QStringLiteral("/garbage.png")})
            QVERIFY(!thumbnails.image(server.url(path)));
        QVERIFY(!thumbnails.image(QUrl::fromLocalFile(local)));
        // Each address was asked for once.
        int okRequests = 0, missingRequests = 0;
        for (const TestSupport::HttpRequest &request : server.requests()) {
            okRequests += request.path() == "/ok.png";
            missingRequests += request.path() == "/missing.png";
        }
        // Three questions for the good picture and two for the missing one led to one request
        // each, so failures are remembered like successes.
        QCOMPARE(okRequests, 1);
        QCOMPARE(missingRequests, 1);
    }

    // The sheet and the quick-add window in English, with the catalogue built
    // into the program.
    void english()
    {
        QTranslator catalogue;
        QVERIFY(catalogue.load(QString::fromLatin1(InterfaceTranslation::englishCatalogue)));
        // Installed before the sheet and the window are built, so that their texts are translated
        // as they are set.
        QCoreApplication::installTranslator(&catalogue);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        // Undoes both changes when the test ends, also after a failed check, since translator and
        // locale apply to the whole program. The guard is declared after the catalogue and so runs
        // while the catalogue still exists.
        const auto restore = qScopeGuard([&catalogue] {
            QCoreApplication::removeTranslator(&catalogue);
            QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
        });
        Settings::applyAppLanguage(AppLanguage::en, *m->q.defaults);

        open(QString());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("New download"));
        QCOMPARE(dialog->idleView()->title(), QStringLiteral("Paste the address of a page"));
        QCOMPARE(dialog->analyzeButton()->text(), QStringLiteral("Analyse"));
        grab(*dialog, QStringLiteral("add-sheet-idle-en.png"));
        dialog.reset();
        sheet.reset();

        MediaCandidate first = listed(QStringLiteral("Sunset over Venice in 4K"), 1);
        first.formats = {videoFormat(QStringLiteral("137"), 1080, {"H.264"}, 95'000'000),
                         videoFormat(QStringLiteral("136"), 720, {"H.264"})};
        MediaCandidate second = listed(QStringLiteral("Behind the scenes at the festival"), 2, MediaKind::hls);
        second.origin = MediaOrigin::html;
        MediaCandidate done = listed(QStringLiteral("Dress rehearsal"), 5);
        m->completed(done);
        const MediaCandidate video = richVideo();
        // Three openings use these two answers: the second one serves for the video when it is new
        // and again when it has been downloaded before.
        m->analysis.answers = {resultOf({first, second, done}), resultOf({video})};
        open(page);
        QTRY_COMPARE(sheet->phase().kind, Kind::done);
        CandidateListView *list = dialog->listView();
        QVERIFY(list);
        QCOMPARE(list->header()->text(), QStringLiteral("3 videos found · 2 selected"));
        QCOMPARE(dialog->downloadButton()->text(), QStringLiteral("Download 2"));
        QCOMPARE(list->rows().at(0)->formatEntries().constFirst(), QStringLiteral("Automatic"));
        grab(*dialog, QStringLiteral("add-sheet-several-en.png"));
        dialog.reset();
        sheet.reset();

        open(page);
        QTRY_COMPARE(sheet->phase().kind, Kind::done);
        SingleVideoOptionsView *form = dialog->singleVideoView();
        QVERIFY(form);
        QCOMPARE(dialog->downloadButton()->text(), QStringLiteral("Download"));
        // The preference for compatible codecs is left at its default here, so the automatic
        // choice is 720p H.264 for the same video that gives 1080p in oneVideo().
        QCOMPARE(form->qualityPicker()->itemText(0), QStringLiteral("Automatic (720p H.264)"));
        grab(*dialog, QStringLiteral("add-sheet-one-video-en.png"));
        // Seen before: the form says when.
        dialog.reset();
        sheet.reset();
        // Recorded between two openings of the same video, so the row about an earlier download
        // can be seen to depend on it.
        m->completed(video);
        open(page);
        QTRY_COMPARE(sheet->phase().kind, Kind::done);
        form = dialog->singleVideoView();
        QVERIFY(form);
        QVERIFY(form->previousRow()->isVisibleTo(form));
        grab(*dialog, QStringLiteral("add-sheet-one-video-seen-en.png"));
        form->verticalScrollBar()->setValue(form->verticalScrollBar()->maximum());
        grab(*dialog, QStringLiteral("add-sheet-one-video-subtitles-en.png"));
        form->downloadPicker()->segment(1)->click();
        QCOMPARE(form->qualityText()->text(), QStringLiteral("Best available — ~12.4 MB"));
        dialog.reset();
        sheet.reset();

        // The addresses go nowhere, as this part looks at the window's texts alone.
        QuickAddWindow window([](const QStringList &) {});
        window.present();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("New download"));
        QCOMPARE(window.downloadButton()->text(), QStringLiteral("Download"));
        grab(window, QStringLiteral("quick-add-en.png"));
    }

    void quickAdd()
    {
        QStringList routed;
        // The window hands its addresses to this function, so the list shows both what was sent
        // and that nothing was sent when it should not be.
        QuickAddWindow window([&](const QStringList &addresses) { routed << addresses; });
        window.present();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!window.downloadButton()->isEnabled());
        grab(window, QStringLiteral("quick-add.png"));
        QTest::keyClicks(window.field(), QStringLiteral("il mio video preferito"));
        QVERIFY(!window.downloadButton()->isEnabled());
        // Text that is not an address neither routes nor closes the window, even through Return,
        // so the user can correct what was typed.
        QTest::keyClick(window.field(), Qt::Key_Return);
        QVERIFY(window.isVisible());
        QVERIFY(routed.isEmpty());
        window.field()->setText(QStringLiteral("example.test/video/7"));
        QVERIFY(window.downloadButton()->isEnabled());
        grab(window, QStringLiteral("quick-add-address.png"));
        QTest::keyClick(window.field(), Qt::Key_Return);
        QVERIFY(!window.isVisible());
        QCOMPARE(routed, QStringList{"https://example.test/video/7"});
        // Each opening starts empty; Escape closes without routing.
        window.present();
        QVERIFY(window.field()->text().isEmpty());
        QTest::keyClicks(window.field(), page);
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
        // Still the one address from before: Escape hid the window without handing on the address
        // typed in it.
        QCOMPARE(routed.size(), 1);
    }

    // Where no compositor runs (offscreen here, a bare X server) transparent
    // pixels show black: the window is opaque, its corners cut by its shape,
    // and every pixel it paints is the card's colour.
    void quickAddIsOpaqueWithoutACompositor()
    {
        QuickAddWindow window([](const QStringList &) {});
        window.present();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!window.drawsTranslucent());
        QVERIFY(!window.testAttribute(Qt::WA_TranslucentBackground));
        // QWidget::grab ignores the window's shape, so the corner pixel is the one painted beneath
        // the cut. It has to be the opaque background colour.
        const QImage picture = window.grab().toImage();
        const QColor corner = picture.pixelColor(0, 0);
        QCOMPARE(corner.alpha(), 255);
        QCOMPARE(corner.rgb(), DraculaTheme::background().rgb());
        // The rounded corners come from the window's shape instead.
        const QRegion shape = window.mask();
        // An empty mask would mean that the window has no shape at all. Two opposite corners must
        // lie outside it and the middles of the top and left edges inside, so the shape cuts the
        // corners and still reaches the edges.
        QVERIFY(!shape.isEmpty());
        QVERIFY(!shape.contains(QPoint(0, 0)));
        QVERIFY(!shape.contains(QPoint(window.width() - 1, window.height() - 1)));
        QVERIFY(shape.contains(QPoint(window.width() / 2, 0)));
        QVERIFY(shape.contains(QPoint(0, window.height() / 2)));
        grab(window, QStringLiteral("quick-add-opaque.png"));
        // Where a compositor runs the corners are transparent, unshaped.
        window.hide();
        // Forces the other way of drawing, which the platform of the test would not choose by
        // itself. The transparent pixels now make the corners, so the shape has to go and the
        // corner pixel has an alpha of 0.
        window.setTranslucent(true);
        QVERIFY(window.testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(window.mask().isEmpty());
        QCOMPARE(window.grab().toImage().pixelColor(0, 0).alpha(), 0);
    }
};

// The class declares Q_OBJECT in a .cpp file, so the code moc generates for it has to be included
// below, after the class is complete.
MIVELO_GUI_TEST_MAIN(TestAddSheet)
#include "tst_AddSheet.moc"
