// Reading many small files at once: per file the batch reader gives what
// ReadableFile gives (error, size, time, bytes), through io_uring and through
// the plain calls that stand in where io_uring is refused.

#include "platform/batch_reader.h"
#include "platform/error_text.h"
#include "platform/file_reader.h"
#include "platform/path_codec.h"
#include "tests/support/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <thread>
#include <vector>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace quorva;
using namespace quorva::test;

namespace {

// The fixture has files of 4095, 4096 and 4097 bytes to sit on both sides of this size.
constexpr std::size_t kCapacity = 4096;

// The defaults are what a file that was never opened must show: size -1, time 0, no bytes and not
// whole.
struct Expected {
    int error = 0;
    qint64 size = -1;
    qint64 modifiedSeconds = 0;
    QByteArray bytes;
    bool whole = false;
    bool notRegular = false;
};

// What ReadableFile gives: open, size, and one read of the buffer when the
// size leaves it room; with regularOnly, nothing at all for what is no
// regular file.
Expected ReadOnce(const QString& path, bool regularOnly) {
    Expected expected;
    struct stat info {};
    // A failed stat falls through to Open, so a missing path still reports its error instead of
    // being marked as not regular.
    if (regularOnly && ::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode)) {
        expected.notRegular = true;
        return expected;
    }
    ReadableFile file = ReadableFile::Open(path);
    expected.error = file.error();
    if (!file.IsOpen()) return expected;
    expected.size = file.Size();
    expected.modifiedSeconds = file.ModifiedSeconds();
    // A file of exactly 4096 bytes is left unread as well: a full buffer couldn't tell the end of
    // the file from a first part of it.
    if (expected.size >= qint64(kCapacity)) return expected;  // left to the caller unread
    QByteArray buffer(kCapacity, 0);
    const qint64 got = file.ReadFull(buffer.data(), kCapacity);
    expected.bytes = buffer.left(got);
    // A read that stops short of the capacity has met the end of the file, so 4095 bytes count as
    // whole.
    expected.whole = got < qint64(kCapacity);
    return expected;
}

// Every kind of entry a list can name.
class Fixture {
public:
    Fixture() {
        // The size is also the pattern's seed, so bytes delivered to the wrong file's buffer show
        // up as a difference.
        for (qint64 size : {0, 1, 100, 4095, 4096, 4097, 100000})
            Add(folder_.Write(QStringLiteral("f%1").arg(size), PatternBytes(size, quint32(size))));
        Add(folder_.Write(PathFromBytes("bad-\xff-name"), "not UTF-8"));
        Add(folder_.Path() + "/missing");
        Add(folder_.Path() + "/f1/below");  // ENOTDIR
        Add(folder_.MakeFolder("folder"));
        const QString unreadable = folder_.Write("unreadable", "secret");
        // Root can open this file in spite of its empty permissions. The comparison still holds,
        // since the expected values come from a real open by the same user.
        QFile::setPermissions(unreadable, {});
        Add(unreadable);
        const QString fifo = folder_.Path() + "/fifo";
        ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
        Add(fifo);
        Add(MakeSocket());
        Add(QStringLiteral("/dev/null"));
        // Sizes run from 0 to 39 * 97 = 3783 bytes, all below kCapacity, so each of these files is
        // read in full.
        for (int i = 0; i < 40; ++i)  // more files than any depth below
            Add(folder_.Write(QStringLiteral("many/%1").arg(i), PatternBytes(i * 97, quint32(i))));
    }
    ~Fixture() {
        if (socket_ >= 0) ::close(socket_);
    }
    const QStringList& Paths() const { return paths_; }

private:
    void Add(const QString& path) { paths_ << path; }
    QString MakeSocket() {
        const QString path = folder_.Path() + "/socket";
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = QFile::encodeName(path);
        // The address starts zeroed, and a path must be shorter than sun_path so that a
        // terminating zero remains. A longer one is listed without a socket behind it, and both
        // readers then meet a missing file.
        if (std::size_t(bytes.size()) >= sizeof address.sun_path) return path;  // left missing
        memcpy(address.sun_path, bytes.constData(), std::size_t(bytes.size()));
        socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        return path;
    }
    TempFolder folder_;
    QStringList paths_;
    // -1 means no socket was made, and the destructor then closes nothing.
    int socket_ = -1;
};

