// The walk's order, its hidden-entry and link rules, folders it cannot read,
// trees too deep for a path, and the intakes.

#include "engine/folder_walk.h"
#include "engine/walk_intake.h"
#include "engine/walk_readers.h"
#include "engine/hash_thread.h"
#include "engine/report_lines.h"
#include "platform/error_text.h"
#include "platform/path_codec.h"
#include "tests/support/test_support.h"
#include "tests/support/walk_fixtures.h"

#include <QCryptographicHash>
#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorva;
using namespace quorva::test;

namespace {

// Cuts the base off each path and leaves its slash, so "<base>/A/a1" becomes "/A/a1". A path
// outside the base stays whole, so a stray entry shows up in the comparison instead of being
// trimmed into something plausible.
QStringList Relative(const QStringList& paths, const QString& base) {
    QStringList relative;
    for (const QString& path : paths) relative.append(path.startsWith(base) ? path.mid(base.size()) : path);
    return relative;
}

// Takes its arguments in the order of symlink: what the link points to, then where it stands. The
// target need not exist, which the dangling links rely on. A failed assertion here returns only
// from this helper; the calling test is marked as failed but runs on.
void Link(const QString& target, const QString& link) {
    ASSERT_EQ(symlink(target.toUtf8().constData(), link.toUtf8().constData()), 0);
}

}  // namespace

TEST(FolderWalk, SubFoldersFirstThenOwnFilesDepthFirst) {
    TempFolder root;
    const QString f = root.MakeFolder("F");
    root.Write("F/A/a1", "1");
    root.Write("F/B/C/c1", "1");
    root.Write("F/B/b1", "1");
    root.Write("F/f1", "1");
    root.Write("F/f2", "1");
    QStringList list;
    WalkFailures failures;
    ASSERT_TRUE(AddFolder(f, list, failures));
    // At each level the sub-folders come before the folder's own files: B/C/c1 stands before B/b1
    // although "b1" sorts before "C", and f1 and f2 wait until both A and B are done.
    EXPECT_EQ(Relative(list, f), (QStringList{"/A/a1", "/B/C/c1", "/B/b1", "/f1", "/f2"}));
}

TEST(FolderWalk, SortedByFoldedNameThenExactly) {
    TempFolder root;
    for (const char* name : {"b", "B", "a", "C", "_x", "10", "9"}) root.Write(name, "1");
    QStringList list;
    WalkFailures failures;
    ASSERT_TRUE(AddFolder(root.Path(), list, failures));
    // Names compare as text, so "10" comes before "9". "_x" lies between the upper-case and
    // lower-case letters in ASCII; its place before "a" shows that folding goes to lower case. "B"
    // and "b" fold alike, and the exact comparison then puts "B" first.
    EXPECT_EQ(Relative(list, root.Path()), (QStringList{"/10", "/9", "/_x", "/a", "/B", "/b", "/C"}));
}

// ASCII names are folded in place, others through Qt: together they keep
// the order of QString::compare without case, then exact, for any mix.
TEST(FolderWalk, AsciiAndOtherNamesSortAsQtFoldsThem) {
    TempFolder root;
    // "[x", "_x" and "`x" start with characters between "Z" and "a", and "{x" and "~" with ones
    // after "z", so folding to upper case would misplace the first three. U+212A, the Kelvin sign,
    // folds to a plain "k", so a name outside ASCII has to tie with ASCII ones. U+00C4 and U+00E4
    // are one letter in two cases.
    const QStringList names{"b",  "B",  "ab", "Ab", "aB", "a",     "Z",      "z",      "[x",     "_x", "`x",
                            "{x", "~",  "k",  "K",  "\u212A", "\u00C4", "\u00E4", "\u00E9b", "e",  "E1"};
    for (const QString& name : names) root.Write(name, "1");
    QStringList expected;
    for (const QString& name : names) expected.append(u'/' + name);
    std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        // The exact comparison decides only between names that fold alike: "K", "k" and U+212A
        // come out in that order, by code unit. Without it their order would be left to the sort.
        return folded != 0 ? folded < 0 : a < b;
    });
    QStringList list;
    WalkFailures failures;
    ASSERT_TRUE(AddFolder(root.Path(), list, failures));
    EXPECT_EQ(Relative(list, root.Path()), expected);
}

