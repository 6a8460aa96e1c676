// The main window's download list under the engine's full progress rate:
// 8 downloads each receiving 10 progress reports a second for 10 s (as the
// engine's output lines are applied on the main thread). Measures the main
// thread's CPU time with the window idle, with the same reports while the
// window is hidden (the reference: what delivering them costs any window),
// and with the window shown, in the same run; the list's own cost is the
// difference to the reference, and the goal is under 2 % of a core.
//
//   bench_list_repaint [seconds]      (default 10; the window renders offscreen)

#include "app/shell/AppModel.h"
#include "app/shell/AppModelFixture.h"
#include "app/main_window/DownloadListModel.h"
#include "app/updates/UpdateGate.h"
#include "app/shell/WindowActions.h"
#include "base/ChoiceDialog.h"
#include "platform/FileManager.h"
#include "platform/FilePreviewer.h"
#include "app/main_window/DownloadListFixture.h"
#include "support/BenchTiming.h"
#include "support/IsolatedEnvironment.h"
#include "support/QuietUpkeep.h"
#include "tools/ComponentCheck.h"
#include "tools/ToolUpkeep.h"
#include "ui/main_window/MainWindow.h"
#include "ui/theme/DraculaTheme.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

class NoFiles final : public FileManager
{
public:
    void reveal(const QList<QUrl> &) override {}
    void open(const QUrl &) override {}
};

class NoPreview final : public FilePreviewer
{
public:
    void preview(const QList<QUrl> &) override {}
};


// Runs the event loop for the time, with the tick (if any) every interval;
// returns the main thread's CPU seconds spent.
double measure(double seconds, std::chrono::milliseconds interval, const std::function<void()> &tick)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    if (tick) {
        QObject::connect(&timer, &QTimer::timeout, tick);
        timer.start(interval);
    }
    const double start = TestSupport::threadCpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(qint64(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    timer.stop();
    return TestSupport::threadCpuSeconds() - start;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestSupport::IsolatedEnvironment isolated;
    QApplication app(argc, argv);
    DraculaTheme::apply(app);
    const double seconds = argc > 1 ? std::max(1.0, QString::fromLocal8Bit(argv[1]).toDouble()) : 10.0;
    constexpr int downloads = 8;
    constexpr int reportsPerSecond = 10;

    // Restored from a saved list, so that nothing starts by itself; the
    // bench applies the progress.
    QueueTest::Queue q;
    QList<DownloadItem::Record> records;
    for (int i = downloads; i >= 1; --i)
        records << ListTest::record(i, QStringLiteral("Video %1 — a title of ordinary length for the row").arg(i),
                                    QStringLiteral("https://www.example.com/watch?v=%1").arg(i), DownloadState::queued);
    DownloadManager &manager = ListTest::restore(q, records);
    for (DownloadItem *item : manager.items()) {
        item->setState(DownloadState::downloading);
        item->setTotalBytes(400'000'000);
        item->setDownloadedBytes(4'000'000);
        item->setFraction(0.01);
    }

    NoFiles files;
    NoPreview preview;
    TestSupport::QuietUpkeep upkeep;
    UpdateGate gate;
    WindowActions windows;
    AppModel model(AppTest::collaborators(q, upkeep, gate, windows));
    q.engine->setYtdlpStatus(EngineManager::Status::readyWith(QStringLiteral("2025.01.01")));
    q.engine->setFfmpegURL(QUrl::fromLocalFile(QStringLiteral("/usr/bin/true")));
    MainWindow window(model, *q.defaults, MainWindow::Services{.files = files, .previewer = preview});
    window.show();
    measure(1.0, std::chrono::milliseconds(0), {});

    const double idle = measure(seconds, std::chrono::milliseconds(0), {});

    // One report every 1000 / (8 × 10) ms, the items in turn, as the engine's
    // lines would be applied: bytes, fraction, speed and time left.
    qint64 reports = 0;
    const QList<DownloadItem *> items = manager.items();
    const auto report = [&] {
        DownloadItem *item = items.at(int(reports % downloads));
        const qint64 step = reports / downloads + 1;
        const qint64 bytes = std::min<qint64>(step * 137'000 + 4'000'000, 399'000'000);
        item->setDownloadedBytes(bytes);
        item->setFraction(double(bytes) / double(*item->totalBytes()));
        item->setBytesPerSecond(1'370'000.0 + double(step % 7) * 11'000.0);
        item->setEtaSeconds(double(*item->totalBytes() - bytes) / 1'370'000.0);
        ++reports;
    };
    const auto interval = std::chrono::milliseconds(1000 / (downloads * reportsPerSecond));

    // The reference: the same reports with the window hidden (the cost of
    // delivering them on the main thread, which any window pays).
    window.hide();
    const double delivery = measure(seconds, interval, report);
    const qint64 deliveredReports = reports;
    window.show();
    measure(0.5, std::chrono::milliseconds(0), {});

    reports = 0;
    const qint64 changesBefore = window.rows().reportedRowChanges();
    const double loaded = measure(seconds, interval, report);
    const qint64 rowChanges = window.rows().reportedRowChanges() - changesBefore;

    const auto share = [seconds](double cpu) { return cpu / seconds * 100.0; };
    std::printf("list_repaint: %d downloads, %d reports/s each, %.0f s per phase\n", downloads, reportsPerSecond, seconds);
    std::printf("  reports applied:                %lld (%.1f/s); reference phase %lld\n", static_cast<long long>(reports),
                double(reports) / seconds, static_cast<long long>(deliveredReports));
    std::printf("  row repaints reported:          %lld (%.1f/s per row)\n", static_cast<long long>(rowChanges),
                double(rowChanges) / seconds / downloads);
    std::printf("  main thread CPU, idle window:   %.3f s (%.2f %% of a core)\n", idle, share(idle));
    std::printf("  main thread CPU, hidden window: %.3f s (%.2f %% of a core) reference: delivering the reports\n",
                delivery, share(delivery));
    std::printf("  main thread CPU, shown window:  %.3f s (%.2f %% of a core)\n", loaded, share(loaded));
    std::printf("  the list's own cost:            %.2f %% of a core (goal: under 2 %%); ratio to the reference %.2f\n",
                share(loaded) - share(delivery), delivery > 0 ? loaded / delivery : 0.0);
    std::printf("  against the idle window:        %.2f %% of a core, delivery included\n", share(loaded) - share(idle));
    return 0;
}
