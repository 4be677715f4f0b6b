// quorva-cli as a user runs it: its output, its exit status, and bad input.

#include "engine/report_lines.h"
#include "platform/path_codec.h"
#include "platform/posix_io.h"
#include "tests/support/child_process.h"
#include "tests/support/socket_file.h"
#include "tests/support/test_support.h"
#include "tests/support/walk_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QCryptographicHash>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorva::test;

namespace {

struct CliResult {
    int exitCode = -1;
    QString out;
    QString err;
};

const QString kCli = QStringLiteral(QUORVA_CLI_PATH);

CliResult RunCli(const QStringList& arguments, const QString& workingFolder = {},
                 const QString& runAsNobodyVia = {}) {
    const bool asNobody = !runAsNobodyVia.isEmpty();
    const QStringList nobody{"--reuid=65534", "--regid=65534", "--clear-groups", runAsNobodyVia};
    const ChildRun run = RunChild(asNobody ? "setpriv" : kCli, asNobody ? nobody + arguments : arguments,
                                  InFolder(workingFolder), {}, std::chrono::minutes(2));
    return {run.exitCode, QString::fromUtf8(run.out), QString::fromUtf8(run.err)};
}

// Runs as nobody when the tests run as root, from a copy of the program that
// anybody may execute; otherwise as the user the tests run as.
CliResult RunCliUnprivileged(const QStringList& arguments) {
    if (geteuid() != 0) return RunCli(arguments);
    const RunnableCopy copy(kCli);
    return RunCli(arguments, {}, copy.Path());
}

// quorva-cli's standard output on fd (or closed: ChildOptions::kClosed), for
// the runs whose output fails to be written.
ChildOptions OutputTo(int fd, bool ignoreSigpipe) {
    ChildOptions options;
    options.output = fd;
    options.ignoreSigpipe = ignoreSigpipe;
    return options;
}

// Waits until the process holds path open: the state a test interrupts in.
bool WaitUntilHolding(pid_t pid, const QString& path) {
    for (int waited = 0; waited < 60000; waited += 10) {
        if (HasOpen(pid, path)) return true;
        QThread::msleep(10);
    }
    return false;
}

// Waits until the thread that takes Ctrl-C (the main one: the program's
// others are born with it blocked) sleeps in the kernel, as it does while a
// stream it reads, or a thread of its pool reads, stays quiet. A program
// holds a stream open a moment before it waits on it, and ThreadSanitizer's
// runtime may hold back a signal that comes in between until well after.
bool WaitUntilWaiting(pid_t pid) {
    for (int waited = 0; waited < 60000; waited += 10) {
        if (Asleep(pid, pid)) return true;
        QThread::msleep(10);
    }
    return false;
}

QByteArray ToolOutput(const QString& folder, const QString& script) {
    return RunChild("bash", {"-c", script}, InFolder(folder)).out;
}

}  // namespace

