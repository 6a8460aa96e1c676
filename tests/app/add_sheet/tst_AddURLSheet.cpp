/*
 * Drives an AddURLSheet from its first text to the queued downloads, with scripted analysis
 * answers instead of real pages. Each test puts answers, settings or a browser pick into the
 * shared Model, makes a sheet, and starts it with appear(), startAnalysis() or openInBrowser().
 * Results come back through the event loop, so the tests wait for a phase before they read
 * candidates, selection or options. The scripts must be in place before the call that uses them.
 * The last step is usually startDownloads(), whose effect is read from the download queue and the
 * saved settings.
 */
#include "app/add_sheet/AddSheetFixture.h"
#include "app/shell/AddressRouter.h"
#include "model/DownloadItem.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTest>

using namespace AddSheetTest;
using Kind = AddURLSheet::Phase::Kind;

namespace {

// The one address most tests share. Tests that need a different address for the same sheet append
// "?v=2", which is enough to count as an edit.
const QString page = QStringLiteral("https://video.example.test/page");

// Builds on a direct candidate; the m4a extension is what sets it apart as an audio file.
// preselectedVideos() uses it for every name that starts with 'a'.
MediaCandidate audioFile(const QString &name)
{
    MediaCandidate candidate = QueueTest::Queue::candidate(name, MediaKind::direct);
    candidate.fileExtension = QStringLiteral("m4a");
    return candidate;
}

// Keeps the order of the items, so a comparison with the returned list checks the order of the
// queue as well as its contents.
QStringList titlesOf(const QList<DownloadItem *> &items)
{
    QStringList titles;
    for (const DownloadItem *item : items)
        titles << item->title();
    return titles;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name, which then runs once per row.
class TestAddURLSheet : public QObject
{
    Q_OBJECT

private:
    // Holds everything a test scripts or inspects. The sheets are locals of the test functions, so
    // they are gone before cleanup() destroys the model they work on.
    std::unique_ptr<Model> m;

private slots:
    // Runs before every test and every data row, so recorded calls, settings and queued items
    // never carry over from one row to the next.
    void init() { m = std::make_unique<Model>(); }
    void cleanup() { m.reset(); }

    void anAddressStartsAtOnce()
    {
        m->analysis.answers = {resultOf({pageVideo(QStringLiteral("a"))})};
        m->analysis.progress = {{QStringLiteral("Analisi della pagina…"), QStringLiteral("Analisi del codice della pagina…")}};
        auto sheet = m->sheet(QStringLiteral("Guarda questo: ") + page + QStringLiteral(" e dimmi"));
        // Making the sheet with an address in it starts nothing; it is appear() that begins the
        // analysis.
        QCOMPARE(sheet->phase().kind, Kind::idle);
        sheet->appear();
        QCOMPARE(sheet->phase(), AddURLSheet::Phase::analyzing(false));
        // The field keeps the whole text; the first address is analysed.
        QCOMPARE(sheet->text(), QStringLiteral("Guarda questo: ") + page + QStringLiteral(" e dimmi"));
        QCOMPARE(sheet->analyzingText(), QStringLiteral("Ricerca dei video…"));
        QVERIFY(!sheet->canAnalyze());
        QStringList seen;
        // Connected after appear(), when the first status text is already set. The list therefore
        // holds just the two scripted progress messages, in order, and not "Ricerca dei video…".
        connect(sheet.get(), &AddURLSheet::statusTextChanged, sheet.get(), [&] { seen << sheet->analyzingText(); });
        QTRY_COMPARE(sheet->phase().kind, Kind::done);
        QCOMPARE(m->analysis.calls.size(), 1);
        // The words around the address are not part of the request: from "Guarda questo: … e
        // dimmi" only the address itself reaches the analysis.
        QCOMPARE(m->analysis.calls.first().url, QUrl(page));
        QCOMPARE(m->analysis.calls.first().deep, false);
        QCOMPARE(seen, (QStringList{"Analisi della pagina…", "Analisi del codice della pagina…"}));
        QVERIFY(sheet->singleCandidate());
        QVERIFY(sheet->canDownload());
        QVERIFY(sheet->downloadIsDefault());
    }

    void withoutAnAddressItWaits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("words") << QStringLiteral("nessun indirizzo qui");
        // A well-formed address is not enough: one with the ftp scheme is treated like plain
        // words.
        QTest::newRow("another scheme") << QStringLiteral("ftp://example.test/video.mp4");
    }

    void withoutAnAddressItWaits()
    {
        QFETCH(QString, text);
        auto sheet = m->sheet(text);
        sheet->appear();
        // Asking outright for an analysis has no effect either when the text holds no usable
        // address: the phase stays idle and no call is recorded.
        sheet->startAnalysis(false);
        QCOMPARE(sheet->phase().kind, Kind::idle);
        QVERIFY(!sheet->canAnalyze());
        QVERIFY(!sheet->canDownload());
        QCOMPARE(sheet->downloadTitle(), QStringLiteral("Scarica"));
        QVERIFY(m->analysis.calls.isEmpty());
        // The same sheet becomes ready once its text holds an address, so canAnalyze() follows the
        // current text and not the one the sheet was made with.
        m->type(page);
        QVERIFY(sheet->canAnalyze());
    }

    void theDeepScanSaysSo()
    {
        m->analysis.answers = {resultOf({pageVideo(QStringLiteral("a"))})};
        auto sheet = m->sheet(page);
        // Starts without appear(). The deep flag must show up in three places: the phase, the text
        // shown while waiting, and the call made to the analysis.
        sheet->startAnalysis(true);
        QCOMPARE(sheet->phase(), AddURLSheet::Phase::analyzing(true));
        QCOMPARE(sheet->analyzingText(), QStringLiteral("Scansione approfondita in corso…"));
        QTRY_COMPARE(sheet->phase().kind, Kind::done);
        QCOMPARE(m->analysis.calls.first().deep, true);
    }

    void cancellingDropsALateResult()
    {
        // The delay keeps the answer away until after cancelAnalysis(), so that the result really
        // is a late one.
        m->analysis.delay = 150ms;
        m->analysis.answers = {resultOf({pageVideo(QStringLiteral("a")), pageVideo(QStringLiteral("b"))})};
        auto sheet = m->sheet(page);
        sheet->appear();
        sheet->cancelAnalysis();
        QCOMPARE(sheet->phase().kind, Kind::idle);
        // The scripted analysis still runs to its end after the cancellation. Waiting for that
        // end, and 50 ms more for a delivery through the event loop, is what gives a late result
        // the chance to show up; checked sooner, the phase would be idle in either case.
        QTRY_COMPARE(m->analysis.finished, 1);
        QTest::qWait(50);
        QCOMPARE(sheet->phase().kind, Kind::idle);
        QVERIFY(!sheet->result());
        QVERIFY(sheet->selected().isEmpty());
    }

    void theLastAnalysisWins()
    {
        m->analysis.delay = 80ms;
        // Answers are handed out in the order of the calls: the first analysis gets a video, the
        // second only a note. As one would end in done and the other in failed, the final phase
        // tells which of the two was kept.
        m->analysis.answers = {resultOf({pageVideo(QStringLiteral("primo"))}),
                               QStringList{QStringLiteral("nota del secondo")}};
        auto sheet = m->sheet(page);
        sheet->appear();
        m->type(page + QStringLiteral("?v=2"));
        sheet->startAnalysis(false);
        // Both analyses must have ended before the outcome counts; otherwise the first one could
        // still arrive after the checks.
        QTRY_COMPARE(m->analysis.finished, 2);
        QTRY_COMPARE(sheet->phase().kind, Kind::failed);
        QVERIFY(!sheet->result());
        QCOMPARE(sheet->phase().message, QStringLiteral("Nessun video trovato in questa pagina.\nnota del secondo"));
    }

    void aFailureShowsItsNotes()
    {
        // A plain list of strings stands for an analysis that found nothing. The message is a
        // fixed first line followed by each note on a line of its own, so two notes give three
        // lines.
        m->analysis.answers = {QStringList{QStringLiteral("Il sito richiede l'accesso."), QStringLiteral("Prova il browser.")}};
        auto sheet = m->sheet(page);
        sheet->appear();
        QTRY_COMPARE(sheet->phase().kind, Kind::failed);
        QCOMPARE(sheet->phase().message, QStringLiteral("Nessun video trovato in questa pagina.\nIl sito richiede "
                                                        "l'accesso.\nProva il browser."));
        QVERIFY(!sheet->canDownload());
        // The deep scan from the failure.
        m->analysis.answers = {resultOf({pageVideo(QStringLiteral("a"))})};
        // A failed phase does not block another start: the deep scan goes from failed through
        // analyzing to done on the same sheet.
        sheet->startAnalysis(true);
        QTRY_COMPARE(sheet->phase().kind, Kind::done);
        QCOMPARE(m->analysis.calls.last().deep, true);
    }

    void openInBrowserClosesTheSheet()
    {
        auto sheet = m->sheet(QStringLiteral("vedi ") + page);
        QSignalSpy dismissed(sheet.get(), &AddURLSheet::dismissed);
        // Works on a sheet that never appeared, and takes the address out of the surrounding text
        // just as the analysis does.
        sheet->openInBrowser();
        QCOMPARE(m->windows.browsers.size(), 1);
        QCOMPARE(m->windows.browsers.first().first, std::optional<QUrl>(QUrl(page)));
        QCOMPARE(m->windows.browsers.first().second, true);
        QCOMPARE(dismissed.size(), 1);
        // With no address in the sheet no second browser window is recorded, so the count stays at
        // 1.
        auto empty = m->sheet();
        empty->openInBrowser();
        QCOMPARE(m->windows.browsers.size(), 1);
    }

    void preselectedVideos_data()
    {
        QTest::addColumn<QStringList>("candidates"); // v: video, a: audio file, u: unavailable, d: downloaded
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("videos") << QStringList{"v1", "v2"} << QStringList{"v1", "v2"};
        QTest::newRow("videos and audio files: only the videos") << QStringList{"v1", "a1", "v2"} << QStringList{"v1", "v2"};
        QTest::newRow("only audio files: all of them") << QStringList{"a1", "a2"} << QStringList{"a1", "a2"};
        QTest::newRow("unavailable and downloaded are left out") << QStringList{"v1", "u1", "d1"} << QStringList{"v1"};
        // The unavailable video still counts as a video, so the audio file is not preselected in
        // its place. With u1 ruled out as unavailable and a1 as audio, nothing is chosen and the
        // header reads "2 video trovati · 0 selezionati".
        QTest::newRow("audio files with an unavailable video") << QStringList{"u1", "a1"} << QStringList();
    }

    void preselectedVideos()
    {
        QFETCH(QStringList, candidates);
        QFETCH(QStringList, expected);
        QList<MediaCandidate> list;
        for (const QString &name : candidates) {
            // The first letter of the name picks the kind; 'u' and 'd' start as ordinary videos
            // and are changed below.
            MediaCandidate candidate = name.startsWith(u'a') ? audioFile(name) : pageVideo(name);
            if (name.startsWith(u'u'))
                candidate.unavailableReason = QStringLiteral("Richiede un abbonamento");
            if (name.startsWith(u'd'))
                m->completed(candidate);
            list << candidate;
        }
        m->analysis.answers = {resultOf(list)};
        auto sheet = m->sheet(page);
        sheet->appear();
        QTRY_COMPARE(sheet->phase().kind, Kind::done);
        QStringList chosen;
        // Goes through the candidates in list order, since the selection itself is an unordered
        // set of ids. This makes the comparison with the expected list stable.
        for (const MediaCandidate &candidate : std::as_const(list)) {
            if (sheet->isRowSelected(candidate.id))
                chosen << candidate.title;
        }
        QCOMPARE(chosen, expected);
        // Found and selected are counted separately, each with its own singular. For v1, u1, d1
        // the header is "3 video trovati · 1 selezionato"; audio files are counted among the
        // videos too.
        QCOMPARE(sheet->listHeader(),
                 (list.size() == 1 ? QStringLiteral("1 video trovato") : QStringLiteral("%1 video trovati").arg(list.size()))
                     + (expected.size() == 1 ? QStringLiteral(" · 1 selezionato")
                                             : QStringLiteral(" · %1 selezionati").arg(expected.size())));
    }

    void selectAllAndTheButton()
    {
        MediaCandidate done = pageVideo(QStringLiteral("già"));
        // The video has to be completed in the queue before the analysis, so that the sheet can
        // recognise it and leave it out of the first selection.
        m->completed(done);
        m->analysis.answers = {resultOf({pageVideo(QStringLiteral("a")), pageVideo(QStringLiteral("b")), done})};
        auto sheet = m->sheet(page);
        sheet->appear();
        QTRY_COMPARE(sheet->phase().kind, Kind::done);
        QVERIFY(!sheet->singleCandidate());
        QVERIFY(sheet->showsCommonOptions());
        // Two of the three are preselected. The button shows a number only from two upwards: 2
        // gives "Scarica 2", while 1 and 0 both give "Scarica".
        QCOMPARE(sheet->downloadTitle(), QStringLiteral("Scarica 2"));
        QCOMPARE(sheet->selectAllTitle(), QStringLiteral("Seleziona tutti"));
        // Selecting all goes further than the preselection and includes the video already
        // downloaded, hence 3. With all rows chosen the next toggle empties the selection.
        sheet->toggleSelectAll();
        QCOMPARE(sheet->selected().size(), 3);
        QCOMPARE(sheet->selectAllTitle(), QStringLiteral("Deseleziona tutti"));
        QCOMPARE(sheet->downloadTitle(), QStringLiteral("Scarica 3"));
        sheet->toggleSelectAll();
        QVERIFY(sheet->selected().isEmpty());
        QVERIFY(!sheet->canDownload());
        QCOMPARE(sheet->downloadTitle(), QStringLiteral("Scarica"));
        // A downloaded video is only left out by default; chosen by hand, it can be downloaded
        // again.
        sheet->setRowSelected(done.id, true);
        QVERIFY(sheet->canDownload());
        QCOMPARE(sheet->downloadTitle(), QStringLiteral("Scarica"));
    }

    void aPlaylistOfOneIsAList()
    {
        // The second argument marks the result as a playlist. The same single video without it
        // would be shown alone, as in anAddressStartsAtOnce().
        m->analysis.answers = {resultOf({pageVideo(QStringLiteral("a"))}, true)};
        auto sheet = m->sheet(page);
        sheet->appear();
        QTRY_COMPARE(sheet->phase().kind, Kind::done);
        QVERIFY(!sheet->singleCandidate());
        QVERIFY(sheet->showsCommonOptions());
        QCOMPARE(sheet->listHeader(), QStringLiteral("Playlist · 1 elemento"));
    }

    void audioOnlySwitchRestoresTheQuality()
    {
        m->q.defaults->setString(SettingsKey::quality, QStringLiteral("audioOnly"));
        // The sheet opens in audio only, so it has no video quality of its own to go back to; the
        // first switch off must take p720 from this setting.
        m->q.defaults->setString(SettingsKey::lastVideoQuality, QStringLiteral("p720"));
        m->analysis.answers = {resultOf({pageVideo(QStringLiteral("a")), pageVideo(QStringLiteral("b"))})};
        auto sheet = m->sheet(page);
        sheet->appear();
        QTRY_COMPARE(sheet->phase().kind, Kind::done);
        QVERIFY(sheet->isAudioOnly());
        sheet->setAudioOnly(false);
        QCOMPARE(sheet->options().quality, QualityPreset::p720);
        DownloadOptions options = sheet->options();
        options.quality = QualityPreset::p1080;
        sheet->setOptions(options);
        sheet->setAudioOnly(true);
        QCOMPARE(sheet->options().quality, QualityPreset::audioOnly);
        // Switching on twice must not replace the remembered p1080 with audioOnly, or the switch
        // off below would have no video quality to restore.
        sheet->setAudioOnly(true);
        sheet->setAudioOnly(false);
        QCOMPARE(sheet->options().quality, QualityPreset::p1080);
    }

    // An address the router fills the blank sheet with is analysed at once;
    // the same address again, or another one, leaves the sheet at work as
    // it is (the other waits for it).
    void aFilledSheetStarts()
    {
        // The second answer is there to be noticed: if either of the later openSheet() calls
        // started an analysis, "b" would have been served and the call count would be 2.
        m->analysis.answers = {resultOf({pageVideo(QStringLiteral("a"))}), resultOf({pageVideo(QStringLiteral("b"))})};
        auto sheet = m->sheet();
        sheet->appear();
        QCOMPARE(sheet->phase().kind, Kind::idle);
        m->model->addresses().openSheet(page);
        QCOMPARE(sheet->text(), page);
        QCOMPARE(sheet->phase().kind, Kind::analyzing);
        QTRY_COMPARE(sheet->phase().kind, Kind::done);
        QCOMPARE(sheet->result()->candidates.first().title, QStringLiteral("a"));
        const QString other = QStringLiteral("https://video.example.test/other");
        m->model->addresses().openSheet(page);
        m->model->addresses().openSheet(other);
        QCOMPARE(sheet->text(), page);
        QCOMPARE(sheet->phase().kind, Kind::done);
        QCOMPARE(m->analysis.calls.size(), 1);
        // Only the other address waits. The one already in the sheet is not put in the queue a
        // second time.
        QCOMPARE(m->model->addresses().waitingAddresses(), QStringList{other});
    }

    void aBrowserPickIsShownWithoutAnalysis()
    {
        MediaCandidate picked = QueueTest::Queue::candidate(QStringLiteral("dal browser"), MediaKind::hls);
        picked.origin = MediaOrigin::browser;
        // Copied from the pick, so both have the same id. The formats and subtitles then added are
        // what the sheet can learn only by resolving the pick.
        MediaCandidate resolved = picked;
        resolved.formats = {videoFormat(QStringLiteral("f1080"), 1080, {"H.264"}),
                            videoFormat(QStringLiteral("f720"), 720, {"H.264"})};
        resolved.subtitles = QList<SubtitleTrack>{{QStringLiteral("it"), QStringLiteral("Italiano"), false}};
        m->analysis.resolved = resolved;
        m->q.defaults->setBoolean(SettingsKey::downloadSubtitles, true);
        m->q.defaults->setString(SettingsKey::subtitleLanguages, QStringLiteral("it"));
        // The answer of the analysis that the pick interrupts. If it were still applied, "a" would
        // take the place of the picked video.
        m->analysis.answers = {resultOf({pageVideo(QStringLiteral("a"))})};

        auto sheet = m->sheet(page);
        sheet->appear();
        QCOMPARE(sheet->phase().kind, Kind::analyzing);
        // A pick while analysing: the analysis is dropped, the pick shown.
        m->model->addresses().openPick(AppModel::BrowserPick{picked, QStringLiteral("height:720"), QStringLiteral("La pagina")});
        // The sheet takes the pick over at once and empties it in the model, so it cannot be shown
        // twice.
        QVERIFY(!m->model->browserPick());
        QCOMPARE(sheet->text(), AppModel::fullText(picked.pageURL));
        QCOMPARE(sheet->analyzingText(), QStringLiteral("Lettura delle qualità e dei sottotitoli del video…"));
        QTRY_COMPARE(sheet->phase().kind, Kind::done);
        // Leaves time for the dropped analysis to deliver its answer, and for a second resolution
        // to start, before the checks that neither had an effect.
        QTest::qWait(80);
        QCOMPARE(m->analysis.resolutions, 1);
        QVERIFY(sheet->singleCandidate());
        QCOMPARE(sheet->result()->pageTitle, QStringLiteral("La pagina"));
        // The pick named a height, not a format: "height:720" is matched to f720 once the resolved
        // formats are known.
        QCOMPARE(sheet->singleFormat(), QStringLiteral("f720"));
        // Comes from the two settings above: subtitles are wanted, in "it", and the resolved video
        // has such a track.
        QCOMPARE(sheet->selectedSubtitles(), QSet<QString>{"sub:it"});
        QCOMPARE(sheet->selected(), QSet<QUuid>{picked.id});
    }

    void aPendingPickIsTakenWhenTheSheetAppears()
    {
        MediaCandidate picked = QueueTest::Queue::candidate(QStringLiteral("scelto"));
        // The pick comes before there is a sheet, so it stays in the model until appear() looks
        // for it. It takes precedence over the address in the text, which is not analysed.
        m->model->addresses().openPick(AppModel::BrowserPick{picked, std::nullopt, std::nullopt});
        auto sheet = m->sheet(page);
        sheet->appear();
        QTRY_COMPARE(sheet->phase().kind, Kind::done);
        QVERIFY(m->analysis.calls.isEmpty());
        // Without a page title the pick's own title is used, and without a requested format none
        // is preset.
        QCOMPARE(sheet->result()->pageTitle, QStringLiteral("scelto"));
        QCOMPARE(sheet->singleFormat(), QString());
    }

    void scaricaQueuesTheChosenVideosAtTheTop()
    {
        // An older item in the queue, to show that the new ones go above it and keep their own
        // order: a, then c, then this one.
        m->q.add(QStringLiteral("vecchio"));
        MediaCandidate a = pageVideo(QStringLiteral("a"));
        MediaCandidate b = pageVideo(QStringLiteral("b"));
        MediaCandidate c = pageVideo(QStringLiteral("c"));
        m->analysis.answers = {resultOf({a, b, c})};
        auto sheet = m->sheet(page);
        QSignalSpy dismissed(sheet.get(), &AddURLSheet::dismissed);
        sheet->appear();
        QTRY_COMPARE(sheet->phase().kind, Kind::done);
        sheet->setRowSelected(b.id, false);
        // The spaces around the typed name are dropped, both in the title and in the stored custom
        // name.
        sheet->setName(c.id, QStringLiteral("  Il terzo  "));
        sheet->setRowFormat(a.id, QStringLiteral("137"));
        const QString own = m->q.path(QStringLiteral("propria"));
        m->folders.answers = {QUrl::fromLocalFile(own)};
        sheet->chooseRowFolder(c.id);
        // The folder panel opens at the sheet's common destination, while its answer applies to
        // this one row only.
        QCOMPARE(m->folders.starts, QList<QUrl>{sheet->destination()});
        QCOMPARE(sheet->rowFolder(c.id), std::optional<QUrl>(QUrl::fromLocalFile(own)));
        sheet->startDownloads();

        QCOMPARE(titlesOf(m->downloads().items()), (QStringList{"a", "Il terzo", "vecchio"}));
        DownloadItem *first = m->downloads().items().at(0);
        DownloadItem *second = m->downloads().items().at(1);
        QCOMPARE(first->options().formatID, QStringLiteral("137"));
        // Neither the row nor the sheet had a folder chosen, so the item carries no path of its
        // own.
        QCOMPARE(first->options().destinationPath, std::nullopt);
        QCOMPARE(second->customName(), QStringLiteral("Il terzo"));
        QCOMPARE(second->options().destinationPath, own);
        QCOMPARE(dismissed.size(), 1);
        QVERIFY(sheet->isDismissed());
    }

    // Return in the address field: the results of the address as it stands
    // are downloaded with every choice made in them; an edited address, or
    // a failed analysis, is analysed again.
    void returnInTheAddressField_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("chooseNothing");
        QTest::addColumn<QStringList>("queued");
        // Counts the analysis started by appear() as well, so 1 means that Return started none and
        // 2 that it started one more.
        QTest::addColumn<int>("analyses");
        QTest::newRow("results, same address") << false << false << false << QStringList{"Il primo", "b"} << 1;
        QTest::newRow("results, nothing chosen") << false << false << true << QStringList{} << 1;
        QTest::newRow("results, edited address") << false << true << false << QStringList{} << 2;
        QTest::newRow("failed, same address") << true << false << false << QStringList{} << 2;
    }

