#pragma once
// Files worked on in parallel and taken over in list order: the one way every
// run works ahead of the thread that reports. The checksum modes hash whole
// files ahead (OrderedHasher); a block run for the console begins small files
// ahead in a window of 64; a block run for the window begins one file ahead
// (its first chunk, hashed when that is the whole file) while the hand-offs
// of the file before run. How far ahead is the window, a setting.
//
// The items are numbered as they are added (0, 1, ...); the owner keeps what
// each one needs and gives in a ring of Window() slots (item % Window()), and
// job(item, thread) works one item: thread 0 is the taker, 1.. the helpers,
// so the owner can keep one scratch per thread. An item's slot is the job's
// from its claim until it is done, and the owner's again once it is done; it
// is free for a new item once taken.
//
// Helpers claim the oldest unclaimed item and sleep on a condition variable
// while there is none; a helper that has caught up may be left asleep until
// wakeAt items wait to be claimed (a setting: for small files begun ahead an
// eighth of the window, so a helper is woken once per eight files and not once
// per file, yet stays well ahead), or until the taker finds the oldest item not done: then both work
// (so the helper goes on with the younger half while the taker takes the
// older one over). The taker, when the oldest is not done, works the
// unclaimed items of the older half of the window itself and then sleeps until
// that half is done: one wake-up per half window rather than per file, which
// on small files would cost more than the work. Once the stop token is set no
// item is claimed any more; an item never claimed is taken as not worked.

#include "engine/stop_token.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quorva {

class OrderedFiles {
public:
    using Job = std::function<void(std::size_t item, int thread)>;

    struct Taken {
        std::size_t item = 0;
        bool worked = false;  // false: never claimed (a stop came first)
    };

    // helpers: threads of its own; window: items added and not yet taken, at
    // most; wakeAt: unclaimed items that wake a sleeping helper (1 and up).
    OrderedFiles(int helpers, std::size_t window, std::size_t wakeAt, const StopToken& stop, Job job);
    ~OrderedFiles();  // drops what is not taken and joins the helpers
    OrderedFiles(const OrderedFiles&) = delete;
    OrderedFiles& operator=(const OrderedFiles&) = delete;

    // The taker's side. The owner counts what it added and took, and so knows
    // without asking whether there is room (fewer than Window() pending).
    std::size_t Window() const { return states_.size(); }
    // Adds the next item (there must be room) and gives its number.
    std::size_t Add();
    // Takes the oldest item (there must be one), freeing its slot, once it is
    // done or will never be worked: if it is not, first works the unclaimed
    // items of the older half on this thread and sleeps until that half is.
    // ready, if given, tells whether the item was there at once. Rethrows what
    // its job threw.
    Taken TakeOldest(bool* ready = nullptr);
    // As TakeOldest, but sleeps at most patience: nothing when the oldest item
    // is still not done by then.
    std::optional<Taken> TakeOldestWithin(std::chrono::milliseconds patience);
    // The oldest item if it is there at once.
    std::optional<Taken> TryTakeOldest();

    // For jobs (any thread): sleeps until every item before item is settled,
    // or the stop is set, or the items are being dropped; for a job that must
    // not begin before the ones before it are done.
    void WaitSettledBefore(std::size_t item);
    // The oldest item not done yet, if it is being worked.
    std::optional<std::size_t> OldestWorking() const;
    // Waits for the items being worked and forgets every item not yet taken.
    // Never throws.
    void DropAll() noexcept;

private:
    enum class State { Free, Unclaimed, Working, Done };
    struct Slot {
        State state = State::Free;
        std::exception_ptr error;
    };

    void Help(int thread);
    void WorkItem(std::unique_lock<std::mutex>& guard, int thread);
    Slot& At(std::size_t item) { return states_[item % states_.size()]; }
    const Slot& At(std::size_t item) const { return states_[item % states_.size()]; }
    std::size_t FrontEnd() const;
    bool Settled(std::size_t item) const;
    bool FrontSettled() const;
    bool SettledBefore(std::size_t item) const;
    bool Claimable() const;
    // True once the older half is settled; false when patience ran out first.
    bool WaitFront(std::unique_lock<std::mutex>& guard, std::optional<std::chrono::milliseconds> patience = {});
    Taken Take(std::unique_lock<std::mutex>& guard);

    const StopToken& stop_;
    Job job_;
    mutable std::mutex lock_;
    std::condition_variable workReady_;
    std::condition_variable frontDone_;
    std::vector<Slot> states_;
    std::size_t wakeAt_;
    std::size_t added_ = 0;
    std::size_t claimed_ = 0;  // items below are claimed (or passed over after a stop)
    std::size_t taken_ = 0;
    int working_ = 0;
    bool takerWaiting_ = false;
    std::condition_variable settled_;  // an item is done, for WaitSettledBefore
    int settledWaiters_ = 0;
    bool dropping_ = false;
    bool hurry_ = false;  // the taker is at the front: a helper wakes at once
    bool ending_ = false;
    std::vector<std::thread> helpers_;
};

}  // namespace quorva
