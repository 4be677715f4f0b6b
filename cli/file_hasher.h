#pragma once
// Hashing many files on worker threads while the caller keeps their order.
//
// The caller's thread submits files one at a time and receives each outcome,
// in submission order, through the callback it gave; the callback only ever
// runs on the caller's thread (inside Submit or Drain), so it may write output
// without a lock. At most `window` files are in flight: once they are, Submit
// hashes the unclaimed ones of the older half itself, then sleeps on a
// condition variable until the rest of that half is hashed (one wake-up per
// half window, not per file: with thousands of small files the wake-ups would
// cost more than the hashing), and workers sleep while there is nothing to
// claim. A worker claims the oldest unclaimed file, so on two cores (one
// worker and the caller) a big file and a run of small ones share both, and
// no third thread competes with them.
//
// Streams (standard input as "-", FIFOs, character devices) are read only
// once every file submitted before them is done, so that two entries that
// read the same stream take its bytes in list order, as one reader would.
// An exception thrown while a file is hashed (a digest OpenSSL will not give,
// a failed allocation) reaches the caller: Submit or Drain rethrows it in the
// file's place, after the outcomes before it.

#include "engine/digests.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <exception>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorva {

struct HashOutcome {
    bool ok = false;
    QByteArray digest;  // the finished value when ok
    int error = 0;      // errno when not ok (0: stopped)
    bool opened = false;  // false: the open failed; true: the read failed
};

// What one thread keeps from file to file: its read buffer and a digest set
// per kind, made when first needed.
class HashScratch {
public:
    std::vector<char>& Buffer();
    DigestSet& DigestsFor(DigestKind kind);  // reset, ready for a new file

private:
    std::vector<char> buffer_;
    std::array<std::unique_ptr<DigestSet>, kDigestKindCount> digests_;
};

// The name that stands for standard input, as coreutils' tools take it.
inline constexpr char16_t kStandardInputName[] = u"-";

// How far the hashing of one file has come, for a progress bar on another
// thread: its size (-1 until known, and for a stream) and the bytes hashed.
struct FileProgress {
    std::atomic<qint64> size{-1};
    std::atomic<qint64> done{0};
};

// Reads path through ReadableFile (streams included; "-" is standard input)
// and returns its digest of kind. stop is asked between chunks; a stopped read
// (or one that a cancel of blocking I/O ended) is not ok, with error 0.
// beforeStream, when given, runs once a stream is open and before it is read;
// progress, when given, follows the reading.
HashOutcome HashFile(const QString& path, DigestKind kind, HashScratch& scratch, const std::function<bool()>& stop,
                     const std::function<void()>& beforeStream = {}, FileProgress* progress = nullptr);

class FileHasher {
public:
    using OutcomeHandler = std::function<void(HashOutcome&&)>;
    // As workers: one fewer than the usable cores, the caller's thread being
    // the last; it hashes too whenever it would otherwise wait.
    static constexpr int kWorkersPerCore = -1;

    FileHasher(OutcomeHandler onOutcome, std::function<bool()> stop, int workers = kWorkersPerCore, std::size_t window = 64);
    ~FileHasher();  // stops and joins the workers; outcomes not yet taken are dropped
    FileHasher(const FileHasher&) = delete;
    FileHasher& operator=(const FileHasher&) = delete;

    void Submit(const QString& path, DigestKind kind);
    // Hands over every outcome still due and returns once none is left.
    void Drain();

    // Runs on the caller's thread whenever it is about to sleep until workers
    // finish, about every kIdleInterval while it sleeps, and between the
    // chunks of a big file it hashes itself: the moment to write out what is
    // gathered and redraw a progress bar.
    static constexpr std::chrono::milliseconds kIdleInterval{100};
    void SetIdleHandler(std::function<void()> onIdle) {
        onIdle_ = std::move(onIdle);
        sinceIdle_.start();
    }
    // The oldest file not hashed yet: how far it has come. False when none is
    // being hashed.
    bool OldestProgress(qint64& done, qint64& size);

private:
    struct Slot {
        Slot(const QString& path, DigestKind kind, std::size_t number) : path(path), kind(kind), number(number) {}
        QString path;
        DigestKind kind;
        std::size_t number = 0;  // in submission order
        bool claimed = false;
        bool done = false;
        HashOutcome outcome;
        std::exception_ptr failure;  // what hashing it threw
        FileProgress progress;
    };

    void Work();
    // Hands over, in order, every outcome done at the front; never waits.
    void DeliverDone();
    // Waits for the older half of the window, helping with it (see HandOver).
    void HandOver(bool wait);
    std::size_t FrontCount() const;  // the older half of the window, or all of it when less is left
    bool FrontReady() const;         // the older half is hashed
    void RunIdle();
    bool CallerStop();
    void BeforeStream(std::size_t number, bool onCaller);
    // Claims, hashes (with the lock given up meanwhile) and completes one file.
    void HashOldestUnclaimed(std::unique_lock<std::mutex>& guard, HashScratch& scratch,
                             const std::function<bool()>& stop);
    // Sleeps until every file submitted before number is done (or the run ends).
    void WaitForTurn(std::size_t number);

    OutcomeHandler onOutcome_;
    std::function<bool()> stop_;
    std::function<bool()> callerStop_;  // stop_, with the idle handler now and then
    std::size_t window_;
    std::mutex lock_;
    std::condition_variable workReady_;
    std::condition_variable frontDone_;
    std::condition_variable slotDone_;  // for streams waiting for their turn
    int turnWaiters_ = 0;
    std::function<void()> onIdle_;
    QElapsedTimer sinceIdle_;  // since onIdle_ last ran
    std::size_t submitted_ = 0;
    std::deque<Slot> slots_;    // in submission order; deque keeps references to the rest valid
    std::size_t unclaimed_ = 0;  // index in slots_ of the oldest unclaimed file
    bool ending_ = false;
    bool callerWaiting_ = false;
    HashScratch callerScratch_;
    std::vector<std::thread> workers_;
};

}  // namespace quorva