TEST(FolderWalk, HiddenFoldersAreSkippedHiddenFilesListed) {
    TempFolder root;
    root.Write(".H/inside", "1");
    root.Write(".h", "1");
    root.Write("v/.deep", "1");
    QStringList list;
    WalkFailures failures;
    ASSERT_TRUE(AddFolder(root.Path(), list, failures));
    // "/v/.deep" comes first because v is a sub-folder; a leading dot hides a folder from this
    // walk but not a file.
    EXPECT_EQ(Relative(list, root.Path()), (QStringList{"/v/.deep", "/.h"}));
}

TEST(FolderWalk, EmptyFoldersAddNothingAndListIsNotCleared) {
    TempFolder root;
    root.MakeFolder("e1/e2");
    // The entry put in beforehand shows that the walk appends, and that a tree without files still
    // counts as success.
    QStringList list{"kept"};
    WalkFailures failures;
    ASSERT_TRUE(AddFolder(root.Path(), list, failures));
    EXPECT_EQ(list, QStringList{"kept"});
}

TEST(FolderWalk, LinkLoopEndsAndOtherLinksAreFollowed) {
    TempFolder root;
    TempFolder elsewhere;
    elsewhere.Write("x", "1");
    root.Write("d/file", "1");
    Link(root.Path(), root.Path() + "/d/loop");          // back to the top
    Link(root.Path() + "/d", root.Path() + "/d/self");   // to itself
    Link(elsewhere.Path(), root.Path() + "/outside");     // a folder elsewhere: walked
    Link(root.Path() + "/d/file", root.Path() + "/filelink");
    Link(root.Path() + "/nothing", root.Path() + "/dangling");
    QStringList list;
    WalkFailures failures;
    ASSERT_TRUE(AddFolder(root.Path(), list, failures));
    // Both links inside d lead back to folders the walk is already in, so they add neither files
    // nor entries of their own. Files behind "outside" are listed under the link's path, not the
    // target's. A link to a file and a broken link both stand among the files, sorted by the
    // link's name.
    EXPECT_EQ(Relative(list, root.Path()), (QStringList{"/d/file", "/outside/x", "/dangling", "/filelink"}));
}

TEST(FolderWalk, SameFolderTwiceThroughTwoLinksIsWalkedTwice) {
    TempFolder root;
    TempFolder shared;
    shared.Write("s", "1");
    Link(shared.Path(), root.Path() + "/l1");
    Link(shared.Path(), root.Path() + "/l2");
    QStringList list;
    WalkFailures failures;
    ASSERT_TRUE(AddFolder(root.Path(), list, failures));
    // The loop rule must not drop a folder merely because it was walked before: here neither link
    // lies inside the other, so the same file is listed under both paths.
    EXPECT_EQ(Relative(list, root.Path()), (QStringList{"/l1/s", "/l2/s"}));
}

TEST(FolderWalk, CallbackSeesEveryEntryAndCanEndTheWalk) {
    TempFolder root;
    for (int i = 0; i < 10; ++i) root.Write(QStringLiteral("f%1").arg(i), "1");
    int calls = 0;
    QStringList list;
    WalkFailures failures;
    ASSERT_TRUE(AddFolder(root.Path(), list, failures, [&] { ++calls; return WalkState::Continue; }));
    EXPECT_EQ(calls, 20);  // every entry, once in each pass

    calls = 0;
    list.clear();
    EXPECT_FALSE(AddFolder(root.Path(), list, failures, [&] { return ++calls < 15 ? WalkState::Continue : WalkState::Quit; }));
    EXPECT_EQ(list.size(), 4);
}

// The manifest walk one step at a time: files as each folder's second pass
// reaches them, and nothing more once the entry callback ends it.
TEST(FolderWalk, ManifestWalkGivesStepsUntilTheCallbackEndsIt) {
    TempFolder root;
    root.Write("t/a/1", "1");
    root.Write("t/a/2", "1");
    root.Write("t/b/3", "1");
    root.Write("t/z", "1");
    int calls = 0;
    PathWalk walk({root.Path() + "/t"}, WalkStyle::Manifest, std::nullopt, [&] { return ++calls <= 4 ? WalkState::Continue : WalkState::Quit; });
    QStringList steps;
    while (std::optional<WalkStep> step = walk.Next()) {
        EXPECT_EQ(step->kind, WalkStep::Kind::File);
        steps.append(step->path.mid(root.Path().size()));
    }
    // Entries met: t's "a", a's "1" and "2", t's "b"; "3" is the fifth.
    EXPECT_EQ(steps, (QStringList{"/t/a/1", "/t/a/2"}));
    EXPECT_TRUE(walk.Stopped());
    EXPECT_FALSE(walk.Next());

    QStringList list;
    WalkFailures failures;
    calls = -100;
    EXPECT_TRUE(AddManifestPaths({root.Path() + "/t"}, list, failures, {}, [&] { return ++calls <= 4 ? WalkState::Continue : WalkState::Quit; }));
    EXPECT_EQ(Relative(list, root.Path()), (QStringList{"/t/a/1", "/t/a/2", "/t/b/3", "/t/z"}));
}