TEST(Cli, BlocksWithLfAndAnEmptyLineAfterEach) {
    TempFolder folder;
    const QString a = folder.Write("a.txt", "hello");
    const QString b = folder.Write("sub/b.bin", PatternBytes(100000));
    const CliResult result = RunCli({"--lines", "md5,sha1,crc32", a, folder.Path() + "/sub"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "文件名称：a.txt\nMD5     ：5D41402ABC4B2A76B9719D911017C592\n"
                          "SHA1    ：AAF4C61DDCC5E8A2DABEDE0F3B482CD9AEA9434D\nCRC32   ：3610A686\n\n"
                          "文件名称：b.bin\nMD5     ：" + ToolDigest("md5sum", b) + "\nSHA1    ：" + ToolDigest("sha1sum", b) +
                              "\nCRC32   ：" + ZlibCrcText(PatternBytes(100000)) + "\n\n");
    EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();  // no bar when not a terminal
}

TEST(Cli, LineChoices) {
    TempFolder folder;
    const QString file = folder.Write("x.dat", "abc");
    const struct {
        const char* lines;
        QString expected;
    } cases[] = {
        {"md5", "文件名称：x.dat\nMD5     ：900150983CD24FB0D6963F7D28E17F72\n\n"},
        {"crc32", "文件名称：x.dat\nCRC32   ：352441C2\n\n"},
        {"size", "文件名称：x.dat\n文件大小：3 字节 (3 字节)\n\n"},
        {"path,CRC32", "文件名称：" + file + "\nCRC32   ：352441C2\n\n"},
        {"ver", "文件名称：x.dat\n\n"},
        {"", "文件名称：x.dat\n\n"},
        {"none", "文件名称：x.dat\n\n"},
        // The longer digests follow CRC-32 whatever order they are named in.
        {"sha512,sha256,crc32",
         "文件名称：x.dat\nCRC32   ：352441C2\n"
         "SHA256  ：BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD\n"
         "SHA512  ：DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A2192992A274FC1A836BA3C23A3FEEBBD"
         "454D4423643CE80E2A9AC94FA54CA49F\n\n"},
    };
    for (const auto& c : cases) {
        const CliResult result = RunCli({QStringLiteral("--lines=") + c.lines, file});
        EXPECT_EQ(result.exitCode, 0) << c.lines;
        EXPECT_EQ(result.out, c.expected) << c.lines;
    }
    const CliResult withTime = RunCli({"--lines", "time", file});
    EXPECT_TRUE(withTime.out.contains(QRegularExpression("\n修改时间：\\d{4}年\\d\\d月\\d\\d日，\\d\\d:\\d\\d:\\d\\d\n")))
        << withTime.out.toStdString();
}

TEST(Cli, UsageErrorsExitTwoWithAMessage) {
    const QStringList cases[] = {{}, {"--lines", "md5,bogus", "/dev/null"}, {"--lines"}, {"--frobnicate", "x"}};
    for (const QStringList& arguments : cases) {
        const CliResult result = RunCli(arguments);
        EXPECT_EQ(result.exitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(result.err.startsWith("quorva-cli: ")) << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty());
    }
    const CliResult help = RunCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("--lines LIST") && help.out.contains("130"));
}

TEST(Cli, FailuresAreListedAndExitOne) {
    TempFolder folder;
    const QString fifo = folder.Path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.toUtf8().constData(), 0600), 0);
    const QString socket = folder.Path() + "/socket";
    ASSERT_TRUE(MakeUnixSocket(socket));
    const QString good = folder.Write("good", "abc");
    const CliResult result =
        RunCli({"--lines", "md5", "missing-file", fifo, socket, good, folder.Path() + "/gone/"});
    EXPECT_EQ(result.exitCode, 1);
    const QStringList blocks = result.out.split("\n\n", Qt::SkipEmptyParts);
    ASSERT_EQ(blocks.size(), 5) << result.out.toStdString();
    EXPECT_EQ(blocks[0], "打开失败：missing-file\n错误原因：No such file or directory");
    EXPECT_EQ(blocks[1], "打开失败：" + fifo + "\n错误原因：Is a FIFO");  // refused, never waited for
    EXPECT_EQ(blocks[2], "打开失败：" + socket + "\n错误原因：Is a socket");
    EXPECT_EQ(blocks[3], "文件名称：good\nMD5     ：900150983CD24FB0D6963F7D28E17F72");
    EXPECT_TRUE(blocks[4].startsWith("打开失败：" + folder.Path() + "/gone/\n"));
}

TEST(Cli, RelativePathsStayRelative) {
    TempFolder folder;
    folder.Write("sub/inner/x", "1");
    const CliResult result = RunCli({"--lines", "path", "sub"}, folder.Path());
    EXPECT_EQ(result.out, "文件名称：sub/inner/x\n\n");
}

TEST(Cli, UnreadableFileIsReportedWithTheSystemReason) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
    TempFolder folder;
    chmod(folder.Path().toUtf8().constData(), 0755);
    const QString secret = folder.Write("secret", "abc");
    chmod(secret.toUtf8().constData(), 0600);
    // The program runs as nobody from a copy anybody may execute.
    const RunnableCopy copy(kCli);
    const CliResult result = RunCli({"--lines", "md5", secret}, {}, copy.Path());
    EXPECT_EQ(result.exitCode, 1) << result.err.toStdString();
    EXPECT_EQ(result.out, "打开失败：" + secret + "\n错误原因：Permission denied\n\n");
}