    void returnInTheAddressField()
    {
        QFETCH(bool, fails);
        QFETCH(bool, edit);
        QFETCH(bool, chooseNothing);
        QFETCH(QStringList, queued);
        QFETCH(int, analyses);
        const MediaCandidate a = pageVideo(QStringLiteral("a"));
        const MediaCandidate b = pageVideo(QStringLiteral("b"));
        const MediaCandidate c = pageVideo(QStringLiteral("c"));
        // The second answer serves the rows that analyse again. Its video "altro" is expected in
        // no queue: Return starts the analysis but does not download what it finds.
        m->analysis.answers = {fails ? ScriptedAnalysis::Answer(QStringList{QStringLiteral("niente")})
                                     : ScriptedAnalysis::Answer(resultOf({a, b, c})),
                               resultOf({pageVideo(QStringLiteral("altro"))})};
        auto sheet = m->sheet(page);
        sheet->appear();
        QTRY_COMPARE(sheet->phase().kind, fails ? Kind::failed : Kind::done);
        const QString own = m->q.path(QStringLiteral("propria"));
        if (!fails) {
            sheet->setRowSelected(c.id, false);
            sheet->setName(a.id, QStringLiteral("Il primo"));
            m->folders.answers = {QUrl::fromLocalFile(own)};
            sheet->chooseRowFolder(a.id);
            if (chooseNothing) {
                sheet->setRowSelected(a.id, false);
                sheet->setRowSelected(b.id, false);
            }
        }
        if (edit)
            m->type(page + QStringLiteral("?v=2"));

        sheet->submitAddress();
        // Rows that download or do nothing pass here at once; the others wait for their second
        // answer.
        QTRY_VERIFY(sheet->phase().kind != Kind::analyzing);
        QCOMPARE(int(m->analysis.calls.size()), analyses);
        QCOMPARE(titlesOf(m->downloads().items()), queued);
        // The sheet closes only when something was queued. With nothing chosen it stays open, so
        // the user can still change the selection.
        QCOMPARE(sheet->isDismissed(), !queued.isEmpty());
        if (!queued.isEmpty()) {
            // The first item is "Il primo", the row that was given its own folder.
            QCOMPARE(m->downloads().items().at(0)->options().destinationPath, own);
        } else if (analyses == 1) {
            // Nothing to download: the choices stay as they were.
            QCOMPARE(sheet->name(a), QStringLiteral("Il primo"));
            QCOMPARE(sheet->rowFolder(a.id), std::optional<QUrl>(QUrl::fromLocalFile(own)));
        }
    }

