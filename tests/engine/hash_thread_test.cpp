// Runs over real files: blocks against md5sum, sha1sum and zlib, the order of
// the hand-offs, stopping, and every way a file can fail.

#include "engine/folder_walk.h"
#include "engine/walk_intake.h"
#include "engine/pool_policy.h"
#include "engine/hash_thread.h"
#include "engine/report_lines.h"
#include "platform/path_codec.h"
#include "tests/support/test_support.h"


#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

using namespace quorva;
using namespace quorva::test;
using Kind = HandOffRecord::Kind;

namespace {

std::vector<Kind> Kinds(const RecordingHost& host) {
    std::vector<Kind> kinds;
    for (const HandOffRecord& record : host.records) kinds.push_back(record.kind);
    return kinds;
}

void DigestsOnly(RecordingHost& host) {
    host.options[std::size_t(LineOption::Path)] = false;
    host.options[std::size_t(LineOption::Size)] = false;
    host.options[std::size_t(LineOption::Ver)] = false;
    host.options[std::size_t(LineOption::Time)] = false;
}

}  // namespace

TEST(HashRun, BlocksMatchMd5sumSha1sumAndZlibAroundTheChunkSize) {
    TempFolder folder;
    RecordingHost host;
    DigestsOnly(host);
    host.options[std::size_t(LineOption::Size)] = true;
    const qint64 chunk = qint64(ReadChunkSize);
    const qint64 sizes[] = {0, 1, chunk - 1, chunk, chunk + 1, 2 * chunk + 1};
    std::vector<QByteArray> contents;
    for (qint64 size : sizes) {
        contents.push_back(PatternBytes(size, quint32(size)));
        host.files.append(folder.Write(QStringLiteral("f%1.bin").arg(size), contents.back()));
    }
    RunToEnd(host);

    const QStringList blocks = host.Appended();
    ASSERT_EQ(blocks.size(), std::size(sizes));
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        const QString& path = host.files[qsizetype(i)];
        const QString expected = QStringLiteral("文件名称：f%1.bin\r\n").arg(sizes[i]) +
                                 GetFileSizeText(sizes[i]) +
                                 QStringLiteral("MD5     ：") + ToolDigest("md5sum", path) + QStringLiteral("\r\n") +
                                 QStringLiteral("SHA1    ：") + ToolDigest("sha1sum", path) + QStringLiteral("\r\n") +
                                 QStringLiteral("CRC32   ：") + ZlibCrcText(contents[i]) + QStringLiteral("\r\n");
        EXPECT_EQ(blocks[qsizetype(i)], expected) << sizes[i];
    }
}

TEST(HashRun, EmptyListOnlyStartsAndEnds) {
    RecordingHost host;
    RunToEnd(host);
    EXPECT_EQ(Kinds(host), (std::vector<Kind>{Kind::RunStart, Kind::RunEnd}));
}

TEST(HashRun, ProgressPerChunkAndNoneForAnEmptyFile) {
    TempFolder folder;
    RecordingHost host;
    host.files = {folder.Write("empty", {}), folder.Write("two", PatternBytes(qint64(ReadChunkSize) * 2))};
    RunToEnd(host);
    EXPECT_EQ(Kinds(host), (std::vector<Kind>{Kind::RunStart, Kind::Append, Kind::Progress, Kind::Progress,
                                              Kind::Append, Kind::RunEnd}));
    EXPECT_TRUE(host.records[1].text.endsWith(QStringLiteral("CRC32   ：000000\r\n")));
    EXPECT_EQ(host.records[2].current, 50);
    EXPECT_EQ(host.records[2].total, 75);
    EXPECT_EQ(host.records[3].total, 100);
}

TEST(HashRun, SmallFilesGiveFiftyThenHundred) {
    TempFolder folder;
    RecordingHost host;
    host.files = {folder.Write("a", "a"), folder.Write("b", "b")};
    RunToEnd(host);
    std::vector<int> totals;
    for (const HandOffRecord& record : host.records)
        if (record.kind == Kind::Progress) totals.push_back(record.total);
    EXPECT_EQ(totals, (std::vector<int>{50, 100}));
}

