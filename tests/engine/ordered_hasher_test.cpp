// The checksum modes' road through the engine: every file begun by the open
// step and read beside its hashing, outcomes in submission order whatever the
// sizes and the threads, the reason for every file that cannot be read, and a
// stop at each stage of a file.

#include "engine/ordered_hasher.h"
#include "platform/error_text.h"
#include "tests/support/test_support.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace quorva;
using namespace quorva::test;

namespace {

constexpr qint64 kChunk = qint64(kDigestChunkBytes);

QList<DigestOutcome> HashAll(const QStringList& paths, DigestKind kind, int workers, std::function<bool()> stop = {}) {
    QList<DigestOutcome> got;
    OrderedHasher hasher([&](DigestOutcome&& outcome) { got.append(outcome); }, std::move(stop), workers, 8);
    for (const QString& path : paths) hasher.Submit(path, DigestChoice::Only(kind));
    hasher.Drain();
    return got;
}

}  // namespace

TEST(OrderedHasher, OutcomesKeepTheirOrderAcrossSizes) {
    TempFolder folder;
    // Sizes around the chunk (one read holds a file whole below it; above it
    // the next chunk is read beside the hashing), and many small files behind
    // the big ones.
    const qint64 sizes[] = {0, 1, kChunk - 1, kChunk, kChunk + 1, 2 * kChunk, 2 * kChunk + 5};
    QStringList paths;
    QList<QByteArray> expected;
    for (int i = 0; i < 120; ++i) {
        const QByteArray bytes = PatternBytes(i < int(std::size(sizes)) ? sizes[i] : i * 37, quint32(i + 1));
        paths.append(folder.Write(QStringLiteral("f%1").arg(i), bytes));
        expected.append(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
    }
    // No worker (the caller hashes alone, as on one core), one, two.
    for (const int workers : {0, 1, 2}) {
        QList<QByteArray> got;
        for (const DigestOutcome& outcome : HashAll(paths, DigestKind::SHA256, workers))
            got.append(outcome.ok ? outcome.results.Bytes(DigestKind::SHA256) : "failed");
        EXPECT_EQ(got, expected) << workers << " workers";
    }
}

TEST(OrderedHasher, EveryKindMatchesAnOutsideReference) {
    TempFolder folder;
    const QByteArray bytes = PatternBytes(2 * kChunk + 3);  // read beside the hashing twice
    const QString path = folder.Write("x", bytes);
    const struct {
        DigestKind kind;
        QCryptographicHash::Algorithm reference;
    } cases[] = {{DigestKind::MD5, QCryptographicHash::Md5},           {DigestKind::SHA1, QCryptographicHash::Sha1},
                 {DigestKind::SHA256, QCryptographicHash::Sha256},     {DigestKind::SHA512, QCryptographicHash::Sha512},
                 {DigestKind::SHA224, QCryptographicHash::Sha224},     {DigestKind::SHA384, QCryptographicHash::Sha384},
                 {DigestKind::SHA3_256, QCryptographicHash::Sha3_256}, {DigestKind::SHA3_512, QCryptographicHash::Sha3_512},
                 {DigestKind::BLAKE2b, QCryptographicHash::Blake2b_512}};
    DigestScratch scratch;
    for (const auto& c : cases) {
        const DigestOutcome outcome = DigestFile(path, DigestChoice::Only(c.kind), scratch, {});
        ASSERT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.results.Bytes(c.kind), QCryptographicHash::hash(bytes, c.reference)) << DigestRowOf(c.kind).name;
    }
    EXPECT_EQ(DigestFile(path, DigestChoice::Only(DigestKind::CRC32), scratch, {}).results.Bytes(DigestKind::CRC32).toHex().toUpper(), ZlibCrcText(bytes).toLatin1());
}

