#pragma once
// The one pool every run reads its files through: the window's run and
// quorva-cli's block runs, --sums and --check. Files are added in list order,
// worked ahead on the pool's threads and taken back in list order; the pool
// owns the ring of files in flight, the threads and their scratch, and takes
// its policy as settings (pool_policy.h).
//
// Two faces, one ring:
// - The checksum modes Submit files and get each outcome, in submission
//   order, through their handler: on their own thread, or on any thread one
//   at a time (SetSink). Every file is hashed whole.
// - A block run gives the pool its file list (BeginAhead); small files are
//   worked ahead and the worker takes each entry in turn (TakeBegun): as
//   begun, or left for it to begin itself (a big file, a stream).
//
// Threads: `hashers` claim the oldest unclaimed files, a batch at a time;
// `fetchers`, on a slow store, only open and read small files ahead of them.
// The thread that takes the outcomes works unclaimed files itself rather
// than wait, then sleeps until half the window is done. Every wait sleeps on
// a condition variable.
//
// Stops: looked at before each read, by every thread; once set nothing more
// is claimed or fetched, and a file never worked is taken as not worked
// (error 0), so work ahead leaves no trace. Streams are read only once every
// file before them is done. A thread that cannot start ends the
// construction with its error (std::system_error), no thread left running;
// what a job throws reaches the taking thread with that file.

#include "engine/chunk_reader.h"
#include "engine/digest_lanes.h"
#include "engine/digests.h"
#include "engine/open_step.h"
#include "engine/pool_policy.h"
#include "engine/read_change.h"
#include "engine/run_feed.h"
#include "engine/stop_token.h"
#include "engine/thread_start.h"
#include "platform/error_text.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quorva {

class BatchReader;

// The size of every read of a file hashed whole (the checksum modes): small
// enough that the buffer stays in the core's own cache between the copy out
// of the page cache and the hashing, which then read it from there. Measured
// on cached files: 4 MiB reads (a lane reading the next beside the hashing)
// spent three times the system time of OpenSSL's 8 KiB reads in the copy;
// 32 KiB reads on the hashing thread itself cost a third of that.
inline constexpr std::size_t kDigestChunkBytes = 32 * 1024;
// The reads of a block run's big file worked ahead: its several digests are
// shared out over lanes, which take chunks of kLaneChunkMinimum or more.
inline constexpr std::size_t kLaneChunkBytes = 4 * 1024 * 1024;
// The most a file worked ahead whole may hold: one read of the kernel's first
// read-ahead. Bigger files are read in chunks.
inline constexpr std::size_t kWholeFileBytes = 128 * 1024;
// The most files a hashing thread claims at once: fewer trips through the
// pool's lock, and still a share for every thread when few files wait.
inline constexpr std::size_t kClaimBatch = 16;

// One file's outcome in the checksum modes.
struct DigestOutcome {
    bool ok = false;
    DigestResults results;  // the chosen digests when ok (results.Bytes(kind))
    int error = 0;          // errno when not ok (0: stopped)
    bool opened = false;    // false: the open failed; true: the size or a read failed
    // Read to its end, but it moved meanwhile (error kChangedWhileRead).
    ReadChange change;
    // Why it is not ok: the change, else the system's reason.
    QString Reason() const { return change.Any() ? change.Text() : ReasonText(error); }
    // What the caller's finisher made of it (a line), on the thread that
    // worked the file: empty without a finisher, or when it made nothing.
    QByteArray prepared;
    // Its number in submission order, from 0: what the caller keeps about
    // the file may be found by it, in the finisher as in the handler.
    std::size_t index = 0;
};

// Where the checksum modes' outcomes are handed over (see SetSink).
enum class HandOverOn { CallersThread, AnyThread };

// Where a checksum run's outcomes go: the pool's one way out for them.
class OutcomeSink {
public:
    virtual ~OutcomeSink() = default;
    // On whichever thread worked the file, once its work is over and before
    // it is handed over, on several threads at once: what depends on that
    // file alone (its line, its verdict) is made there, so the hand-over
    // only puts it out. Not called for a file a stop left unworked.
    virtual void Finish(const QString& path, DigestOutcome& outcome) {
        (void)path;
        (void)outcome;
    }
    // Each outcome, in submission order, one at a time (see HandOverOn).
    virtual void Take(const QString& path, DigestOutcome&& outcome) = 0;
    // When the caller's thread is about to sleep until the pool's threads
    // finish, about every FilePool::kIdleInterval while it sleeps, between
    // the chunks of a big file it hashes itself and before it reads a
    // stream; never beside a Take: the moment to write out what is gathered
    // and redraw a bar.
    virtual void Idle() {}
};

