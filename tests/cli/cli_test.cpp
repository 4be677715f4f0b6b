// quorva-cli as a user runs it: its output, its exit status, and bad input.

#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorva::test;

namespace {

struct CliResult {
    int exitCode = -1;
    QString out;
    QString err;
};

CliResult RunCli(const QStringList& arguments, const QString& workingFolder = {},
                 const QString& runAsNobodyVia = {}) {
    QProcess process;
    if (!workingFolder.isEmpty()) process.setWorkingDirectory(workingFolder);
    if (runAsNobodyVia.isEmpty()) {
        process.start(QStringLiteral(QUORVA_CLI_PATH), arguments);
    } else {
        process.start("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", runAsNobodyVia} +
                                     arguments);
    }
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

bool HasOpen(qint64 pid, const QString& path) {
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::Files))
        if (fd.symLinkTarget() == path) return true;
    return false;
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
    const QString good = folder.Write("good", "abc");
    const CliResult result = RunCli({"--lines", "md5", "missing-file", fifo, good, folder.Path() + "/gone/"});
    EXPECT_EQ(result.exitCode, 1);
    const QStringList blocks = result.out.split("\n\n", Qt::SkipEmptyParts);
    ASSERT_EQ(blocks.size(), 4) << result.out.toStdString();
    EXPECT_EQ(blocks[0], "打开失败：missing-file\n错误原因：No such file or directory");
    EXPECT_TRUE(blocks[1].startsWith("打开失败：" + fifo + "\n错误原因："));
    EXPECT_EQ(blocks[2], "文件名称：good\nMD5     ：900150983CD24FB0D6963F7D28E17F72");
    EXPECT_TRUE(blocks[3].startsWith("打开失败：" + folder.Path() + "/gone/\n"));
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
    const QString binary = folder.Path() + "/quorva-cli";
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVA_CLI_PATH), binary));
    chmod(binary.toUtf8().constData(), 0755);
    const CliResult result = RunCli({"--lines", "md5", secret}, {}, binary);
    EXPECT_EQ(result.exitCode, 1) << result.err.toStdString();
    EXPECT_EQ(result.out, "打开失败：" + secret + "\n错误原因：Permission denied\n\n");
}

TEST(Cli, CtrlCStopsTheFileBeingReadAndExits130) {
    TempFolder folder;
    const QString huge = folder.Write("huge", {});
    ASSERT_EQ(truncate(huge.toUtf8().constData(), qint64(64) << 30), 0);  // sparse: reads take a while
    const QString after = folder.Write("after", "x");
    QProcess process;
    process.start(QStringLiteral(QUORVA_CLI_PATH), {"--lines", "md5", huge, after});
    ASSERT_TRUE(process.waitForStarted());
    // Interrupt once the program is reading the file.
    for (int waited = 0; waited < 20000 && !HasOpen(process.processId(), huge); waited += 20) QThread::msleep(20);
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 130);
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()), "文件名称：huge\n取消操作！\n\n");
}
