// The pool's ring and threads: files added, claimed a batch at a time,
// fetched ahead on a slow store, and taken back in order.

#include "engine/file_pool.h"

#include "engine/file_pool_slot.h"
#include "platform/posix_io.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <utility>

namespace quorva {

FilePool::FilePool(const PoolSettings& settings, const StopToken& stop, DigestChoice choice,
                   const DescribeFile* describe)
    : settings_(settings), stop_(stop), choice_(choice), describe_(describe) {
    settings_.hashers = std::max(settings_.hashers, 0);
    settings_.fetchers = std::max(settings_.fetchers, 0);
    settings_.ahead = std::max<std::size_t>(settings_.ahead, 1);
    settings_.wakeAt = std::clamp<std::size_t>(settings_.wakeAt, 1, settings_.ahead);
    slotBlocks_.resize((settings_.ahead + kSlotBlock - 1) / kSlotBlock);
    scratch_.resize(std::size_t(settings_.hashers) + 1);
    for (std::size_t i = 0; i <= std::size_t(settings_.hashers); ++i) ScratchOf(int(i));
    // The threads start with the second file: one file alone is worked on
    // the reporting thread, with no thread and no ring to set up and tear down.
}

FilePool::~FilePool() {
    // An error is ending the run: no thread may keep it waiting on a stream.
    if (std::uncaught_exceptions() > 0 && settings_.streams) CancelBlockingIo();
    DropAll();
    StopThreads();
}

void FilePool::StartThreads() {
    threadsStarted_ = true;
    const auto start = [this](std::function<void()> body) { return StartedThread(std::move(body), settings_.startThread); };
    if (settings_.ringDepth > 0 && settings_.useRing) {
        ring_ = std::make_unique<BatchReader>(
            BatchReaderOptions{.depth = std::size_t(settings_.ringDepth), .useRing = true, .regularOnly = true});
        if (!ring_->UsesRing()) ring_.reset();  // refused: the hashing threads read for themselves
    }
    if (ring_) settings_.fetchers = 0;
    try {
        threads_.reserve(std::size_t(settings_.hashers + settings_.fetchers + 1));
        for (int i = 1; i <= settings_.hashers; ++i) threads_.push_back(start([this, i] { Hash(i); }));
        for (int i = 0; i < settings_.fetchers; ++i) threads_.push_back(start([this] { Fetch(); }));
        if (ring_) threads_.push_back(start([this] { FetchThroughRing(); }));
    } catch (...) {
        StopThreads();  // the ones that started end before the error goes on
        throw;
    }
}

void FilePool::StopThreads() noexcept {
    {
        std::lock_guard<std::mutex> guard(lock_);
        ending_ = true;
    }
    hashWork_.notify_all();
    fetchWork_.notify_all();
    for (StartedThread& thread : threads_) thread.Join();
    threads_.clear();
}

bool FilePool::Fetching() const { return settings_.fetchers > 0 || ring_ != nullptr; }

FilePool::Slot& FilePool::At(std::size_t item) {
    const std::size_t at = item % settings_.ahead;
    return slotBlocks_[at / kSlotBlock][at % kSlotBlock];
}
const FilePool::Slot& FilePool::At(std::size_t item) const {
    const std::size_t at = item % settings_.ahead;
    return slotBlocks_[at / kSlotBlock][at % kSlotBlock];
}

// Made before the file is published (added_), so every thread that may look
// at it finds its block.
FilePool::Slot& FilePool::SlotToAdd() {
    const std::size_t at = added_.load(std::memory_order_relaxed) % settings_.ahead;
    std::unique_ptr<Slot[]>& block = slotBlocks_[at / kSlotBlock];
    if (!block) block = std::make_unique<Slot[]>(kSlotBlock);
    return block[at % kSlotBlock];
}

FilePool::Scratch& FilePool::ScratchOf(int thread) {
    std::unique_ptr<Scratch>& scratch = scratch_[std::size_t(thread)];
    if (!scratch) scratch = std::make_unique<Scratch>();
    return *scratch;
}

// ---- The ring ----
//
// Only the lock's holder claims or fetches; the adder publishes files, the
// hashing threads mark them done and the reporting thread takes them without it. The
// lock is taken once per batch claimed, and by a thread that finds someone
// asleep to wake: the sleeper says so first (an atomic), so a file marked
// done, or added, while it goes to sleep is never missed.

std::size_t FilePool::Add() {
    if (!threadsStarted_ && added_.load(std::memory_order_relaxed) > 0) StartThreads();  // a second file: now they pay
    const std::size_t item = added_.load(std::memory_order_relaxed);  // only this thread adds
    assert(item - taken_.load(std::memory_order_relaxed) < settings_.ahead);
    SlotToAdd();
    At(item).error = nullptr;
    At(item).passed.store(!settings_.oneStream, std::memory_order_relaxed);
    At(item).state.store(State::Unclaimed, std::memory_order_relaxed);
    added_.store(item + 1, std::memory_order_seq_cst);
    if (Fetching()) {
        { const std::lock_guard<std::mutex> guard(lock_); }
        fetchWork_.notify_one();
    } else if (idleHashers_.load(std::memory_order_seq_cst) > 0 &&
               item + 1 - claimed_.load(std::memory_order_relaxed) >= settings_.wakeAt &&
               item + 1 - lastWake_ >= settings_.wakeAt) {
        // One wake-up per batch of files, not per file.
        lastWake_ = item + 1;
        { const std::lock_guard<std::mutex> guard(lock_); }
        hashWork_.notify_one();
    }
    return item;
}

std::size_t FilePool::Unclaimed() const {
    return added_.load(std::memory_order_seq_cst) - claimed_.load(std::memory_order_relaxed);
}

// The next file to work, when a hashing thread may claim it: fetched, or not
// yet asked for by a fetcher (then it is worked whole, fetch included).
bool FilePool::Claimable() const {
    const std::size_t claimed = claimed_.load(std::memory_order_relaxed);
    return claimed < added_.load(std::memory_order_seq_cst) && !stop_.Stopped() &&
           (claimed >= fetchNext_ || At(claimed).state.load(std::memory_order_acquire) == State::Fetched);
}

bool FilePool::Fetchable() const {
    return Fetching() && std::max(fetchNext_, claimed_.load(std::memory_order_relaxed)) < added_.load(std::memory_order_seq_cst) &&
           !stop_.Stopped();
}

// One past the last file of the older half of the window (or of all that is
// pending, when less is).
std::size_t FilePool::FrontEnd() const {
    const std::size_t taken = taken_.load(std::memory_order_acquire);
    return taken + std::min(added_.load(std::memory_order_acquire) - taken, std::max<std::size_t>(1, settings_.ahead / 2));
}

bool FilePool::Ready(std::size_t item) const {
    const State state = At(item).state.load(std::memory_order_acquire);
    return state == State::Done || ((state == State::Unclaimed || state == State::Fetched) && stop_.Stopped());
}

bool FilePool::FrontReady() const {
    for (std::size_t item = taken_.load(std::memory_order_acquire), end = FrontEnd(); item < end; ++item)
        if (!Ready(item)) return false;
    return true;
}

bool FilePool::ReadyBefore(std::size_t item) const {
    for (std::size_t before = taken_.load(std::memory_order_acquire); before < item; ++before)
        if (!Ready(before)) return false;
    return true;
}

// A file is done or fetched: whoever waits for it may go on. The reporting thread is
// woken only when it has something to take or to work, not once per file.
void FilePool::NoteReady(std::unique_lock<std::mutex>&) {
    if (readyWaiters_.load(std::memory_order_relaxed) > 0) ready_.notify_all();
    if (reporterWaiting_.load(std::memory_order_relaxed) &&
        (working_.load(std::memory_order_relaxed) == 0 || FrontReady() ||
         (claimed_.load(std::memory_order_relaxed) < FrontEnd() && Claimable())))
        frontDone_.notify_one();
}

// Without the lock: wakes whoever sleeps for a file just ready.
void FilePool::NoteReadyFree() {
    if (!reporterWaiting_.load(std::memory_order_seq_cst) && readyWaiters_.load(std::memory_order_seq_cst) == 0) return;
    std::unique_lock<std::mutex> guard(lock_);
    NoteReady(guard);
}

// Claims the oldest unclaimed files (up to count, while they may be claimed)
// and marks them as being worked; gives how many.
std::size_t FilePool::Claim(std::unique_lock<std::mutex>&, std::size_t count, std::size_t& first,
                            std::vector<bool>& fetched) {
    first = claimed_.load(std::memory_order_relaxed);
    std::size_t got = 0;
    fetched.clear();
    while (got < count && Claimable()) {
        Slot& slot = At(first + got);
        fetched.push_back(slot.state.load(std::memory_order_relaxed) == State::Fetched && !slot.fetchThrew);
        slot.state.store(State::Working, std::memory_order_relaxed);
        claimed_.store(first + ++got, std::memory_order_relaxed);
    }
    fetchNext_ = std::max(fetchNext_, first + got);
    working_.fetch_add(int(got), std::memory_order_relaxed);
    return got;
}

// Works one claimed file without the lock; what the work throws is kept for
// the reporting thread.
void FilePool::WorkClaimed(std::size_t item, int thread, bool fetched) {
    Slot& slot = At(item);
    std::exception_ptr error;
    try {
        Work(item, thread, fetched);
    } catch (...) {
        error = std::current_exception();
    }
    PassTurn(item);
    slot.error = std::move(error);
    slot.state.store(State::Done, std::memory_order_seq_cst);
    working_.fetch_sub(1, std::memory_order_seq_cst);
    NoteReadyFree();
    if (anyThread_ && thread != 0) HandOverReady();
}

// The reporting thread claims and works one file, the lock given up meanwhile.
void FilePool::WorkItem(std::unique_lock<std::mutex>& guard, int thread) {
    std::size_t first = 0;
    std::vector<bool>& fetched = ScratchOf(thread).fetched;
    if (Claim(guard, 1, first, fetched) == 0) return;
    const bool wasFetched = fetched[0];
    guard.unlock();
    WorkClaimed(first, thread, wasFetched);
    guard.lock();
}

// Claims the oldest file no one has asked for and fetches it with the lock
// given up.
void FilePool::FetchItem(std::unique_lock<std::mutex>& guard) {
    const std::size_t item = std::max(fetchNext_, claimed_.load(std::memory_order_relaxed));
    fetchNext_ = item + 1;
    Slot& slot = At(item);
    slot.state.store(State::Fetching, std::memory_order_relaxed);
    working_.fetch_add(1, std::memory_order_relaxed);
    guard.unlock();
    slot.fetchThrew = false;
    slot.fromRing = false;
    try {
        FetchStep(slot);
    } catch (...) {
        // Its hashing thread works it whole, and meets the error there.
        slot.opened = OpenedFile{};
        slot.fetchThrew = true;
    }
    guard.lock();
    slot.state.store(State::Fetched, std::memory_order_release);
    working_.fetch_sub(1, std::memory_order_relaxed);
    WakeHashers();
    NoteReady(guard);
}

// Under the lock: a file may be claimed, so an idle hasher is woken (all of
// them when two batches wait and no fetcher feeds them one by one).
void FilePool::WakeHashers() {
    if (idleHashers_.load(std::memory_order_relaxed) == 0 || !Claimable()) return;
    // As a hasher's own wait asks (a batch waits, or the taking thread does):
    // one woken for less would only go back to sleep. Woken after every
    // fetched file, all of them, that was thirteen thread switches a file.
    // A fetch makes files claimable one by one: one hasher for them.
    const std::size_t unclaimed = Unclaimed();
    if (!hurry_ && unclaimed < settings_.wakeAt) return;
    if (Fetching() || unclaimed < 2 * settings_.wakeAt)
        hashWork_.notify_one();
    else
        hashWork_.notify_all();
}

void FilePool::Hash(int thread) {
    // Every file this thread opens is read and closed here: thousands of
    // small files a second on every core would otherwise queue on the one
    // lock of the descriptor table all threads share.
    (void)UseOwnDescriptorTable();
    std::vector<bool>& fetched = ScratchOf(thread).fetched;
    std::unique_lock<std::mutex> guard(lock_);
    const std::size_t sharers = std::size_t(settings_.hashers) + 1;
    for (;;) {
        idleHashers_.fetch_add(1, std::memory_order_seq_cst);
        while (!(ending_ || ((hurry_ || Unclaimed() >= settings_.wakeAt) && Claimable()))) hashWork_.wait(guard);
        idleHashers_.fetch_sub(1, std::memory_order_relaxed);
        if (ending_) return;
        // Once awake it works on until nothing is left to claim, a batch at a
        // time: a share of what waits, so every thread has some.
        do {
            const std::size_t batch = std::clamp<std::size_t>(Unclaimed() / (2 * sharers), 1, kClaimBatch);
            std::size_t first = 0;
            const std::size_t got = Claim(guard, batch, first, fetched);
            guard.unlock();
            for (std::size_t i = 0; i < got; ++i) WorkClaimed(first + i, thread, fetched[i]);
            guard.lock();
        } while (!ending_ && Claimable());
    }
}

void FilePool::Fetch() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        fetchWork_.wait(guard, [this] { return ending_ || Fetchable(); });
        if (ending_) return;
        FetchItem(guard);
    }
}

