// The file pool through its own faces: outcomes in list order whatever the
// sizes, the threads and the depth; several digests in one read; the reason
// for every file that cannot be read; streams in their turn; stops; a block
// run's entries begun ahead past a walk failure; a thread that cannot start.

#include "engine/file_pool.h"
#include "platform/error_text.h"
#include "tests/support/test_support.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <system_error>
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

struct Shape {
    const char* name;
    int hashers;
    int fetchers;
    std::size_t ahead;
    int ringDepth = 0;
    bool useRing = true;  // false: as where io_uring is refused
    std::size_t wakeAt = 1;
    bool oneStream = false;
};

// One file at a time; the taker and hashers; fetchers ahead of them, more of
// them than the window holds and fewer; batch reads, and the same where
// io_uring is refused.
const Shape kShapes[] = {{"one at a time", 0, 0, 1},       {"taker alone, window 8", 0, 0, 8},
                         {"one hasher", 1, 0, 8},          {"two hashers", 2, 0, 16},
                         {"fetchers, no hasher", 0, 3, 4}, {"many fetchers", 1, 12, 8},
                         {"batch reads", 1, 0, 16, 6},     {"batch reads refused", 1, 0, 16, 6, false},
                         {"deep batch, taker alone", 0, 0, 8, 32},
                         {"hashers woken in batches", 3, 0, 64, 0, true, 16},
                         {"one stream for what the cache lacks", 3, 0, 32, 0, true, 4, true}};

PoolSettings Checksums(const Shape& shape) {
    return {.hashers = shape.hashers,
            .fetchers = shape.fetchers,
            .ringDepth = shape.ringDepth,
            .useRing = shape.useRing,
            .ahead = shape.ahead,
            .wakeAt = shape.wakeAt,
            .wholeFiles = true,
            .oneStream = shape.oneStream,
            .streams = true,
            .startThread = {}};
}

// With outcomes handed over on any thread, each comes with its own path and
// no two calls ever overlap.
QList<DigestOutcome> HashAll(const QStringList& paths, DigestChoice choice, const Shape& shape,
                             std::function<bool()> stop = {}, HandOverOn on = HandOverOn::CallersThread) {
    QList<DigestOutcome> got;
    std::atomic<int> inside{0};
    const StopToken token(std::move(stop));
    OutcomeCalls sink;
    sink.take = [&](const QString& path, DigestOutcome&& outcome) {
        EXPECT_EQ(inside.fetch_add(1), 0) << "two hand-overs at once";
        EXPECT_EQ(path, paths.value(got.size()));
        got.append(outcome);
        inside.fetch_sub(1);
    };
    FilePool pool(Checksums(shape), token);
    pool.SetSink(sink, on);
    for (const QString& path : paths) pool.Submit(path, choice);
    pool.Drain();
    return got;
}

// Asks the kernel to drop the file's pages from the page cache (a file
// system may keep them all the same, as tmpfs does).
void Evict(const QString& path) {
    const int fd = open(path.toUtf8().constData(), O_RDONLY);
    if (fd < 0) return;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

}  // namespace