TEST(HashRun, FailuresAreReportedAndCountAsDone) {
    TempFolder folder;
    const QString fifo = folder.Path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.toUtf8().constData(), 0600), 0);
    RecordingHost host;
    DigestsOnly(host);
    host.files = {folder.Path() + "/missing", folder.Path(), fifo, "/dev/null", folder.Write("ok", "ok")};
    RunToEnd(host);  // must not hang on the FIFO

    const QStringList blocks = host.Appended();
    ASSERT_EQ(blocks.size(), 5);
    EXPECT_EQ(blocks[0], "打开失败：" + folder.Path() + "/missing\r\n错误原因：No such file or directory\r\n");
    EXPECT_EQ(blocks[1], "打开失败：" + folder.Path() + "\r\n错误原因：Is a directory\r\n");
    EXPECT_TRUE(blocks[2].startsWith("打开失败：" + fifo + "\r\n错误原因：")) << blocks[2].toStdString();
    EXPECT_TRUE(blocks[3].startsWith(QStringLiteral("打开失败：/dev/null\r\n错误原因：")));
    EXPECT_TRUE(blocks[4].startsWith(QStringLiteral("文件名称：ok\r\nMD5")));
    // Open failure: the text, then progress with the file counted as done.
    EXPECT_EQ(host.records[1].kind, Kind::Append);
    EXPECT_EQ(host.records[2].kind, Kind::Progress);
    EXPECT_EQ(host.records[2].current, 100);
    EXPECT_EQ(host.records[2].total, 20);
}

TEST(HashRun, FailureShowsTheWholePathEvenWithoutPathChosen) {
    RecordingHost host;
    host.options[std::size_t(LineOption::Path)] = false;
    host.files = {"relative/missing.txt"};
    RunToEnd(host);
    EXPECT_TRUE(host.Appended().at(0).startsWith(QStringLiteral("打开失败：relative/missing.txt\r\n")));
}

TEST(HashRun, ThreeFilesSecondFailingGivesSixtySeven) {
    TempFolder folder;
    RecordingHost host;
    host.files = {folder.Write("a", "a"), folder.Path() + "/gone", folder.Write("c", "c")};
    RunToEnd(host);
    std::vector<int> totals;
    for (const HandOffRecord& record : host.records)
        if (record.kind == Kind::Progress) totals.push_back(record.total);
    EXPECT_EQ(totals, (std::vector<int>{33, 67, 100}));
}

TEST(HashRun, ReadErrorLeavesNoPartialDigests) {
    // Reading this process's memory from address 0 fails with EIO.
    RecordingHost host;
    host.files = {"/proc/self/mem"};
    RunToEnd(host);
    ASSERT_EQ(host.Appended().size(), 1);
    EXPECT_EQ(host.Appended().at(0), QStringLiteral("读取失败：/proc/self/mem\r\n错误原因：Input/output error\r\n"));
    EXPECT_EQ(host.records.at(2).kind, Kind::Progress);
    EXPECT_EQ(host.records.at(2).current, 100);
}

TEST(HashRun, StopDuringTheThirdOfFiveFiles) {
    TempFolder folder;
    RecordingHost host;
    host.options[std::size_t(LineOption::Path)] = false;
    for (int i = 1; i <= 5; ++i) host.files.append(folder.Write(QStringLiteral("f%1").arg(i), PatternBytes(qint64(ReadChunkSize) * 2, quint32(i))));
    host.onHandOff = [](const HandOffRecord& record, THashThread& thread) {
        if (record.kind == Kind::Progress && record.fileIndex == 2) thread.Terminate();
    };
    RunToEnd(host);

    const QStringList blocks = host.Appended();
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_TRUE(blocks[1].contains(QStringLiteral("CRC32")));
    EXPECT_TRUE(blocks[2].startsWith(QStringLiteral("文件名称：f3\r\n文件大小：")));
    EXPECT_TRUE(blocks[2].endsWith(QStringLiteral("\r\n取消操作！\r\n")));
    EXPECT_FALSE(blocks[2].contains(QStringLiteral("MD5")));
    // The last hand-offs: progress of the first chunk, the partial block, the end.
    const auto& r = host.records;
    EXPECT_EQ(r[r.size() - 3].kind, Kind::Progress);
    EXPECT_EQ(r[r.size() - 2].kind, Kind::Append);
    EXPECT_EQ(r.back().kind, Kind::RunEnd);
    // The chunk read ahead when the stop came is never counted.
    int thirdFileProgress = 0;
    for (const HandOffRecord& record : r)
        if (record.kind == Kind::Progress && record.fileIndex == 2) {
            ++thirdFileProgress;
            EXPECT_EQ(record.bytesDone, qint64(ReadChunkSize));
        }
    EXPECT_EQ(thirdFileProgress, 1);
}

