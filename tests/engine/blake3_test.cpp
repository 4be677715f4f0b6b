// BLAKE3 as b3sum computes it, whatever the length, however the input is
// split and on however many threads; and the fan-out that spreads the work.

#include "engine/blake3_fan_out.h"
#include "engine/blake3_mapped_read.h"
#include "engine/chunk_reader.h"
#include "engine/digest_lanes.h"
#include "engine/open_step.h"
#include "engine/digests.h"
#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <cstdint>
#include <thread>
#include <vector>

using namespace quorva;
using namespace quorva::test;

namespace {

constexpr std::size_t KiB = 1024, MiB = 1024 * 1024;

// Bytes that differ from chunk to chunk, so that a chunk hashed in the wrong
// place or with the wrong counter changes the digest.
QByteArray Bytes(std::size_t size) {
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    std::uint32_t x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x);
    }
    return bytes;
}

QByteArray Blake3Of(const QByteArray& bytes, std::size_t step, std::size_t length = 32) {
    DigestSet set(DigestChoice::Only(DigestKind::BLAKE3, length));
    for (qsizetype at = 0; at < bytes.size(); at += qsizetype(step))
        set.Update(bytes.constData() + at, std::min<std::size_t>(step, std::size_t(bytes.size() - at)));
    return set.Final().Bytes(DigestKind::BLAKE3).toHex();
}

// b3sum's digest of each file, in order ("-l" bytes of output).
QList<QByteArray> B3sum(const QString& folder, const QStringList& names, int length = 32) {
    ChildOptions options = InFolder(folder);
    const ChildRun run = RunChild("b3sum", QStringList{"--no-names", "-l", QString::number(length)} + names, options);
    EXPECT_EQ(run.exitCode, 0) << "b3sum (scripts/deps.sh installs it): " << run.err.toStdString();
    QList<QByteArray> digests = run.out.split('\n');
    digests.removeAll(QByteArray());
    return digests;
}

struct ThreadsSet {
    explicit ThreadsSet(int threads) { SetBlake3Threads(threads); }
    ~ThreadsSet() { SetBlake3Threads(0); }
};

}  // namespace

// Every length around the edges that matter: a block (64 bytes), a chunk (1
// KiB), one blake3_hash_many call (64 KiB), the most a task hashes (256 KiB),
// the piece spread over threads (1 MiB) and the reads (4 MiB), fed whole, in
// reads of 4 MiB and in odd pieces, on one thread, two and many.
TEST(Blake3, EveryEdgeLengthMatchesB3sumOnAnyThreads) {
    const std::size_t lengths[] = {0,           1,           63,          64,          65,          1023,
                                   1024,        1025,        2047,        2048,        2049,        3 * KiB + 1,
                                   64 * KiB - 1, 64 * KiB,   64 * KiB + 1, 129 * KiB,  256 * KiB - 1, 256 * KiB + 1,
                                   512 * KiB + 1, MiB - 1,     MiB,
                                   MiB + 1,     MiB + KiB,   2 * MiB + 3 * KiB + 7,   4 * MiB - 1, 4 * MiB,
                                   4 * MiB + 1, 9 * MiB + 5};
    TempFolder folder;
    QStringList names;
    const QByteArray all = Bytes(10 * MiB);
    for (const std::size_t length : lengths) {
        names.append(QString::number(length));
        folder.Write(names.back(), all.left(qsizetype(length)));
    }
    const QList<QByteArray> expected = B3sum(folder.Path(), names);
    ASSERT_EQ(expected.size(), qsizetype(std::size(lengths)));
    for (const int threads : {1, 2, 7}) {
        const ThreadsSet set(threads);
        for (std::size_t i = 0; i < std::size(lengths); ++i) {
            const QByteArray bytes = all.left(qsizetype(lengths[i]));
            for (const std::size_t step : {std::max<std::size_t>(lengths[i], 1), 4 * MiB, std::size_t(1000003), std::size_t(1000)})
                EXPECT_EQ(Blake3Of(bytes, step), expected[qsizetype(i)])
                    << lengths[i] << " bytes in pieces of " << step << " on " << threads << " threads";
        }
    }
}

