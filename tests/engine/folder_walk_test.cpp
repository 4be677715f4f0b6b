// The walk's order, its hidden-entry and link rules, and the intakes.

#include "engine/folder_walk.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace quorva;
using namespace quorva::test;

namespace {

QStringList Relative(const QStringList& paths, const QString& base) {
    QStringList relative;
    for (const QString& path : paths) relative.append(path.startsWith(base) ? path.mid(base.size()) : path);
    return relative;
}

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
    ASSERT_TRUE(AddFolder(f, list));
    EXPECT_EQ(Relative(list, f), (QStringList{"/A/a1", "/B/C/c1", "/B/b1", "/f1", "/f2"}));
}

TEST(FolderWalk, SortedByFoldedNameThenExactly) {
    TempFolder root;
    for (const char* name : {"b", "B", "a", "C", "_x", "10", "9"}) root.Write(name, "1");
    QStringList list;
    ASSERT_TRUE(AddFolder(root.Path(), list));
    EXPECT_EQ(Relative(list, root.Path()), (QStringList{"/10", "/9", "/_x", "/a", "/B", "/b", "/C"}));
}

TEST(FolderWalk, HiddenFoldersAreSkippedHiddenFilesListed) {
    TempFolder root;
    root.Write(".H/inside", "1");
    root.Write(".h", "1");
    root.Write("v/.deep", "1");
    QStringList list;
    ASSERT_TRUE(AddFolder(root.Path(), list));
    EXPECT_EQ(Relative(list, root.Path()), (QStringList{"/v/.deep", "/.h"}));
}

TEST(FolderWalk, EmptyFoldersAddNothingAndListIsNotCleared) {
    TempFolder root;
    root.MakeFolder("e1/e2");
    QStringList list{"kept"};
    ASSERT_TRUE(AddFolder(root.Path(), list));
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
    ASSERT_TRUE(AddFolder(root.Path(), list));
    EXPECT_EQ(Relative(list, root.Path()), (QStringList{"/d/file", "/outside/x", "/dangling", "/filelink"}));
}

TEST(FolderWalk, SameFolderTwiceThroughTwoLinksIsWalkedTwice) {
    TempFolder root;
    TempFolder shared;
    shared.Write("s", "1");
    Link(shared.Path(), root.Path() + "/l1");
    Link(shared.Path(), root.Path() + "/l2");
    QStringList list;
    ASSERT_TRUE(AddFolder(root.Path(), list));
    EXPECT_EQ(Relative(list, root.Path()), (QStringList{"/l1/s", "/l2/s"}));
}

TEST(FolderWalk, CallbackSeesEveryEntryAndCanEndTheWalk) {
    TempFolder root;
    for (int i = 0; i < 10; ++i) root.Write(QStringLiteral("f%1").arg(i), "1");
    int calls = 0;
    QStringList list;
    ASSERT_TRUE(AddFolder(root.Path(), list, [&] { ++calls; return true; }));
    EXPECT_EQ(calls, 20);  // every entry, once in each pass

    calls = 0;
    list.clear();
    EXPECT_FALSE(AddFolder(root.Path(), list, [&] { return ++calls < 15; }));
    EXPECT_EQ(list.size(), 4);
}

TEST(FolderWalk, PathsIntakeKeepsOrderDuplicatesAndMissingPaths) {
    TempFolder root;
    const QString a = root.Write("a", "1");
    const QString folder = root.MakeFolder("dir");
    root.Write("dir/in", "1");
    QStringList list;
    ASSERT_TRUE(AddPaths({a, "missing/rel", folder, a}, list));
    EXPECT_EQ(list, (QStringList{a, "missing/rel", folder + "/in", a}));
}

TEST(FolderWalk, TrailingSlashIsKeptAsGiven) {
    TempFolder root;
    root.Write("x", "1");
    QStringList list;
    ASSERT_TRUE(AddPaths({root.Path() + "/"}, list));
    EXPECT_EQ(list, QStringList{root.Path() + "//x"});
}