// A sink of functions, for a caller whose outcomes need a few lines.
struct OutcomeCalls final : OutcomeSink {
    std::function<void(const QString&, DigestOutcome&&)> take;
    std::function<void()> idle;
    void Take(const QString& path, DigestOutcome&& outcome) override {
        if (take) take(path, std::move(outcome));
    }
    void Idle() override {
        if (idle) idle();
    }
};

class FilePool {
public:
    // How often a sink's Idle runs while the caller's thread waits.
    static constexpr std::chrono::milliseconds kIdleInterval{100};

    // A block run also gives what every file worked ahead is hashed with
    // (choice) and described with (describe, may be null); the checksum modes
    // name their digests per file. Throws when a thread cannot start.
    FilePool(const PoolSettings& settings, const StopToken& stop, DigestChoice choice = {},
             const DescribeFile* describe = nullptr);
    ~FilePool();  // drops what is not taken and joins the threads
    FilePool(const FilePool&) = delete;
    FilePool& operator=(const FilePool&) = delete;

    const PoolSettings& Settings() const { return settings_; }

    // The checksum modes' face. Outcomes come one at a time, in submission
    // order, to sink (which must outlive the pool's run). On the caller's
    // thread by default; with AnyThread the thread that finishes the oldest
    // file hands it over, and whatever is done after it, so the caller's
    // thread only walks and submits: never two Takes at once then, each
    // seeing what the one before did; what the caller reads of the sink's
    // work is settled once Drain returns. Before the first Submit.
    void SetSink(OutcomeSink& sink, HandOverOn on = HandOverOn::CallersThread) {
        sink_ = &sink;
        // With one hashing thread the caller's is as free as it: the
        // hand-over would only move between the two (measured: --check 7 %
        // slower on two cores).
        anyThread_ = on == HandOverOn::AnyThread && settings_.hashers > 1;
        sinceIdle_.start();
    }
    void Submit(const QString& path, DigestChoice choice);
    // Hands over every outcome still due and returns once none is left.
    void Drain();
    // The oldest file not hashed yet: how far it has come. False when none is
    // being hashed.
    bool OldestProgress(qint64& done, qint64& size) const;
    // Bytes hashed so far, and the sizes of the files opened so far (streams
    // count what was read): for a bar in bytes.
    qint64 BytesDone() const { return bytesDone_.load(std::memory_order_relaxed); }
    qint64 BytesKnown() const { return bytesKnown_.load(std::memory_order_relaxed); }
    // The files whose sizes BytesKnown holds, and the files submitted (the
    // caller's thread only).
    qint64 FilesSized() const { return filesSized_.load(std::memory_order_relaxed); }
    qint64 FilesSubmitted() const { return submitted_.load(std::memory_order_relaxed); }

    // A block run's face. The feed must outlive the pool, and the worker
    // drops only entries it has taken; an entry with a walk error is never
    // opened. Without threads (one file at a time) nothing is worked ahead.
    void BeginAhead(RunFeed& feed);
    // Takes the entry at index, the next in list order: as worked ahead, or
    // left (opened.left) for the caller to begin. Call it for every entry.
    OpenedFile TakeBegun(qsizetype index);

    // Waits for the files being worked and forgets every file not yet taken.
    // Never throws.
    void DropAll() noexcept;

private:
    enum class State { Free, Unclaimed, Fetching, Fetched, Working, Done };
    struct Slot;
    struct Scratch;
    struct Taken {
        std::size_t item = 0;
        bool worked = false;  // false: never worked (a stop came first)
    };

    void StartThreads();
    void StopThreads() noexcept;
    std::size_t Add();
    Slot& At(std::size_t item);
    Slot& SlotToAdd();  // the adder's: the next slot, made if need be
    const Slot& At(std::size_t item) const;

    // The ring: claims and fetches under lock_, the rest through atomics.
    std::size_t Unclaimed() const;
    std::size_t FrontEnd() const;
    bool Ready(std::size_t item) const;
    bool FrontReady() const;
    bool ReadyBefore(std::size_t item) const;
    bool Claimable() const;
    bool Fetchable() const;
    bool Fetching() const;
    std::size_t Claim(std::unique_lock<std::mutex>& guard, std::size_t count, std::size_t& first,
                      std::vector<bool>& fetched);
    void WorkClaimed(std::size_t item, int thread, bool fetched);
    void WorkItem(std::unique_lock<std::mutex>& guard, int thread);
    void FetchItem(std::unique_lock<std::mutex>& guard);
    void WakeHashers();
    void Hash(int thread);
    void Fetch();
    void FetchThroughRing();
    bool WaitFront(std::unique_lock<std::mutex>& guard, std::optional<std::chrono::milliseconds> patience = {});
    Taken TakeOldest();
    std::optional<Taken> TakeOldestWithin(std::chrono::milliseconds patience);
    std::optional<Taken> TryTakeOldest();
    Taken Take();
    void PassOver(std::size_t item);
    void WaitReadyBefore(std::size_t item);
    void NoteReady(std::unique_lock<std::mutex>& guard);
    void NoteReadyFree();

