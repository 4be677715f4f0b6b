// The window's run against the console front-end's, on the same files:
//   window_bench [--files N] [--big-mib M] [--dir D] [--keep] [--only many|big]
//                [--rounds R] [--pin CPUS] [--compete CPU] [--window-only]
// Makes D/many (N files of 4 KiB) and D/big (M MiB), warms the page cache, then
// times quorva-cli (beside this program) and a drop on the window for each,
// R rounds in turn, and records the CPU seconds of both and the longest gap
// between event-loop iterations while the window works.
//   --pin CPUS     runs everything on those cores only (as taskset -c CPUS):
//                  this program, its threads and quorva-cli.
//   --compete CPU  keeps a CPU-bound process (yes > /dev/null) busy on that
//                  core for the whole benchmark, as a busy laptop would.
//   --window-only  times the window alone (the files are warmed by cat), so
//                  that an outside timer of the whole process times the window.
// So `window_bench --pin 0` and `window_bench --compete 0` reproduce the two
// loaded cases with one command each.

#include "window/form_main.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sched.h>
#include <sys/resource.h>
#include <time.h>

using namespace quorva;

namespace {

constexpr qint64 SmallFileSize = 4096;

struct Timing {
    double seconds = 0;
    double cpuSeconds = 0;
    qint64 longestGapMs = 0;
};

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// CPU seconds of the children waited for so far (quorva-cli's runs).
double ChildrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

void WriteFile(const QString& path, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    QRandomGenerator random(42);
    random.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
    for (qint64 left = size; left > 0; left -= chunk.size()) file.write(chunk.constData(), qMin<qint64>(left, chunk.size()));
}

void MakeFixture(const QString& dir, int files, int bigMiB, const QStringList& cases) {
    const QString many = dir + QStringLiteral("/many");
    if (cases.contains(QStringLiteral("many")) && !QDir(many).exists()) {
        QDir().mkpath(many);
        for (int i = 0; i < files; ++i) WriteFile(many + QStringLiteral("/f%1").arg(i, 6, 10, QLatin1Char('0')), SmallFileSize);
    }
    const QString big = dir + QStringLiteral("/big");
    if (cases.contains(QStringLiteral("big")) && QFileInfo(big).size() != qint64(bigMiB) << 20)
        WriteFile(big, qint64(bigMiB) << 20);
}

// Limits this process, the threads it starts from now on and its children to
// the cores in list ("0", "0,1", "0-1").
void PinTo(const QString& list) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const QString& part : list.split(u',', Qt::SkipEmptyParts)) {
        const QStringList ends = part.split(u'-');
        for (int cpu = ends.first().toInt(); cpu <= ends.last().toInt(); ++cpu) CPU_SET(cpu, &set);
    }
    if (sched_setaffinity(0, sizeof set, &set) != 0) qFatal("cannot pin to cores %s", qPrintable(list));
}

Timing RunCli(const QString& path) {
    QProcess cli;
    cli.setStandardOutputFile(QProcess::nullDevice());
    const double cpuBefore = ChildrenCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    cli.start(QCoreApplication::applicationDirPath() + QStringLiteral("/quorva-cli"), {path});
    if (!cli.waitForFinished(-1)) qFatal("quorva-cli did not run");
    return {double(clock.nsecsElapsed()) / 1e9, ChildrenCpuSeconds() - cpuBefore, 0};
}

// The gap between two timer ticks is the longest the event loop went without
// an iteration, in the window's own loop or in one nested in a wait.
Timing RunInWindow(const QString& path) {
    TFormMain form;
    if (!qEnvironmentVariableIsSet("QUORVA_BENCH_HIDDEN")) form.show();
    QCoreApplication::processEvents();
    QElapsedTimer clock, sinceTick;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = qMax(longest, sinceTick.restart());
    });
    const double cpuBefore = ProcessCpuSeconds();
    clock.start();
    sinceTick.start();
    tick.start();
    form.WMDropFiles({QUrl::fromLocalFile(path)});
    while (form.WorkerRunning() || form.StopButtonTag() != 1) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    Timing timing{double(clock.nsecsElapsed()) / 1e9, ProcessCpuSeconds() - cpuBefore, longest};
    tick.stop();
    return timing;
}