TEST(HashRun, EachDigestAloneMatchesAllThreeTogether) {
    TempFolder folder;
    RecordingHost all;
    DigestsOnly(all);
    all.files = {folder.Write("big", PatternBytes(qint64(ReadChunkSize) * 2 + 12345, 9))};
    RunToEnd(all);
    const QStringList lines = all.Appended().at(0).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 5);
    const bool choices[][3] = {{true, false, false}, {false, true, false}, {false, false, true}, {false, true, true}};
    for (const auto& choice : choices) {
        RecordingHost one;
        DigestsOnly(one);
        one.SetDigests(choice[0], choice[1], choice[2]);
        one.files = all.files;
        RunToEnd(one);
        QString expected = lines[0] + QStringLiteral("\r\n");
        for (int k = 0; k < 3; ++k)
            if (choice[k]) expected += lines[k + 1] + QStringLiteral("\r\n");
        EXPECT_EQ(one.Appended().at(0), expected);
    }
}

TEST(HashRun, StopIsNotSeenWithoutDigests) {
    TempFolder folder;
    RecordingHost host;
    host.SetDigests(false, false, false);
    host.files = {folder.Write("a", "a"), folder.Write("b", "b"), folder.Write("c", "c")};
    host.onHandOff = [](const HandOffRecord& record, THashThread& thread) {
        if (record.kind == Kind::Append) thread.Terminate();
    };
    RunToEnd(host);
    EXPECT_EQ(host.Appended().size(), 3);
    EXPECT_EQ(host.Appended().at(0).count(QStringLiteral("\r\n")), 3);  // name, size, time
    for (const HandOffRecord& record : host.records) EXPECT_NE(record.kind, Kind::Progress);
}

TEST(HashRun, StopBeforeTheBodySkipsIt) {
    RecordingHost host;
    host.files = {"/dev/null"};
    THashThread thread(host);
    thread.Terminate();
    thread.start();
    thread.wait();
    EXPECT_TRUE(host.records.empty());
}

// An error in any hand-off ends the run: the lock is left, the controls come
// back through SyncRunEnd (even when the start itself failed), and the owner
// can ask the worker what ended it.
TEST(HashRun, ErrorInAHandOffEndsTheRunAndIsKept) {
    const struct {
        Kind failing;
        std::vector<Kind> expected;
    } cases[] = {
        {Kind::RunStart, {Kind::RunStart, Kind::RunEnd}},
        {Kind::Progress, {Kind::RunStart, Kind::Progress, Kind::RunEnd}},
        {Kind::Append, {Kind::RunStart, Kind::Progress, Kind::Append, Kind::RunEnd}},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        RecordingHost host;
        host.files = {folder.Write("a", "a"), folder.Write("b", "b")};
        host.onHandOff = [&c](const HandOffRecord& record, THashThread&) {
            if (record.kind == c.failing) throw std::runtime_error("pane full");
        };
        const std::exception_ptr error = RunToEnd(host);
        EXPECT_EQ(Kinds(host), c.expected) << int(c.failing);
        ASSERT_TRUE(error);
        try {
            std::rethrow_exception(error);
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "pane full");
        }
        EXPECT_TRUE(host.lock.tryLock());  // the run lock was left
        host.lock.unlock();
    }
}

TEST(HashRun, NamesThatAreNotUtf8AreHashed) {
    TempFolder folder;
    const QByteArray name = folder.Path().toUtf8() + "/bad-\xff\xfe-name";
    const int fd = open(name.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "abc", 3), 3);
    close(fd);
    QStringList list;
    RecordingHost host;
    host.options[std::size_t(LineOption::Path)] = false;
    ASSERT_TRUE(AddFolder(folder.Path(), host.files, host.walkFailures));
    ASSERT_EQ(host.files.size(), 1);
    RunToEnd(host);
    const QString block = host.Appended().at(0);
    EXPECT_TRUE(block.contains(QStringLiteral("900150983CD24FB0D6963F7D28E17F72"))) << block.toStdString();
    EXPECT_EQ(PathToBytes(block.section(u'\r', 0, 0)), QByteArray("文件名称：bad-\xff\xfe-name"));
}