    void aReplacedItemGoes()
    {
        DownloadItem *old = m->completed(pageVideo(QStringLiteral("vecchio")));
        QFile::remove(old->fileURL()->toLocalFile());
        // Sets both the item to be replaced and the text for the sheet, which is why the text can
        // be dereferenced below.
        m->model->downloadAgain({old});
        QVERIFY(m->model->replacingItemID());
        m->analysis.answers = {resultOf({pageVideo(QStringLiteral("nuovo"))})};
        auto sheet = m->sheet(*m->model->addSheetText());
        sheet->appear();
        QTRY_COMPARE(sheet->phase().kind, Kind::done);
        sheet->startDownloads();
        // The old item leaves the queue when its replacement enters it, and the mark in the model
        // is cleared, so a later download replaces nothing.
        QCOMPARE(titlesOf(m->downloads().items()), QStringList{"nuovo"});
        QVERIFY(!m->model->replacingItemID());
    }

    void rememberedConversionAnswersAreStored()
    {
        MediaCandidate vp9 = pageVideo(QStringLiteral("vp9"), {videoFormat(QStringLiteral("v"), 1080, {"VP9"})});
        m->analysis.answers = {resultOf({vp9})};
        auto sheet = m->sheet(page);
        sheet->appear();
        QTRY_COMPARE(sheet->phase().kind, Kind::done);
        sheet->setAV1(AV1Choice{true, QStringLiteral("VP9"), true, true, false, true});
        sheet->startDownloads();
        // The answers go to two places: the settings, for later downloads, and the options of the
        // queued item. Deleting the original is stored as delete_ in the first and as a false
        // keepOriginalValue in the second.
        QCOMPARE(Settings::current<AV1Conversion>(*m->q.defaults), AV1Conversion::always);
        QCOMPARE(Settings::current<AV1KeepOriginal>(*m->q.defaults), AV1KeepOriginal::delete_);
        const DownloadOptions options = m->downloads().items().constFirst()->options();
        QCOMPARE(options.convertAV1Value, true);
        QCOMPARE(options.keepOriginalValue, false);
    }