    // One stream from a rotating disk: a file not in the page cache is read
    // only once every file before it has read what it had to.
    void AwaitTurn(std::size_t item);
    void PassTurn(std::size_t item);
    bool NeedsTurn(const OpenedFile& opened) const;

    // The work on one file.
    void Work(std::size_t item, int thread, bool fetched);
    void FetchStep(Slot& slot);
    void BeginSmall(Slot& slot, Scratch& scratch, bool fetched);
    void BeginBig(Slot& slot, Scratch& scratch);
    void HashWhole(std::size_t item, Slot& slot, Scratch& scratch, bool fetched, bool onReporter);
    Scratch& ScratchOf(int thread);

    // The checksum modes' handing over.
    void HandOver(bool wait);
    void HandOverHeld(bool wait);
    void HandOverTaken(const Taken& taken, bool onHasher);
    bool NextReadyToHandOver() const;
    void HandOverReady();
    void SettleHandOver();
    bool AwaitRoom();
    bool HalfEmpty() const;
    void NoteRoom();
    void HandOverDone() { HandOver(false); }
    void RunIdle();
    void BetweenChunks();
    void BeforeStream(std::size_t item, bool onReporter);

    // A block run's feed.
    void AddAhead();

    PoolSettings settings_;
    const StopToken& stop_;
    DigestChoice choice_;
    const DescribeFile* describe_;
    // The ring's slots, made a block at a time as the ring first reaches
    // them: one file needs one block, not the whole window.
    static constexpr std::size_t kSlotBlock = 16;
    std::vector<std::unique_ptr<Slot[]>> slotBlocks_;
    std::vector<std::unique_ptr<Scratch>> scratch_;  // per thread, made when first needed

    mutable std::mutex lock_;
    std::condition_variable hashWork_;
    std::condition_variable fetchWork_;
    std::condition_variable frontDone_;
    std::condition_variable ready_;  // a file is done, for WaitReadyBefore
    std::condition_variable turn_;     // a file passed its turn on the one stream
    std::condition_variable room_;     // the window has room again, for AwaitRoom
    std::atomic<bool> roomWaiter_{false};
    std::atomic<std::size_t> added_{0};    // written by the adder only
    std::size_t fetchNext_ = 0;            // the next file a fetcher may claim (at or after claimed_)
    std::atomic<std::size_t> claimed_{0};  // files below are claimed for work (or passed over after a stop); under lock_
    std::atomic<std::size_t> taken_{0};    // written by the reporting thread only
    std::size_t lastWake_ = 0;             // the adder's: files added when it last woke a hasher
    std::atomic<int> working_{0};          // files being worked or fetched
    std::atomic<int> idleHashers_{0};      // hashers asleep, or about to be
    std::atomic<int> readyWaiters_{0};
    std::atomic<int> turnWaiters_{0};
    std::atomic<bool> reporterWaiting_{false};
    bool hurry_ = false;         // the reporting thread waits: every hasher takes what it can
    bool dropping_ = false;
    bool ending_ = false;
    bool threadsStarted_ = false;

    // The checksum modes.
    OutcomeSink* sink_ = nullptr;
    QElapsedTimer sinceIdle_;
    bool anyThread_ = false;
    // Whoever hands over holds it; the caller's thread also while it works
    // files itself in a wait (callerHolds_, its own).
    std::mutex handingOver_;
    bool callerHolds_ = false;
    std::exception_ptr handOverError_;  // what the handler threw on a hashing thread
    std::atomic<bool> handOverBroken_{false};
    std::atomic<std::size_t> handedOver_{0};
    std::atomic<qint64> submitted_{0};
    std::atomic<qint64> bytesDone_{0};
    std::atomic<qint64> bytesKnown_{0};
    std::atomic<qint64> filesSized_{0};

    // A block run.
    RunFeed* feed_ = nullptr;
    qsizetype nextAhead_ = 0;

    std::unique_ptr<BatchReader> ring_;  // the batch reads, where io_uring works
    std::vector<StartedThread> threads_;  // last: they use all of the above
};

}  // namespace quorva