TEST(Cli, CtrlCStopsTheFileBeingReadAndExits130) {
    TempFolder folder;
    const QString huge = folder.Write("huge", {});
    ASSERT_EQ(truncate(huge.toUtf8().constData(), qint64(64) << 30), 0);  // sparse: reads take a while
    const QString after = folder.Write("after", "x");
    ChildProcess cli(kCli, {"--lines", "md5", huge, after});
    ASSERT_TRUE(cli.Started());
    // Interrupt once the program is reading the file.
    for (int waited = 0; waited < 20000 && !HasOpen(cli.Pid(), huge); waited += 20) QThread::msleep(20);
    cli.Signal(SIGINT);
    ASSERT_TRUE(cli.Finish());
    EXPECT_EQ(cli.TermSignal(), 0);
    EXPECT_EQ(cli.ExitCode(), 130);
    EXPECT_EQ(QString::fromUtf8(cli.Out()), "文件名称：huge\n取消操作！\n\n");
}

// Small files are hashed ahead, many at a time, on both cores; that must never
// cost a descriptor per file held: under a low descriptor limit every file is
// still hashed, in every mode, not reported as "Too many open files".
TEST(Cli, ALowDescriptorLimitFailsNoFile) {
    TempFolder folder;
    for (int i = 0; i < 150; ++i) folder.Write(QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0')), QByteArray::number(i));
    const auto runLimited = [&](const QStringList& arguments) {
        ChildOptions limited = InFolder(folder.Path());
        limited.beforeExec = [] {
            const rlimit few{16, 16};
            setrlimit(RLIMIT_NOFILE, &few);
        };
        const ChildRun run = RunChild(kCli, arguments, limited);
        EXPECT_FALSE(run.timedOut);
        return std::pair{run.exitCode, QString::fromUtf8(run.out + run.err)};
    };
    const auto [blocksExit, blocks] = runLimited({"--lines", "md5", "."});
    EXPECT_EQ(blocksExit, 0) << blocks.left(300).toStdString();
    EXPECT_EQ(blocks.count(QStringLiteral("MD5     ：")), 150);
    const auto [sumsExit, sums] = runLimited({"--sums", "sha256", "."});
    EXPECT_EQ(sumsExit, 0) << sums.left(300).toStdString();
    EXPECT_EQ(sums.count(u'\n'), 150);
    folder.Write("list.sha256", sums.toUtf8());
    const auto [checkExit, check] = runLimited({"--check", "list.sha256"});
    EXPECT_EQ(checkExit, 0) << check.left(300).toStdString();
    EXPECT_EQ(check.count(QStringLiteral(": OK\n")), 150);
}

// Blocks are written in batches, but never held back while a long file is read:
// the block of the file before it is out while the long one is still going.
TEST(Cli, BlocksDoneAreOutWhileALongFileIsRead) {
    TempFolder folder;
    const QString small = folder.Write("small", "abc");
    const QString huge = folder.Write("huge", {});
    ASSERT_EQ(truncate(huge.toUtf8().constData(), qint64(64) << 30), 0);
    ChildProcess cli(kCli, {"--lines", "md5", small, huge});
    ASSERT_TRUE(cli.Started());
    for (int waited = 0; waited < 20000 && !HasOpen(cli.Pid(), huge); waited += 20) QThread::msleep(20);
    const QByteArray block = "文件名称：small\nMD5     ：900150983CD24FB0D6963F7D28E17F72\n\n";
    EXPECT_EQ(cli.OutputOf(block.size(), std::chrono::seconds(20)), block);
    EXPECT_TRUE(cli.Running());  // the long file is still being read
    cli.Signal(SIGINT);
    ASSERT_TRUE(cli.Finish());
    EXPECT_EQ(cli.ExitCode(), 130);
}

// A name holding a line break or a control character can neither forge a line
// nor steer the terminal: every block has exactly one line per chosen item, and
// the name line is the engine's shown text, the same the window shows.
TEST(Cli, HostileNamesGiveOneLinePerChosenItem) {
    TempFolder folder;
    const QString names[] = {
        QString::fromUtf16(u"evil\nMD5     ：D41D8CD98F00B204E9800998ECF8427E"),
        QString::fromUtf16(u"MD5     ：D41D8CD98F00B204E9800998ECF8427E"),
        QString::fromUtf16(u"crlf\r\nname"),
        QString::fromUtf16(u"tab\tname"),
        QString::fromUtf16(u"esc\x1b]0;title\x07"),
        QString::fromUtf16(u"line\u2028sep"),
    };
    QStringList expectedNameLines;
    for (const QString& name : names) {
        folder.Write(name, "abc");
        expectedNameLines.append(QStringLiteral("文件名称：") + quorva::ShownText(name));
    }
    const CliResult result = RunCli({"--lines", "size,time,md5,sha1,crc32", folder.Path()});
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_TRUE(result.out.endsWith("\n\n"));
    const QStringList blocks = result.out.chopped(2).split("\n\n");
    ASSERT_EQ(blocks.size(), qsizetype(std::size(names))) << result.out.toStdString();
    QStringList nameLines;
    for (const QString& block : blocks) {
        const QStringList lines = block.split(u'\n');
        ASSERT_EQ(lines.size(), 6) << block.toStdString();
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("文件大小：")));
        EXPECT_TRUE(lines[2].startsWith(QStringLiteral("修改时间：")));
        EXPECT_EQ(lines[3], QStringLiteral("MD5     ：900150983CD24FB0D6963F7D28E17F72"));
        EXPECT_TRUE(lines[4].startsWith(QStringLiteral("SHA1    ：")));
        EXPECT_TRUE(lines[5].startsWith(QStringLiteral("CRC32   ：")));
        EXPECT_FALSE(block.contains(u'\r') || block.contains(u'\t') || block.contains(u'\x1b'));
        nameLines.append(lines[0]);
    }
    nameLines.sort();
    expectedNameLines.sort();
    EXPECT_EQ(nameLines, expectedNameLines);
}