struct Mode {
    const char* name;
    bool useRing;
    std::size_t depth;
    bool regularOnly = false;
};

class BatchReaderModes : public testing::TestWithParam<Mode> {};

}  // namespace

TEST_P(BatchReaderModes, EachFileAsReadableFileReadsIt) {
    Fixture fixture;
    const Mode mode = GetParam();
    BatchReader reader({.depth = mode.depth, .useRing = mode.useRing, .regularOnly = mode.regularOnly});
    // Without this skip, a machine that refuses io_uring would run the plain calls under a ring
    // mode's name.
    if (mode.useRing && !reader.UsesRing()) GTEST_SKIP() << "io_uring is refused here";
    EXPECT_EQ(reader.UsesRing(), GetParam().useRing);

    // A deque doesn't move its elements when it grows at the end, so the data pointers given to
    // earlier files stay good.
    std::deque<QByteArray> buffers;
    std::vector<BatchFile> files;
    for (const QString& path : fixture.Paths()) {
        buffers.emplace_back(kCapacity, '\0');
        files.push_back({.path = path, .buffer = buffers.back().data(), .capacity = kCapacity});
    }
    // Counts the callbacks for each file, so a file handed over twice is caught as well as one
    // that was forgotten.
    std::vector<int> handed(files.size(), 0);
    reader.ReadAll(files, [&](BatchFile& file) {
        EXPECT_LE(reader.InFlight(), reader.Depth());
        // The index comes from the element's address, which works because the callback gets the
        // caller's own BatchFile and the vector no longer grows.
        ++handed[std::size_t(&file - files.data())];
    });

    // The read ones are compared after all reads, so that times and sizes match.
    for (std::size_t i = 0; i < files.size(); ++i) {
        const BatchFile& file = files[i];
        // Each file is read again the simple way, and every result field is compared, so the
        // fixture needs no table of expected answers.
        const Expected expected = ReadOnce(file.path, mode.regularOnly);
        SCOPED_TRACE(file.path.toStdString());
        EXPECT_EQ(handed[i], 1);
        EXPECT_EQ(file.error, expected.error) << ReasonText(file.error).toStdString();
        EXPECT_EQ(file.size, expected.size);
        EXPECT_EQ(file.modifiedSeconds, expected.modifiedSeconds);
        EXPECT_EQ(QByteArray(file.buffer, file.bytes), expected.bytes);
        EXPECT_EQ(file.whole, expected.whole);
        EXPECT_EQ(file.notRegular, expected.notRegular);
    }
    EXPECT_EQ(reader.InFlight(), 0u);
}

