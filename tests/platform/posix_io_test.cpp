// The read and write loops against a pipe, where the kernel really does hand
// over fewer bytes than asked and a signal really does interrupt the call:
// every byte must arrive once, in order, and a short read must mean the end.
#include "platform/posix_io.h"

#include "tests/support/test_support.h"
#include "tests/support/walk_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <limits>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

using quorva::test::PatternBytes;

// While it lives, SIGALRM arrives every 200 µs and interrupts the blocking
// calls of every thread that has not blocked it, without restarting them.
class Interrupter {
public:
    Interrupter() {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        sigaction(SIGALRM, &action, &previous_);
        const itimerval every{{0, 200}, {0, 200}};
        setitimer(ITIMER_REAL, &every, nullptr);
    }
    ~Interrupter() {
        const itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &previous_, nullptr);
    }

private:
    struct sigaction previous_ {};
};

// A helper thread that the signal never interrupts, so it lands on the test's call.
std::thread Helper(std::function<void()> body) {
    return std::thread([body = std::move(body)] {
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
        body();
    });
}

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() { EXPECT_EQ(::pipe(&read), 0); }
    ~Pipe() {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
    }
    void CloseWrite() { ::close(std::exchange(write, -1)); }
};

TEST(PosixIo, WriteAllDeliversEveryByteThroughPartialAndInterruptedWrites) {
    const QByteArray data = PatternBytes(4 << 20);
    Pipe pipe;
    QByteArray received;
    std::thread reader = Helper([&] {
        char piece[4096];
        for (int n = 0;; ++n) {
            const ssize_t got = ::read(pipe.read, piece, sizeof piece);
            if (got <= 0) break;
            received.append(piece, got);
            if (n % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    {
        Interrupter interrupter;
        EXPECT_TRUE(quorva::WriteAll(pipe.write, data));
    }
    pipe.CloseWrite();
    reader.join();
    EXPECT_EQ(received.size(), data.size());
    EXPECT_TRUE(received == data);
}

TEST(PosixIo, ReadFullFillsTheBufferFromAPipeThatDeliversInPiecesAndIsShortOnlyAtTheEnd) {
    const QByteArray data = PatternBytes(1 << 20, 7);
    Pipe pipe;
    std::thread writer = Helper([&] {
        for (qsizetype at = 0; at < data.size(); at += 1000) {
            const qsizetype size = std::min<qsizetype>(1000, data.size() - at);
            if (::write(pipe.write, data.constData() + at, size_t(size)) != size) break;
            if (at % 64000 == 0) std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        pipe.CloseWrite();
    });
    QByteArray buffer(data.size(), '\0');
    qint64 first = 0;
    qint64 rest = 0;
    {
        Interrupter interrupter;
        first = quorva::ReadFull(pipe.read, buffer.data(), 600000);
        rest = quorva::ReadFull(pipe.read, buffer.data() + 600000, std::size_t(data.size()));
    }
    // Whatever a faulty loop left in the pipe, so that the writer can finish.
    char drain[4096];
    while (::read(pipe.read, drain, sizeof drain) > 0) {
    }
    writer.join();
    EXPECT_EQ(first, 600000);
    EXPECT_EQ(rest, data.size() - 600000);
    EXPECT_TRUE(buffer == data);
}

TEST(PosixIo, PreadFullRefusesARangeNoFileOffsetCanHold) {
    Pipe pipe;  // any descriptor: the range is refused before the call
    char buffer[16];
    for (const qint64 offset : {qint64(-1), std::numeric_limits<qint64>::max() - 8}) {
        errno = 0;
        EXPECT_EQ(quorva::PreadFull(pipe.read, buffer, sizeof buffer, offset), -1) << offset;
        EXPECT_EQ(errno, EINVAL) << offset;
    }
}

}  // namespace

namespace {
using namespace quorva;
using namespace quorva::test;
}  // namespace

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

// A cancel ends every wait on a stream, whenever it comes: before the read
// began, or while it sleeps on a pipe nobody writes to or a FIFO nobody has
// opened. In a child process, since a cancel lasts for the process's life.
TEST(PosixIo, CancelEndsEveryWaitOnAStream) {
    const quorva::test::TempFolder folder;
    const std::string fifo = folder.Path().toStdString() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EXIT(
        {
            int ends[2];
            if (pipe(ends) != 0) _exit(2);
            const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // no writer, ever
            std::thread canceller([] { quorva::CancelBlockingIo(); });
            char byte;
            const qint64 fromPipe = quorva::ReadFull(ends[0], &byte, 1);
            const int pipeError = errno;
            const qint64 fromFifo = quorva::ReadSome(reader, &byte, 1);
            const int fifoError = errno;
            canceller.join();
            const bool waitEnded = !quorva::WaitReadable(ends[0]) && errno == EINTR;
            _exit(fromPipe == -1 && pipeError == EINTR && fromFifo == -1 && fifoError == EINTR && waitEnded ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// A thread with a descriptor table of its own: what it opens is not in the
// process's table, what was open before is in both, and a cancel still ends
// its wait on a pipe (the cancel's descriptor is in its table too).
TEST(PosixIo, AThreadsOwnDescriptorTableKeepsItsFilesAndHearsACancel) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    bool own = false;
    int opened = -1;
    bool sharedStillOpen = false;
    qint64 got = 0;
    int readError = 0;
    std::promise<void> looked;
    std::thread reader([&] {
        own = quorva::UseOwnDescriptorTable();
        opened = open("/dev/null", O_RDONLY | O_CLOEXEC);
        sharedStillOpen = fcntl(ends[0], F_GETFD) >= 0;
        looked.set_value();
        char byte;
        got = quorva::ReadFull(ends[0], &byte, 1);
        readError = errno;
        close(opened);
    });
    looked.get_future().wait();
    if (own) EXPECT_EQ(fcntl(opened, F_GETFD), -1) << "the thread's file is in the process's table";
    quorva::CancelBlockingIo();
    reader.join();
    quorva::ResumeBlockingIo();
    close(ends[0]);
    close(ends[1]);
    if (!own) GTEST_SKIP() << "threads keep the shared table here (ThreadSanitizer)";
    EXPECT_TRUE(sharedStillOpen);
    EXPECT_EQ(got, -1);
    EXPECT_EQ(readError, EINTR);
}
