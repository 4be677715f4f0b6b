/*
 * Works numbered items on helper threads and on the taking thread, and gives them back in the
 * order they were added. Three counters under lock_ carry the state, with taken_ <= claimed_ <=
 * added_: items from taken_ up to claimed_ are being worked or done, those from claimed_ up to
 * added_ are still unclaimed. Add raises added_, WorkItem claims and runs a job with the lock
 * released, and Take raises taken_ and frees the slot. Helpers sleep on workReady_, the taker on
 * frontDone_, and jobs waiting for earlier items on settled_.
 */
#include "engine/ordered_files.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace quorva {

// wakeAt is held to the window's size because no more items than that can be unclaimed, so a
// higher threshold would never be reached.
OrderedFiles::OrderedFiles(int helpers, std::size_t window, std::size_t wakeAt, const StopToken& stop, Job job)
    : stop_(stop),
      job_(std::move(job)),
      states_(std::max<std::size_t>(window, 1)),
      wakeAt_(std::clamp<std::size_t>(wakeAt, 1, states_.size())) {
    // Numbering starts at 1 because WaitFront works items as thread 0.
    for (int i = 1; i <= helpers; ++i) helpers_.emplace_back([this, i] { Help(i); });
}

OrderedFiles::~OrderedFiles() {
    DropAll();
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Set under the lock, so a helper cannot test its wait condition, miss the change and then
        // sleep through the notification.
        ending_ = true;
    }
    workReady_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
}

std::size_t OrderedFiles::Add() {
    std::size_t item;
    bool wake;
    {
        std::lock_guard<std::mutex> guard(lock_);
        assert(added_ - taken_ < states_.size());
        item = added_++;
        At(item) = Slot{State::Unclaimed, nullptr};
        wake = added_ - claimed_ >= wakeAt_;
    }
    if (wake) workReady_.notify_one();
    return item;
}

bool OrderedFiles::Claimable() const { return claimed_ < added_ && !stop_.Stopped(); }

// One past the last item of the older half of the window (or of all that is
// pending, when less is).
std::size_t OrderedFiles::FrontEnd() const {
    // With 64 slots and taken_ at 100, 50 pending items give 132 and 10 give 110. The minimum of 1
    // matters for a one-slot window, where half rounds to 0 and an empty front would count as
    // settled.
    return taken_ + std::min(added_ - taken_, std::max<std::size_t>(1, states_.size() / 2));
}

bool OrderedFiles::Settled(std::size_t item) const {
    const State state = At(item).state;
    // An item being worked stays unsettled even after a stop, since its job may still be using the
    // slot.
    return state == State::Done || (state == State::Unclaimed && stop_.Stopped());
}

bool OrderedFiles::FrontSettled() const {
    for (std::size_t item = taken_; item < FrontEnd(); ++item)
        if (!Settled(item)) return false;
    return true;
}

// Claims the oldest unclaimed item and works it with the lock given up; what
// the job throws is kept for the taker.
void OrderedFiles::WorkItem(std::unique_lock<std::mutex>& guard, int thread) {
    const std::size_t item = claimed_++;
    At(item).state = State::Working;
    ++working_;
    guard.unlock();
    std::exception_ptr error;
    try {
        job_(item, thread);
    } catch (...) {
        error = std::current_exception();
    }
    guard.lock();
    At(item) = Slot{State::Done, std::move(error)};
    --working_;
    if (settledWaiters_ > 0) settled_.notify_all();
}

bool OrderedFiles::WaitFront(std::unique_lock<std::mutex>& guard, std::optional<std::chrono::milliseconds> patience) {
    if (Claimable() && !hurry_) {
        hurry_ = true;
        workReady_.notify_one();
    }
    while (claimed_ < FrontEnd() && Claimable()) WorkItem(guard, 0);
    takerWaiting_ = true;
    bool settled = true;
    // Patience limits this sleep alone; jobs run on this thread in the loop above come on top of
    // it.
    if (patience)
        settled = frontDone_.wait_for(guard, *patience, [this] { return FrontSettled(); });
    else
        frontDone_.wait(guard, [this] { return FrontSettled(); });
    takerWaiting_ = false;
    return settled;
}