TEST(FilePool, OutcomesKeepTheirOrderAcrossSizesAndShapes) {
    TempFolder folder;
    // Sizes around one whole read and around the chunk, and many small files
    // behind the big ones.
    const qint64 sizes[] = {0, 1, qint64(kWholeFileBytes) - 1, qint64(kWholeFileBytes), kChunk - 1, kChunk, kChunk + 1,
                            2 * kChunk + 5};
    QStringList paths;
    QList<QByteArray> sha256, md5;
    for (int i = 0; i < 100; ++i) {
        const QByteArray bytes = PatternBytes(i < int(std::size(sizes)) ? sizes[i] : i * 37, quint32(i + 1));
        paths.append(folder.Write(QStringLiteral("f%1").arg(i), bytes));
        sha256.append(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
        md5.append(QCryptographicHash::hash(bytes, QCryptographicHash::Md5));
    }
    for (const Shape& shape : kShapes) {
        // On one stream, big files out of the cache wait for their turn
        // between cached ones.
        if (shape.oneStream)
            for (int i = 4; i < int(std::size(sizes)); i += 2) Evict(paths[i]);
        for (const HandOverOn on : {HandOverOn::CallersThread, HandOverOn::AnyThread}) {
            const QList<DigestOutcome> outcomes = HashAll(paths, {DigestKind::SHA256, DigestKind::MD5}, shape, {}, on);
            const std::string where = std::string(shape.name) + (on == HandOverOn::AnyThread ? ", any thread " : " ");
            ASSERT_EQ(outcomes.size(), paths.size()) << where;
            for (qsizetype i = 0; i < outcomes.size(); ++i) {
                ASSERT_TRUE(outcomes[i].ok) << where << i;
                EXPECT_EQ(outcomes[i].results.Bytes(DigestKind::SHA256), sha256[i]) << where << i;
                EXPECT_EQ(outcomes[i].results.Bytes(DigestKind::MD5), md5[i]) << where << i;
            }
        }
    }
}

// What the handler throws on a hashing thread reaches the caller, and the
// run ends there rather than handing over the rest.
TEST(FilePool, AHandlerThatThrowsOnAHashingThreadEndsTheRunOnTheCallers) {
    TempFolder folder;
    QStringList paths;
    for (int i = 0; i < 400; ++i) paths.append(folder.Write(QStringLiteral("f%1").arg(i), PatternBytes(64 + i, quint32(i))));
    for (const Shape& shape : kShapes) {
        qsizetype handed = 0;
        const StopToken never;
        OutcomeCalls sink;
        sink.take = [&](const QString&, DigestOutcome&&) {
            if (++handed == 30) throw std::runtime_error("output gone");
        };
        FilePool pool(Checksums(shape), never);
        pool.SetSink(sink, HandOverOn::AnyThread);
        bool thrown = false;
        try {
            for (const QString& path : paths) pool.Submit(path, DigestChoice::Only(DigestKind::MD5));
            pool.Drain();
        } catch (const std::runtime_error& error) {
            thrown = std::string(error.what()) == "output gone";
        }
        EXPECT_TRUE(thrown) << shape.name;
        EXPECT_LT(handed, paths.size()) << shape.name;
    }
}

// Every digest of the table from one read, of a file read whole ahead and of
// one read in chunks beside the hashing.
TEST(FilePool, EveryKindAtOnceMatchesAnOutsideReference) {
    TempFolder folder;
    const QList<QByteArray> contents = {PatternBytes(3000, 5), PatternBytes(2 * kChunk + 3, 6)};
    const QStringList paths = {folder.Write("small", contents[0]), folder.Write("big", contents[1])};
    const struct {
        DigestKind kind;
        QCryptographicHash::Algorithm reference;
    } cases[] = {{DigestKind::MD5, QCryptographicHash::Md5},           {DigestKind::SHA1, QCryptographicHash::Sha1},
                 {DigestKind::SHA256, QCryptographicHash::Sha256},     {DigestKind::SHA512, QCryptographicHash::Sha512},
                 {DigestKind::SHA224, QCryptographicHash::Sha224},     {DigestKind::SHA384, QCryptographicHash::Sha384},
                 {DigestKind::SHA3_256, QCryptographicHash::Sha3_256}, {DigestKind::SHA3_512, QCryptographicHash::Sha3_512},
                 {DigestKind::BLAKE2b, QCryptographicHash::Blake2b_512}};
    for (const Shape& shape : {kShapes[0], kShapes[5], kShapes[6]}) {
        const QList<DigestOutcome> outcomes = HashAll(paths, DigestChoice::All(), shape);
        ASSERT_EQ(outcomes.size(), 2);
        for (int f = 0; f < 2; ++f) {
            ASSERT_TRUE(outcomes[f].ok);
            for (const auto& c : cases)
                EXPECT_EQ(outcomes[f].results.Bytes(c.kind), QCryptographicHash::hash(contents[f], c.reference))
                    << shape.name << " " << f << " " << DigestRowOf(c.kind).name;
            EXPECT_EQ(outcomes[f].results.Bytes(DigestKind::CRC32).toHex().toUpper(), ZlibCrcText(contents[f]).toLatin1());
        }
    }
}

TEST(FilePool, FaultsCarryTheirReason) {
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
    for (const Shape& shape : kShapes) {
        const QList<DigestOutcome> outcomes = HashAll(paths, DigestChoice::Only(DigestKind::MD5), shape);
        ASSERT_EQ(outcomes.size(), qsizetype(std::size(cases)));
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const DigestOutcome& outcome = outcomes[qsizetype(i)];
            EXPECT_FALSE(outcome.ok) << shape.name << " " << cases[i].path.toStdString();
            EXPECT_EQ(outcome.opened, cases[i].opened) << shape.name << " " << cases[i].path.toStdString();
            EXPECT_EQ(outcome.error, cases[i].error) << shape.name << " " << cases[i].path.toStdString();
        }
    }
    close(listener);
}