INSTANTIATE_TEST_SUITE_P(, BatchReaderModes,
                         testing::Values(Mode{"Ring", true, 32}, Mode{"RingOneDeep", true, 1},
                                         Mode{"RingFourDeep", true, 4}, Mode{"Plain", false, 32},
                                         Mode{"PlainOneDeep", false, 1}, Mode{"RingRegularOnly", true, 32, true},
                                         Mode{"PlainRegularOnly", false, 32, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BatchReader, KnownReasonsForWhatIsNoFile) {
    Fixture fixture;
    for (const bool useRing : {true, false}) {
        BatchReader reader({.useRing = useRing});
        // One buffer can serve all five entries because each of them ends in an error and has no
        // contents to deliver.
        char buffer[16];
        std::vector<BatchFile> files;
        // Cutting the last part off the first path gives the fixture's folder, where these entries
        // live.
        for (const QString& name : {QStringLiteral("missing"), QStringLiteral("folder"), QStringLiteral("fifo"),
                                    QStringLiteral("socket")})
            files.push_back({.path = fixture.Paths().at(0).section('/', 0, -2) + '/' + name, .buffer = buffer,
                             .capacity = sizeof buffer});
        files.push_back({.path = "/dev/null", .buffer = buffer, .capacity = sizeof buffer});
        reader.ReadAll(files);
        EXPECT_EQ(files[0].error, ENOENT) << useRing;
        EXPECT_EQ(files[1].error, EISDIR) << useRing;
        EXPECT_EQ(files[2].error, kIsFifo) << useRing;
        EXPECT_EQ(files[3].error, kIsSocket) << useRing;
        EXPECT_EQ(files[4].error, kIsCharDevice) << useRing;
    }
}

TEST(BatchReader, LettingGoWithFilesInFlightWaitsForThem) {
    Fixture fixture;
    std::deque<QByteArray> buffers;
    std::vector<BatchFile> files;
    for (const QString& path : fixture.Paths()) {
        buffers.emplace_back(kCapacity, '\0');
        files.push_back({.path = path, .buffer = buffers.back().data(), .capacity = kCapacity});
    }
    {
        // A depth of 64 is more than the fixture's 55 paths, so every Add finds room and all the
        // files are still in flight when the scope ends. The buffers are declared outside the
        // scope and must stay alive until the reader's destructor has finished.
        BatchReader reader({.depth = 64});
        for (BatchFile& file : files) ASSERT_TRUE(reader.Add(file));
        EXPECT_EQ(reader.InFlight(), files.size());
    }
    // Nothing to see but that the reader waited: the buffers outlive it, and
    // sanitizer builds would catch a write after it went.
}

TEST(BatchReader, ServesTheThreadThatUsesItNotTheOneThatMadeIt) {
    TempFolder folder;
    const QByteArray bytes = PatternBytes(1000, 7);
    BatchReader reader;
    QByteArray buffer(kCapacity, '\0');
    BatchFile file{.path = folder.Write("one", bytes), .buffer = buffer.data(), .capacity = kCapacity};
    // The join comes before the checks, so the results are complete and no longer shared when this
    // thread looks at them.
    std::thread([&] { reader.ReadAll(std::span(&file, 1)); }).join();
    EXPECT_EQ(file.error, 0);
    EXPECT_EQ(QByteArray(file.buffer, file.bytes), bytes);
    EXPECT_TRUE(file.whole);
}

// A sandbox that refuses io_uring (as container runtimes' seccomp profiles
// do): the reader says nothing and reads through plain calls. In a child
// process, since a seccomp filter cannot be taken back.
TEST(BatchReader, SandboxThatRefusesIoUringGetsPlainCalls) {
    TempFolder folder;
    const QByteArray bytes = PatternBytes(3000, 5);
    const QString path = folder.Write("one", bytes);
    // The file is written before the fork, so the child only has to read it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The filter loads the system call number and compares it with io_uring_setup. On a match
        // it goes on to the next statement, which returns EPERM; otherwise it skips that one and
        // allows the call.
        sock_filter refuse[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{.len = sizeof refuse / sizeof refuse[0], .filter = refuse};
        // An unprivileged process may install a filter only after it has set no_new_privs, so the
        // order of the two calls matters.
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            _exit(10);
        // The reader must be made after the filter is in place, or its ring could be set up before
        // the refusal applies.
        BatchReader reader;
        QByteArray buffer(kCapacity, '\0');
        BatchFile file{.path = path, .buffer = buffer.data(), .capacity = kCapacity};
        reader.ReadAll(std::span(&file, 1));
        if (reader.UsesRing()) _exit(11);
        // _exit skips the destructors and exit handlers inherited from the parent, so the child
        // doesn't remove the shared temporary folder. A gtest failure in the child wouldn't reach
        // the parent, so the exit code carries the result.
        _exit(file.error == 0 && file.whole && QByteArray(file.buffer, file.bytes) == bytes ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so this has to hold before the status is taken
    // apart.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no filter, 11: the ring was used, 12: wrong result";
}
