// The keys that make a list's name and a walk's name of one file meet.

#include "cli/tree_walk.h"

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