namespace {

// A batch read's result as the open step gives it for work ahead: a file it
// did not read whole (too big, a block device, not a regular file) or could
// not open for want of a descriptor is left to a hashing thread.
OpenedFile FromBatch(const BatchFile& file) {
    OpenedFile opened;
    if (file.notRegular || file.error == EMFILE || file.error == ENFILE || (file.error == 0 && !file.whole))
        return LeftToItsOwner();
    if (file.error != 0 && file.size < 0) {
        opened.file = ReadableFile::FailedElsewhere(file.error);
        return opened;
    }
    opened.file = ReadableFile::ReadElsewhere(file.size, file.modifiedSeconds, file.error);
    opened.size = file.size;
    opened.read = true;
    opened.got = file.error != 0 ? -1 : file.bytes;
    return opened;
}

}  // namespace

// One thread keeps the ring full: it claims what fits, submits it with what
// is in flight, and marks what the kernel has finished as fetched.
void FilePool::FetchThroughRing() {
    std::vector<std::size_t> claimed, finished;
    std::vector<std::pair<const BatchFile*, std::size_t>> inFlight;  // which file each read is for
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        if (ring_->InFlight() == 0) fetchWork_.wait(guard, [this] { return ending_ || Fetchable(); });
        if (ending_ && ring_->InFlight() == 0) return;
        claimed.clear();
        while (Fetchable() && ring_->InFlight() + claimed.size() < ring_->Depth()) {
            const std::size_t item = std::max(fetchNext_, claimed_.load(std::memory_order_relaxed));
            fetchNext_ = item + 1;
            At(item).state.store(State::Fetching, std::memory_order_relaxed);
            working_.fetch_add(1, std::memory_order_relaxed);
            claimed.push_back(item);
        }
        guard.unlock();
        for (const std::size_t item : claimed) {
            Slot& slot = At(item);
            slot.fetchThrew = false;
            slot.fromRing = true;
            // Anything but a regular file is left unopened by the reader
            // itself; standard input's name is no file's.
            if (slot.skip || stop_.Stopped() || (settings_.streams && slot.path == QStringView(kStandardInputName))) {
                slot.opened = LeftToItsOwner();
                finished.push_back(item);
                continue;
            }
            if (!slot.buffer) slot.buffer.reset(new std::byte[kWholeFileBytes]);
            slot.batch = BatchFile{};
            slot.batch.path = slot.path;
            slot.batch.buffer = reinterpret_cast<char*>(slot.buffer.get());
            slot.batch.capacity = kWholeFileBytes;
            ring_->Add(slot.batch);
            inFlight.emplace_back(&slot.batch, item);
        }
        ring_->Reap([&](BatchFile& file) {
            const auto at = std::find_if(inFlight.begin(), inFlight.end(), [&](const auto& read) { return read.first == &file; });
            const std::size_t item = at->second;
            inFlight.erase(at);
            At(item).opened = FromBatch(file);
            finished.push_back(item);
        });
        guard.lock();
        for (const std::size_t item : finished) {
            At(item).state.store(State::Fetched, std::memory_order_release);
            working_.fetch_sub(1, std::memory_order_relaxed);
        }
        if (!finished.empty()) {
            WakeHashers();  // every idle hasher, for a batch
            NoteReady(guard);
        }
        finished.clear();
    }
}

