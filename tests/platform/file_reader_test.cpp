// Reading a listed file: a read ends at the end of the file, however the file
// reports its size, and a file that grew since its open is read to its new end.

#include "platform/file_reader.h"
#include "tests/support/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

#include <vector>

using namespace quorva;
using namespace quorva::test;

namespace {

QByteArray ReadAll(ReadableFile& file, std::size_t chunk) {
    QByteArray all;
    std::vector<char> buffer(chunk);
    for (;;) {
        const qint64 got = file.ReadFull(buffer.data(), chunk);
        if (got < 0) ADD_FAILURE() << "read failed: " << file.error();
        if (got <= 0) return all;
        all.append(buffer.data(), got);
        if (got < qint64(chunk)) return all;
    }
}

}  // namespace

TEST(FileReader, ReadsWholeFilesAroundTheBufferSize) {
    TempFolder folder;
    for (qint64 size : {0, 1, 4095, 4096, 4097, 3 * 4096}) {
        const QByteArray bytes = PatternBytes(size, quint32(size));
        ReadableFile file = ReadableFile::Open(folder.Write(QStringLiteral("f%1").arg(size), bytes));
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(file.Size(), size);
        EXPECT_EQ(ReadAll(file, 4096), bytes) << size;
    }
}

TEST(FileReader, FileThatGrewAfterItsOpenIsReadToItsNewEnd) {
    TempFolder folder;
    const QString path = folder.Write("grows", PatternBytes(100, 1));
    ReadableFile file = ReadableFile::Open(path);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Size(), 100);
    QFile more(path);
    ASSERT_TRUE(more.open(QIODevice::Append));
    more.write(PatternBytes(50, 2));
    more.close();
    EXPECT_EQ(ReadAll(file, 4096).size(), 150);
}

TEST(FileReader, FileWhoseSizeIsZeroButHasContentsIsReadWhole) {
    // /proc files report size 0 and hand out their text in pieces.
    ReadableFile file = ReadableFile::Open(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Size(), 0);
    QFile reference(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(reference.open(QIODevice::ReadOnly));
    const QByteArray read = ReadAll(file, 1 << 20);
    EXPECT_GT(read.size(), 4096);  // more than one piece
    EXPECT_TRUE(read.startsWith(reference.read(100)));
}