TEST(FolderWalk, PathsIntakeKeepsOrderDuplicatesAndMissingPaths) {
    TempFolder root;
    const QString a = root.Write("a", "1");
    const QString folder = root.MakeFolder("dir");
    root.Write("dir/in", "1");
    QStringList list;
    WalkFailures failures;
    ASSERT_TRUE(AddPaths({a, "missing/rel", folder, a}, list, failures));
    // A folder is replaced by its files at its own position. The missing path is kept as given and
    // does not make the intake fail, and the repeated file is listed twice.
    EXPECT_EQ(list, (QStringList{a, "missing/rel", folder + "/in", a}));
}

TEST(FolderWalk, TrailingSlashIsKeptAsGiven) {
    TempFolder root;
    root.Write("x", "1");
    QStringList list;
    WalkFailures failures;
    ASSERT_TRUE(AddPaths({root.Path() + "/"}, list, failures));
    // The walk joins folder and name with a slash of its own, so a folder given with one yields
    // two. The manifest's walk differs here, as its test below shows.
    EXPECT_EQ(list, QStringList{root.Path() + "//x"});
}

// A folder that cannot be read stands in the list where its files would have
// been, with its reason; the run reports it there as an open failure.
TEST(FolderWalk, UnreadableFolderIsListedInItsPlaceAndReported) {
    TempFolder root;
    chmod(root.Path().toUtf8().constData(), 0755);
    root.Write("a/a1", "1");
    const QString locked = root.Write("b/b1", "1").chopped(3);
    root.Write("c/c1", "1");
    root.Write("ok.txt", "1");
    ASSERT_EQ(chmod(locked.toUtf8().constData(), 0), 0);
    RecordingHost host;
    host.SetDigests(true, false, false);
    {
        UnprivilegedScope nobody;
        ASSERT_TRUE(AddPaths({root.Path(), locked}, host.files, host.walkFailures));
        RunToEnd(host);
    }
    EXPECT_EQ(Relative(host.files, root.Path()), (QStringList{"/a/a1", "/b", "/c/c1", "/ok.txt", "/b"}));
    for (int i = 0; i < host.files.size(); ++i)
        EXPECT_EQ(host.walkFailures.ErrorAt(i), i == 1 || i == 4 ? EACCES : 0) << i;

    const QString failure = OpenFailureText(locked, ReasonText(EACCES));
    const QStringList appended = host.Appended();
    ASSERT_EQ(appended.size(), 5);
    EXPECT_EQ(appended[1], failure);
    EXPECT_EQ(appended[4], failure);
    EXPECT_TRUE(appended[2].contains(QStringLiteral("MD5     ："))) << appended[2].toStdString();
    // As an open failure: its text, then a progress hand-off that counts it done.
    const auto at = std::find_if(host.records.begin(), host.records.end(),
                                 [](const HandOffRecord& r) { return r.kind == HandOffRecord::Append && r.fileIndex == 1; });
    ASSERT_NE(at, host.records.end());
    EXPECT_EQ((at + 1)->kind, HandOffRecord::Progress);
    EXPECT_EQ((at + 1)->current, 100);
}

// Paths below the twentieth level are longer than PATH_MAX: the walk goes
// through folder descriptors and the run opens them a folder at a time.
TEST(FolderWalk, DeepTreeIsWalkedAndHashedWhole) {
    TempFolder root;
    chmod(root.Path().toUtf8().constData(), 0755);
    const DeepTree tree(root.Path());
    QString folder25 = root.Path();
    for (int level = 1; level <= 25; ++level) folder25 += u'/' + QString::fromLatin1(DeepTree::Name(level));
    ASSERT_GT(PathToBytes(folder25).size(), 4096);

    RecordingHost host;
    host.SetDigests(true, false, false);
    {
        UnprivilegedScope nobody;
        ASSERT_TRUE(AddPaths({root.Path(), folder25}, host.files, host.walkFailures));
        RunToEnd(host);
    }
    EXPECT_TRUE(host.walkFailures.IsEmpty());
    ASSERT_EQ(host.files.size(), DeepTree::kDepth + 6);
    QStringList expected;
    for (int level = DeepTree::kDepth; level >= 1; --level) expected.append(QString::fromLatin1(DeepTree::Content(level)));
    for (int level = DeepTree::kDepth; level >= 25; --level) expected.append(QString::fromLatin1(DeepTree::Content(level)));
    const QStringList appended = host.Appended();
    ASSERT_EQ(appended.size(), expected.size());
    for (qsizetype i = 0; i < appended.size(); ++i) {
        const QByteArray md5 = QCryptographicHash::hash(expected[i].toLatin1(), QCryptographicHash::Md5).toHex().toUpper();
        EXPECT_TRUE(appended[i].endsWith(QStringLiteral("MD5     ：") + QString::fromLatin1(md5) + kLineEnd))
            << i << ": " << appended[i].left(80).toStdString();
    }
}