// A FIFO among files is read as a stream, and only once every file before it
// is done: its digest is the bytes its writer sent, in its place. Its reader
// may block for long, so the outcomes before it are handed over first: the
// writer opens the FIFO only once they are (or after a minute, to fail). No
// fetcher opens it early, which would let the writer in.
TEST(FilePool, AFifoIsReadInItsTurnAfterTheOutcomesBeforeIt) {
    for (const Shape& shape : {kShapes[2], kShapes[5], kShapes[6]}) {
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
            const StopToken never;
            OutcomeCalls sink;
            sink.take = [&](const QString&, DigestOutcome&& outcome) {
                std::lock_guard<std::mutex> guard(lock);
                outcomes.append(outcome);
                handedOver.notify_all();
            };
            FilePool pool(Checksums(shape), never);
            pool.SetSink(sink);  // outcomes go out while a file takes long
            for (const QString& path : paths) pool.Submit(path, DigestChoice::Only(DigestKind::SHA256));
            pool.Drain();
        }
        writer.join();
        EXPECT_TRUE(beforeItWereOut) << shape.name;
        ASSERT_EQ(outcomes.size(), paths.size());
        for (qsizetype i = 0; i < outcomes.size(); ++i) {
            EXPECT_TRUE(outcomes[i].ok) << shape.name << " " << i;
            EXPECT_EQ(outcomes[i].results.Bytes(DigestKind::SHA256), expected[i]) << shape.name << " " << i;
        }
    }
}

// "-" is standard input in every shape, never a file of that name, however
// early work ahead comes to it (tried a few times: who reaches it first is a
// race).
TEST(FilePool, StandardInputIsNeverOpenedAsAName) {
    const int savedInput = dup(STDIN_FILENO);
    ASSERT_GE(savedInput, 0);
    const QByteArray expected = QCryptographicHash::hash("abc", QCryptographicHash::Sha256);
    for (const Shape& shape : kShapes) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            int pipeFds[2];
            ASSERT_EQ(pipe(pipeFds), 0);
            ASSERT_EQ(write(pipeFds[1], "abc", 3), 3);
            close(pipeFds[1]);
            ASSERT_EQ(dup2(pipeFds[0], STDIN_FILENO), STDIN_FILENO);
            close(pipeFds[0]);
            const QList<DigestOutcome> got = HashAll({QStringLiteral("-")}, DigestChoice::Only(DigestKind::SHA256), shape);
            ASSERT_EQ(got.size(), 1);
            EXPECT_TRUE(got[0].ok) << shape.name << ": " << got[0].error;
            EXPECT_EQ(got[0].results.Bytes(DigestKind::SHA256), expected) << shape.name;
        }
    }
    dup2(savedInput, STDIN_FILENO);
    close(savedInput);
}

