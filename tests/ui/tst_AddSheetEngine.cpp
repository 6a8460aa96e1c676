// test-options: gui integration timeout=300
#include "analysis/CookieExporter.h"
#include "analysis/ExtractionService.h"
#include "analysis/FallbackStages.h"
#include "app/add_sheet/AddSheetFixture.h"
#include "app/shell/AddressRouter.h"
#include "app/shell/AppModelFixture.h"
#include "model/DownloadItem.h"
#include "platform/FilePreviewer.h"
#include "support/Await.h"
#include "support/QuietUpkeep.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/TestMedia.h"
#include "ui/add_sheet/AddSheetPresenter.h"
#include "ui/add_sheet/AddURLSheetDialog.h"
#include "ui/main_window/MainWindow.h"
#include "ui/theme/DraculaButton.h"
#include "ui/theme/DraculaTheme.h"

#include <QApplication>
#include <QMimeData>

using namespace AddSheetTest;
using namespace TestSupport;

namespace {

// Runs one pasted address through the whole application: a local server offers a page with a
// video, the real tools analyse it, and the file that lands in the download folder is compared
// with the one served. The queue fixture is built first and has its engine and extraction replaced
// before the manager is made; the model and the main window then sit on top of it. From the paste
// onwards the test acts through the sheet and its button, and reads the outcome from the manager's
// single item. The analysis and the download may each wait 90 s, 180 s together, which stays
// within the 300 s in the test options.
constexpr int toolTimeout = 90'000;

class NoPreviews final : public FilePreviewer
{
public:
    void preview(const QList<QUrl> &) override {}
};

// A file that cannot be opened gives a marker instead of empty bytes, so a missing download does
// not pass for an empty file.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

// The add sheet with Debian's yt-dlp and ffmpeg against a page of a local server.
class TestAddSheetEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { DraculaTheme::apply(*qApp); }

    void aPastedAddressIsAnalysedAndDownloaded()
    {
        const QString media = TestMedia::h264Mp4();
        QVERIFY(!media.isEmpty());
        TestHttpServer server;
        // The video's address is relative, so the analysis has to resolve it against the server's
        // own address to reach the second route.
        server.route(QStringLiteral("/concerto"),
                     HttpResponse::html(QStringLiteral("<!doctype html><html><head><title>Il concerto</title></head>"
                                                       "<body><video src=\"/media/clip.mp4\" controls></video>"
                                                       "</body></html>")));
        server.route(QStringLiteral("/media/clip.mp4"), HttpResponse::file(media));

        QueueTest::Queue q;
        // Embedding metadata would rewrite the downloaded file, and the last check needs it byte
        // for byte as served.
        q.defaults->setBoolean(SettingsKey::embedMetadata, false);
        // The real tools in place of the fixture's stand-ins.
        auto engine = std::make_unique<EngineManager>(*q.defaults, EngineManager::Configuration::standard());
        await(engine->refresh());
        QVERIFY(engine->ytdlpURL());
        auto extraction = std::make_unique<ExtractionService>(*engine, FallbackStages::standard(*engine),
                                                              CookieExporter::standard());
        // Moving the pointers leaves the EngineManager where it is, so the reference the
        // extraction holds stays valid.
        q.extraction = std::move(extraction);
        q.engine = std::move(engine);
        RecordingFiles files;
        DownloadManager::Hooks hooks;
        hooks.fileManager = &files;
        // Comes after the replacements, so that the manager is made with the real tools in place.
        q.make(hooks);
        TestSupport::QuietUpkeep upkeep;
        UpdateGate gate;
        RecordingWindows windows;
        AppModel model(AppTest::collaborators(q, upkeep, gate, windows));
        NoPreviews previewer;
        MainWindow window(model, *q.defaults, MainWindow::Services{.files = files, .previewer = previewer});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Pasting the address opens the sheet, which analyses the page.
        const QUrl page = server.url(QStringLiteral("/concerto"));
        QMimeData pasted;
        pasted.setText(page.toString());
        model.addresses().paste(&pasted);
        AddURLSheetDialog *dialog = window.addSheet().dialog();
        QVERIFY(dialog);
        AddURLSheet &sheet = dialog->sheet();
        QCOMPARE(sheet.text(), page.toString());
        // Waits for the analysis to end in whatever way, not for success: a failure stops the wait
        // at once and the next check prints its message.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.phase().is(AddURLSheet::Phase::Kind::analyzing), toolTimeout);
        QVERIFY2(sheet.phase().is(AddURLSheet::Phase::Kind::done), qPrintable(sheet.phase().message));
        QVERIFY(sheet.result());
        QVERIFY(!sheet.result()->candidates.isEmpty());
        // The engine's reading of the page comes first; only it is queued.
        const MediaCandidate video = sheet.result()->candidates.constFirst();
        // Sets each row explicitly, so the selection the analysis left does not matter: with three
        // candidates the first is turned on and the other two off, and one item is queued.
        for (const MediaCandidate &candidate : sheet.result()->candidates)
            sheet.setRowSelected(candidate.id, candidate.id == video.id);
        QVERIFY(dialog->downloadButton()->isEnabled());
        QTest::mouseClick(dialog->downloadButton(), Qt::LeftButton);
        QTRY_VERIFY(!window.addSheet().dialog());
        QCOMPARE(model.addSheetText(), std::nullopt);

        QCOMPARE(q.manager->items().size(), 1);
        DownloadItem *item = q.manager->items().constFirst();
        QCOMPARE(item->candidate()->id, video.id);
        QTRY_VERIFY_WITH_TIMEOUT(item->state().isFinished(), toolTimeout);
        QVERIFY2(item->state().is(DownloadState::completed), qPrintable(item->state().failureMessage()));
        QVERIFY(item->fileURL());
        const QString file = item->fileURL()->toLocalFile();
        // The file lies directly in the download folder, not in a subfolder.
        QCOMPARE(QFileInfo(file).absolutePath(), q.downloads());
        QVERIFY(contents(file) == contents(media));
    }
};

MIVELO_GUI_TEST_MAIN(TestAddSheetEngine)
#include "tst_AddSheetEngine.moc"
