// quorva-cli --sums and --check as a user runs them, next to the real tools:
// what coreutils and rhash write, quorva-cli verifies, and the other way round.

#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorva::test;

namespace {

// exitCode is that of the script's last command, or of the link that broke a && chain; a bash
// ended by a signal gives -1.
struct ShellRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// A bash script in folder, with $cli naming quorva-cli; input goes to its stdin.
ShellRun Shell(const QString& folder, const QString& script, const QByteArray& input = {}) {
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("cli", QStringLiteral(QUORVA_CLI_PATH));
    // LC_ALL overrides the other locale settings, so system messages such as "No such file or
    // directory" come out in the wording the tests compare.
    environment.insert("LC_ALL", "C.UTF-8");
    process.setProcessEnvironment(environment);
    process.start("bash", {"-c", script});
    process.write(input);
    // Gives the script its end of input; without it a command that reads standard input to the
    // end, such as "$cli" -c -, would keep waiting.
    process.closeWriteChannel();
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

std::string Text(const ShellRun& run) { return "out:\n" + run.out.toStdString() + "err:\n" + run.err.toStdString(); }

// Files whose names try every escape rule, in data/: a space, a leading "*",
// a backslash, a line feed, a carriage return, Chinese, and a byte that is not
// UTF-8 (which the shell removes again, as Qt cannot name it).
class AwkwardFiles {
public:
    AwkwardFiles() {
        // The steps are joined by &&, so one failure makes the constructor throw instead of
        // leaving a test with fewer files. In $'...' bash takes at most two digits after \x, so
        // the b of "byte" stays a letter.
        const ShellRun made = Shell(folder_.Path(), "mkdir data && cd data && printf a > 'sp ace' && printf b > '*star' && "
                                                    "printf c > 'back\\slash' && printf d > $'new\\nline' && "
                                                    "printf e > $'cr\\rx' && printf f > '中文' && printf g > $'bad\\xffbyte' && "
                                                    "mkdir sub && printf h > sub/inner");
        if (made.exitCode != 0) throw std::runtime_error(made.err.toStdString());
    }
    // A destructor's body runs before its members are destroyed, so the shell has removed data/ by
    // the time folder_ goes.
    ~AwkwardFiles() { Shell(folder_.Path(), "rm -rf data"); }
    QString Data() const { return folder_.Path() + "/data"; }

private:
    TempFolder folder_;
};

// The regular files of the current folder and sub/inner, as a bash array.
const QString kNames = QStringLiteral("names=(); for f in *; do [[ -f $f ]] && names+=(\"$f\"); done; names+=(sub/inner); ");

const struct {
    const char* tool;
    const char* algorithm;
} kCoreutils[] = {{"md5sum", "md5"}, {"sha1sum", "sha1"}, {"sha256sum", "sha256"}, {"sha512sum", "sha512"}};

}  // namespace

TEST(ChecksumModes, WritesWhatCoreutilsWritesByteForByte) {
    const AwkwardFiles files;
    for (const auto& c : kCoreutils) {
        for (const char* tag : {"", "--tag"}) {
            // diff exits with 0 only when both outputs are the same bytes, escapes and order
            // included. An empty tag just leaves a wider gap between two words of the command.
            const ShellRun run = Shell(files.Data(), kNames + QStringLiteral("diff <(%1 %2 -- \"${names[@]}\") "
                                                                          "<(\"$cli\" --sums %3 %2 -- \"${names[@]}\")")
                                                               .arg(c.tool, tag, c.algorithm));
            EXPECT_EQ(run.exitCode, 0) << c.tool << ' ' << tag << '\n' << Text(run);
        }
    }
}

TEST(ChecksumModes, RoundTripsWithCoreutilsBothWays) {
    const AwkwardFiles files;
    for (const auto& c : kCoreutils) {
        // Both lists are written into the folder that kNames reads, but names is filled before
        // they exist, and the rm at the end keeps them out of the next round. ours.out goes one
        // folder up, out of the glob's reach.
        for (const char* tag : {"", "--tag"}) {
            // Theirs checked by us (from a file and from stdin), ours checked by them.
            const ShellRun run = Shell(files.Data(), kNames + QStringLiteral(
                "%1 %2 -- \"${names[@]}\" > theirs.list && "
                "\"$cli\" --check theirs.list > ../ours.out && "
                "%1 %2 -- \"${names[@]}\" | \"$cli\" -c - > /dev/null && "
                "\"$cli\" --sums %3 %2 -- \"${names[@]}\" > ours.list && %1 -c --strict ours.list > /dev/null && "
                "rm theirs.list ours.list && cat ../ours.out").arg(c.tool, tag, c.algorithm));
            EXPECT_EQ(run.exitCode, 0) << c.tool << ' ' << tag << '\n' << Text(run);
            // Seven names in data/ itself and sub/inner make 8.
            EXPECT_EQ(run.out.count(": OK\n"), 8) << Text(run);
            // A verdict shows such a name escaped, with a backslash in front, so a line feed in a
            // name cannot break its line in two.
            EXPECT_TRUE(run.out.contains("\\new\\nline: OK\n") && run.out.contains("\\back\\\\slash: OK\n")) << Text(run);
        }
    }
}

TEST(ChecksumModes, RoundTripsWithRhashSfv) {
    if (QStandardPaths::findExecutable("rhash").isEmpty()) GTEST_SKIP() << "rhash is not installed (scripts/deps.sh)";
    const AwkwardFiles files;
    // SFV has no escapes, and rhash reads a backslash as a folder separator;
    // it also drops a leading "*" when it checks, even from its own lines.
    const ShellRun run = Shell(files.Data(),
                          "names=('sp ace' '*star' '中文' $'bad\\xffbyte' sub/inner); "
                          "rhash --sfv -- \"${names[@]}\" > theirs.sfv && \"$cli\" -c theirs.sfv && "
                          "\"$cli\" --sums crc32 -- \"${names[@]:0:1}\" \"${names[@]:2}\" > ours.sfv && "
                          "rhash -c --skip-ok ours.sfv >&2 && rm theirs.sfv ours.sfv");
    EXPECT_EQ(run.exitCode, 0) << Text(run);
    // Only the check of rhash's list writes verdicts to standard output, since rhash's own check
    // is sent to standard error; 5 is therefore one for each name. The two slices leave index 1,
    // "*star", out of the list rhash checks.
    EXPECT_EQ(run.out.count(": OK\n"), 5) << Text(run);
    EXPECT_TRUE(run.out.contains("中文: OK\n") && run.out.contains("*star: OK\n")) << Text(run);
}

TEST(ChecksumModes, SumsWalkFoldersAndKeepRelativePaths) {
    TempFolder folder;
    folder.Write("top/b", "b");
    folder.Write("top/a", "a");
    folder.Write("top/z/inner", "abc");
    // The semicolon makes the exit status that of the second run alone; a complaint from the first
    // would still show up in run.err.
    const ShellRun run = Shell(folder.Path(), "\"$cli\" --sums crc32 top; \"$cli\" --sums md5 --tag top/z/inner");
    EXPECT_EQ(run.exitCode, 0) << Text(run);
    // The sub-folder's file comes before the files beside it, and top/a before top/b though b was
    // written first. crc32 gives the name first and upper-case digits, while md5 --tag gives lower
    // case.
    EXPECT_EQ(run.out, "top/z/inner 352441C2\ntop/a E8B7BE43\ntop/b 71BEEFF9\n"
                       "MD5 (top/z/inner) = 900150983cd24fb0d6963f7d28e17f72\n");
    EXPECT_TRUE(run.err.isEmpty()) << Text(run);
}

TEST(ChecksumModes, CheckReportsEachOutcomeAndASummary) {
    TempFolder folder;
    folder.Write("good", "abc");
    folder.Write("changed", "abd");
    // The byte order mark and the CR LF ends must both be dropped for this list to work: left in,
    // the first digest would begin with three foreign bytes and the file looked for would be
    // "good\r".
    const QByteArray list = "\xEF\xBB\xBF"
                            "900150983cd24fb0d6963f7d28e17f72  good\r\n"
                            "900150983cd24fb0d6963f7d28e17f72  changed\r\n"
                            "900150983cd24fb0d6963f7d28e17f72  missing\r\n"
                            "not a line\r\n";
    folder.Write("list.md5", list);
    const struct {
        const char* flags;
        int exitCode;
        // An empty out is not compared, and an empty err is contained in any text, so an empty
        // string here means unchecked, not silent. That is why --status gets its own run after the
        // loop.
        const char* out;
        const char* err;  // a part of standard error
    } cases[] = {
        {"", 1, "good: OK\nchanged: FAILED\nmissing: FAILED open or read\n",
         "list.md5: 4: improperly formatted line: the digest is not hexadecimal\n"},
        {"", 1, "", "quorva-cli: missing: No such file or directory\n"},
        {"", 1, "", "list.md5: 1 OK, 1 FAILED, 1 FAILED open or read, 1 line improperly formatted\n"},
        {"--quiet", 1, "changed: FAILED\nmissing: FAILED open or read\n", "1 OK, 1 FAILED"},
        {"--status", 1, "", ""},
        {"--ignore-missing", 1, "good: OK\nchanged: FAILED\n", "1 missing, ignored"},
    };
    for (const auto& c : cases) {
        const ShellRun run = Shell(folder.Path(), QStringLiteral("\"$cli\" --check %1 list.md5").arg(c.flags));
        EXPECT_EQ(run.exitCode, c.exitCode) << c.flags << '\n' << Text(run);
        if (*c.out) {
            EXPECT_EQ(run.out, c.out) << c.flags << '\n' << Text(run);
        }
        EXPECT_TRUE(run.err.contains(c.err)) << c.flags << '\n' << Text(run);
    }
    const ShellRun status = Shell(folder.Path(), "\"$cli\" --check --status list.md5");
    EXPECT_TRUE(status.out.isEmpty()) << Text(status);
    EXPECT_FALSE(status.err.contains("improperly")) << Text(status);
}

TEST(ChecksumModes, CheckExitStatusFollowsEveryRule) {
    TempFolder folder;
    folder.Write("good", "abc");
    const QByteArray good = "900150983cd24fb0d6963f7d28e17f72  good\n";
    const struct {
        const char* name;
        QByteArray list;
        const char* flags;
        // The rule behind the table: at least one file must be verified and none may fail. A bad
        // line matters only with --strict, and a list whose one file is missing gives 1 even when
        // --ignore-missing excuses it.
        int exitCode;
    } cases[] = {
        {"all good", good, "", 0},
        {"a bad line passes", good + "junk\n", "", 0},
        {"a bad line fails --strict", good + "junk\n", "--strict", 1},
        {"nothing valid", "junk\n\n# comment\n", "", 1},
        {"empty file", "", "", 1},
        {"only missing, ignored", "900150983cd24fb0d6963f7d28e17f72  gone\n", "--ignore-missing", 1},
        {"missing ignored beside a match", good + "900150983cd24fb0d6963f7d28e17f72  gone\n", "--ignore-missing", 0},
    };
    for (const auto& c : cases) {
        folder.Write("list", c.list);
        const ShellRun run = Shell(folder.Path(), QStringLiteral("\"$cli\" -c %1 list").arg(c.flags));
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << '\n' << Text(run);
    }
    folder.Write("list", "900150983cd24fb0d6963f7d28e17f72  gone\n");
    EXPECT_TRUE(Shell(folder.Path(), "\"$cli\" -c --ignore-missing list").err.contains("list: no file was verified"));
    // Both are usage errors with status 2: --check without a list, and --quiet without --check.
    // Only the echoed statuses may reach standard output, so a message there would fail the
    // comparison.
    const ShellRun usage = Shell(folder.Path(), "\"$cli\" --check; echo \" $?\"; \"$cli\" --quiet x; echo \" $?\"");
    EXPECT_EQ(usage.out, " 2\n 2\n") << Text(usage);
}

TEST(ChecksumModes, BadLinesAreCountedNeverFatal) {
    TempFolder folder;
    folder.Write("good", "abc");
    const QByteArray md5 = "900150983cd24fb0d6963f7d28e17f72";
    const struct {
        const char* name;
        // left(31) is one digit short of MD5's 32. The binary junk is built with its size of 8,
        // because its first byte is zero and would end a C string at once.
        QByteArray line;
        const char* reason;
    } cases[] = {
        {"wrong length", md5.left(31) + "  good", "the digest's length fits no algorithm"},
        {"not hex", "g" + md5.mid(1) + "  good", "the digest is not hexadecimal"},
        {"empty name", md5 + "  ", "no name after the digest"},
        {"binary junk", QByteArray("\x00\xff\x01\x80\x1b[2J", 8), "no separator between the digest and the name"},
        {"1 MiB line", md5 + "  " + QByteArray(1 << 20, 'x'), "the line is too long"},
        {"missing separator", md5 + "good", "no separator between the digest and the name"},
        {"one space", md5 + " good", "the digest is not followed by two spaces or \" *\""},
    };
    for (const auto& c : cases) {
        folder.Write("list", md5 + "  good\n" + c.line + "\n" + md5 + "  good\n\n");
        const ShellRun run = Shell(folder.Path(), "\"$cli\" -c list");
        EXPECT_EQ(run.exitCode, 0) << c.name << '\n' << Text(run);
        EXPECT_EQ(run.out, "good: OK\ngood: OK\n") << c.name;
        EXPECT_TRUE(run.err.contains(QByteArray("list: 2: improperly formatted line: ") + c.reason)) << c.name << '\n' << Text(run);
        // Even the line of 1 MiB counts as one bad line; a reader that broke it into pieces would
        // report more.
        EXPECT_TRUE(run.err.contains("list: 2 OK, 1 line improperly formatted\n")) << c.name << '\n' << Text(run);
    }
}

TEST(ChecksumModes, FileFaultsAreNamedWithTheirReason) {
    TempFolder folder;
    // Lets the other user enter the folder and run the copy of the program placed in it.
    chmod(folder.Path().toUtf8().constData(), 0755);
    folder.Write("good", "abc");
    folder.MakeFolder("folder");
    const QString secret = folder.Write("secret", "abc");
    chmod(secret.toUtf8().constData(), 0);
    const QByteArray md5 = "900150983cd24fb0d6963f7d28e17f72";
    folder.Write("list", md5 + "  missing\n" + md5 + "  folder\n" + md5 + "  secret\n" + md5 + "  good\n");
    // Run as nobody so that the unreadable file is unreadable even for root.
    const QString asNobody = geteuid() == 0 ? "cp \"$cli\" ./q && chmod 755 ./q && setpriv --reuid=65534 --regid=65534 --clear-groups ./q"
                                            : "\"$cli\"";
    const ShellRun check = Shell(folder.Path(), asNobody + " -c list");
    EXPECT_EQ(check.exitCode, 1) << Text(check);
    EXPECT_EQ(check.out, "missing: FAILED open or read\nfolder: FAILED open or read\n"
                         "secret: FAILED open or read\ngood: OK\n") << Text(check);
    for (const char* reason : {"missing: No such file or directory", "folder: Is a directory", "secret: Permission denied"})
        EXPECT_TRUE(check.err.contains(reason)) << reason << '\n' << Text(check);

    folder.Write("locked/inner", "abc");
    // Closed only once inner has been written, and opened again right after the run so that the
    // temporary folder can be removed.
    chmod((folder.Path() + "/locked").toUtf8().constData(), 0);
    const ShellRun sums = Shell(folder.Path(), asNobody + " --sums md5 missing secret locked good");
    chmod((folder.Path() + "/locked").toUtf8().constData(), 0700);
    EXPECT_EQ(sums.exitCode, 1) << Text(sums);
    // A file or folder that could not be read leaves no line in the list; it is named on standard
    // error only.
    EXPECT_EQ(sums.out, md5 + "  good\n") << Text(sums);
    for (const char* reason : {"missing: No such file or directory", "secret: Permission denied", "locked: Permission denied"})
        EXPECT_TRUE(sums.err.contains(reason)) << reason << '\n' << Text(sums);
}

TEST(ChecksumModes, NamesAreTakenFromTheChecksumFilesFolder) {
    TempFolder folder;
    folder.Write("sub/x", "abc");
    folder.Write("x", "abd");
    const QByteArray line = "900150983cd24fb0d6963f7d28e17f72  x\n";
    // All three spellings, relative, absolute and with "..", lead to sub/x when taken from sub/.
    // Taken from the current folder, the first would find the x that holds "abd" and fail, which
    // is what the run from standard input shows.
    folder.Write("sub/list", line + "900150983cd24fb0d6963f7d28e17f72  " + folder.Path().toUtf8() + "/sub/x\n" +
                                 "900150983cd24fb0d6963f7d28e17f72  ../sub/x\n");
    const ShellRun fromFolder = Shell(folder.Path(), "\"$cli\" -c sub/list");
    EXPECT_EQ(fromFolder.exitCode, 0) << Text(fromFolder);
    EXPECT_EQ(fromFolder.out.count(": OK\n"), 3) << Text(fromFolder);
    // Standard input's names are taken from the current folder.
    const ShellRun fromStdin = Shell(folder.Path(), "\"$cli\" -c -", line);
    EXPECT_EQ(fromStdin.exitCode, 1) << Text(fromStdin);
    EXPECT_EQ(fromStdin.out, "x: FAILED\n");
}

TEST(ChecksumModes, AWriteErrorEndsTheRunWithItsReason) {
    TempFolder folder;
    folder.Write("x", "abc");
    folder.Write("x.md5", "900150983cd24fb0d6963f7d28e17f72  x\n");
    // /dev/full refuses every write with ENOSPC. The echo puts each status on standard error right
    // behind the message, so the count of 2 demands the message and status 1 in a row from both
    // modes.
    const ShellRun run = Shell(folder.Path(), "\"$cli\" --sums md5 x > /dev/full; echo \" $?\" >&2; "
                                              "\"$cli\" -c x.md5 > /dev/full; echo \" $?\" >&2");
    EXPECT_EQ(run.err.count("quorva-cli: write error: No space left on device\n 1\n"), 2) << Text(run);
}

TEST(ChecksumModes, CtrlCEndsBothModesWith130) {
    TempFolder folder;
    const QString huge = folder.Write("huge", {});
    ASSERT_EQ(truncate(huge.toUtf8().constData(), qint64(64) << 30), 0);  // sparse: reads take a while
    folder.Write("huge.md5", "00000000000000000000000000000000  huge\n");
    for (const QStringList& arguments : {QStringList{"--sums", "sha512", huge}, QStringList{"-c", folder.Path() + "/huge.md5"}}) {
        QProcess process;
        // Started without bash, so the process id is the program's own and no shell stands between
        // it and the signal or the exit status.
        process.start(QStringLiteral(QUORVA_CLI_PATH), arguments);
        ASSERT_TRUE(process.waitForStarted());
        // Waits up to about 20 seconds, in steps of 20 ms, until the program holds the file open.
        // A SIGINT sent sooner could arrive before the program is ready for it and end it by the
        // default action.
        for (int waited = 0; waited < 20000 && !HasOpen(process.processId(), huge); waited += 20) QThread::msleep(20);
        ::kill(pid_t(process.processId()), SIGINT);
        ASSERT_TRUE(process.waitForFinished(60000)) << arguments.join(' ').toStdString();
        // A normal exit with 130, which is 128 plus SIGINT's 2, means the program handled the
        // signal and left by itself; a process killed by it would count as a CrashExit.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 130) << arguments.join(' ').toStdString();
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    }
}

// A name that begins with U+FEFF and its twin without it, side by side: every
// mode must hash each file under its own name (the mark was once dropped on
// the way to open(), so the twin's checksums appeared under the other name).
TEST(ChecksumModes, AByteOrderMarkTwinIsNeverTakenForTheOtherFile) {
    TempFolder folder;
    // EF BB BF is U+FEFF in UTF-8. The third name has FF in front, so its mark is not at the start
    // and the name is not valid UTF-8. Each file has its own content, so a mix-up would change a
    // digest.
    const ShellRun made = Shell(folder.Path(), "printf one > zz && printf two > $'\\xef\\xbb\\xbfzz' && "
                                               "printf three > $'\\xff\\xef\\xbb\\xbfzz'");
    ASSERT_EQ(made.exitCode, 0) << Text(made);
    // The whole list must equal sha256sum's, then pass a check, and then the block form must hold
    // the digest of "two"; tr is needed because that form prints upper-case digits. cmp and grep
    // -q print nothing on success, so run.out holds only the verdicts.
    const ShellRun run = Shell(folder.Path(),
                               "$cli --sums sha256 $'\\xef\\xbb\\xbfzz' $'\\xff\\xef\\xbb\\xbfzz' zz > mine && "
                               "sha256sum $'\\xef\\xbb\\xbfzz' $'\\xff\\xef\\xbb\\xbfzz' zz > theirs && cmp mine theirs && "
                               "$cli -c theirs && "
                               "$cli --lines md5 $'\\xef\\xbb\\xbfzz' | grep -q \"$(printf two | md5sum | cut -c1-32 | tr a-f A-F)\"");
    EXPECT_EQ(run.exitCode, 0) << Text(run);
    EXPECT_EQ(run.out, QByteArray("\xef\xbb\xbfzz: OK\n\xff\xef\xbb\xbfzz: OK\nzz: OK\n")) << Text(run);
}
