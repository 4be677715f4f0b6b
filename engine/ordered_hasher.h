#pragma once
// The checksum modes' files hashed on several threads while the caller keeps
// their order: OrderedFiles with each file hashed whole (DigestFile).
//
// The caller's thread submits files one at a time and receives each outcome,
// in submission order, through the callback it gave; the callback only ever
// runs on the caller's thread (inside Submit or Drain), so it may write output
// without a lock. At most `window` files are in flight: once they are, Submit
// hashes the unclaimed ones of the older half itself and then sleeps until the
// rest of that half is hashed, and workers sleep while there is nothing to
// claim. A worker claims the oldest unclaimed file, so on two cores (one
// worker and the caller) a big file and a run of small ones share both. What
// a hashing thread throws reaches the caller, from the Submit or Drain that
// would have handed that file's outcome over.

#include "engine/digests.h"
#include "engine/file_digest.h"
#include "engine/ordered_files.h"
#include "engine/stop_token.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace quorva {

class OrderedHasher {
public:
    using OutcomeHandler = std::function<void(DigestOutcome&&)>;
    // As workers: one fewer than the usable cores, the caller's thread being
    // the last; it hashes too whenever it would otherwise wait.
    static constexpr int kWorkersPerCore = -1;

    // stop is asked before every read, by every thread; once it says yes, no
    // file is begun any more and the rest come out stopped (not ok, error 0).
    OrderedHasher(OutcomeHandler onOutcome, std::function<bool()> stop, int workers = kWorkersPerCore,
                  std::size_t window = 64);
    ~OrderedHasher();  // stops and joins the workers; outcomes not yet taken are dropped
    OrderedHasher(const OrderedHasher&) = delete;
    OrderedHasher& operator=(const OrderedHasher&) = delete;

    void Submit(const QString& path, DigestKind kind);
    // Hands over every outcome still due and returns once none is left.
    void Drain();

private:
    struct Item {
        QString path;
        DigestKind kind = DigestKind::MD5;
        DigestOutcome outcome;
    };

    static int WorkerCount(int workers);
    void Hash(std::size_t item, int thread);
    // Hands over the finished files at the front; first waits for the older
    // half of the window when wait.
    void HandOver(bool wait);
    Item& At(std::size_t item) { return items_[item % items_.size()]; }

    OutcomeHandler onOutcome_;
    StopToken stop_;  // asks the caller's stop
    std::vector<Item> items_;
    std::vector<std::unique_ptr<DigestScratch>> scratch_;  // per thread, made when first needed
    std::size_t submitted_ = 0;
    std::size_t handedOver_ = 0;
    OrderedFiles files_;  // last: its workers use all of the above
};

}  // namespace quorva