void Report(const QString& what, const Timing& cli, const Timing& window) {
    std::printf("%-22s cli %6.3f s (cpu %6.3f)   window %6.3f s (cpu %6.3f)   ratio %5.2f   cpu ratio %5.2f   "
                "longest UI gap %lld ms\n",
                qPrintable(what), cli.seconds, cli.cpuSeconds, window.seconds, window.cpuSeconds,
                window.seconds / cli.seconds, window.cpuSeconds / cli.cpuSeconds,
                static_cast<long long>(window.longestGapMs));
    std::fflush(stdout);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStringList args;
    for (int i = 0; i < argc; ++i) args.append(QString::fromLocal8Bit(argv[i]));
    const auto option = [&](const QString& name, const QString& fallback) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
    };
    // Before the application starts any thread, so that every thread is pinned.
    const QString pin = option(QStringLiteral("--pin"), {});
    if (!pin.isEmpty()) PinTo(pin);
    QApplication application(argc, argv);

    const int files = option(QStringLiteral("--files"), QStringLiteral("20000")).toInt();
    const int bigMiB = option(QStringLiteral("--big-mib"), QStringLiteral("1024")).toInt();
    const int rounds = std::max(1, option(QStringLiteral("--rounds"), QStringLiteral("1")).toInt());
    const QStringList cases = option(QStringLiteral("--only"), QStringLiteral("many,big")).split(u',');
    QTemporaryDir temporary(QDir::tempPath() + QStringLiteral("/quorva-window-bench-XXXXXX"));
    temporary.setAutoRemove(!args.contains(QStringLiteral("--keep")));
    const QString dir = option(QStringLiteral("--dir"), temporary.path());
    MakeFixture(dir, files, bigMiB, cases);

    QProcess competitor;
    const QString compete = option(QStringLiteral("--compete"), {});
    if (!compete.isEmpty()) {
        competitor.setStandardOutputFile(QProcess::nullDevice());
        competitor.start(QStringLiteral("taskset"), {QStringLiteral("-c"), compete, QStringLiteral("yes")});
        if (!competitor.waitForStarted()) qFatal("cannot start yes on core %s", qPrintable(compete));
    }
    std::printf("pinned to: %s   competing yes on core: %s   rounds: %d\n", pin.isEmpty() ? "-" : qPrintable(pin),
                compete.isEmpty() ? "-" : qPrintable(compete), rounds);

    for (const QString& name : cases) {
        const QString path = dir + u'/' + name;
        const QString what = name == QStringLiteral("many") ? QStringLiteral("%1 files of 4 KiB").arg(files)
                                                            : QStringLiteral("one file of %1 MiB").arg(bigMiB);
        const bool windowOnly = args.contains(QStringLiteral("--window-only"));
        if (!windowOnly) RunCli(path);  // warms the page cache for both
        std::vector<double> cliSeconds, windowSeconds, cliCpu, windowCpu, gaps;
        for (int round = 0; round < rounds; ++round) {
            const Timing cli = windowOnly ? Timing{.seconds = 1, .cpuSeconds = 1} : RunCli(path);
            const Timing window = RunInWindow(path);
            Report(what, cli, window);
            cliSeconds.push_back(cli.seconds);
            windowSeconds.push_back(window.seconds);
            cliCpu.push_back(cli.cpuSeconds);
            windowCpu.push_back(window.cpuSeconds);
            gaps.push_back(double(window.longestGapMs));
        }
        if (rounds > 1)
            std::printf("%-22s median: cli %.3f s, window %.3f s, ratio %.2f; cpu ratio %.2f; longest UI gap %.0f ms "
                        "(worst %.0f)\n",
                        qPrintable(what), Median(cliSeconds), Median(windowSeconds),
                        Median(windowSeconds) / Median(cliSeconds), Median(windowCpu) / Median(cliCpu), Median(gaps),
                        *std::max_element(gaps.begin(), gaps.end()));
    }
    if (competitor.state() != QProcess::NotRunning) {
        competitor.kill();
        competitor.waitForFinished();
    }
    return 0;
}
