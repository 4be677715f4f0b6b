// Replacing a file whole: the new content arrives in one rename, the old
// file's mode comes along, a link stays a link, and every failure leaves the
// old file byte for byte and no new file behind.
#include "platform/replace_file.h"

#include "platform/posix_io.h"
#include "tests/support/small_mount.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using quorva::ReplaceFailure;
using quorva::ReplaceFile;
using quorva::ReplaceStep;

using quorva::test::ReadBytes;

struct stat Stat(const QString& path) {
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

quorva::ContentWriter Writes(const QByteArray& bytes) {
    return [bytes](int fd) { return quorva::WriteAll(fd, bytes); };
}

// What a folder holds, hidden names included: a new file left behind shows.
QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(ReplaceFile, NewFileTakesTheUmask) {
    quorva::test::TempFolder folder;
    const QString path = folder.Path() + "/new.txt";
    const mode_t mask = ::umask(022);
    EXPECT_EQ(ReplaceFile(path, Writes("new\n")), std::nullopt);
    ::umask(mask);
    EXPECT_EQ(ReadBytes(path), "new\n");
    EXPECT_EQ(Stat(path).st_mode & 07777, 0644u);
    EXPECT_EQ(Entries(folder.Path()), QStringList{"new.txt"});
}

TEST(ReplaceFile, ReplacesWholeAndKeepsTheMode) {
    quorva::test::TempFolder folder;
    const QString path = folder.Write("old.txt", QByteArray(5000, 'x'));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    const ino_t before = Stat(path).st_ino;
    EXPECT_EQ(ReplaceFile(path, Writes("short")), std::nullopt);
    EXPECT_EQ(ReadBytes(path), "short");
    EXPECT_EQ(Stat(path).st_mode & 07777, 0640u);
    EXPECT_NE(Stat(path).st_ino, before);  // a new file, not the old one cut down
    EXPECT_EQ(Entries(folder.Path()), QStringList{"old.txt"});
}

// A chain of links, one relative and one absolute: the file at its end is
// replaced in its own folder, and both links stay links.
TEST(ReplaceFile, FollowsLinksToTheirTarget) {
    quorva::test::TempFolder folder;
    const QString target = folder.Write("real/file.txt", "old");
    const QString middle = folder.Path() + "/middle";
    const QString link = folder.Path() + "/link.txt";
    ASSERT_EQ(::symlink("real/file.txt", QFile::encodeName(middle).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(middle).constData(), QFile::encodeName(link).constData()), 0);
    EXPECT_EQ(ReplaceFile(link, Writes("new")), std::nullopt);
    EXPECT_TRUE(S_ISLNK(Stat(link).st_mode));
    EXPECT_TRUE(S_ISLNK(Stat(middle).st_mode));
    EXPECT_EQ(ReadBytes(target), "new");
    EXPECT_EQ(Entries(folder.Path()), (QStringList{"link.txt", "middle", "real"}));
    EXPECT_EQ(Entries(folder.Path() + "/real"), QStringList{"file.txt"});

    const QString loop = folder.Path() + "/loop";
    ASSERT_EQ(::symlink("loop", QFile::encodeName(loop).constData()), 0);
    const std::optional<ReplaceFailure> failure = ReplaceFile(loop, Writes("x"));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->error, ELOOP);
}

// Each way a replace can fail, with the old file there: it stays byte for
// byte, and the folder holds nothing new.
TEST(ReplaceFile, AFailureLeavesTheOldFileAsItWas) {
    const QByteArray old = "the earlier report\r\n";
    {  // the writer fails
        quorva::test::TempFolder folder;
        const QString path = folder.Write("r.txt", old);
        const std::optional<ReplaceFailure> failure = ReplaceFile(path, [](int fd) {
            (void)quorva::WriteAll(fd, QByteArray(1000, 'y'));
            errno = EIO;
            return false;
        });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->step, ReplaceStep::Write);
        EXPECT_EQ(failure->error, EIO);
        EXPECT_TRUE(failure->replacing);
        EXPECT_EQ(ReadBytes(path), old);
        EXPECT_EQ(Entries(folder.Path()), QStringList{"r.txt"});
    }
    quorva::test::SmallMount disk(16);
    if (!disk.Mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
    const QString path = disk.Path() + "/r.txt";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
    }
    // The disk is too small for the new text.
    std::optional<ReplaceFailure> failure = ReplaceFile(path, Writes(QByteArray(64 * 1024, 'n')));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->step, ReplaceStep::Write);
    EXPECT_EQ(failure->error, ENOSPC);
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(Entries(disk.Path()), QStringList{"r.txt"});
    // A folder that takes no new file, not even from root.
    ASSERT_TRUE(disk.MakeReadOnly());
    failure = ReplaceFile(path, Writes("n"));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->step, ReplaceStep::NewFile);
    EXPECT_EQ(failure->error, EROFS);
    EXPECT_TRUE(failure->replacing);
    EXPECT_EQ(ReadBytes(path), old);
}

// While the new content is written, the folder shows no new file: whatever
// ends the program then (SIGTERM, SIGKILL) leaves only the old file.
TEST(ReplaceFile, TheNewFileIsNeverSeenBesideTheOld) {
    quorva::test::TempFolder folder;
    const QString path = folder.Write("r.txt", "old");
    QStringList seen;
    EXPECT_EQ(ReplaceFile(path,
                          [&](int fd) {
                              seen = Entries(folder.Path());
                              return quorva::WriteAll(fd, QByteArray("new"));
                          }),
              std::nullopt);
    EXPECT_EQ(seen, QStringList{"r.txt"});
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_EQ(Entries(folder.Path()), QStringList{"r.txt"});
}

// What is no regular file cannot be renamed over, and is written as it is.
TEST(ReplaceFile, ADeviceIsWrittenInPlace) {
    const struct stat before = Stat("/dev/null");
    EXPECT_EQ(ReplaceFile("/dev/null", Writes("gone")), std::nullopt);
    EXPECT_TRUE(S_ISCHR(Stat("/dev/null").st_mode));
    EXPECT_EQ(Stat("/dev/null").st_ino, before.st_ino);
}

}  // namespace
