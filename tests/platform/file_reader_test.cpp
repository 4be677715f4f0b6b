// Reading a listed file: a read ends at the end of the file, however the file
// reports its size, and a file that grew since its open is read to its new end.

#include "platform/file_reader.h"
#include "platform/error_text.h"
#include "tests/support/socket_file.h"
#include "tests/support/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>
#include <vector>

#include <sys/stat.h>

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

// A block run refuses what is no file with contents, saying what it is; the
// checksum modes read the same streams to their end. A socket cannot be opened
// in either, and is named as one (open() alone would say ENXIO).
TEST(FileReader, StreamsAreRefusedByNameOrReadToTheirEnd) {
    TempFolder folder;
    const QString fifo = folder.Path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.toUtf8().constData(), 0600), 0);
    const QString socket = folder.Path() + "/socket";
    ASSERT_TRUE(MakeUnixSocket(socket));
    const struct {
        QString path;
        int error;
        const char* reason;
    } refused[] = {{fifo, kIsFifo, "Is a FIFO"}, {socket, kIsSocket, "Is a socket"},
                   {"/dev/null", kIsCharDevice, "Is a character device"},
                   {folder.Path(), EISDIR, "Is a directory"}};
    for (const auto& c : refused) {
        const ReadableFile file = ReadableFile::Open(c.path);  // never waits for a writer
        EXPECT_FALSE(file.IsOpen()) << c.path.toStdString();
        EXPECT_EQ(file.error(), c.error) << c.path.toStdString();
        EXPECT_EQ(ReasonText(file.error()), c.reason);
    }
    const ReadableFile streamSocket = ReadableFile::Open(socket, OpenFor::ContentsAndStreams);
    EXPECT_FALSE(streamSocket.IsOpen());
    EXPECT_EQ(streamSocket.error(), kIsSocket);

    // Opened before any writer: the read waits for one, then reads to its end.
    ReadableFile stream = ReadableFile::Open(fifo, OpenFor::ContentsAndStreams);
    ASSERT_TRUE(stream.IsOpen());
    EXPECT_TRUE(stream.IsStream());
    const QByteArray bytes = PatternBytes(300000);
    std::thread writer([&] {
        QFile out(fifo);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        for (qsizetype at = 0; at < bytes.size(); at += 70000) out.write(bytes.mid(at, 70000)), out.flush();
    });
    EXPECT_EQ(ReadAll(stream, 4096), bytes);
    writer.join();
    ReadableFile device = ReadableFile::Open("/dev/null", OpenFor::ContentsAndStreams);
    ASSERT_TRUE(device.IsOpen());
    EXPECT_TRUE(ReadAll(device, 4096).isEmpty());
}