bool FilePool::WaitFront(std::unique_lock<std::mutex>& guard, std::optional<std::chrono::milliseconds> patience) {
    // Every idle hasher is woken while files wait, whatever their number.
    if (settings_.hashers > 0 && Claimable()) {
        hurry_ = true;
        if (idleHashers_.load(std::memory_order_relaxed) > 0) hashWork_.notify_all();
    }
    const auto until = std::chrono::steady_clock::now() + patience.value_or(std::chrono::milliseconds::zero());
    bool ready = false;
    for (;;) {
        while (claimed_.load(std::memory_order_relaxed) < FrontEnd() && Claimable()) WorkItem(guard, 0);
        if (FrontReady()) {
            ready = true;
            break;
        }
        // Said before the last look, so a file done meanwhile wakes this wait.
        reporterWaiting_.store(true, std::memory_order_seq_cst);
        if (FrontReady() || (claimed_.load(std::memory_order_relaxed) < FrontEnd() && Claimable())) {
            reporterWaiting_.store(false, std::memory_order_relaxed);
            continue;
        }
        bool late = false;
        if (patience)
            late = frontDone_.wait_until(guard, until) == std::cv_status::timeout;
        else
            frontDone_.wait(guard);
        reporterWaiting_.store(false, std::memory_order_relaxed);
        if (late) {
            ready = FrontReady();
            break;
        }
    }
    hurry_ = false;
    return ready;
}

