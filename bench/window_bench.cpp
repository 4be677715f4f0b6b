// The window's run against the console front-end's, on the same files:
//   window_bench [--files N] [--big-mib M] [--dir D] [--keep]
// Makes D/many (N files of 4 KiB) and D/big (M MiB), warms the page cache, then
// times quorva-cli (beside this program) and a drop on the window for each, and
// records the longest gap between event-loop iterations while the window works.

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

#include <cstdio>

namespace {

constexpr qint64 SmallFileSize = 4096;

struct Timing {
    double seconds = 0;
    qint64 longestGapMs = 0;
};

void WriteFile(const QString& path, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    QRandomGenerator random(42);
    random.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
    for (qint64 left = size; left > 0; left -= chunk.size()) file.write(chunk.constData(), qMin<qint64>(left, chunk.size()));
}

void MakeFixture(const QString& dir, int files, int bigMiB) {
    const QString many = dir + QStringLiteral("/many");
    if (!QDir(many).exists()) {
        QDir().mkpath(many);
        for (int i = 0; i < files; ++i) WriteFile(many + QStringLiteral("/f%1").arg(i, 6, 10, QLatin1Char('0')), SmallFileSize);
    }
    const QString big = dir + QStringLiteral("/big");
    if (QFileInfo(big).size() != qint64(bigMiB) << 20) WriteFile(big, qint64(bigMiB) << 20);
}

double RunCli(const QString& path) {
    QProcess cli;
    cli.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    cli.start(QCoreApplication::applicationDirPath() + QStringLiteral("/quorva-cli"), {path});
    if (!cli.waitForFinished(-1)) qFatal("quorva-cli did not run");
    return double(clock.nsecsElapsed()) / 1e9;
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
    clock.start();
    sinceTick.start();
    tick.start();
    form.WMDropFiles({QUrl::fromLocalFile(path)});
    std::printf("  walk done after %.3f s\n", double(clock.nsecsElapsed()) / 1e9);
    while (form.WorkerRunning() || form.StopButtonTag() != 1) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    Timing timing{double(clock.nsecsElapsed()) / 1e9, longest};
    tick.stop();
    return timing;
}

void Report(const char* what, double cli, const Timing& window, double limit) {
    std::printf("%-28s cli %7.3f s   window %7.3f s   ratio %5.2f (limit %.1f)   longest UI gap %lld ms\n", what, cli,
                window.seconds, window.seconds / cli, limit, static_cast<long long>(window.longestGapMs));
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const auto option = [&](const QString& name, const QString& fallback) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
    };
    const int files = option(QStringLiteral("--files"), QStringLiteral("20000")).toInt();
    const int bigMiB = option(QStringLiteral("--big-mib"), QStringLiteral("1024")).toInt();
    QTemporaryDir temporary(QDir::tempPath() + QStringLiteral("/quorva-window-bench-XXXXXX"));
    temporary.setAutoRemove(!args.contains(QStringLiteral("--keep")));
    const QString dir = option(QStringLiteral("--dir"), temporary.path());
    MakeFixture(dir, files, bigMiB);

    for (const auto& [name, limit] : {std::pair{QStringLiteral("many"), 2.0}, std::pair{QStringLiteral("big"), 1.1}}) {
        const QString path = dir + u'/' + name;
        RunCli(path);  // warms the page cache for both
        const double cli = RunCli(path);
        const Timing window = RunInWindow(path);
        Report(name == QStringLiteral("many") ? "20,000 files of 4 KiB" : "one large file", cli, window, limit);
    }
    return 0;
}