TEST(HashRun, SparseFileOverFourGiBKeepsItsSize) {
    TempFolder folder;
    const QString path = folder.Write("sparse", {});
    ASSERT_EQ(truncate(path.toUtf8().constData(), (qint64(5) << 30) + 7), 0);
    RecordingHost host;
    host.SetDigests(false, false, false);
    host.files = {path};
    RunToEnd(host);
    EXPECT_TRUE(host.Appended().at(0).contains(QStringLiteral("文件大小：5.00 GB (5368709127 字节)\r\n")));
}

TEST(HashRun, PeFileCutShortHasNoVersionLineAndIsHashed) {
    TempFolder folder;
    QByteArray stub("MZ");
    stub.append(QByteArray(58, '\0'));
    stub.append("\x80\x00\x00\x00", 4);  // e_lfanew points past the end
    RecordingHost host;
    host.options[std::size_t(LineOption::Time)] = false;
    host.files = {folder.Write("cut.exe", stub)};
    RunToEnd(host);
    const QString block = host.Appended().at(0);
    EXPECT_FALSE(block.contains(QStringLiteral("文件版本")));
    EXPECT_TRUE(block.contains(QStringLiteral("MD5     ：")));
}

// Small files are opened, read and hashed ahead (by a hashing thread, or by
// fetchers with -j) while the hand-offs of the file before run; a stop during
// them must leave no trace of that work: the next file ends with its stop
// line, unread as far as anyone can see.
TEST(HashRun, StopDuringTheReadAheadLeavesNoTrace) {
    struct Case {
        Kind stopAt;
        const char* what;
        int jobs = 2;  // 8: fetchers ahead of the hashing thread
    };
    for (const Case& c : {Case{Kind::Progress, "progress"}, Case{Kind::Append, "append"},
                          Case{Kind::Progress, "progress, fetched", 8}, Case{Kind::Append, "append, fetched", 8}}) {
        TempFolder folder;
        RecordingHost host;
        host.jobs = c.jobs;
        host.options[std::size_t(LineOption::Path)] = false;
        host.options[std::size_t(LineOption::Time)] = false;
        host.files = {folder.Write("a", "first"), folder.Write("b", "second"), folder.Write("c", "third")};
        host.onHandOff = [&c](const HandOffRecord& record, THashThread& thread) {
            if (record.kind == c.stopAt && record.fileIndex == 0) thread.Terminate();
        };
        RunToEnd(host);

        EXPECT_EQ(Kinds(host), (std::vector<Kind>{Kind::RunStart, Kind::Progress, Kind::Append, Kind::Append,
                                                  Kind::RunEnd}))
            << c.what;
        const QStringList blocks = host.Appended();
        ASSERT_EQ(blocks.size(), 2) << c.what;
        // The first file was read before the stop: its block is whole.
        EXPECT_TRUE(blocks[0].contains(QStringLiteral("CRC32"))) << c.what;
        EXPECT_EQ(blocks[1], QStringLiteral("文件名称：b\r\n") + GetFileSizeText(6) + StopText()) << c.what;
        EXPECT_EQ(host.records[3].bytesDone, 0) << c.what;
    }
}

// Files read ahead whole and files read chunk by chunk follow one another in
// every order, and each gets the digests of its own bytes.
TEST(HashRun, SmallAndLargeFilesInTurnAreEachHashedWhole) {
    TempFolder folder;
    RecordingHost host;
    DigestsOnly(host);
    const qint64 chunk = qint64(ReadChunkSize);
    const qint64 sizes[] = {10, chunk + 5, 0, 3, 2 * chunk, 7};
    std::vector<QByteArray> contents;
    for (qint64 size : sizes) {
        contents.push_back(PatternBytes(size, quint32(size + 11)));
        host.files.append(folder.Write(QStringLiteral("f%1").arg(contents.size()), contents.back()));
    }
    host.files.insert(2, folder.Path() + "/missing");
    RunToEnd(host);
    const QStringList blocks = host.Appended();
    ASSERT_EQ(blocks.size(), qsizetype(std::size(sizes)) + 1);
    for (std::size_t i = 0, b = 0; i < std::size(sizes); ++i, ++b) {
        if (b == 2) ++b;  // the missing file's failure text
        const QString crc = QStringLiteral("CRC32   ：") + ZlibCrcText(contents[i]) + QStringLiteral("\r\n");
        EXPECT_TRUE(blocks[qsizetype(b)].endsWith(crc)) << sizes[i];
        EXPECT_TRUE(blocks[qsizetype(b)].contains(ToolDigest("md5sum", host.files[qsizetype(b)]))) << sizes[i];
    }
}