// The manifest's walk over one tree with everything the window's walk treats
// otherwise: hidden folders, links to folders (one a loop, one elsewhere), a
// link to a file, a broken link, a FIFO, the output file, and the folder given
// with and without trailing slashes.
TEST(FolderWalk, ManifestListsEverythingOnceAndNeverItsOutput) {
    TempFolder root;
    TempFolder elsewhere;
    elsewhere.Write("x", "1");
    root.Write("t/.H/inside", "1");
    root.Write("t/d/file", "1");
    root.Write("t/.h", "1");
    const QString output = root.Write("t/d/SUMS", "");
    Link(root.Path() + "/t", root.Path() + "/t/d/loop");
    Link(elsewhere.Path(), root.Path() + "/t/outside");
    Link(root.Path() + "/t/d/file", root.Path() + "/t/filelink");
    Link(root.Path() + "/nothing", root.Path() + "/t/dangling");
    ASSERT_EQ(mkfifo((root.Path() + "/t/fifo").toUtf8().constData(), 0600), 0);
    struct stat info {};
    ASSERT_EQ(stat(output.toUtf8().constData(), &info), 0);
    // The output is known by device and inode rather than by path, so it is recognised however the
    // path to it is spelled.
    const FileId outputId{.device = quint64(info.st_dev), .inode = quint64(info.st_ino)};

    const QString previous = QDir::currentPath();
    // The paths below are relative, so they resolve only from the root; the old folder is restored
    // at the end, before the temporary one goes.
    ASSERT_TRUE(QDir::setCurrent(root.Path()));
    for (const char* slashes : {"", "/", "//"}) {
        QStringList skipped;
        const ManifestRules rules{.output = outputId, .onSkipped = [&](const QString& path, ManifestSkip why) {
                                      skipped.append((why == ManifestSkip::TheOutput ? "output " : "stream ") + path);
                                  }};
        QStringList list;
        WalkFailures failures;
        ASSERT_TRUE(AddManifestPaths({"t" + QString::fromLatin1(slashes), "-", "t/d/SUMS"}, list, failures, rules,
                                     {}));
        // All three spellings of the folder give the same paths, with single slashes. Hidden
        // folders are walked here, while links to folders, "t/d/loop" and "t/outside", add
        // nothing. "-" passes through in its place.
        EXPECT_EQ(list, (QStringList{"t/.H/inside", "t/d/file", "t/.h", "t/dangling", "t/filelink", "-"})) << slashes;
        // The output is reported each time it is met, first inside d and then as a path of its
        // own. The FIFO comes between them, because t's own files follow its sub-folders. Folder
        // links are left out without a report.
        EXPECT_EQ(skipped, (QStringList{"output t/d/SUMS", "stream t/fifo", "output t/d/SUMS"})) << slashes;
        EXPECT_TRUE(failures.IsEmpty());
    }
    QDir::setCurrent(previous);
}

namespace {

// Every step of a walk, and how often onEntry was called before each, as text.
QStringList StepsOf(const QString& top, WalkStyle style, std::optional<FileId> output, int readers, int stopAfter = -1) {
    int calls = 0;
    PathWalk walk({top, top + "/b"}, style, output, [&] { return stopAfter < 0 || ++calls <= stopAfter ? WalkState::Continue : WalkState::Quit; }, readers);
    QStringList steps;
    while (std::optional<WalkStep> step = walk.Next())
        steps.append(QStringLiteral("%1 %2 %3 %4 %5 @%6")
                         .arg(int(step->kind))
                         .arg(step->path.mid(top.size()))
                         .arg(step->error)
                         .arg(int(step->skip))
                         .arg(step->lookError)
                         .arg(calls));
    steps.append(walk.Stopped() ? "stopped" : "ended");
    return steps;
}

}  // namespace