// Any output length is b3sum -l's, and a longer output begins with a shorter
// one; a set holds its length.
TEST(Blake3, AnyOutputLengthIsB3sumsExtendedOutput) {
    TempFolder folder;
    const QByteArray bytes = Bytes(3 * MiB + 17);
    folder.Write("f", bytes);
    for (const int length : {1, 20, 33, 64}) {
        const ThreadsSet set(4);
        EXPECT_EQ(Blake3Of(bytes, 1 * MiB, std::size_t(length)), B3sum(folder.Path(), {"f"}, length).value(0)) << length;
    }
    EXPECT_TRUE(Blake3Of(bytes, 5000, 64).startsWith(Blake3Of(bytes, 5000)));
    EXPECT_EQ(DigestDisplayName(DigestKind::BLAKE3, 64), "blake3-512");
    EXPECT_TRUE(FitsLength(DigestRowOf(DigestKind::BLAKE3), 64));
    EXPECT_FALSE(FitsLength(DigestRowOf(DigestKind::BLAKE3), 65));
}

// Each task runs once, whether one caller or several spread work at once over
// the shared helpers, and whatever the width.
TEST(Blake3, ParallelForRunsEveryTaskOnceForConcurrentCallers) {
    for (const int threads : {1, 2, 8}) {
        const ThreadsSet set(threads);
        std::vector<std::thread> callers;
        std::atomic<int> wrong{0};
        for (int caller = 0; caller < 4; ++caller) {
            callers.emplace_back([&wrong] {
                for (int round = 0; round < 50; ++round) {
                    std::vector<std::atomic<int>> runs(std::size_t(97 + round));
                    ParallelFor(runs.size(), [&runs](std::size_t i) { runs[i].fetch_add(1); });
                    for (const std::atomic<int>& count : runs)
                        if (count.load() != 1) wrong.fetch_add(1);
                }
            });
        }
        for (std::thread& caller : callers) caller.join();
        EXPECT_EQ(wrong.load(), 0) << threads << " threads";
    }
}

// A big file read from its mapping: the same digest whether the page cache
// holds it, lacks it, or lacks a stretch in its middle (read as a step of its
// own after a cached one), and a file cut shorter after its open is a read
// error, not a digest of what the mapping showed.
TEST(Blake3, MappedFileMatchesAndOneCutShorterFailsItsRead) {
    TempFolder folder;
    const QByteArray bytes = Bytes(kLeastCachedStepBytes + kMappedFileMinimum + 3 * MiB + 11);
    const QString path = folder.Write("big", bytes);
    const QByteArray expected = B3sum(folder.Path(), {"big"}).value(0);
    enum class Drop { None, All, Middle };
    const auto hash = [&](Drop drop, bool cut, DigestResults& results) {
        ChunkReader reader(4 * MiB);
        OpenedFile opened = OpenStep(path, reader.FirstReadBuffer(), {.read = true});
        EXPECT_FALSE(opened.Failed());
        if (drop != Drop::None) {  // written back first: dirty pages stay
            fdatasync(opened.file.fd());
            if (drop == Drop::All)
                posix_fadvise(opened.file.fd(), 0, 0, POSIX_FADV_DONTNEED);
            else
                posix_fadvise(opened.file.fd(), off_t(kLeastCachedStepBytes + 2 * MiB), off_t(MiB), POSIX_FADV_DONTNEED);
        }
        if (cut) EXPECT_EQ(truncate(path.toUtf8().constData(), 5 * MiB), 0);
        DigestLanes lanes(DigestChoice::Only(DigestKind::BLAKE3));
        const StopToken stop;
        return HashChunks(reader, opened, lanes, stop, {}, results) == FileEnd::Hashed ? 0 : opened.file.error();
    };
    for (const Drop drop : {Drop::None, Drop::All, Drop::Middle}) {
        DigestResults results;
        EXPECT_EQ(hash(drop, false, results), 0);
        EXPECT_EQ(results.Bytes(DigestKind::BLAKE3).toHex(), expected) << int(drop);
    }
    DigestResults results;
    EXPECT_EQ(hash(Drop::None, true, results), EIO);
}

// The look at the cache spread over threads: a file the cache holds whole,
// one whose last part lacks a stretch, its part before that, and an empty one.
TEST(Blake3, CachedWholeFindsAStretchTheCacheLacks) {
    TempFolder folder;
    const qint64 size = 40 * qint64(MiB) + 5;
    const QString path = folder.Write("f", QByteArray(size, 'w'));
    const int fd = open(path.toUtf8().constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const ThreadsSet set(4);
    EXPECT_TRUE(CachedWhole(fd, size));
    EXPECT_TRUE(CachedWhole(fd, 0));
    fdatasync(fd);
    posix_fadvise(fd, off_t(38 * MiB), off_t(2 * MiB), POSIX_FADV_DONTNEED);
    const bool dropped = !CachedWhole(fd, size);
    EXPECT_TRUE(CachedWhole(fd, 38 * qint64(MiB)));
    close(fd);
    if (!dropped) GTEST_SKIP() << "this file system keeps the pages";
}