FilePool::Taken FilePool::TakeOldest() {
    assert(taken_ < added_);
    if (!Ready(taken_)) {
        std::unique_lock<std::mutex> guard(lock_);
        if (!Ready(taken_)) WaitFront(guard);
    }
    return Take();
}

std::optional<FilePool::Taken> FilePool::TakeOldestWithin(std::chrono::milliseconds patience) {
    std::unique_lock<std::mutex> guard(lock_);
    assert(taken_ < added_);
    if (!Ready(taken_) && !WaitFront(guard, patience) && !Ready(taken_)) return std::nullopt;
    guard.unlock();
    return Take();
}

std::optional<FilePool::Taken> FilePool::TryTakeOldest() {
    const std::size_t taken = taken_.load(std::memory_order_relaxed);
    if (taken == added_.load(std::memory_order_relaxed) || !Ready(taken)) return std::nullopt;
    return Take();
}

// Without the lock but when a stop passed the file over.
FilePool::Taken FilePool::Take() {
    const std::size_t item = taken_.load(std::memory_order_relaxed);
    Slot& slot = At(item);
    if (slot.state.load(std::memory_order_acquire) != State::Done) PassOver(item);
    const Taken taken{.item = item, .worked = slot.state.load(std::memory_order_acquire) == State::Done};
    const std::exception_ptr error = std::exchange(slot.error, nullptr);
    slot.state.store(State::Free, std::memory_order_relaxed);
    taken_.store(item + 1, std::memory_order_release);
    if (error) std::rethrow_exception(error);
    return taken;
}

