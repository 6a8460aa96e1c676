// Loading and saving the download list against a bare QJsonDocument parse
// and write of the same file, for 1,000 and 10,000 items.
#include "SampleRecords.h"
#include "queue/DownloadListStore.h"
#include "support/BenchTiming.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Each ratio divides the store's best time by the bare one, so 2.00x means the store took twice as
// long.
void measure(int count)
{
    QTemporaryDir dir;
    QList<DownloadItem::Record> records;
    for (int i = 0; i < count; ++i)
        records.append(sampleRecord(i));
    DownloadListStore store([&] { return records; }, dir.path());
    // Writes the file that both the store and the bare parse read below, so this save has to come
    // before any timing.
    store.save();
    const QString path = store.listPath();

    // The larger list gets fewer repeats: 10000 items run 3 times, 1000 items run 10 times.
    const int runs = count >= 10000 ? 3 : 10;
    const double load = TestSupport::bestOf(runs, [&] {
        if (store.load().size() != count)
            qFatal("load lost records");
    });
    const double save = TestSupport::bestOf(runs, [&] { store.save(); });

    // The same file, parsed and written back by QJsonDocument alone.
    const double bareLoad = TestSupport::bestOf(runs, [&] {
        // Opened inside the timed work, so that each run pays for opening and reading as well as
        // parsing.
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        if (document.array().size() != count)
            qFatal("bare parse lost records");
    });
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    // Parsed once outside the clock, so that the bare write is charged only for serializing and
    // writing.
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    const QString copy = dir.filePath(QStringLiteral("copy.json"));
    const double bareSave = TestSupport::bestOf(runs, [&] {
        // The destructor closes the file within the timed run, so flushing Qt's buffer counts too.
        QFile out(copy);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(document.toJson(QJsonDocument::Compact));
    });

    std::printf("%6d items (%.1f MB): load %.1f ms / bare parse %.1f ms = %.2fx;  save %.1f ms / bare write %.1f ms = %.2fx\n",
                count, file.size() / 1e6, load, bareLoad, load / bareLoad, save, bareSave, save / bareSave);
    // Shows this line before the next, longer measurement even when the output goes to a pipe.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    measure(1000);
    measure(10000);
    return 0;
}
