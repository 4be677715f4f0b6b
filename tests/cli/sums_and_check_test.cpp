// quorva-cli --sums and --check as a user runs them: outcomes, summaries, exit
// statuses, the algorithm of each line, where names are looked for, and what
// standard output needs. The lists of coreutils and rhash over hostile names
// are in list_differential_test.cpp.

#include "tests/cli/shell_run.h"
#include "tests/support/test_support.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorva::test;

TEST(SumsAndCheck, SumsWalkFoldersAndKeepRelativePaths) {
    TempFolder folder;
    folder.Write("top/b", "b");
    folder.Write("top/a", "a");
    folder.Write("top/z/inner", "abc");
    const ShellRun run = Shell(folder.Path(), "\"$cli\" --sums crc32 top; \"$cli\" --sums md5 --tag top/z/inner");
    EXPECT_EQ(run.exitCode, 0) << Text(run);
    EXPECT_EQ(run.out, "top/z/inner 352441C2\ntop/a E8B7BE43\ntop/b 71BEEFF9\n"
                       "MD5 (top/z/inner) = 900150983cd24fb0d6963f7d28e17f72\n");
    EXPECT_TRUE(run.err.isEmpty()) << Text(run);
}

// Lines are made on the threads that hash the files: a name that an SFV line
// cannot hold is still said in its place, between the lines of the files
// around it, and the run ends with 1, on one thread or several.
TEST(SumsAndCheck, ANameTheListCannotHoldIsSaidInItsPlace) {
    TempFolder folder;
    folder.Write("top/a", "a");
    folder.Write("top/b\nc", "b");
    folder.Write("top/d", "d");
    for (const char* jobs : {"-j 1", "-j 3", ""}) {
        const ShellRun run = Shell(folder.Path(), QStringLiteral("\"$cli\" --sums crc32 %1 top 2>&1").arg(jobs));
        EXPECT_EQ(run.exitCode, 1) << jobs;
        EXPECT_EQ(run.out, "top/a E8B7BE43\n"
                           "quorva-cli: \\top/b\\nc: an SFV line cannot hold this name (use --tag)\n"
                           "top/d 98DD4ACC\n") << jobs;
    }
}

// The walk feeds the hashing as it goes, a few hundred files ahead of the
// output at most. A tree wider than that keeps the walk's order across
// folders (sub-folders before a folder's own files), and a folder that cannot
// be read and a FIFO left out are each said in their place between the lines,
// whether one thread or several hash.
TEST(SumsAndCheck, SumsOfATreeWiderThanTheWalksWindowKeepWalkOrder) {
    TempFolder folder;
    chmod(folder.Path().toUtf8().constData(), 0755);
    for (int i = 0; i < 700; ++i) folder.Write(QStringLiteral("top/a/f%1").arg(i, 3, 10, QChar(u'0')), QByteArray::number(i));
    const QString locked = folder.Write("top/b/inside", "b").chopped(7);
    folder.Write("top/c/d/deep", "d");
    folder.Write("top/c/C1", "c");
    folder.Write("top/z", "z");
    ASSERT_EQ(mkfifo((folder.Path() + "/top/fifo").toUtf8().constData(), 0600), 0);
    ASSERT_EQ(chmod(locked.toUtf8().constData(), 0), 0);
    const QByteArray expected = Shell(folder.Path(), "sha256sum top/a/*").out +
                                "quorva-cli: top/b: Permission denied\n" +
                                Shell(folder.Path(), "sha256sum top/c/d/deep top/c/C1").out +
                                "quorva-cli: top/fifo: not a regular file; not listed\n" +
                                Shell(folder.Path(), "sha256sum top/z").out;
    // Run as nobody so that the locked folder is locked even for root.
    const CliAsNobody cli;
    for (const char* jobs : {"", "-j 1", "-j 3"}) {
        const ShellRun run = Shell(folder.Path(), QStringLiteral("%1 --sums sha256 %2 top 2>&1").arg(cli.Command(), jobs));
        EXPECT_EQ(run.exitCode, 1) << jobs;
        EXPECT_EQ(run.out, expected) << jobs;
    }
    chmod(locked.toUtf8().constData(), 0700);
}