// Folders read ahead on reader threads change nothing a walk gives: the same
// steps in the same order, onEntry called as often between them, and a stop
// at any entry ends it at the same step, whatever the number of readers. The
// tree is wide and deep enough that the readers run ahead of the walk and
// wait for it, with every rule in it: hidden folders, links (a loop among
// them), a broken link, a FIFO, the output and a folder that cannot be read.
TEST(FolderWalk, ReadersAheadGiveTheStepsOfAWalkInPlace) {
    TempFolder root;
    chmod(root.Path().toUtf8().constData(), 0755);
    const QString top = root.MakeFolder("t");
    for (int d = 0; d < 40; ++d) {
        const QString folder = QStringLiteral("t/%1/").arg(QChar(u'a' + d % 26)) + QString::number(d);
        for (int f = 0; f < 3; ++f) root.Write(folder + QStringLiteral("/f%1").arg(f), "1");
        root.Write(folder + "/deep/er/x", "1");
    }
    root.Write("t/.hidden/h", "1");
    root.Write("t/b/B", "1");
    const QString output = root.Write("t/c/OUT", "");
    Link(top, top + "/c/loop");
    Link(top + "/nothing", top + "/c/dangling");
    ASSERT_EQ(mkfifo((top + "/d/fifo").toUtf8().constData(), 0600), 0);
    const QString locked = root.MakeFolder("t/e/locked");
    root.Write("t/e/locked/l", "1");
    ASSERT_EQ(chmod(locked.toUtf8().constData(), 0), 0);
    struct stat info {};
    ASSERT_EQ(stat(output.toUtf8().constData(), &info), 0);
    const FileId outputId = FileIdOf(info);
    UnprivilegedScope nobody;
    for (const WalkStyle style : {WalkStyle::List, WalkStyle::Manifest}) {
        const QStringList inPlace = StepsOf(top, style, outputId, 0);
        ASSERT_GT(inPlace.size(), 150);
        for (const int readers : {1, 4}) {
            EXPECT_EQ(StepsOf(top, style, outputId, readers), inPlace) << readers;
            for (const int stopAfter : {0, 1, 7, 150, 400})
                EXPECT_EQ(StepsOf(top, style, outputId, readers, stopAfter), StepsOf(top, style, outputId, 0, stopAfter))
                    << readers << " readers, stopped after " << stopAfter;
        }
    }
    chmod(locked.toUtf8().constData(), 0755);
}

// The readers the walk starts: none with one core or no descriptors to spare,
// a few on local storage (on a rotating disk the first alone reads while
// reads are slow), more on a network mount.
TEST(FolderWalk, ReadersAsTheCoresAndTheStorageAllow) {
    const struct {
        int cores;
        StorageTraits storage;
        long descriptors;
        int readers;
    } cases[] = {
        {1, {}, 1024, 0},
        {2, {}, 1024, 1},
        {15, {}, 1024, 4},
        {15, {.rotating = true, .remote = false}, 1024, 4},
        {1, {.rotating = true, .remote = false}, 1024, 0},
        {1, {.rotating = false, .remote = true}, 1024, 8},
        {15, {}, 70, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WalkReaders(c.cores, c.storage, c.descriptors), c.readers)
            << c.cores << " cores, rotating " << c.storage.rotating << ", remote " << c.storage.remote << ", " << c.descriptors;
}

// A folder's descriptor is held only while a sub-folder of it is still to be
// opened, so a chain of folders deeper than the descriptors the process may
// hold is walked whole (a walk holding one per level fails part way).
TEST(FolderWalk, ChainDeeperThanTheDescriptorLimitIsWalkedWhole) {
    TempFolder root;
    constexpr int kDepth = 300;
    int fd = open(root.Path().toUtf8().constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int level = 1; level <= kDepth; ++level) {
        ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
        const int below = openat(fd, "d", O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(below, 0);
        fd = below;
    }
    const int file = openat(fd, "f", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    close(file);
    close(fd);
    QString expected = root.Path();
    for (int level = 1; level <= kDepth; ++level) expected += "/d";
    expected += "/f";

    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit few = saved;
    few.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
    QStringList list, manifest;
    WalkFailures failures, manifestFailures;
    const bool walked = AddPaths({root.Path()}, list, failures);
    const bool walkedManifest = AddManifestPaths({root.Path()}, manifest, manifestFailures, {});
    setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(walked && walkedManifest);
    EXPECT_TRUE(failures.IsEmpty() && manifestFailures.IsEmpty());
    EXPECT_EQ(list, QStringList{expected});
    EXPECT_EQ(manifest, QStringList{expected});
}