TEST(Cli, UnreadableSubFolderIsReportedInItsPlace) {
    TempFolder folder;
    chmod(folder.Path().toUtf8().constData(), 0755);
    folder.Write("a/a1", "abc");
    const QString locked = folder.Write("b/hidden-from-nobody", "abc").section(u'/', 0, -2);
    folder.Write("c/c1", "abc");
    folder.Write("ok.txt", "abc");
    ASSERT_EQ(chmod(locked.toUtf8().constData(), 0), 0);
    const CliResult result = RunCliUnprivileged({"--lines", "md5", folder.Path()});
    EXPECT_EQ(result.exitCode, 1) << result.err.toStdString();
    const QString md5 = "\nMD5     ：900150983CD24FB0D6963F7D28E17F72\n\n";
    EXPECT_EQ(result.out, "文件名称：a1" + md5 + "打开失败：" + locked + "\n错误原因：Permission denied\n\n" +
                              "文件名称：c1" + md5 + "文件名称：ok.txt" + md5);
}

TEST(Cli, DeepTreeIsHashedWhole) {
    TempFolder folder;
    chmod(folder.Path().toUtf8().constData(), 0755);
    const DeepTree tree(folder.Path());
    const CliResult result = RunCliUnprivileged({"--lines", "md5", folder.Path()});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    QString expected;
    for (int level = DeepTree::kDepth; level >= 1; --level) {
        const QByteArray md5 = QCryptographicHash::hash(DeepTree::Content(level), QCryptographicHash::Md5).toHex();
        expected += "文件名称：f\nMD5     ：" + QString::fromLatin1(md5.toUpper()) + "\n\n";
    }
    EXPECT_EQ(result.out, expected);
}