namespace {

std::string Rendered(const std::vector<HandOffRecord>& records) {
    std::string all;
    for (const HandOffRecord& r : records)
        all += std::to_string(r.kind) + " " + std::to_string(r.fileIndex) + " " + std::to_string(r.fileSize) + " " +
               std::to_string(r.bytesDone) + " " + std::to_string(r.current) + " " + std::to_string(r.total) + " " +
               r.text.toStdString() + "\n";
    return all;
}

}  // namespace

// Small files begun ahead, by a hashing thread and the worker together or by
// fetchers, must give the very run of one file at a time: every hand-off, in
// order, with the same fields, over more files than two windows hold and
// every kind of entry the work ahead meets.
TEST(HashRun, BatchesGiveTheSameRunAsOneFileAtATime) {
    TempFolder folder;
    const QString fifo = folder.Path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.toUtf8().constData(), 0600), 0);
    QStringList files;
    for (int i = 0; i < 90; ++i) {
        const qint64 sizes[] = {0, 1, 4096, 128 * 1024 - 1, 128 * 1024, 128 * 1024 + 1, 70000};
        const qint64 size = sizes[i % std::size(sizes)];
        files.append(folder.Write(QStringLiteral("f%1").arg(i), PatternBytes(size, quint32(i))));
    }
    files.insert(3, folder.Path() + "/missing");
    files.insert(10, folder.Path());
    files.insert(20, fifo);
    files.insert(33, QStringLiteral("/proc/self/mem"));
    files.insert(40, QString::fromLatin1(QUORVA_PE_FIXTURE_DIR "/version64.exe"));
    files.insert(64, folder.Write("big", PatternBytes(qint64(ReadChunkSize) + 9, 7)));
    files.insert(70, folder.Path() + "/unreadable-folder");  // stands for a folder the walk could not read

    // 0: as the storage says, small local files through batch reads.
    std::string runs[4];
    const int jobs[] = {1, 2, 16, 0};
    for (int i = 0; i < 4; ++i) {
        RecordingHost host;
        host.files = files;
        host.walkFailures.Record(70, EACCES);
        host.jobs = jobs[i];
        RunToEnd(host);
        EXPECT_EQ(host.Appended().size(), files.size());
        runs[i] = Rendered(host.records);
    }
    EXPECT_NE(runs[0].find("文件版本：1.2.3.4"), std::string::npos);
    EXPECT_EQ(runs[1], runs[0]);
    EXPECT_EQ(runs[2], runs[0]);
    EXPECT_EQ(runs[3], runs[0]);
}

namespace {

// Takes its entries from a walk that goes on while the run hashes.
class WalkingHost : public RecordingHost {
public:
    std::optional<PathWalk> walk;
    EntrySource Entries() override { return WalkEntries(*walk); }
};

}  // namespace

// A run over a walk gives the blocks of a run over the walk's whole list, and
// begins before the walk is over: when the walk meets its last entry, most of
// the files are reported already (the run holds only those begun ahead). The
// count of files is known once the walk is over, and the bytes are final at
// the last file.
TEST(HashRun, AWalkGoesOnWhileTheRunHashes) {
    TempFolder folder;
    for (int d = 0; d < 10; ++d)
        for (int i = 0; i < 100; ++i)
            folder.Write(QStringLiteral("d%1/f%2").arg(d).arg(i), PatternBytes(100 + i, quint32(d * 100 + i)));
    folder.Write("top", "1");
    for (const int jobs : {1, 0}) {
        RecordingHost listed;
        ASSERT_TRUE(AddPaths({folder.Path()}, listed.files, listed.walkFailures));
        ASSERT_EQ(listed.files.size(), 1001);
        listed.jobs = jobs;
        RunToEnd(listed);

        WalkingHost walking;
        walking.jobs = jobs;
        qsizetype appendedAtWalkEnd = -1;
        walking.walk.emplace(QStringList{folder.Path()}, WalkStyle::List, std::nullopt, [&] {
            appendedAtWalkEnd = walking.Appended().size();  // on the worker: the run pulls the walk
            return WalkState::Continue;
        });
        qint64 countAtEnd = 0;
        bool finalAtEnd = false;
        walking.onHandOff = [&](const HandOffRecord& record, THashThread& thread) {
            if (record.kind != Kind::Append || record.fileIndex != 1000) return;
            countAtEnd = thread.RunFileCount();
            finalAtEnd = thread.RunBytesFinal();
        };
        RunToEnd(walking);
        EXPECT_EQ(walking.Appended(), listed.Appended()) << jobs;
        // Held at the walk's end: at most what the pool begins ahead.
        EXPECT_GE(appendedAtWalkEnd, 1001 - qsizetype(BlockPoolSettings(jobs, {}).ahead) - 1) << jobs;
        EXPECT_EQ(countAtEnd, 1001) << jobs;
        EXPECT_TRUE(finalAtEnd) << jobs;
    }
}

