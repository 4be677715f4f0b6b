#pragma once
// The checksum modes' files hashed on several threads while the caller keeps
// their order: OrderedFiles with each file hashed whole (DigestFile).
//
// The caller's thread submits files one at a time and receives each outcome,
// in submission order, through the callback it gave; the callback only ever
// runs on the caller's thread (inside Submit or Drain, or between the chunks
// of a file the caller hashes itself), so it may write output without a lock.
// At most `window` files are in flight: once they are, Submit hashes the
// unclaimed ones of the older half itself and then sleeps until the rest of
// that half is hashed, and workers sleep while there is nothing to claim. A
// worker claims the oldest unclaimed file, so on two cores (one worker and the
// caller) a big file and a run of small ones share both. What a hashing thread
// throws reaches the caller, from the Submit or Drain that would have handed
// that file's outcome over, after the outcomes before it.
//
// Streams (standard input as "-", FIFOs, character devices) are read only
// once every file submitted before them is done, so that two entries that
// read the same stream take its bytes in list order, as one reader would.
// Every thread is started with Ctrl-C held, so that it lands on the caller.

#include "engine/digests.h"
#include "engine/file_digest.h"
#include "engine/ordered_files.h"
#include "engine/stop_token.h"
#include "platform/posix_io.h"

#include <QElapsedTimer>
#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorva {

class OrderedHasher {
public:
    using OutcomeHandler = std::function<void(DigestOutcome&&)>;
    // As workers: one fewer than the usable cores, the caller's thread being
    // the last; it hashes too whenever it would otherwise wait.
    static constexpr int kWorkersPerCore = -1;

    // Files in flight: the caller and a worker each sleep about once per half
    // window, so on small files a wider one means fewer wake-ups (256: a
    // quarter of those of 64 on 20,000 files); the outcomes it holds are small.
    static constexpr std::size_t kDefaultWindow = 256;

    // stop is asked before every read, by every thread; once it says yes, no
    // file is begun any more and the rest come out stopped (not ok, error 0).
    OrderedHasher(OutcomeHandler onOutcome, std::function<bool()> stop, int workers = kWorkersPerCore,
                  std::size_t window = kDefaultWindow);
    ~OrderedHasher();  // stops and joins the workers; outcomes not yet taken are dropped
    OrderedHasher(const OrderedHasher&) = delete;
    OrderedHasher& operator=(const OrderedHasher&) = delete;

    void Submit(const QString& path, DigestChoice choice);
    // Hands over every outcome still due and returns once none is left.
    void Drain();

    // Runs on the caller's thread whenever it is about to sleep until workers
    // finish, about every kIdleInterval while it sleeps, between the chunks of
    // a big file it hashes itself and before it reads a stream: the moment to
    // write out what is gathered and redraw a progress bar.
    static constexpr std::chrono::milliseconds kIdleInterval{100};
    void SetIdleHandler(std::function<void()> onIdle) {
        onIdle_ = std::move(onIdle);
        sinceIdle_.start();
    }
    // The oldest file not hashed yet: how far it has come. False when none is
    // being hashed.
    bool OldestProgress(qint64& done, qint64& size);

private:
    struct Item {
        QString path;
        DigestChoice choice;
        DigestOutcome outcome;
        FileProgress progress;
    };

    static int WorkerCount(int workers);
    void Hash(std::size_t item, int thread);
    // Hands over the finished files at the front; first waits for the older
    // half of the window when wait.
    void HandOver(bool wait);
    // Hands over whatever is finished at the front without waiting.
    void HandOverDone() { HandOver(false); }
    void RunIdle();
    void BetweenChunks();
    void BeforeStreamOnCaller(std::size_t item);
    Item& At(std::size_t item) { return items_[item % items_.size()]; }

    OutcomeHandler onOutcome_;
    StopToken stop_;  // asks the caller's stop
    std::vector<Item> items_;
    std::vector<std::unique_ptr<DigestScratch>> scratch_;  // per thread, made when first needed
    std::size_t submitted_ = 0;
    std::size_t handedOver_ = 0;
    std::function<void()> onIdle_;
    QElapsedTimer sinceIdle_;  // since onIdle_ last ran
    std::optional<InterruptsHeldForNewThreads> interruptsHeld_;  // while the workers start
    OrderedFiles files_;  // last: its workers use all of the above
};

}  // namespace quorva