// Output that cannot be written ends the run at once with one message and
// status 1. The 64 GiB sparse file after the first would take minutes to read
// if the run went on.
TEST(Cli, WriteErrorsEndTheRunWithAMessage) {
    TempFolder folder;
    const QString first = folder.Write("first", "abc");
    const QString huge = folder.Write("huge", {});
    ASSERT_EQ(truncate(huge.toUtf8().constData(), qint64(64) << 30), 0);
    const QStringList run{"--lines", "md5", first, huge};
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    close(ends[0]);  // a reader that has gone before the first write
    const struct {
        const char* what;
        QStringList arguments;
        int out;
        bool ignoreSigpipe;
        const char* reason;
    } cases[] = {
        {"/dev/full", run, full, false, "No space left on device"},
        {"--help to /dev/full", {"--help"}, full, false, "No space left on device"},
        {"closed pipe, SIGPIPE ignored", run, ends[1], true, "Broken pipe"},
        {"standard output closed", run, -1, false, "Bad file descriptor"},
    };
    for (const auto& c : cases) {
        const ChildRun cli = RunChild(kCli, c.arguments, OutputTo(c.out, c.ignoreSigpipe));
        EXPECT_EQ(cli.exitCode, 1) << c.what;
        EXPECT_EQ(cli.err, QByteArray("quorva-cli: write error: ") + c.reason + "\n") << c.what;
    }
    // SIGPIPE keeps its default: the program ends by it, without a message.
    const ChildRun killed = RunChild(kCli, run, OutputTo(ends[1], false));
    EXPECT_TRUE(killed.err.isEmpty());
    EXPECT_EQ(killed.signal, SIGPIPE);
    close(ends[1]);
    close(full);
}

// With no checksum line the run never looks at the stop flag; Ctrl-C still ends
// it before the next file, after a whole block. The program is held in a write
// to a full pipe when the signal comes.
TEST(Cli, CtrlCStopsARunWithoutDigestsBeforeTheNextFile) {
    TempFolder folder;
    const QString file = folder.Write("x", "1");
    QStringList arguments{"--lines", ""};
    for (int i = 0; i < 20000; ++i) arguments.append(file);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    ChildProcess cli(kCli, arguments, OutputTo(ends[1], false));
    close(ends[1]);
    // Half the pipe's room is enough: the blocks of all the files would need
    // several times its whole room.
    const int capacity = fcntl(ends[0], F_GETPIPE_SZ);
    int queued = 0;
    for (int waited = 0; waited < 20000 && queued < capacity / 2; waited += 10) {
        QThread::msleep(10);
        ioctl(ends[0], FIONREAD, &queued);
    }
    ASSERT_GE(queued, capacity / 2);
    cli.Signal(SIGINT);
    const std::optional<QByteArray> out = quorva::ReadToEnd(ends[0]);
    close(ends[0]);
    cli.Finish();
    EXPECT_EQ(cli.ExitCode(), 130);
    ASSERT_TRUE(out.has_value());
    const QString text = QString::fromUtf8(*out);
    const QString block = "文件名称：x\n\n";
    EXPECT_TRUE(text.endsWith(block));
    EXPECT_EQ(text.count(block) * block.size(), text.size());  // whole blocks only
    EXPECT_LT(text.count(block), 20000);
}