OrderedFiles::Taken OrderedFiles::TakeOldest(bool* ready) {
    std::unique_lock<std::mutex> guard(lock_);
    assert(taken_ < added_);
    const bool there = Settled(taken_);
    if (ready) *ready = there;
    if (!there) WaitFront(guard);
    return Take(guard);
}

std::optional<OrderedFiles::Taken> OrderedFiles::TakeOldestWithin(std::chrono::milliseconds patience) {
    std::unique_lock<std::mutex> guard(lock_);
    assert(taken_ < added_);
    // The second Settled check covers a timeout where the oldest item is done but a later one in
    // the front half is not: the oldest is still taken.
    if (!Settled(taken_) && !WaitFront(guard, patience) && !Settled(taken_)) return std::nullopt;
    return Take(guard);
}

std::optional<OrderedFiles::Taken> OrderedFiles::TryTakeOldest() {
    std::unique_lock<std::mutex> guard(lock_);
    if (taken_ == added_ || !Settled(taken_)) return std::nullopt;
    return Take(guard);
}

bool OrderedFiles::SettledBefore(std::size_t item) const {
    for (std::size_t before = taken_; before < item; ++before)
        if (!Settled(before)) return false;
    return true;
}

void OrderedFiles::WaitSettledBefore(std::size_t item) {
    std::unique_lock<std::mutex> guard(lock_);
    ++settledWaiters_;
    settled_.wait(guard, [&] { return dropping_ || stop_.Stopped() || SettledBefore(item); });
    --settledWaiters_;
}

std::optional<std::size_t> OrderedFiles::OldestWorking() const {
    std::lock_guard<std::mutex> guard(lock_);
    for (std::size_t item = taken_; item < added_; ++item) {
        const State state = At(item).state;
        if (state == State::Done) continue;
        if (state == State::Working) return item;
        // Claims go in order, so nothing after an unclaimed item is being worked.
        break;
    }
    return std::nullopt;
}

OrderedFiles::Taken OrderedFiles::Take(std::unique_lock<std::mutex>& guard) {
    Slot& slot = At(taken_);
    const Taken taken{taken_, slot.state == State::Done};
    const std::exception_ptr error = std::exchange(slot.error, nullptr);
    slot.state = State::Free;
    claimed_ = std::max(claimed_, ++taken_);  // an item passed over is never claimed after
    // taken_ has already moved on, so an item whose job threw is not taken again.
    guard.unlock();
    if (error) std::rethrow_exception(error);
    return taken;
}

void OrderedFiles::Help(int thread) {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        workReady_.wait(guard,
                        [this] { return ending_ || ((hurry_ || added_ - claimed_ >= wakeAt_) && Claimable()); });
        if (ending_) return;
        hurry_ = false;
        // Once awake it works on until nothing is left to claim.
        do {
            WorkItem(guard, thread);
            // DropAll waits for working_ to reach 0, WaitFront for the front to settle; this one
            // notification serves both.
            if (takerWaiting_ && (working_ == 0 || FrontSettled())) frontDone_.notify_one();
        } while (!ending_ && Claimable());
    }
}

void OrderedFiles::DropAll() noexcept {
    std::unique_lock<std::mutex> guard(lock_);
    claimed_ = added_;  // nothing more is claimed
    dropping_ = true;  // and no job waits for items that never will be
    settled_.notify_all();
    // A helper notifies only a waiting taker: this one waits as one.
    takerWaiting_ = true;
    frontDone_.wait(guard, [this] { return working_ == 0; });
    takerWaiting_ = false;
    for (Slot& slot : states_) slot = Slot{};
    // Numbering continues from added_ instead of restarting at 0.
    taken_ = added_;
    dropping_ = false;
}

}  // namespace quorva
