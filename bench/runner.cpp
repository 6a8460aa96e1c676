// Lines per second through ProcessRunner's line callback, against reading
// the same tool's output with a plain QProcess readAll loop, and the peak
// memory while doing so (with collectStdout false only the unfinished line
// is kept, so memory stays flat).
//
//   bench_runner [lines] [rounds]

#include "base/ProcessRunner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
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

// CPU time of the calling (main) thread, in seconds.
double threadCpu()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Measure
{
    double cpu = 0;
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
    process.start(program, arguments, QIODevice::ReadOnly);
    loop.exec();
    result.seconds = clock.nsecsElapsed() / 1e9;
    result.cpu = threadCpu() - cpu0;
    return result;
}

Measure runnerLines(const QString &program, const QStringList &arguments, bool collectStdout)
{
    Measure result;
    QElapsedTimer clock;
    clock.start();
    const double cpu0 = threadCpu();
    const ProcessRunner::Output output = QCoro::waitFor(ProcessRunner::run(
        program, arguments, collectStdout, [&result](const QString &line) {
            ++result.lines;
            result.bytes += line.size() + 1;
        }));
    result.seconds = clock.nsecsElapsed() / 1e9;
    result.cpu = threadCpu() - cpu0;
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

    const QString seq = QStandardPaths::findExecutable(QStringLiteral("seq"));
    if (seq.isEmpty()) {
        std::fprintf(stderr, "seq not found\n");
        return 1;
    }
    const QStringList arguments{QStringLiteral("1"), QString::number(lineCount)};

    // Warm up the page cache and the allocator.
    plainRead(seq, arguments);
    runnerLines(seq, arguments, false);

    const long baseKiB = peakResidentKiB();
    std::vector<double> plainRates;
    std::vector<double> runnerRates;
    std::vector<double> ratios;
    std::vector<double> plainCpu;
    std::vector<double> runnerCpu;
    qint64 plainBytes = 0;
    qint64 runnerLinesSeen = 0;
    for (int round = 0; round < rounds; ++round) {
        const Measure runner = runnerLines(seq, arguments, false);
        const Measure plain = plainRead(seq, arguments);
        runnerRates.push_back(runner.lines / runner.seconds);
        plainRates.push_back(lineCount / plain.seconds);
        ratios.push_back(plain.seconds / runner.seconds);
        plainCpu.push_back(plain.cpu);
        runnerCpu.push_back(runner.cpu);
        plainBytes = plain.bytes;
        runnerLinesSeen = runner.lines;
    }
    const long afterLinesKiB = peakResidentKiB();

    runnerLines(seq, arguments, true);
    const long afterCollectKiB = peakResidentKiB();

    const double plainRate = median(plainRates);
    const double runnerRate = median(runnerRates);
    std::printf("tool: %s 1 %lld (%lld bytes, %lld lines through the callback)\n", qPrintable(seq),
                static_cast<long long>(lineCount), static_cast<long long>(plainBytes),
                static_cast<long long>(runnerLinesSeen));
    std::printf("plain QProcess readAll loop:    %12.0f lines/s (median of %d)\n", plainRate, rounds);
    std::printf("ProcessRunner line callback:    %12.0f lines/s (median of %d)\n", runnerRate, rounds);
    std::printf("ratio runner / plain:           %12.2f (median of the rounds' ratios; goal: at least 0.80)\n", median(ratios));
    std::printf("main-thread CPU per run:        plain %.1f ms, runner %.1f ms (medians)\n", median(plainCpu) * 1e3,
                median(runnerCpu) * 1e3);
    std::printf("peak RSS before the rounds:     %9ld KiB\n", baseKiB);
    std::printf("peak RSS after the rounds:      %9ld KiB (growth %ld KiB, output %lld KiB)\n", afterLinesKiB,
                afterLinesKiB - baseKiB, static_cast<long long>(plainBytes / 1024));
    std::printf("peak RSS after collectStdout:   %9ld KiB (for contrast: the output kept whole)\n",
                afterCollectKiB);
    return runnerLinesSeen == lineCount ? 0 : 1;
}
