// The keys that make a list's name and a walk's name of one file meet.

#include "cli/tree_walk.h"

#include "engine/file_pool.h"
#include "tests/support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quorva;

TEST(NameKeys, NamesOfOneFileMeetAndOthersDoNot) {
    const NameKeys keys;
    const QByteArray here = QDir::currentPath().toUtf8();
    const struct {
        QByteArray a, b;
        bool same;
    } cases[] = {
        {"a", "./a", true},
        {"d/a", "d//a", true},
        {"d/a", "./d/./a", true},
        {"d/a", here + "/d/a", true},
        {"d/a", here + "//d/./a", true},
        {"d/", "d", true},
        {"a", "b", false},
        {"d/a", "d/a/", true},
        {"../x", "x", false},
        {"d/../a", "a", false},  // a link may stand at d
        {"/a", "a", here == "/"},
        {".", "./", true},
        {".a", "./.a", true},
        {"d/.", "d", true},
        {"d/..a", "d/./..a", true},
        {"a.", "a./", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keys.KeyOf(c.a) == keys.KeyOf(c.b), c.same) << c.a.toStdString() << " and " << c.b.toStdString();
}

// The few bytes a tree added are hashed on the calling thread; more bytes
// than one of the pool's reads, a stream, or -j given keep the pool's choice.
TEST(NewFiles, FewBytesAreHashedOnTheCaller) {
    quorva::test::TempFolder folder;
    const QString small = folder.Write("small", QByteArray(4096, 'x'));
    const QString big = folder.Write("big", QByteArray(qsizetype(kDigestChunkBytes), 'x'));
    const QString pipe = folder.Path() + "/pipe";
    ASSERT_EQ(mkfifo(pipe.toUtf8().constData(), 0644), 0);
    const struct {
        int jobs;
        std::vector<QString> files;
        int expected;
    } cases[] = {
        {0, {small}, 1},
        {0, {small, folder.Path() + "/gone"}, 1},
        {0, {}, 1},
        {0, {small, big}, 0},
        {0, {pipe}, 0},
        {4, {small}, 4},
    };
    for (const auto& c : cases) EXPECT_EQ(JobsForNewFiles(c.jobs, c.files), c.expected) << c.files.size() << " files, -j " << c.jobs;
}