namespace {

// Notes which threads describe files: the worker, or one working ahead.
class ThreadNotingHost : public RecordingHost {
public:
    bool OptionChecked(LineOption option) const override {
        if (option == LineOption::Path) {
            std::lock_guard<std::mutex> guard(noted_);
            (std::this_thread::get_id() == worker ? byWorker : ahead)++;
            if (ahead > 0) aheadBegun_.notify_all();
        }
        return RecordingHost::OptionChecked(option);
    }
    // Waits until a thread ahead has described a file, for a generous while.
    void AwaitWorkAhead() const {
        std::unique_lock<std::mutex> guard(noted_);
        aheadBegun_.wait_for(guard, std::chrono::seconds(60), [this] { return ahead > 0; });
    }
    mutable std::mutex noted_;
    mutable std::condition_variable aheadBegun_;
    mutable int byWorker = 0;
    mutable int ahead = 0;
    std::thread::id worker;
};

}  // namespace

// A folder the walk could not read, first in the list, must not stop the
// work ahead: the files after it are still begun ahead, some of them on
// another thread than the worker.
TEST(HashRun, AnUnreadableFolderLeavesTheWorkAheadGoing) {
    if (!SeveralCores()) GTEST_SKIP() << "no work ahead on one core";
    TempFolder folder;
    ThreadNotingHost host;
    host.jobs = 2;  // a hashing thread beside the worker, whatever the disk
    DigestsOnly(host);
    host.files.append(folder.Path() + "/unreadable-folder");
    host.walkFailures.Record(0, EACCES);
    for (int i = 0; i < 300; ++i) host.files.append(folder.Write(QStringLiteral("f%1").arg(i), PatternBytes(100, quint32(i))));
    host.onHandOff = [&host](const HandOffRecord& record, THashThread&) {
        if (record.kind == Kind::RunStart) host.worker = std::this_thread::get_id();
        // The first hand-off waits until the thread ahead has begun a file,
        // however busy the machine (a minute at most: then the test fails).
        if (record.kind == Kind::Append && record.fileIndex == 1) host.AwaitWorkAhead();
    };
    RunToEnd(host);
    ASSERT_EQ(host.Appended().size(), host.files.size());
    EXPECT_GT(host.ahead, 0);
    EXPECT_EQ(host.byWorker + host.ahead, 301);  // the run's own look, then each file once
}

// A thread of the run that cannot start ends the run with that error: the
// controls come back (the run's end is handed off) and Error() says why.
TEST(HashRun, AThreadThatCannotStartEndsTheRunWithItsError) {
    if (!SeveralCores()) GTEST_SKIP() << "one core: a block run starts no thread";
    TempFolder folder;
    RecordingHost host;
    host.files = {folder.Write("a", "first"), folder.Write("b", "second")};
    host.jobs = 8;
    ThreadStarter& starter = DefaultThreadStarter();
    const ThreadStarter saved = starter;
    starter = [](std::function<void()>) -> std::thread {
        throw std::system_error(EAGAIN, std::generic_category(), "no thread");
    };
    const std::exception_ptr error = RunToEnd(host);
    starter = saved;
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), std::system_error);
    EXPECT_EQ(Kinds(host), (std::vector<Kind>{Kind::RunStart, Kind::RunEnd}));
}