    void theCommonFolder()
    {
        m->analysis.answers = {resultOf({pageVideo(QStringLiteral("a")), pageVideo(QStringLiteral("b"))})};
        auto sheet = m->sheet(page);
        sheet->appear();
        QTRY_COMPARE(sheet->phase().kind, Kind::done);
        QCOMPARE(sheet->destination(), DownloadOptions::downloadFolder(*m->q.defaults));
        // Going back to the settings' folder is offered only while the sheet's destination is a
        // different one.
        QVERIFY(!sheet->offersSettingsFolder());
        // Cancelling the panel changes nothing; choosing the same folder with a
        // trailing slash still is the settings' folder.
        m->folders.answers = {std::nullopt, QUrl::fromLocalFile(m->q.downloads() + u'/')};
        sheet->chooseDestination();
        QCOMPARE(sheet->destination(), DownloadOptions::downloadFolder(*m->q.defaults));
        sheet->chooseDestination();
        QVERIFY(!sheet->offersSettingsFolder());
        const QUrl other = QUrl::fromLocalFile(m->q.path(QStringLiteral("altrove")));
        m->folders.answers = {other};
        sheet->chooseDestination();
        QCOMPARE(sheet->destination(), other);
        QVERIFY(sheet->offersSettingsFolder());
        sheet->openDestination();
        QCOMPARE(m->files.opened, QList<QUrl>{other});
        // A new analysis keeps the folder chosen in the sheet.
        m->analysis.answers = {resultOf({pageVideo(QStringLiteral("c")), pageVideo(QStringLiteral("d"))})};
        sheet->startAnalysis(false);
        QTRY_COMPARE(sheet->phase().kind, Kind::done);
        QCOMPARE(sheet->destination(), other);
        sheet->startDownloads();
        // No row has a folder of its own here, so the common one is written into the options of
        // each item.
        for (const DownloadItem *item : m->downloads().items())
            QCOMPARE(item->options().destinationPath, other.toLocalFile());
        sheet->useSettingsFolder();
        QVERIFY(!sheet->offersSettingsFolder());
    }