// A stopped run leaves the output of its first files, whole lines only, and
// says so: Ctrl-C while a big file is read, while a FIFO waits for a writer
// and while the list of --check -c - waits on a pipe that stays open. The
// interrupt comes once the lines before the blocker are out and the program
// holds the blocker open, so what must be there is known.
TEST(Cli, StopsLeaveThePrefixAndSayStopped) {
    TempFolder folder;
    for (const char* name : {"a", "b", "c", "d"}) folder.Write(name, name);
    const QString huge = folder.Write("huge", {});
    ASSERT_EQ(truncate(huge.toUtf8().constData(), qint64(64) << 30), 0);  // sparse: reads take a while
    const QString fifo = folder.Path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.toUtf8().constData(), 0600), 0);
    const QByteArray sums = ToolOutput(folder.Path(), "sha256sum a b c");
    folder.Write("list-huge", sums + QByteArray(64, '0') + "  huge\n" + ToolOutput(folder.Path(), "sha256sum d"));
    folder.Write("list-fifo", sums + QByteArray(64, '0') + "  fifo\n" + ToolOutput(folder.Path(), "sha256sum d"));
    const QByteArray verdicts = "a: OK\nb: OK\nc: OK\n";
    const struct {
        const char* what;
        QStringList arguments;
        QString blocker;  // held open when interrupted; empty: standard input
        QByteArray prefix;
        const char* summary;
    } cases[] = {
        {"--sums, big file", {"--sums", "sha256", "a", "b", "c", "huge", "d"}, huge, sums, "stopped: 3 of 5 files done"},
        {"--sums, FIFO", {"--sums", "sha256", "a", "b", "c", "fifo", "d"}, fifo, sums, "stopped: 3 of 5 files done"},
        {"--check, big file", {"-c", "list-huge"}, huge, verdicts, "stopped: 3 files done"},
        {"--check, FIFO", {"-c", "list-fifo"}, fifo, verdicts, "stopped: 3 files done"},
        {"--check -, open pipe", {"-c", "-"}, {}, verdicts, "stopped: 3 files done"},
    };
    for (const auto& c : cases) {
        ChildProcess cli(kCli, c.arguments, InFolder(folder.Path()));
        if (c.blocker.isEmpty()) {
            EXPECT_TRUE(cli.Feed(sums)) << c.what;  // and the pipe stays open
        }
        EXPECT_EQ(cli.OutputOf(c.prefix.size()), c.prefix) << c.what;
        if (!c.blocker.isEmpty()) {
            EXPECT_TRUE(WaitUntilHolding(cli.Pid(), c.blocker)) << c.what;
        }
        if (c.blocker != huge) {  // a stream: the program waits on it
            EXPECT_TRUE(WaitUntilWaiting(cli.Pid())) << c.what;
        }
        cli.Signal(SIGINT);
        cli.Finish();
        EXPECT_EQ(cli.ExitCode(), 130) << c.what << '\n' << cli.Err().toStdString();
        EXPECT_EQ(cli.Out(), c.prefix) << c.what;
        EXPECT_TRUE(cli.Err().endsWith(QByteArray("quorva-cli: ") + c.summary + "\n")) << c.what << '\n'
                                                                                       << cli.Err().toStdString();
    }
}

// A stop while the walk of a folder is still under way (a FIFO named first
// holds the output back, so the walk waits once the work ahead is full)
// leaves the lines of the files before it and says how many were done, the
// whole not being known yet.
TEST(Cli, AStopDuringTheWalkLeavesThePrefixAndSaysStopped) {
    TempFolder folder;
    folder.Write("a", "a");
    folder.Write("b", "b");
    for (int i = 0; i < 1000; ++i) folder.Write(QStringLiteral("tree/f%1").arg(i), "x");
    const QString fifo = folder.Path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.toUtf8().constData(), 0600), 0);
    const QByteArray prefix = ToolOutput(folder.Path(), "sha256sum a b");
    for (const QStringList& jobs : {QStringList{}, QStringList{"-j", "1"}}) {
        ChildProcess cli(kCli, QStringList{"--sums", "sha256"} + jobs + QStringList{"a", "b", "fifo", "tree"},
                         InFolder(folder.Path()));
        EXPECT_EQ(cli.OutputOf(prefix.size()), prefix) << jobs.join(' ').toStdString();
        EXPECT_TRUE(WaitUntilHolding(cli.Pid(), fifo)) << jobs.join(' ').toStdString();
        EXPECT_TRUE(WaitUntilWaiting(cli.Pid())) << jobs.join(' ').toStdString();
        cli.Signal(SIGINT);
        cli.Finish();
        EXPECT_EQ(cli.ExitCode(), 130) << cli.Err().toStdString();
        EXPECT_EQ(cli.Out(), prefix) << jobs.join(' ').toStdString();
        EXPECT_EQ(cli.Err(), "quorva-cli: stopped: 2 files done\n") << jobs.join(' ').toStdString();
    }
}