// The stop is looked at before every read of a file: before its first
// chunk, before the second, before the third (empty) one. A stopped file has
// no result and no error; the bytes counted never pass the stop.
TEST(FilePool, AStopBeforeEachReadLeavesNoResult) {
    TempFolder folder;
    const QString big = folder.Write("big", PatternBytes(2 * kChunk));
    for (const qint64 stopAt : {qint64(0), kChunk, 2 * kChunk}) {
        const FilePool* running = nullptr;
        const StopToken stop([&] { return running && running->BytesDone() >= stopAt; });
        QList<DigestOutcome> got;
        OutcomeCalls sink;
        sink.take = [&](const QString&, DigestOutcome&& outcome) { got.append(outcome); };
        FilePool pool(Checksums(kShapes[0]), stop);
        running = &pool;
        pool.SetSink(sink);
        pool.Submit(big, DigestChoice::Only(DigestKind::SHA1));
        pool.Drain();
        ASSERT_EQ(got.size(), 1);
        EXPECT_FALSE(got[0].ok) << stopAt;
        EXPECT_EQ(got[0].error, 0) << stopAt;
        EXPECT_EQ(pool.BytesDone(), stopAt);
    }
}

// A stop between files: what was hashed before it keeps its result, every file
// submitted after it comes out stopped, in order, and Drain returns. (Files
// submitted before it may have been hashed ahead already: those keep theirs.)
TEST(FilePool, AStopBetweenFilesStopsTheRest) {
    TempFolder folder;
    QStringList paths;
    QList<QByteArray> expected;
    for (int i = 0; i < 40; ++i) {
        const QByteArray bytes = PatternBytes(i == 20 ? kChunk + 1 : 100 + i, quint32(i));
        paths.append(folder.Write(QStringLiteral("f%1").arg(i), bytes));
        expected.append(QCryptographicHash::hash(bytes, QCryptographicHash::Md5));
    }
    for (const Shape& shape : kShapes) {
        std::atomic<bool> stopped{false};
        QList<DigestOutcome> got;
        const StopToken stop([&] { return stopped.load(); });
        qsizetype submitted = 0, submittedAtStop = -1;
        OutcomeCalls sink;
        sink.take = [&](const QString&, DigestOutcome&& outcome) {
            got.append(outcome);
            if (got.size() == 1) {
                stopped = true;  // the caller's Ctrl-C
                submittedAtStop = submitted;
            }
        };
        FilePool pool(Checksums(shape), stop);
        pool.SetSink(sink);
        for (const QString& path : paths) {
            pool.Submit(path, DigestChoice::Only(DigestKind::MD5));
            ++submitted;
        }
        pool.Drain();
        ASSERT_EQ(got.size(), paths.size()) << shape.name;
        EXPECT_TRUE(got[0].ok) << shape.name;
        ASSERT_GE(submittedAtStop, 0) << shape.name;
        for (qsizetype i = 0; i < got.size(); ++i) {
            if (i > submittedAtStop) EXPECT_FALSE(got[i].ok) << shape.name << " " << i << ": submitted after the stop";
            if (got[i].ok)
                EXPECT_EQ(got[i].results.Bytes(DigestKind::MD5), expected[i]) << shape.name << " " << i;
            else
                EXPECT_EQ(got[i].error, 0) << shape.name << " " << i;
        }
    }
}

namespace {

// The same shapes for a block run: only small files begun ahead, no streams.
PoolSettings Blocks(const Shape& shape) {
    PoolSettings settings = Checksums(shape);
    settings.wholeFiles = false;
    settings.streams = false;
    return settings;
}

}  // namespace