    void aTypedNameNeverLeavesTheChosenFolder()
    {
        // The name the user types is made a safe file name: no path
        // separator and no leading dots survive, so the finished file stays
        // in the folder of the download.
        m->q.useFakeEngine();
        MediaCandidate clip = pageVideo(QStringLiteral("clip"));
        m->analysis.answers = {resultOf({clip})};
        auto sheet = m->sheet(page);
        sheet->appear();
        QTRY_COMPARE(sheet->phase().kind, Kind::done);
        const QString folder = m->q.path(QStringLiteral("scelta"));
        // The fake engine writes a real file, so the chosen folder is created first.
        QDir().mkpath(folder);
        m->folders.answers = {QUrl::fromLocalFile(folder)};
        sheet->chooseDestination();
        sheet->setName(clip.id, QStringLiteral("../../fuori/di/qui"));
        sheet->startDownloads();
        DownloadItem *item = m->downloads().items().constFirst();
        // The leading "../../" disappears and the inner separators become spaces:
        // "../../fuori/di/qui" gives "fuori di qui", to which the download adds ".mp4".
        QCOMPARE(item->customName(), QStringLiteral("fuori di qui"));
        QTRY_VERIFY_WITH_TIMEOUT(item->state().isFinished(), 20000);
        // A failed download is finished too, so the state is checked separately, with its message
        // printed when it is not completed.
        QVERIFY2(item->state().is(DownloadState::completed), qPrintable(item->state().failureMessage()));
        const QFileInfo file(item->fileURL()->toLocalFile());
        QCOMPARE(file.absolutePath(), folder);
        QCOMPARE(file.fileName(), QStringLiteral("fuori di qui.mp4"));
    }
};

// The class with Q_OBJECT is declared in a source file, so its generated meta-object code has to
// be included below, after the class; without it the test does not link.
MIVELO_TEST_MAIN(TestAddURLSheet)
#include "tst_AddURLSheet.moc"