// Standard input, FIFOs, character devices and process substitutions are read
// to their end as coreutils reads them, byte for byte the same lines, in
// --sums and as --check targets; "-" twice takes standard input in order.
TEST(Cli, StreamsAreReadAsCoreutilsReadsThem) {
    TempFolder folder;
    ASSERT_EQ(mkfifo((folder.Path() + "/fifo").toUtf8().constData(), 0600), 0);
    const struct {
        const char* what;
        const char* mine;
        const char* theirs;
    } cases[] = {
        {"no path", "printf abc | \"$cli\" --sums md5", "printf abc | md5sum"},
        {"- twice", "printf abc | \"$cli\" --sums md5 - -", "printf abc | md5sum - -"},
        {"process substitution", "\"$cli\" --sums sha1 <(printf abc)", "sha1sum <(printf abc)"},
        {"FIFO", "(printf abc > fifo &); \"$cli\" --sums sha256 fifo", "(printf abc > fifo &); sha256sum fifo"},
        {"character device", "\"$cli\" --sums sha512 /dev/null", "sha512sum /dev/null"},
        {"--check of a FIFO", "(printf abc > fifo &); printf '%s  fifo\\n' $(printf abc | md5sum | cut -c1-32) | \"$cli\" -c -",
         "(printf abc > fifo &); printf '%s  fifo\\n' $(printf abc | md5sum | cut -c1-32) | md5sum -c -"},
        {"standard input closed", "\"$cli\" --sums md5 <&-", "md5sum <&-"},  // nothing, and exit 1
    };
    for (const auto& c : cases) {
        const QString prefix = QStringLiteral("cli='%1'; ").arg(QStringLiteral(QUORVA_CLI_PATH));
        const QByteArray mine = ToolOutput(folder.Path(), prefix + c.mine + "; echo \"exit $?\"");
        const QByteArray theirs = ToolOutput(folder.Path(), QString::fromUtf8(c.theirs) + "; echo \"exit $?\"");
        EXPECT_EQ(mine, theirs) << c.what;
        EXPECT_TRUE(theirs.endsWith("exit 0\n") || theirs == "exit 1\n") << c.what << ": " << theirs.toStdString();
    }
}

// A manifest written into the folder it lists leaves itself out and says so,
// as GNU tar does with its archive; joined with one slash, with hidden folders
// and without the folder a link points to, it checks clean with both checkers.
TEST(Cli, ManifestOfItsOwnFolderChecksClean) {
    TempFolder folder;
    folder.Write("rel/a", "a");
    folder.Write("rel/.hidden/h", "h");
    folder.Write("rel/sub/s", "s");
    ASSERT_EQ(symlink("..", (folder.Path() + "/rel/sub/up").toUtf8().constData()), 0);
    const QString script = QStringLiteral("'%1' --sums sha256 .// > SUMS; echo \"exit $?\"; cat SUMS; "
                                          "'%1' -c SUMS && sha256sum --quiet -c SUMS && echo checked")
                               .arg(QStringLiteral(QUORVA_CLI_PATH));
    const ChildRun shell = RunChild("bash", {"-c", script}, InFolder(folder.Path() + "/rel"));
    ASSERT_FALSE(shell.timedOut);
    const QByteArray expected = "exit 0\n" + ToolOutput(folder.Path() + "/rel", "sha256sum ./.hidden/h ./sub/s ./a") +
                                "./.hidden/h: OK\n./sub/s: OK\n./a: OK\nchecked\n";
    EXPECT_EQ(shell.out, expected);
    const QByteArray& err = shell.err;
    EXPECT_TRUE(err.startsWith("quorva-cli: ./SUMS: file is the output; not listed\n")) << err.toStdString();
    EXPECT_EQ(err.count("not listed"), 1);
}

