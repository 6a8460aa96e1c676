// Lines per second through ProcessRunner's line callback, against reading
// the same tool's output with a plain QProcess readAll loop, and the peak
// memory while doing so (with collectStdout false only the unfinished line
// is kept, so memory stays flat).
//
// The producer is `cat` of a file of engine-like lines (download progress and
// FFmpeg progress keys, 57 bytes a line on average), faster than either
// reader: what is measured is the reading side. The file is made once and
// kept in the benchmarks' cache folder (MIVELO_TEST_CACHE, else
// $TMPDIR/mivelo-test-cache). Both sides' CPU time is printed: the calling
// thread's and the whole process's (helper threads included).
//
//   bench_runner [lines] [rounds]

#include "base/ProcessRunner.h"
#include "support/IsolatedEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>

namespace {

long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double seconds(const rusage &usage)
{
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU time of the calling (main) thread, in seconds.
double threadCpu()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return seconds(usage);
}

// CPU time of the whole process, every thread, in seconds.
double processCpu()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage);
}

// The file of lines, made once: three download-progress lines of the engine
// for every FFmpeg progress key.
QString linesFile(qint64 lineCount)
{
    const QString path = TestSupport::testCacheDirectory() + QStringLiteral("/runner-lines-%1.txt").arg(lineCount);
    if (QFileInfo::exists(path))
        return path;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QByteArray block;
    for (qint64 line = 0; line < lineCount; ++line) {
        if (line % 4 == 3) {
            block += "out_time_ms=" + QByteArray::number(line * 40000) + '\n';
        } else {
            block += "[download] " + QByteArray::number(double(line % 1000) / 10.0, 'f', 1).rightJustified(5)
                     + "% of ~ 812.34MiB at    3.21MiB/s ETA 04:12 (frag " + QByteArray::number(line % 2048)
                     + "/2048)\n";
        }
        if (block.size() > (1 << 20)) {
            file.write(block);
            block.clear();
        }
    }
    file.write(block);
    return file.commit() ? path : QString();
}

struct Measure
{
    double cpu = 0;
    double processCpu = 0;
    double seconds = 0;
    qint64 lines = 0;
    qint64 bytes = 0;
};

// The reference: the tool's output read with readAll as it arrives, nothing
// else done with it.
Measure plainRead(const QString &program, const QStringList &arguments)
{
    Measure result;
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                     [&] { result.bytes += process.readAll().size(); });
    QObject::connect(&process, &QProcess::finished, &loop, [&] {
        result.bytes += process.readAll().size();
        loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    const double cpu0 = threadCpu();
    const double process0 = processCpu();
    process.start(program, arguments, QIODevice::ReadOnly);
    loop.exec();
    result.seconds = clock.nsecsElapsed() / 1e9;
    result.cpu = threadCpu() - cpu0;
    result.processCpu = processCpu() - process0;
    return result;
}

Measure runnerLines(const QString &program, const QStringList &arguments, bool collectStdout)
{
    Measure result;
    QElapsedTimer clock;
    clock.start();
    const double cpu0 = threadCpu();
    const double process0 = processCpu();
    const ProcessRunner::Output output = QCoro::waitFor(ProcessRunner::run(
        program, arguments, collectStdout, [&result](const QString &line) {
            ++result.lines;
            result.bytes += line.size() + 1;
        }));
    result.seconds = clock.nsecsElapsed() / 1e9;
    result.cpu = threadCpu() - cpu0;
    result.processCpu = processCpu() - process0;
    if (output.status != 0)
        std::fprintf(stderr, "tool ended with status %d\n", output.status);
    return result;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qint64 lineCount = args.size() > 1 ? args.at(1).toLongLong() : 1'000'000;
    const int rounds = args.size() > 2 ? args.at(2).toInt() : 15;

    const QString cat = QStandardPaths::findExecutable(QStringLiteral("cat"));
    const QString lines = linesFile(lineCount);
    if (cat.isEmpty() || lines.isEmpty()) {
        std::fprintf(stderr, "cat not found, or the file of lines cannot be written\n");
        return 1;
    }
    const QStringList arguments{lines};

    // Warm up the page cache and the allocator.
    plainRead(cat, arguments);
    runnerLines(cat, arguments, false);

    const long baseKiB = peakResidentKiB();
    std::vector<double> plainRates;
    std::vector<double> runnerRates;
    std::vector<double> ratios;
    std::vector<double> plainCpu;
    std::vector<double> runnerCpu;
    std::vector<double> plainProcessCpu;
    std::vector<double> runnerProcessCpu;
    qint64 plainBytes = 0;
    qint64 runnerLinesSeen = 0;
    for (int round = 0; round < rounds; ++round) {
        const Measure runner = runnerLines(cat, arguments, false);
        const Measure plain = plainRead(cat, arguments);
        runnerRates.push_back(runner.lines / runner.seconds);
        plainRates.push_back(lineCount / plain.seconds);
        ratios.push_back(plain.seconds / runner.seconds);
        plainCpu.push_back(plain.cpu);
        runnerCpu.push_back(runner.cpu);
        plainProcessCpu.push_back(plain.processCpu);
        runnerProcessCpu.push_back(runner.processCpu);
        plainBytes = plain.bytes;
        runnerLinesSeen = runner.lines;
    }
    const long afterLinesKiB = peakResidentKiB();

    runnerLines(cat, arguments, true);
    const long afterCollectKiB = peakResidentKiB();

    const double plainRate = median(plainRates);
    const double runnerRate = median(runnerRates);
    std::printf("tool: %s %s (%lld lines, %lld bytes; %lld lines through the callback)\n", qPrintable(cat),
                qPrintable(lines), static_cast<long long>(lineCount), static_cast<long long>(plainBytes),
                static_cast<long long>(runnerLinesSeen));
    std::printf("plain QProcess readAll loop:    %12.0f lines/s (median of %d)\n", plainRate, rounds);
    std::printf("ProcessRunner line callback:    %12.0f lines/s (median of %d)\n", runnerRate, rounds);
    std::printf("ratio runner / plain:           %12.2f (median of the rounds' ratios; goal: at least 0.80)\n", median(ratios));
    std::printf("calling-thread CPU per run:     plain %.1f ms, runner %.1f ms (medians)\n", median(plainCpu) * 1e3,
                median(runnerCpu) * 1e3);
    std::printf("process CPU per run:            plain %.1f ms, runner %.1f ms (medians, every thread)\n",
                median(plainProcessCpu) * 1e3, median(runnerProcessCpu) * 1e3);
    std::printf("peak RSS before the rounds:     %9ld KiB\n", baseKiB);
    std::printf("peak RSS after the rounds:      %9ld KiB (growth %ld KiB, output %lld KiB)\n", afterLinesKiB,
                afterLinesKiB - baseKiB, static_cast<long long>(plainBytes / 1024));
    std::printf("peak RSS after collectStdout:   %9ld KiB (for contrast: the output kept whole)\n",
                afterCollectKiB);
    return runnerLinesSeen == lineCount ? 0 : 1;
}