// A file a stop left (seen as ready without the lock) is passed over only
// once no thread has it (a fetcher or hasher may have claimed it just
// before the stop; its slot must not be taken from under it), and so that
// none claims or fetches it after.
void FilePool::PassOver(std::size_t item) {
    Slot& slot = At(item);
    std::unique_lock<std::mutex> guard(lock_);
    readyWaiters_.fetch_add(1, std::memory_order_seq_cst);
    ready_.wait(guard, [&slot] {
        const State state = slot.state.load(std::memory_order_seq_cst);
        return state != State::Fetching && state != State::Working;
    });
    readyWaiters_.fetch_sub(1, std::memory_order_relaxed);
    claimed_.store(std::max(claimed_.load(std::memory_order_relaxed), item + 1), std::memory_order_relaxed);
    fetchNext_ = std::max(fetchNext_, item + 1);
}

void FilePool::WaitReadyBefore(std::size_t item) {
    std::unique_lock<std::mutex> guard(lock_);
    readyWaiters_.fetch_add(1, std::memory_order_seq_cst);
    ready_.wait(guard, [&] { return dropping_ || stop_.Stopped() || ReadyBefore(item); });
    readyWaiters_.fetch_sub(1, std::memory_order_relaxed);
}

void FilePool::DropAll() noexcept {
    // No hashing thread is inside the handler while the ring is emptied.
    std::unique_lock<std::mutex> holdHandOver(handingOver_, std::defer_lock);
    if (anyThread_ && !callerHolds_) holdHandOver.lock();
    std::unique_lock<std::mutex> guard(lock_);
    const std::size_t added = added_.load(std::memory_order_relaxed);
    claimed_.store(added, std::memory_order_relaxed);  // nothing more is claimed or fetched
    fetchNext_ = added;
    dropping_ = true;  // and no file waits for files that never will be
    ready_.notify_all();
    turn_.notify_all();
    // A thread that ends a file wakes a waiting reporting thread: this one waits as one.
    reporterWaiting_.store(true, std::memory_order_seq_cst);
    frontDone_.wait(guard, [this] { return working_.load(std::memory_order_seq_cst) == 0; });
    reporterWaiting_.store(false, std::memory_order_relaxed);
    for (const std::unique_ptr<Slot[]>& block : slotBlocks_)
        for (std::size_t i = 0; block && i < kSlotBlock; ++i) {
            Slot& slot = block[i];
            slot.state.store(State::Free, std::memory_order_relaxed);
            slot.error = nullptr;
            slot.opened = OpenedFile{};
        }
    taken_.store(added, std::memory_order_relaxed);
    handedOver_.store(added, std::memory_order_relaxed);
    dropping_ = false;
    feed_ = nullptr;  // a block run begins nothing more ahead
}

}  // namespace quorva