// An error that ends a run is said, once, and gives 1, in every mode: here an
// OpenSSL whose configuration loads the base provider only, so it gives no
// digest at all (CRC-32 is the program's own and still works).
TEST(Cli, ADigestOpenSslWillNotGiveIsNamedAndExitsOne) {
    TempFolder folder;
    const QString config = folder.Write("base-only.cnf", "openssl_conf = init\n[init]\nproviders = providers\n"
                                                         "[providers]\nbase = base\n[base]\nactivate = 1\n");
    folder.Write("x", "abc");
    folder.Write("x.md5", "900150983cd24fb0d6963f7d28e17f72  x\n");
    folder.Write("x.sha256", ToolOutput(folder.Path(), "sha256sum x"));
    // --check learns a line's algorithm only when it reads the line: that
    // line fails with the reason, and the list's other lines are still checked.
    const struct {
        QStringList arguments;
        QByteArray err;
        QByteArray out;
    } cases[] = {
        {{"x"}, "quorva-cli: MD5 is not available from OpenSSL\n", ""},
        {{"--lines", "sha512", "x"}, "quorva-cli: SHA512 is not available from OpenSSL\n", ""},
        {{"--sums", "md5", "x"}, "quorva-cli: MD5 is not available from OpenSSL\n", ""},
        {{"-c", "x.sha256"},
         "quorva-cli: x: SHA256 is not available from OpenSSL\nquorva-cli: x.sha256: 0 OK, 1 FAILED open or read\n",
         "x: FAILED open or read\n"},
    };
    ChildOptions baseOnly = InFolder(folder.Path());
    baseOnly.environment = {"OPENSSL_CONF=" + config.toUtf8()};
    for (const auto& c : cases) {
        const ChildRun cli = RunChild(kCli, c.arguments, baseOnly);
        EXPECT_EQ(cli.exitCode, 1) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(cli.err, c.err) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(cli.out, c.out) << c.arguments.join(' ').toStdString();
    }
    const ChildRun crc = RunChild(kCli, {"--sums", "crc32", "x"}, baseOnly);
    EXPECT_EQ(crc.exitCode, 0);
    EXPECT_EQ(crc.out, "x 352441C2\n");
}

// Standard output closed fails a run only when the run has something to
// write to it.
TEST(Cli, ClosedStandardOutputFailsOnlyAWrite) {
    TempFolder folder;
    folder.Write("x", "abc");
    const QString list = folder.Write("x.md5", "900150983cd24fb0d6963f7d28e17f72  " + folder.Path().toUtf8() + "/x\n");
    const QString empty = folder.MakeFolder("empty");
    const struct {
        QStringList arguments;
        int exitCode;
        const char* err;
    } cases[] = {
        {{"--check", "--status", list}, 0, ""},
        {{"--sums", "md5", empty}, 0, ""},
        {{"--check", list}, 1, "quorva-cli: write error: Bad file descriptor\n"},
    };
    for (const auto& c : cases) {
        const ChildRun cli = RunChild(kCli, c.arguments, OutputTo(ChildOptions::kClosed, false));
        EXPECT_TRUE(*c.err ? cli.err.endsWith(c.err) : cli.err.isEmpty()) << cli.err.toStdString();
        EXPECT_EQ(cli.exitCode, c.exitCode) << c.arguments.join(' ').toStdString();
    }
}

// On a terminal (a pseudo-terminal from script(1)) each line appears as it is
// decided, while a FIFO after it still waits for a writer, and names show
// control characters as control pictures; into a pipe the bytes stay.
TEST(Cli, TerminalSeesEachLineAtOnceAndNoControlCharacters) {
    TempFolder folder;
    const QString hostile = QString::fromUtf16(u"esc\x1b]0;title\x07");
    folder.Write(hostile, "abc");
    const QString fifo = folder.Path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.toUtf8().constData(), 0600), 0);
    const QString command = QStringLiteral("'%1' --sums md5 \"$(printf 'esc\\033]0;title\\007')\" fifo")
                                .arg(QStringLiteral(QUORVA_CLI_PATH));
    ChildProcess script("script", {"-qfec", command, "/dev/null"}, InFolder(folder.Path()));
    ASSERT_TRUE(script.Started());
    const QByteArray line = "900150983cd24fb0d6963f7d28e17f72  " + quorva::PathToBytes(quorva::ShownText(hostile));
    QByteArray seen = script.OutputUntil([&](const QByteArray& out) { return out.contains(line); });
    EXPECT_TRUE(seen.contains(line + "\r\n")) << seen.toStdString();  // the terminal ends lines with CR LF
    EXPECT_FALSE(seen.contains('\x1b' + QByteArray("]0;"))) << seen.toStdString();
    {
        QFile writer(fifo);  // the FIFO still waits: its line comes only now
        ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
        writer.write("abc");
    }
    ASSERT_TRUE(script.Finish());
    seen = script.Out();
    EXPECT_TRUE(seen.contains("900150983cd24fb0d6963f7d28e17f72  fifo\r\n")) << seen.toStdString();
    EXPECT_EQ(script.ExitCode(), 0);
}
