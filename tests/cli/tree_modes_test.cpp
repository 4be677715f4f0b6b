// Lists that keep up with a tree, as a user runs quorva-cli on them:
// --update (and --prune), --check --tree, and names from --files0-from.

#include "tests/cli/shell_run.h"
#include "tests/support/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace quorva::test;

namespace {

const QByteArray kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";  // SHA-256 of "abc"

}  // namespace

// New files get lines in the list's own form (here "hex *name" with CR LF
// ends, after a comment and a bad line that stay as they were and is
// counted, as --check counts it), in walk order; the list keeps its mode; a
// second run changes nothing.
TEST(TreeModes, UpdateAddsTheNewFilesInTheListsForm) {
    TempFolder folder;
    folder.Write("a", "abc");
    const QByteArray old = "# made by hand\r\n" + kAbc + " *a\r\nnot a line\r\n";
    const QString list = folder.Write("SHA256SUMS", old);
    ASSERT_EQ(chmod(list.toUtf8().constData(), 0640), 0);
    folder.Write("b", "b");
    folder.Write("sub/c", "c");
    folder.Write("line\nfeed", "d");
    const ShellRun run = Shell(folder.Path(), "\"$cli\" --update SHA256SUMS");
    EXPECT_EQ(run.exitCode, 0) << Text(run);
    EXPECT_TRUE(run.out.isEmpty()) << Text(run);
    EXPECT_EQ(run.err, "quorva-cli: SHA256SUMS: 1 line improperly formatted; it is left as it was\n") << Text(run);
    const ShellRun expected = Shell(folder.Path(), "sha256sum -b sub/c b line$'\\n'feed | sed 's/$/\\r/'");
    EXPECT_EQ(ReadBytes(list), old + expected.out);
    struct stat info {};
    ASSERT_EQ(stat(list.toUtf8().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    const ShellRun again = Shell(folder.Path(), "stat -c %i SHA256SUMS; \"$cli\" --update SHA256SUMS; stat -c %i SHA256SUMS");
    EXPECT_EQ(again.exitCode, 0) << Text(again);
    EXPECT_EQ(again.out.split('\n')[0], again.out.split('\n')[1]) << "rewritten with nothing to add";
    const ShellRun check = Shell(folder.Path(), "\"$cli\" -c --quiet SHA256SUMS");
    EXPECT_EQ(check.exitCode, 0) << Text(check);
}

// A list of shortened digests (b2sum -l 256), plain and tagged, gets lines of
// the same length, as b2sum itself would write them.
TEST(TreeModes, UpdateKeepsTheListsDigestLength) {
    TempFolder folder;
    folder.Write("a", "abc");
    folder.Write("b", "b");
    for (const char* tag : {"", "--tag"}) {
        SCOPED_TRACE(tag);
        const QString script = QStringLiteral("b2sum -l 256 %1 a > list.b2 && \"$cli\" --update list.b2 a b && "
                                              "b2sum -l 256 %1 a b | cmp - list.b2")
                                   .arg(QLatin1String(tag));
        const ShellRun run = Shell(folder.Path(), script);
        EXPECT_EQ(run.exitCode, 0) << Text(run);
    }
}

// -j 1 (one file at a time, in walk order) and -j 4 add the same lines, in
// walk order, for a tree of many files.
TEST(TreeModes, UpdateGivesTheSameListWhateverTheJobs) {
    TempFolder folder;
    for (int i = 0; i < 40; ++i) folder.Write(QStringLiteral("d%1/f%2").arg(i % 3).arg(i), PatternBytes(1000 + i * 7919, quint32(i)));
    folder.Write("big", PatternBytes(9 * 1024 * 1024));
    const ShellRun expected = Shell(folder.Path(), "find . -type f | sort | sed 's|^./||' | xargs sha256sum | sort -k2");
    ASSERT_EQ(expected.exitCode, 0) << Text(expected);
    for (const char* jobs : {"1", "4"}) {
        folder.Write(QStringLiteral("lists/%1.sha256").arg(jobs), QByteArray());
        const ShellRun run = Shell(folder.Path(), QStringLiteral("\"$cli\" -j %1 --update lists/%1.sha256 d0 d1 d2 big").arg(jobs));
        EXPECT_EQ(run.exitCode, 0) << Text(run);
        const ShellRun sorted = Shell(folder.Path(), QStringLiteral("sort -k2 lists/%1.sha256").arg(jobs));
        EXPECT_EQ(sorted.out, expected.out) << "-j " << jobs;
    }
    EXPECT_EQ(ReadBytes(folder.Path() + "/lists/1.sha256"), ReadBytes(folder.Path() + "/lists/4.sha256"))
        << "the same lines in the same order";
}

// Paths narrow the walk and keep their spelling; an empty list takes its
// algorithm from its name, or from -a.
TEST(TreeModes, UpdateOfAnEmptyListAndOfGivenPaths) {
    TempFolder folder;
    folder.Write("x/a", "abc");
    folder.Write("y/b", "abc");
    folder.Write("list.sha256", "");
    const ShellRun run = Shell(folder.Path(), "\"$cli\" --update list.sha256 x/");
    EXPECT_EQ(run.exitCode, 0) << Text(run);
    EXPECT_EQ(ReadBytes(folder.Path() + "/list.sha256"), kAbc + "  x/a\n");
    // A last line without its end gets one before the first new line.
    folder.Write("cut.sha256", "SHA256 (x/a) = " + kAbc);
    EXPECT_EQ(Shell(folder.Path(), "\"$cli\" --update cut.sha256 y").exitCode, 0);
    EXPECT_EQ(ReadBytes(folder.Path() + "/cut.sha256"), "SHA256 (x/a) = " + kAbc + "\nSHA256 (y/b) = " + kAbc + "\n");
    folder.Write("plain", "");
    const ShellRun unnamed = Shell(folder.Path(), "\"$cli\" --update plain x");
    EXPECT_EQ(unnamed.exitCode, 1) << Text(unnamed);
    EXPECT_TRUE(unnamed.err.contains("choose one with -a")) << Text(unnamed);
    EXPECT_EQ(Shell(folder.Path(), "\"$cli\" --update plain -a md5 ./x").exitCode, 0);
    EXPECT_EQ(ReadBytes(folder.Path() + "/plain"), "900150983cd24fb0d6963f7d28e17f72  ./x/a\n");
}

// A list of many pieces (it is read a mebibyte at a time, never whole): lines
// that span two pieces, CR LF ends split between them, a byte order mark
// first; its bytes are copied again as they were, and --prune cuts lines
// anywhere in it.
TEST(TreeModes, UpdateOfAListReadInPieces) {
    TempFolder folder;
    folder.Write("a", "abc");
    folder.Write("new", "abc");
    QByteArray list = "\xEF\xBB\xBF" + kAbc + "  a\r\n";
    QByteArray kept = list;
    for (int i = 0; i < 40000; ++i) {
        const QByteArray line = kAbc + "  gone/" + QByteArray::number(i).rightJustified(7 + i % 5, '0') + "\r\n";
        list += line;
        if (i % 7919 == 0) {  // some kept: their files are made
            folder.Write(QString::fromUtf8(line.mid(66, line.size() - 68)), "abc");
            kept += line;
        }
    }
    ASSERT_GT(list.size(), 3 * 1024 * 1024);
    folder.Write("SHA256SUMS", list);
    const ShellRun run = Shell(folder.Path(), "\"$cli\" --update SHA256SUMS a new gone/0000000");
    EXPECT_EQ(run.exitCode, 0) << Text(run);
    EXPECT_EQ(ReadBytes(folder.Path() + "/SHA256SUMS"), list + kAbc + "  new\r\n");
    const ShellRun pruned = Shell(folder.Path(), "\"$cli\" --update SHA256SUMS --prune a new 2> /dev/null");
    EXPECT_EQ(pruned.exitCode, 0) << Text(pruned);
    EXPECT_EQ(ReadBytes(folder.Path() + "/SHA256SUMS"), kept + kAbc + "  new\r\n");
}

TEST(TreeModes, PruneRemovesTheLinesOfFilesThatAreGone) {
    TempFolder folder;
    folder.Write("kept", "abc");
    const QByteArray kept = kAbc + "  kept\n";
    folder.Write("SHA256SUMS", kAbc + "  gone\n" + kept + "# note\n" + "\\" + kAbc + "  line\\nfeed\n");
    const ShellRun run = Shell(folder.Path(), "\"$cli\" --update SHA256SUMS --prune");
    EXPECT_EQ(run.exitCode, 0) << Text(run);
    EXPECT_EQ(ReadBytes(folder.Path() + "/SHA256SUMS"), kept + "# note\n");
    EXPECT_TRUE(run.err.contains("quorva-cli: gone: gone; its line is removed\n")) << Text(run);
    EXPECT_TRUE(run.err.contains("quorva-cli: \\line\\nfeed: gone; its line is removed\n")) << Text(run);
    // Without --prune the lines of gone files stay.
    folder.Write("SHA256SUMS", kAbc + "  gone\n" + kept);
    EXPECT_EQ(Shell(folder.Path(), "\"$cli\" --update SHA256SUMS").exitCode, 0);
    EXPECT_EQ(ReadBytes(folder.Path() + "/SHA256SUMS"), kAbc + "  gone\n" + kept);
}

// A list that cannot be read or written is an error, and the list is left
// as it was.
TEST(TreeModes, UpdateOfAListItCannotReadOrWrite) {
    TempFolder folder;
    chmod(folder.Path().toUtf8().constData(), 0755);
    folder.Write("new", "abc");
    folder.MakeFolder("folder");
    const QString secret = folder.Write("secret/SHA256SUMS", kAbc + "  a\n");
    chmod(secret.toUtf8().constData(), 0);
    const QString locked = folder.Write("locked/SHA256SUMS", kAbc + "  a\n");
    chmod((folder.Path() + "/locked").toUtf8().constData(), 0555);
    const struct {
        const char* list;
        const char* reason;
    } cases[] = {
        {"missing", "missing: No such file or directory"},
        {"folder", "folder: not a regular file"},
        {"-", "-: standard input cannot be updated"},
        {"secret/SHA256SUMS", "secret/SHA256SUMS: Permission denied"},
        // The list may be written; its folder takes no new file to replace it with.
        {"locked/SHA256SUMS",
         "locked/SHA256SUMS: its folder takes no new file beside it: Permission denied; the list is left as it was"},
    };
    const CliAsNobody cli;
    for (const auto& c : cases) {
        const ShellRun run = Shell(folder.Path(), cli.Command() + QStringLiteral(" --update %1 new").arg(c.list));
        EXPECT_EQ(run.exitCode, 1) << c.list << '\n' << Text(run);
        EXPECT_TRUE(run.err.contains(c.reason)) << c.list << '\n' << Text(run);
    }
    chmod(secret.toUtf8().constData(), 0644);
    EXPECT_EQ(ReadBytes(secret), kAbc + "  a\n");
    EXPECT_EQ(ReadBytes(locked), kAbc + "  a\n");
    chmod((folder.Path() + "/locked").toUtf8().constData(), 0755);
}

// On a full disk the new list cannot be written: the old one stays whole and
// no temporary file is left beside it. The disk is a 64 KiB tmpfs mounted in
// a namespace of the test's own.
TEST(TreeModes, UpdateOnAFullDiskLeavesTheListAsItWas) {
    TempFolder folder;
    folder.Write("tree/new", "abc");
    const ShellRun run = Shell(folder.Path(), R"(
        unshare --user --map-root-user --mount true 2>/dev/null || exit 77
        exec unshare --user --map-root-user --mount bash -c '
          mkdir disk && mount -t tmpfs -o size=64k tmpfs disk || exit 77
          for i in $(seq 400); do printf "%064d  file%05d\n" 0 $i; done > disk/SHA256SUMS
          cp disk/SHA256SUMS before
          head -c 20000 /dev/zero > disk/filler 2>/dev/null
          "$cli" --update disk/SHA256SUMS tree; echo "status $?"
          cmp before disk/SHA256SUMS && echo same
          ls -A disk'
    )");
    if (run.exitCode == 77) GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_TRUE(run.out.contains("status 1\nsame\nSHA256SUMS\nfiller\n")) << Text(run);
    EXPECT_TRUE(run.err.contains("disk/SHA256SUMS: cannot be written: No space left on device; the list is left as it was"))
        << Text(run);
}

// The words of --check --tree: each listed file's verdict in list order
// (a missing one MOVED when a new file has its digest), then the new files
// in walk order; names escaped as every verdict escapes them.
TEST(TreeModes, ReconcileWords) {
    TempFolder folder;
    folder.Write("ok", "ok");
    folder.Write("changed", "after");
    folder.Write("renamed", "moved");
    folder.Write("to\nhere", "moved too");
    folder.Write("sub/new", "new");
    folder.Write("new\nline", "another");
    const ShellRun made = Shell(folder.Path(), R"(
        printf ok > a; printf before > changed2; printf moved > was; printf 'moved too' > $'line\nfeed'
        sha256sum ok > SHA256SUMS
        sha256sum changed2 was missing $'line\nfeed' 2>/dev/null | sed 's/changed2/changed/' >> SHA256SUMS
        rm a changed2 was $'line\nfeed')");
    ASSERT_EQ(made.exitCode, 0) << Text(made);
    // (sha256sum skips "missing": it is added by hand.)
    QFile list(folder.Path() + "/SHA256SUMS");
    ASSERT_TRUE(list.open(QIODevice::Append));
    list.write(kAbc + "  missing\n");
    list.close();
    const ShellRun run = Shell(folder.Path(), "\"$cli\" -c SHA256SUMS --tree");
    EXPECT_EQ(run.exitCode, 1) << Text(run);
    EXPECT_EQ(run.out, "ok: OK\n"
                       "changed: FAILED\n"
                       "was: MOVED to renamed\n"
                       "\\line\\nfeed: MOVED to to\\nhere\n"
                       "missing: FAILED open or read\n"
                       "sub/new: NEW\n"
                       "\\new\\nline: NEW\n") << Text(run);
    EXPECT_TRUE(run.err.contains("quorva-cli: missing: No such file or directory\n")) << Text(run);
    EXPECT_TRUE(run.err.contains("SHA256SUMS: 1 OK, 1 FAILED, 1 FAILED open or read, 2 MOVED, 2 NEW\n")) << Text(run);
    // -j sets how many files the list's pool and the new files' pool read at
    // once, never what they say.
    for (const char* jobs : {"1", "4"}) {
        const ShellRun with = Shell(folder.Path(), QStringLiteral("\"$cli\" -j %1 -c SHA256SUMS --tree").arg(jobs));
        EXPECT_EQ(with.out, run.out) << "-j " << jobs << Text(with);
        EXPECT_EQ(with.exitCode, 1) << "-j " << jobs;
    }

    // A path narrows the tree; --status says it all in the exit status.
    const ShellRun narrowed = Shell(folder.Path(), "\"$cli\" -c SHA256SUMS --quiet --tree sub");
    EXPECT_EQ(narrowed.out, "changed: FAILED\nwas: FAILED open or read\n\\line\\nfeed: FAILED open or read\n"
                            "missing: FAILED open or read\nsub/new: NEW\n") << Text(narrowed);
    const ShellRun status = Shell(folder.Path(), "\"$cli\" -c SHA256SUMS --status --tree");
    EXPECT_EQ(status.exitCode, 1);
    EXPECT_TRUE(status.out.isEmpty()) << Text(status);
    EXPECT_FALSE(status.err.contains("NEW")) << Text(status);
}

TEST(TreeModes, ReconcileOfATreeInStepWithItsList) {
    TempFolder folder;
    folder.Write("d/a", "abc");
    const ShellRun run = Shell(folder.Path(), "sha256sum d/a > SHA256SUMS && \"$cli\" -c SHA256SUMS --tree");
    EXPECT_EQ(run.exitCode, 0) << Text(run);
    EXPECT_EQ(run.out, "d/a: OK\n") << Text(run);
    // -z: names as they are, each verdict ended by NUL.
    folder.Write("b", "b");
    const ShellRun zero = Shell(folder.Path(), "sha256sum -z d/a > Z; \"$cli\" -c -z Z --tree | tr '\\0' '|'");
    EXPECT_EQ(zero.out, "d/a: OK|b: NEW|SHA256SUMS: NEW|") << Text(zero);
}

// --files0-from gives the same lines as xargs -0 with sha256sum, in one run
// with one exit status; an empty name is reported and passed over.
TEST(TreeModes, Files0FromMatchesXargs) {
    TempFolder folder;
    folder.Write("a", "abc");
    folder.Write("b c", "b");
    folder.Write("line\nfeed", "c");
    folder.Write("back\\slash", "d");
    const ShellRun run = Shell(folder.Path(), R"(
        find . -type f -print0 | sort -z > names
        diff <(xargs -0 sha256sum < names) <("$cli" --sums sha256 --files0-from=names) && echo same-from-file
        diff <(xargs -0 sha256sum < names) <("$cli" --sums sha256 --files0-from=- < names) && echo same-from-stdin
        printf 'a\0\0b c\0' | "$cli" --sums sha256 --files0-from -; echo "status $?"
        sha256sum a > list1; sha256sum 'b c' > list2
        printf 'list1\0list2' | "$cli" -c --files0-from=-; echo "status $?"
        printf 'a\0' > one; "$cli" --lines md5 --files0-from=one; echo "status $?")");
    EXPECT_TRUE(run.out.startsWith("same-from-file\nsame-from-stdin\n")) << Text(run);
    EXPECT_TRUE(run.out.contains(kAbc + "  a\n" + "3e23e8160039594a33894f6564e1b1348bbd7a0088d42c4acb73eeaed59c009d  b c\nstatus 1\n"))
        << Text(run);
    EXPECT_TRUE(run.err.contains("quorva-cli: -:2: invalid zero-length file name\n")) << Text(run);
    EXPECT_TRUE(run.out.contains("a: OK\nb c: OK\nstatus 0\n")) << Text(run);
    EXPECT_TRUE(run.out.contains("a\nMD5     ：900150983CD24FB0D6963F7D28E17F72\n\nstatus 0\n")) << Text(run);
}

// The tree is walked while the list is read and checked; what the walk says
// keeps its order all the same (what it leaves out, then the folders it
// cannot read), before the verdicts it adds, and new names keep the "./" of
// the list's own when the current folder is walked.
TEST(TreeModes, TheWalkBesideTheListKeepsItsWordsAndNames) {
    TempFolder folder;
    chmod(folder.Path().toUtf8().constData(), 0777);
    folder.Write("t/a", "abc");
    folder.Write("t/sub/b", "abc");
    folder.Write("t/locked/c", "abc");
    chmod((folder.Path() + "/t/locked").toUtf8().constData(), 0);
    ASSERT_EQ(mkfifo((folder.Path() + "/t/pipe").toUtf8().constData(), 0644), 0);
    const QString list = folder.Write("L", kAbc + "  t/a\n");
    chmod(list.toUtf8().constData(), 0666);
    const CliAsNobody cli;
    for (const char* mode : {"-c L --tree t", "--update L t"}) {
        const ShellRun run = Shell(folder.Path(), cli.Command() + ' ' + mode);
        EXPECT_EQ(run.exitCode, 1) << mode << Text(run);
        const qsizetype pipe = run.err.indexOf("t/pipe: not a regular file; not listed\n");
        const qsizetype locked = run.err.indexOf("t/locked: Permission denied\n");
        EXPECT_TRUE(pipe >= 0 && locked > pipe) << mode << Text(run);
    }
    EXPECT_EQ(ReadBytes(list), kAbc + "  t/a\n" + kAbc + "  t/sub/b\n");
    chmod((folder.Path() + "/t/locked").toUtf8().constData(), 0755);

    TempFolder here;
    here.Write("a", "abc");
    here.Write("n", "abc");
    const QString dotted = here.Write("L", kAbc + "  ./a\n");
    const ShellRun check = Shell(here.Path(), "\"$cli\" -c L --tree");
    EXPECT_EQ(check.out, "./a: OK\n./n: NEW\n") << Text(check);
    EXPECT_EQ(Shell(here.Path(), "\"$cli\" --update L").exitCode, 0);
    EXPECT_EQ(ReadBytes(dotted), kAbc + "  ./a\n" + kAbc + "  ./n\n");
}

// What the walk beside a list names, as the list names its files: a path
// that names nothing (or a broken link) is said as every other mode says it,
// not taken for a new file; the report standard output writes into the tree
// is not one of its files (as --sums leaves out its own); and a tree named
// "." gives names without "./" when the list's have none, as with no path.
TEST(TreeModes, TheWalkBesideTheListNamesWhatTheListWouldName) {
    TempFolder folder;
    folder.Write("a", "abc");
    folder.Write("sub/n", "abc");
    ASSERT_EQ(symlink("nothing", (folder.Path() + "/dangling").toUtf8().constData()), 0);
    folder.Write("L", kAbc + "  a\n");
    const QByteArray dangling = "quorva-cli: dangling: No such file or directory\n";
    const struct {
        const char* command;
        QByteArray out;
        QByteArray err;  // standard error, the summary line left out
        int exitCode;
    } cases[] = {
        {"-c L --tree nope a", "a: OK\n", "quorva-cli: nope: No such file or directory\n", 1},
        {"-c L --tree dangling a", "a: OK\n", dangling, 1},
        {"-c L --tree . > report", "a: OK\nsub/n: NEW\n", dangling, 1},
        {"-c L --tree ./ > report", "a: OK\nsub/n: NEW\n", dangling, 1},
        {"-c L --tree > report", "a: OK\nsub/n: NEW\n", dangling, 1},
        {"-c L --tree ./sub a > report", "a: OK\n./sub/n: NEW\n", "", 1},
        {"-c L --tree a > report", "a: OK\n", "", 0},
    };
    for (const auto& c : cases) {
        const ShellRun run =
            Shell(folder.Path(), QStringLiteral("rm -f report; \"$cli\" %1; echo $? >> report; cat report").arg(c.command));
        EXPECT_EQ(run.out, c.out + QByteArray::number(c.exitCode) + '\n') << c.command << Text(run);
        QByteArray err = run.err;
        err.truncate(err.lastIndexOf("quorva-cli: L: "));
        EXPECT_EQ(err, c.err) << c.command << Text(run);
    }
}
