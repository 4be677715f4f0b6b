// Opening by path where the path is longer than the system takes whole.

#include "platform/posix_io.h"
#include "tests/support/test_support.h"
#include "tests/support/walk_fixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorva;
using namespace quorva::test;

// Paths into a tree 30 folders of 200 bytes deep, far past PATH_MAX: each is
// opened a folder at a time, with the same answers a short path would give.
TEST(PosixIo, PathTooLongIsOpenedAFolderAtATime) {
    TempFolder root;
    const DeepTree tree(root.Path());
    QString relative;  // from root down to the deepest folder
    for (int level = 1; level <= DeepTree::kDepth; ++level)
        relative += (level > 1 ? "/" : "") + QString::fromLatin1(DeepTree::Name(level));
    const QString deep = root.Path() + u'/' + relative;
    const QString doubled = root.Path() + "//" + QString(relative).replace(u'/', "//") + "//f";
    ASSERT_EQ(chdir(root.Path().toUtf8().constData()), 0);

    const struct {
        QString path;
        int flags;
        int error;           // 0: opens
        QByteArray content;  // read back when it opens a file
    } cases[] = {
        {deep + "/f", O_RDONLY, 0, DeepTree::Content(DeepTree::kDepth)},
        {relative + "/f", O_RDONLY, 0, DeepTree::Content(DeepTree::kDepth)},
        {doubled, O_RDONLY, 0, DeepTree::Content(DeepTree::kDepth)},
        {deep + "/", O_RDONLY | O_DIRECTORY, 0, {}},
        {deep + "/missing", O_RDONLY, ENOENT, {}},
        {deep + "/f/under-a-file", O_RDONLY, ENOTDIR, {}},
        {deep + "/" + QString(300, u'n'), O_RDONLY, ENAMETOOLONG, {}},  // one name too long stays too long
    };
    for (const auto& c : cases) {
        ASSERT_GT(c.path.size(), 4096);
        errno = 0;
        const UniqueFd fd = OpenPath(c.path, c.flags);
        EXPECT_EQ(fd.IsOpen() ? 0 : errno, c.error) << c.path.right(40).toStdString();
        if (fd.IsOpen() && !c.content.isEmpty()) {
            EXPECT_EQ(ReadToEnd(fd.Get()), c.content);
        }
    }
}