TEST(SumsAndCheck, CheckReportsEachOutcomeAndASummary) {
    TempFolder folder;
    folder.Write("good", "abc");
    folder.Write("changed", "abd");
    const QByteArray list = "\xEF\xBB\xBF"
                            "900150983cd24fb0d6963f7d28e17f72  good\r\n"
                            "900150983cd24fb0d6963f7d28e17f72  changed\r\n"
                            "900150983cd24fb0d6963f7d28e17f72  missing\r\n"
                            "not a line\r\n";
    folder.Write("list.md5", list);
    const struct {
        const char* flags;
        int exitCode;
        const char* out;
        const char* err;  // a part of standard error
    } cases[] = {
        {"-w", 1, "good: OK\nchanged: FAILED\nmissing: FAILED open or read\n",
         "list.md5: 4: improperly formatted line: the digest is neither hexadecimal nor base64\n"},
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
    // Without -w a bad line is only counted, as coreutils does; --status
    // silences the summary too, and the last of --status and -w holds.
    const ShellRun plain = Shell(folder.Path(), "\"$cli\" --check list.md5");
    EXPECT_FALSE(plain.err.contains("improperly formatted line:")) << Text(plain);
    const ShellRun status = Shell(folder.Path(), "\"$cli\" --check -w --status list.md5");
    EXPECT_TRUE(status.out.isEmpty()) << Text(status);
    EXPECT_FALSE(status.err.contains("improperly")) << Text(status);
}

// Verdicts are decided on the threads that hash the files and written in
// list order: a list longer than the pool's window, with damaged, missing and
// bad lines among the good ones, gets sha256sum's verdicts line for line, on
// one thread or several, and --quiet leaves out exactly the OK lines.
TEST(SumsAndCheck, CheckOfAListWiderThanThePoolsWindowGivesEveryVerdictInOrder) {
    TempFolder folder;
    QByteArray list;
    for (int i = 0; i < 1500; ++i) {
        const QString name = QStringLiteral("d/f%1").arg(i, 4, 10, QChar(u'0'));
        const QByteArray bytes = QByteArray::number(i) + QByteArray(i % 7 * 900, 'x');
        folder.Write(name, bytes);
        list += QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + "  " + name.toUtf8() + '\n';
        if (i % 211 == 5) list += "not a line\n";
    }
    folder.Write("list", list);
    for (int i = 3; i < 1500; i += 97) folder.Write(QStringLiteral("d/f%1").arg(i, 4, 10, QChar(u'0')), "damaged");
    for (int i = 50; i < 1500; i += 89) QFile::remove(folder.Path() + QStringLiteral("/d/f%1").arg(i, 4, 10, QChar(u'0')));
    const ShellRun peer = Shell(folder.Path(), "sha256sum -c list 2>/dev/null");
    const ShellRun peerQuiet = Shell(folder.Path(), "sha256sum -c --quiet list 2>/dev/null");
    ASSERT_EQ(peer.exitCode, 1) << Text(peer);
    for (const char* jobs : {"-j 1", "-j 4", ""}) {
        const ShellRun run = Shell(folder.Path(), QStringLiteral("\"$cli\" -c %1 list 2>/dev/null").arg(jobs));
        EXPECT_EQ(run.exitCode, 1) << jobs;
        EXPECT_EQ(run.out, peer.out) << jobs;
        const ShellRun quiet = Shell(folder.Path(), QStringLiteral("\"$cli\" -c --quiet %1 list 2>/dev/null").arg(jobs));
        EXPECT_EQ(quiet.out, peerQuiet.out) << jobs;
    }
}

TEST(SumsAndCheck, CheckExitStatusFollowsEveryRule) {
    TempFolder folder;
    folder.Write("good", "abc");
    const QByteArray good = "900150983cd24fb0d6963f7d28e17f72  good\n";
    const struct {
        const char* name;
        QByteArray list;
        const char* flags;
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
    const ShellRun usage = Shell(folder.Path(), "\"$cli\" -c -a; echo \" $?\"; \"$cli\" --quiet x; echo \" $?\"");
    EXPECT_EQ(usage.out, " 2\n 2\n") << Text(usage);
}

TEST(SumsAndCheck, BadLinesAreCountedNeverFatal) {
    TempFolder folder;
    folder.Write("good", "abc");
    const QByteArray md5 = "900150983cd24fb0d6963f7d28e17f72";
    const struct {
        const char* name;
        QByteArray line;
        const char* reason;
    } cases[] = {
        {"wrong length", md5 + md5 + md5 + md5 + "00  good", "the digest's length fits no algorithm"},
        {"odd length", md5.left(31) + "  good", "the digest is neither hexadecimal nor base64"},
        {"not hex", "g" + md5.mid(1) + "  good", "the digest's length fits no algorithm"},
        {"neither hex nor base64", "g" + md5.mid(2) + "  good", "the digest is neither hexadecimal nor base64"},
        {"empty name", md5 + "  ", "no name after the digest"},
        {"binary junk", QByteArray("\xff\x01\x80\x1b[2J", 7), "no separator between the digest and the name"},
        {"a NUL byte", md5 + QByteArray("  good\0other", 12), "a NUL byte in the line"},
        {"missing separator", md5 + "good", "no separator between the digest and the name"},
        {"one space after two", md5 + " good", "one space after the digest where the list's earlier lines have two"},
        {"unknown tag", "SM3 (good) = " + md5 + md5, "the tag names no algorithm quorva-cli computes"},
        {"BLAKE2b too long", "BLAKE2b-520 (good) = " + md5 + md5, "the tag names no algorithm quorva-cli computes"},
    };
    for (const auto& c : cases) {
        folder.Write("list", md5 + "  good\n" + c.line + "\n" + md5 + "  good\n\n");
        const ShellRun run = Shell(folder.Path(), "\"$cli\" -c -w list");
        EXPECT_EQ(run.exitCode, 0) << c.name << '\n' << Text(run);
        EXPECT_EQ(run.out, "good: OK\ngood: OK\n") << c.name;
        EXPECT_TRUE(run.err.contains(QByteArray("list: 2: improperly formatted line: ") + c.reason)) << c.name << '\n' << Text(run);
        EXPECT_TRUE(run.err.contains("list: 2 OK, 1 line improperly formatted\n")) << c.name << '\n' << Text(run);
    }
}

TEST(SumsAndCheck, FileFaultsAreNamedWithTheirReason) {
    TempFolder folder;
    chmod(folder.Path().toUtf8().constData(), 0755);
    folder.Write("good", "abc");
    folder.MakeFolder("folder");
    const QString secret = folder.Write("secret", "abc");
    chmod(secret.toUtf8().constData(), 0);
    const QByteArray md5 = "900150983cd24fb0d6963f7d28e17f72";
    folder.Write("list", md5 + "  missing\n" + md5 + "  folder\n" + md5 + "  secret\n" + md5 + "  good\n");
    // Run as nobody so that the unreadable file is unreadable even for root.
    const CliAsNobody asNobody;
    const ShellRun check = Shell(folder.Path(), asNobody.Command() + " -c list");
    EXPECT_EQ(check.exitCode, 1) << Text(check);
    EXPECT_EQ(check.out, "missing: FAILED open or read\nfolder: FAILED open or read\n"
                         "secret: FAILED open or read\ngood: OK\n") << Text(check);
    for (const char* reason : {"missing: No such file or directory", "folder: Is a directory", "secret: Permission denied"})
        EXPECT_TRUE(check.err.contains(reason)) << reason << '\n' << Text(check);

    folder.Write("locked/inner", "abc");
    chmod((folder.Path() + "/locked").toUtf8().constData(), 0);
    const ShellRun sums = Shell(folder.Path(), asNobody.Command() + " --sums md5 missing secret locked good");
    chmod((folder.Path() + "/locked").toUtf8().constData(), 0700);
    EXPECT_EQ(sums.exitCode, 1) << Text(sums);
    EXPECT_EQ(sums.out, md5 + "  good\n") << Text(sums);
    for (const char* reason : {"missing: No such file or directory", "secret: Permission denied", "locked: Permission denied"})
        EXPECT_TRUE(sums.err.contains(reason)) << reason << '\n' << Text(sums);
}

// Relative names are taken from the current folder, as sha256sum and rhash
// take them, wherever the list lies and however it is reached; absolute names
// as written. Every way of passing the list gives sha256sum's verdicts.
TEST(SumsAndCheck, NamesAreTakenFromTheCurrentFolder) {
    TempFolder folder;
    folder.Write("d/a", "abc");
    folder.Write("lists/d/a", "a decoy beside the list");
    const ShellRun made = Shell(folder.Path(), "sha256sum d/a \"$PWD/d/a\" > lists/SUMS && ln -s lists link");
    ASSERT_EQ(made.exitCode, 0) << Text(made);
    for (const char* list : {"lists/SUMS", "link/SUMS", "<(cat lists/SUMS)", "- < lists/SUMS", "< lists/SUMS"}) {
        const ShellRun run = Shell(folder.Path(), QStringLiteral("diff <(sha256sum -c %1) <(\"$cli\" -c %1)").arg(list));
        EXPECT_EQ(run.exitCode, 0) << list << '\n' << Text(run);
    }
    const ShellRun ours = Shell(folder.Path(), "\"$cli\" -c lists/SUMS");
    EXPECT_EQ(ours.out, "d/a: OK\n" + folder.Path().toUtf8() + "/d/a: OK\n") << Text(ours);
}

TEST(SumsAndCheck, AWriteErrorEndsTheRunWithItsReason) {
    TempFolder folder;
    folder.Write("x", "abc");
    folder.Write("x.md5", "900150983cd24fb0d6963f7d28e17f72  x\n");
    const ShellRun run = Shell(folder.Path(), "\"$cli\" --sums md5 x > /dev/full; echo \" $?\" >&2; "
                                              "\"$cli\" -c x.md5 > /dev/full; echo \" $?\" >&2");
    EXPECT_EQ(run.err.count("quorva-cli: write error: No space left on device\n 1\n"), 2) << Text(run);
}

TEST(SumsAndCheck, CtrlCEndsBothModesWith130) {
    TempFolder folder;
    const QString huge = folder.Write("huge", {});
    ASSERT_EQ(truncate(huge.toUtf8().constData(), qint64(64) << 30), 0);  // sparse: reads take a while
    folder.Write("huge.md5", "00000000000000000000000000000000  " + huge.toUtf8() + "\n");
    for (const QStringList& arguments : {QStringList{"--sums", "sha512", huge}, QStringList{"-c", folder.Path() + "/huge.md5"}}) {
        ChildProcess cli(QStringLiteral(QUORVA_CLI_PATH), arguments);
        ASSERT_TRUE(cli.Started());
        for (int waited = 0; waited < 20000 && !HasOpen(cli.Pid(), huge); waited += 20) QThread::msleep(20);
        cli.Signal(SIGINT);
        ASSERT_TRUE(cli.Finish()) << arguments.join(' ').toStdString();
        EXPECT_EQ(cli.TermSignal(), 0);
        EXPECT_EQ(cli.ExitCode(), 130) << arguments.join(' ').toStdString();
        EXPECT_TRUE(cli.Out().isEmpty());
    }
}

// A name that begins with U+FEFF and its twin without it, side by side: every
// mode must hash each file under its own name (the mark was once dropped on
// the way to open(), so the twin's checksums appeared under the other name).
TEST(SumsAndCheck, AByteOrderMarkTwinIsNeverTakenForTheOtherFile) {
    TempFolder folder;
    const ShellRun made = Shell(folder.Path(), "printf one > zz && printf two > $'\\xef\\xbb\\xbfzz' && "
                                               "printf three > $'\\xff\\xef\\xbb\\xbfzz'");
    ASSERT_EQ(made.exitCode, 0) << Text(made);
    const ShellRun run = Shell(folder.Path(),
                               "$cli --sums sha256 $'\\xef\\xbb\\xbfzz' $'\\xff\\xef\\xbb\\xbfzz' zz > mine && "
                               "sha256sum $'\\xef\\xbb\\xbfzz' $'\\xff\\xef\\xbb\\xbfzz' zz > theirs && cmp mine theirs && "
                               "$cli -c theirs && "
                               "$cli --lines md5 $'\\xef\\xbb\\xbfzz' | grep -q \"$(printf two | md5sum | cut -c1-32 | tr a-f A-F)\"");
    EXPECT_EQ(run.exitCode, 0) << Text(run);
    EXPECT_EQ(run.out, QByteArray("\xef\xbb\xbfzz: OK\n\xff\xef\xbb\xbfzz: OK\nzz: OK\n")) << Text(run);
}

// A line's algorithm: its tag, else the list's name, else the digest's length
// (said on standard error, once per list, when the length fits several), and
// -a over all. A digest that fits nothing is a bad line, never a FAILED file.
TEST(SumsAndCheck, EachLineGetsTheAlgorithmItsListMeans) {
    TempFolder folder;
    folder.Write("a", "abc");
    const struct {
        const char* script;
        int exitCode;
        const char* out;
        const char* err;  // a part of standard error, or empty for no note at all
    } cases[] = {
        {"b2sum a | $cli -c -a blake2b", 0, "a: OK\n", ""},
        {"b2sum a > B2SUMS && $cli -c B2SUMS", 0, "a: OK\n", ""},
        {"b2sum --tag a | $cli -c", 0, "a: OK\n", ""},
        {"b2sum --tag a | sed s/BLAKE2b/BLAKE2b-512/ | $cli -c", 0, "a: OK\n", ""},
        {"sha224sum --tag a | $cli -c", 0, "a: OK\n", ""},
        {"sha384sum a > x.sha384 && $cli -c x.sha384", 0, "a: OK\n", ""},
        {"rhash --bsd --sha3-256 a | $cli -c", 0, "a: OK\n", ""},
        {"rhash --bsd --md5 a | $cli -c", 0, "a: OK\n", ""},
        {"rhash --sha3-512 a > SHA3-512SUMS && $cli -c SHA3-512SUMS", 0, "a: OK\n", ""},
        {"sha256sum --tag a | $cli -c -a blake2b", 1, "", "no properly formatted checksum lines found"},
        {"md5sum a > SHA256SUMS && $cli -c SHA256SUMS", 1, "", "no properly formatted checksum lines found"},
        // A name or -a decides before the file: sha256's value is not sha3-256's.
        {"sha256sum a | $cli -c -a sha3-256", 1, "a: FAILED\n", ""},
        {"sha256sum a > x.sha3-256 && $cli -c x.sha3-256", 1, "a: FAILED\n", ""},
        // A length nothing else decides, where no row matches: which were tried, once.
        {"{ echo '0123456789  a'; echo '0123456789  a'; } | $cli -c", 1, "a: FAILED\na: FAILED\n",
         "-: 40-bit digests without a tag were checked as blake2b-40 and blake3-40\n"},
        {"sha256sum a | sed s/^b/0/ | $cli -c", 1, "a: FAILED\n",
         "-: 256-bit digests without a tag were checked as sha256, sha3-256, blake2b-256 and blake3\n"},
        // A non-cryptographic row is taken only where named, and the note says how.
        {"xxhsum -H2 a | $cli -c", 1, "a: FAILED\n", "-: a: its xxh128 digest matches, which is not taken from a line's length alone (to check it: -a xxh128)"},
        {"xxhsum -H1 a | $cli -c", 1, "a: FAILED\n", "(to check it: -a xxh64)"},
        {"echo '352441c2  a' | $cli -c", 1, "a: FAILED\n", "(to check it: -a crc32)"},
        {"xxhsum -H2 a | $cli -c -a xxh128", 0, "a: OK\n", ""},
        // -l with --check names BLAKE2b; each line keeps its length, as b2sum -c -l.
        {"{ b2sum -l 256 a; b2sum a; } | $cli -c -l 256", 0, "a: OK\na: OK\n", ""},
        {"sha256sum a | $cli -c -l 256", 1, "a: FAILED\n", ""},
        {"xxhsum -H1 a > a.xxh64 && $cli -c a.xxh64", 0, "a: OK\n", ""},
    };
    for (const auto& c : cases) {
        if (QStandardPaths::findExecutable("rhash").isEmpty() && QByteArray(c.script).startsWith("rhash")) continue;
        const ShellRun run = Shell(folder.Path(), c.script);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.script << '\n' << Text(run);
        EXPECT_EQ(run.out, c.out) << c.script << '\n' << Text(run);
        if (*c.err) {
            EXPECT_TRUE(run.err.contains(c.err)) << c.script << '\n' << Text(run);
            EXPECT_LE(run.err.count("without a tag") + run.err.count("to check it"), 1) << c.script << '\n' << Text(run);
        } else {
            EXPECT_FALSE(run.err.contains("without a tag") || run.err.contains("to check it")) << c.script << '\n' << Text(run);
        }
    }
}

// Every list whose algorithm only its digests' length tells, read from a
// pipe, a file of no telling name and a process substitution: the file
// decides, silently, and a list that mixes the rows of one length checks
// every line.
TEST(SumsAndCheck, AnIntactFileIsNeverFailedWhateverItsListsLength) {
    TempFolder folder;
    folder.Write("a", "abc");
    folder.Write("b", QByteArray(300000, 'b'));
    const char* const writers[] = {
        "md5sum", "b2sum -l 128", "sha1sum", "b2sum -l 160", "sha224sum", "b2sum -l 224",
        "sha256sum", "openssl dgst -sha3-256 -r", "b2sum -l 256", "sha384sum", "b2sum -l 384",
        "sha512sum", "openssl dgst -sha3-512 -r", "b2sum", "b2sum -l 8", "b2sum -l 64",
    };
    for (const char* writer : writers) {
        const QString list = QStringLiteral("%1 a b").arg(QLatin1String(writer));
        const QString sources[] = {
            QStringLiteral("%1 | \"$cli\" -c").arg(list),
            QStringLiteral("%1 > list && \"$cli\" -c list").arg(list),
            QStringLiteral("\"$cli\" -c <(%1)").arg(list),
        };
        for (const QString& script : sources) {
            const ShellRun run = Shell(folder.Path(), script);
            EXPECT_EQ(run.exitCode, 0) << script.toStdString() << '\n' << Text(run);
            EXPECT_EQ(run.out, "a: OK\nb: OK\n") << script.toStdString() << '\n' << Text(run);
            EXPECT_FALSE(run.err.contains("without a tag")) << script.toStdString() << '\n' << Text(run);
        }
    }
    // Lines of one length from three writers, each settling it in turn, the
    // last of them on a file hashed beside the next chunk's read.
    const ShellRun mixed = Shell(folder.Path(), "{ sha256sum a; b2sum -l 256 a b; openssl dgst -sha3-256 -r a b; sha256sum b; "
                                                "sed s/^./0/ <(sha256sum a); } | \"$cli\" -c");
    EXPECT_EQ(mixed.out, "a: OK\na: OK\nb: OK\na: OK\nb: OK\nb: OK\na: FAILED\n") << Text(mixed);
    EXPECT_EQ(mixed.exitCode, 1) << Text(mixed);
    EXPECT_EQ(mixed.err.count("without a tag"), 1) << Text(mixed);
}

// --status and --quiet write nothing when every file matches, so a closed
// standard output is no error; a FAILED line that cannot be written is one.
TEST(SumsAndCheck, NothingToWriteNeedsNoStandardOutput) {
    TempFolder folder;
    folder.Write("a", "abc");
    folder.Write("good.md5", "900150983cd24fb0d6963f7d28e17f72  a\n");
    folder.Write("bad.md5", "00000000000000000000000000000000  a\n");
    const struct {
        const char* arguments;
        int exitCode;
        bool writeError;
    } cases[] = {
        {"--status good.md5", 0, false},
        {"--quiet good.md5", 0, false},
        {"--status bad.md5", 1, false},
        {"--quiet bad.md5", 1, true},
        {"good.md5", 1, true},
    };
    for (const auto& c : cases) {
        const ShellRun run = Shell(folder.Path(), QStringLiteral("\"$cli\" -c %1 >&-").arg(c.arguments));
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << '\n' << Text(run);
        EXPECT_EQ(run.err.contains("write error"), c.writeError) << c.arguments << '\n' << Text(run);
    }
}

// A closed standard input is a read error where it is to be read (as du and
// sha256sum say), not an empty list or no names; where nothing reads it, it
// is no error.
TEST(SumsAndCheck, AClosedStandardInputIsAReadError) {
    TempFolder folder;
    folder.Write("a", "abc");
    const struct {
        const char* arguments;
        const char* error;
    } cases[] = {
        {"-c", "quorva-cli: -: Bad file descriptor\n"},
        {"-c -", "quorva-cli: -: Bad file descriptor\n"},
        {"-c --tree", "quorva-cli: -: Bad file descriptor\n"},
        {"--sums md5 --files0-from -", "quorva-cli: -: cannot be read: Bad file descriptor\n"},
        {"--files0-from -", "quorva-cli: -: cannot be read: Bad file descriptor\n"},
    };
    for (const auto& c : cases) {
        const ShellRun run = Shell(folder.Path(), QStringLiteral("\"$cli\" %1 <&-").arg(c.arguments));
        EXPECT_EQ(run.exitCode, 1) << c.arguments << '\n' << Text(run);
        EXPECT_EQ(run.err, c.error) << c.arguments << '\n' << Text(run);
        EXPECT_TRUE(run.out.isEmpty()) << c.arguments << '\n' << Text(run);
    }
    const ShellRun sums = Shell(folder.Path(), "\"$cli\" --sums md5 a <&-");
    EXPECT_EQ(sums.exitCode, 0) << Text(sums);
}

// Whatever --sums writes, --check reads: a path of more than 64 KiB (deeper
// than any single open() takes) comes back whole and is verified.
TEST(SumsAndCheck, APathLongerThan64KiBRoundTrips) {
    TempFolder folder;
    const std::string name(200, 'd');
    // Made one level at a time below an open folder: no path is ever that long.
    int at = open(folder.Path().toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < 330 && at >= 0; ++level) {
        ASSERT_EQ(mkdirat(at, name.c_str(), 0755), 0);
        const int below = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(at);
        at = below;
    }
    ASSERT_GE(at, 0);
    const int file = openat(at, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_TRUE(file >= 0 && write(file, "abc", 3) == 3);
    close(file);
    close(at);
    const ShellRun run = Shell(folder.Path(), QStringLiteral("\"$cli\" --sums sha256 %1 > list && [[ $(wc -c < list) -gt 65536 ]] && "
                                                             "\"$cli\" -c list; s=$?; rm -rf %1; exit $s")
                                                  .arg(QString::fromStdString(name)));
    EXPECT_EQ(run.exitCode, 0) << Text(run).substr(0, 1000);
    EXPECT_TRUE(run.out.endsWith("/f: OK\n") && run.out.size() > 65536) << Text(run).substr(0, 1000);
}

// A digest OpenSSL will not give (here: a configuration with no digests at
// all) fails the lines that need it, each with the reason, and the list's
// other lines are still checked.
TEST(SumsAndCheck, ALineWhoseDigestOpenSslWithholdsIsNamed) {
    TempFolder folder;
    folder.Write("a", "abc");
    folder.Write("base-only.cnf", "openssl_conf = init\n[init]\nproviders = providers\n[providers]\nbase = base\n"
                                  "[base]\nactivate = 1\n");
    folder.Write("list", "MD5 (a) = 900150983cd24fb0d6963f7d28e17f72\nCRC32 (a) = 352441c2\n"
                         "SHA256 (a) = ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n");
    const ShellRun run = Shell(folder.Path(), "OPENSSL_CONF=$PWD/base-only.cnf \"$cli\" -c list");
    EXPECT_EQ(run.exitCode, 1) << Text(run);
    EXPECT_EQ(run.out, "a: FAILED open or read\na: OK\na: FAILED open or read\n") << Text(run);
    EXPECT_TRUE(run.err.contains("quorva-cli: a: MD5 is not available from OpenSSL\n") &&
                run.err.contains("quorva-cli: a: SHA256 is not available from OpenSSL\n")) << Text(run);
}