// A block run's face: every entry taken in turn. Small files come back begun
// (described and hashed), big ones and what is skipped are left to the
// taker, failures keep their reason; an entry skipped (a folder the walk
// could not read) does not stop the work ahead of the entries after it.
TEST(FilePool, BlockEntriesBegunAheadPastASkippedOne) {
    TempFolder folder;
    QStringList files;
    QList<QByteArray> contents;
    for (int i = 0; i < 30; ++i) {
        const qint64 size = i == 7 ? qint64(kWholeFileBytes) : i * 100;
        contents.append(PatternBytes(size, quint32(i)));
        files.append(folder.Write(QStringLiteral("f%1").arg(i), contents.back()));
    }
    files[1] = folder.Path() + "/unreadable-folder";  // skipped
    files[4] = folder.Path() + "/missing";
    const DescribeFile describe = [](const QString& path, const ReadableFile&, qint64 size, std::span<const std::byte>) {
        return path + QStringLiteral(":%1").arg(size);
    };
    for (const Shape& shape : kShapes) {
        if (shape.hashers + shape.fetchers + shape.ringDepth == 0) continue;  // nothing is begun ahead
        const StopToken never;
        FilePool pool(Blocks(shape), never, DigestChoice::Only(DigestKind::SHA1), &describe);
        WalkFailures failures;
        failures.Record(1, EACCES);
        RunFeed feed(ListEntries(files, failures));
        pool.BeginAhead(feed);
        for (int i = 0; i < files.size(); ++i) {
            const OpenedFile begun = pool.TakeBegun(i);
            if (i == 1 || i == 7) {
                EXPECT_TRUE(begun.left) << shape.name << " " << i;
            } else if (i == 4) {
                if (begun.left) continue;  // the taker may have begun it itself
                EXPECT_EQ(begun.size, -1) << shape.name;
                EXPECT_EQ(begun.file.error(), ENOENT) << shape.name;
            } else if (!begun.left) {
                EXPECT_TRUE(begun.hashed) << shape.name << " " << i;
                EXPECT_EQ(begun.lines, files[i] + QStringLiteral(":%1").arg(contents[i].size())) << shape.name;
                EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(begun.results.View(DigestKind::SHA1).data()), 20),
                          QCryptographicHash::hash(contents[i], QCryptographicHash::Sha1))
                    << shape.name << " " << i;
            }
            // The taker works the older half itself when it waits: past the
            // skipped entry every small file is begun by someone.
            if (i > 1 && i != 4 && i != 7) {
                EXPECT_FALSE(begun.left) << shape.name << " " << i;
            }
        }
    }
}

// What the work on a file throws reaches the taker when it comes to that
// entry, after the entries before it.
TEST(FilePool, AnErrorReachesTheTakerInItsTurn) {
    TempFolder folder;
    QStringList files;
    for (int i = 0; i < 4; ++i) files.append(folder.Write(QStringLiteral("f%1").arg(i), "x"));
    const DescribeFile describe = [&](const QString& path, const ReadableFile&, qint64, std::span<const std::byte>) {
        if (path == files[2]) throw std::runtime_error("no lines");
        return QString();
    };
    for (const Shape& shape : {kShapes[2], kShapes[3], kShapes[5]}) {
        const StopToken never;
        FilePool pool(Blocks(shape), never, DigestChoice::Only(DigestKind::MD5), &describe);
        const WalkFailures none;
        RunFeed feed(ListEntries(files, none));
        pool.BeginAhead(feed);
        std::vector<int> taken;
        try {
            for (int i = 0; i < 4; ++i) {
                (void)pool.TakeBegun(i);
                taken.push_back(i);
            }
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "no lines");
        }
        // A fetcher's failure is left to a hashing thread, which meets it again.
        EXPECT_EQ(taken, (std::vector<int>{0, 1})) << shape.name;
    }
}

// A thread that cannot start ends the run with its error, and the threads
// that had started are ended first (no std::terminate). The threads start
// with the second file: one file alone is hashed on the caller.
TEST(FilePool, AThreadThatCannotStartIsAnError) {
    TempFolder folder;
    const QString a = folder.Write("a", "first"), b = folder.Write("b", "second");
    for (const int failAt : {0, 1}) {
        int started = 0;
        PoolSettings settings = Checksums(kShapes[5]);
        settings.ringDepth = 4;  // and the batch reads' thread
        settings.startThread = [&](std::function<void()> body) {
            if (started++ == failAt) throw std::system_error(EAGAIN, std::generic_category(), "no thread");
            return std::thread(std::move(body));
        };
        const StopToken never;
        int outcomes = 0;
        OutcomeCalls sink;
        sink.take = [&](const QString&, DigestOutcome&& outcome) { outcomes += outcome.ok; };
        FilePool pool(settings, never);
        pool.SetSink(sink);
        pool.Submit(a, DigestChoice::Only(DigestKind::MD5));
        EXPECT_EQ(started, 0) << "one file starts no thread";
        EXPECT_THROW(pool.Submit(b, DigestChoice::Only(DigestKind::MD5)), std::system_error) << failAt;
        pool.Drain();
        EXPECT_EQ(outcomes, 1) << "the file before the error keeps its outcome";
    }
}