TEST(OrderedHasher, FaultsCarryTheirReason) {
    TempFolder folder;
    // A socket cannot be opened at all (a FIFO can: it is read as a stream),
    // and is named as one rather than by open()'s ENXIO.
    const QString socketPath = folder.Path() + "/socket";
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketBytes = socketPath.toUtf8();
    ASSERT_LT(std::size_t(socketBytes.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketBytes.constData(), std::size_t(socketBytes.size()));
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const struct {
        QString path;
        int error;
        bool opened;  // the open succeeded, a read failed
    } cases[] = {{folder.Path() + "/missing", ENOENT, false},
                 {folder.Path(), EISDIR, false},
                 {socketPath, kIsSocket, false},
                 {QStringLiteral("/proc/self/mem"), EIO, true}};
    QStringList paths;
    for (const auto& c : cases) paths.append(c.path);
    const QList<DigestOutcome> outcomes = HashAll(paths, DigestKind::MD5, 1);
    ASSERT_EQ(outcomes.size(), qsizetype(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const DigestOutcome& outcome = outcomes[qsizetype(i)];
        EXPECT_FALSE(outcome.ok) << cases[i].path.toStdString();
        EXPECT_EQ(outcome.opened, cases[i].opened) << cases[i].path.toStdString();
        EXPECT_EQ(outcome.error, cases[i].error) << cases[i].path.toStdString();
    }
    close(listener);
}

// A FIFO among files is read as a stream, and only once every file before it
// is done: its digest is the bytes its writer sent, in its place. Its reader
// may block for long, so the outcomes before it are handed over first: the
// writer opens the FIFO only once they are (or after a minute, to fail).
TEST(OrderedHasher, AFifoIsReadInItsTurnAfterTheOutcomesBeforeIt) {
    TempFolder folder;
    const QString fifo = folder.Path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.toUtf8().constData(), 0600), 0);
    constexpr int kFifoAt = 6;
    const QByteArray sent = PatternBytes(kChunk + 5, 7);
    std::mutex lock;
    std::condition_variable handedOver;
    QList<DigestOutcome> outcomes;
    bool beforeItWereOut = false;
    std::thread writer([&] {
        {
            std::unique_lock<std::mutex> guard(lock);
            beforeItWereOut = handedOver.wait_for(guard, std::chrono::minutes(1),
                                                  [&] { return outcomes.size() >= kFifoAt; });
        }
        const int fd = open(fifo.toUtf8().constData(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        for (qsizetype at = 0; at < sent.size();) {
            const ssize_t put = write(fd, sent.constData() + at, std::size_t(sent.size() - at));
            ASSERT_GT(put, 0);
            at += put;
        }
        close(fd);
    });
    QStringList paths;
    QList<QByteArray> expected;
    for (int i = 0; i < 12; ++i) {
        const QByteArray bytes = PatternBytes(i == 3 ? kChunk * 2 : 50 + i, quint32(i));
        paths.append(i == kFifoAt ? fifo : folder.Write(QStringLiteral("f%1").arg(i), bytes));
        expected.append(QCryptographicHash::hash(i == kFifoAt ? sent : bytes, QCryptographicHash::Sha256));
    }
    {
        OrderedHasher hasher(
            [&](DigestOutcome&& outcome) {
                std::lock_guard<std::mutex> guard(lock);
                outcomes.append(outcome);
                handedOver.notify_all();
            },
            {}, 1, 8);
        hasher.SetIdleHandler([] {});  // as quorva-cli runs it: outcomes go out while a file takes long
        for (const QString& path : paths) hasher.Submit(path, DigestChoice::Only(DigestKind::SHA256));
        hasher.Drain();
    }
    writer.join();
    EXPECT_TRUE(beforeItWereOut);
    ASSERT_EQ(outcomes.size(), paths.size());
    for (qsizetype i = 0; i < outcomes.size(); ++i) {
        EXPECT_TRUE(outcomes[i].ok) << i;
        EXPECT_EQ(outcomes[i].results.Bytes(DigestKind::SHA256), expected[i]) << i;
    }
}

// The stop is looked at before every read of a file: before its first chunk,
// before the second is read ahead, before the third (empty) one. A stopped
// file has no result and no error.
TEST(OrderedHasher, AStopBeforeEachReadLeavesNoResult) {
    TempFolder folder;
    const QString big = folder.Write("big", PatternBytes(2 * kChunk));
    DigestScratch scratch;
    for (const int looksBeforeStop : {0, 1, 2, 3, 4}) {
        int looks = 0;
        const StopToken stop([&] { return looks++ >= looksBeforeStop; });
        const DigestOutcome outcome = DigestFile(big, DigestChoice::Only(DigestKind::SHA1), scratch, stop);
        EXPECT_FALSE(outcome.ok) << looksBeforeStop;
        EXPECT_TRUE(outcome.opened) << looksBeforeStop;
        EXPECT_EQ(outcome.error, 0) << looksBeforeStop;
    }
    // Five looks: the whole file was read.
    int looks = 0;
    const StopToken late([&] { return looks++ >= 5; });
    EXPECT_TRUE(DigestFile(big, DigestChoice::Only(DigestKind::SHA1), scratch, late).ok);
}

// A stop between files: what was hashed before it keeps its result, every file
// after it comes out stopped, in order, and Drain returns.
TEST(OrderedHasher, AStopBetweenFilesStopsTheRest) {
    TempFolder folder;
    QStringList paths;
    QList<QByteArray> expected;
    for (int i = 0; i < 40; ++i) {
        const QByteArray bytes = PatternBytes(i == 20 ? kChunk + 1 : 100 + i, quint32(i));
        paths.append(folder.Write(QStringLiteral("f%1").arg(i), bytes));
        expected.append(QCryptographicHash::hash(bytes, QCryptographicHash::Md5));
    }
    for (const int workers : {0, 1}) {
        std::atomic<bool> stopped{false};
        QList<DigestOutcome> got;
        OrderedHasher hasher(
            [&](DigestOutcome&& outcome) {
                got.append(outcome);
                if (got.size() == 1) stopped = true;  // the caller's Ctrl-C
            },
            [&] { return stopped.load(); }, workers, 8);
        for (const QString& path : paths) hasher.Submit(path, DigestChoice::Only(DigestKind::MD5));
        hasher.Drain();
        ASSERT_EQ(got.size(), paths.size());
        EXPECT_TRUE(got[0].ok);
        EXPECT_FALSE(got.back().ok);
        for (qsizetype i = 0; i < got.size(); ++i) {
            if (got[i].ok)
                EXPECT_EQ(got[i].results.Bytes(DigestKind::MD5), expected[i]) << i;
            else
                EXPECT_EQ(got[i].error, 0) << i;
        }
    }
}

// What a job throws reaches the taker when it comes to that item, after the
// items before it.
TEST(OrderedFiles, AJobsErrorReachesTheTaker) {
    StopToken stop;
    for (const int helpers : {0, 1}) {
        OrderedFiles files(helpers, 4, 1, stop, [](std::size_t item, int) {
            if (item == 2) throw std::runtime_error("no digest");
        });
        for (int i = 0; i < 4; ++i) files.Add();
        std::vector<std::size_t> taken;
        try {
            for (int i = 0; i < 4; ++i) taken.push_back(files.TakeOldest().item);
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "no digest");
        }
        EXPECT_EQ(taken, (std::vector<std::size_t>{0, 1})) << helpers;
    }
}
