// A file that moves while it is read, on a real disk: cut short, grown, or
// touched between the open and the end of its read, each through a second
// descriptor as another program would; one left alone reads as still.

#include "engine/read_change.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <vector>

using namespace quorva;

namespace {

// Opens the file, lets meddle change it, then reads it to its end.
ReadChange ReadWhile(const QString& path, const std::function<void(const QByteArray& path)>& meddle) {
    ReadableFile file = ReadableFile::Open(path);
    EXPECT_TRUE(file.IsOpen());
    meddle(path.toUtf8());
    std::vector<char> buffer(64 * 1024);
    while (file.ReadFull(buffer.data(), buffer.size()) > 0) {}
    return ChangeWhileRead(file);
}

}  // namespace

TEST(ReadChange, EachWayAFileMovesWhileItIsReadIsNamed) {
    test::TempFolder folder;
    const QByteArray bytes(300 * 1000, 'x');
    const struct {
        const char* label;
        std::function<void(const QByteArray&)> meddle;
        const char* text;  // null: held still
    } cases[] = {
        {"left alone", [](const QByteArray&) {}, nullptr},
        {"cut short", [](const QByteArray& p) { ASSERT_EQ(truncate(p.constData(), 100000), 0); },
         "shrank by 200000 bytes as we read it"},
        {"grown", [](const QByteArray& p) {
             const int fd = open(p.constData(), O_WRONLY | O_APPEND);
             ASSERT_EQ(write(fd, "more", 4), 4);
             close(fd);
         }, "changed as we read it"},
        {"touched", [](const QByteArray& p) {
             const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 5}};
             ASSERT_EQ(utimensat(AT_FDCWD, p.constData(), times, 0), 0);
         }, "changed as we read it"},
    };
    // procfs says 0 bytes and gives its text, every time.
    ReadableFile proc = ReadableFile::Open("/proc/self/status");
    std::vector<char> buffer(64 * 1024);
    while (proc.ReadFull(buffer.data(), buffer.size()) > 0) {}
    EXPECT_GT(proc.BytesRead(), 0);
    EXPECT_FALSE(ChangeWhileRead(proc).Any());
    for (const auto& c : cases) {
        const QString path = folder.Write(QString::fromLatin1(c.label), bytes);
        const ReadChange change = ReadWhile(path, c.meddle);
        EXPECT_EQ(change.Any(), c.text != nullptr) << c.label;
        if (c.text) {
            EXPECT_EQ(change.Text().toStdString(), c.text) << c.label;
        }
    }
}
