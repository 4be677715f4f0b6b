#include "engine/file_pool.h"

#include "engine/report_lines.h"

#include "platform/batch_reader.h"
#include "platform/posix_io.h"

#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <utility>

namespace quorva {

struct FilePool::Slot {
    std::atomic<State> state{State::Free};
    std::atomic<bool> passed{false};  // its turn on the one stream is passed (or never needed)
    std::exception_ptr error;
    QString path;
    qsizetype index = -1;     // a block run: the entry's index in the list
    bool skip = false;        // a block run: never opened
    DigestChoice choice;      // the checksum modes: what it is hashed with
    OpenedFile opened;        // as fetched or begun
    bool fetchThrew = false;  // the fetch failed on its own: the file is worked whole
    bool fromRing = false;    // fetched by a batch read: not described yet
    BatchFile batch;          // a batch read in flight
    std::unique_ptr<std::byte[]> buffer;  // a fetch's read; kept for the slot's next file
    DigestOutcome outcome;
    std::atomic<qint64> size{-1};  // for OldestProgress: -1 until known, and for a stream
    std::atomic<qint64> done{0};
};

// What one thread keeps from file to file, each part made when first needed.
struct FilePool::Scratch {
    std::unique_ptr<std::byte[]> small;  // a block run's file worked ahead
    std::optional<DigestSet> digests;    // a block run's choice
    std::optional<ChunkReader> reader;   // a file hashed whole
    std::optional<ChunkReader> bigReader;      // a block run's big file worked ahead
    std::unique_ptr<DigestLanes> bigLanes;     // its digests
    std::vector<std::pair<DigestChoice, std::unique_ptr<DigestLanes>>> lanes;
    std::vector<bool> fetched;           // of the files claimed last

    std::span<std::byte> Small() {
        if (!small) small.reset(new std::byte[kWholeFileBytes]);
        return {small.get(), kWholeFileBytes};
    }
    DigestLanes& LanesFor(DigestChoice choice) {
        for (auto& [chosen, made] : lanes)
            if (chosen == choice) return *made;
        lanes.emplace_back(choice, std::make_unique<DigestLanes>(choice));
        return *lanes.back().second;
    }
};

namespace {

// Whether a fetcher may open path: only a regular file (or what cannot even
// be looked at, whose open then gives the reason). Opening a FIFO would let
// its writer in before the files before it are done.
bool FetchMayOpen(const QString& path) {
    if (path == QStringView(kStandardInputName)) return false;
    struct stat info {};
    return !StatPath(path, info) || S_ISREG(info.st_mode);
}

OpenedFile Left() {
    OpenedFile left;
    left.left = true;
    return left;
}

}  // namespace

FilePool::FilePool(const PoolSettings& settings, const StopToken& stop, DigestChoice choice,
                   const DescribeFile* describe)
    : settings_(settings), stop_(stop), choice_(choice), describe_(describe) {
    settings_.hashers = std::max(settings_.hashers, 0);
    settings_.fetchers = std::max(settings_.fetchers, 0);
    settings_.ahead = std::max<std::size_t>(settings_.ahead, 1);
    settings_.wakeAt = std::clamp<std::size_t>(settings_.wakeAt, 1, settings_.ahead);
    slots_ = std::make_unique<Slot[]>(settings_.ahead);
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

FilePool::Slot& FilePool::At(std::size_t item) { return slots_[item % settings_.ahead]; }
const FilePool::Slot& FilePool::At(std::size_t item) const { return slots_[item % settings_.ahead]; }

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
// them when more files wait than hashers are busy).
void FilePool::WakeHashers() {
    if (idleHashers_.load(std::memory_order_relaxed) == 0 || !Claimable()) return;
    if (Unclaimed() > 1)
        hashWork_.notify_all();
    else
        hashWork_.notify_one();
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
        return Left();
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
                slot.opened = Left();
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
    const Taken taken{.item = item, .worked = slot.state.load(std::memory_order_acquire) == State::Done};
    const std::exception_ptr error = std::exchange(slot.error, nullptr);
    slot.state.store(State::Free, std::memory_order_relaxed);
    taken_.store(item + 1, std::memory_order_release);
    // A file passed over is never claimed or fetched after.
    if (claimed_.load(std::memory_order_relaxed) <= item) {
        const std::lock_guard<std::mutex> guard(lock_);
        claimed_.store(std::max(claimed_.load(std::memory_order_relaxed), item + 1), std::memory_order_relaxed);
        fetchNext_ = std::max(fetchNext_, item + 1);
    }
    if (error) std::rethrow_exception(error);
    return taken;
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
    for (std::size_t i = 0; i < settings_.ahead; ++i) {
        Slot& slot = slots_[i];
        slot.state.store(State::Free, std::memory_order_relaxed);
        slot.error = nullptr;
        slot.opened = OpenedFile{};
    }
    taken_.store(added, std::memory_order_relaxed);
    handedOver_.store(added, std::memory_order_relaxed);
    dropping_ = false;
    feed_ = nullptr;  // a block run begins nothing more ahead
}

// ---- The one stream ----

bool FilePool::NeedsTurn(const OpenedFile& opened) const {
    return settings_.oneStream && opened.size > qint64(kWholeFileBytes) && !opened.file.IsStream() &&
           !InPageCache(opened.file.fd(), opened.size);
}

void FilePool::AwaitTurn(std::size_t item) {
    std::unique_lock<std::mutex> guard(lock_);
    turnWaiters_.fetch_add(1, std::memory_order_seq_cst);
    turn_.wait(guard, [&] {
        if (dropping_ || stop_.Stopped()) return true;
        for (std::size_t before = taken_.load(std::memory_order_acquire); before < item; ++before)
            if (!At(before).passed.load(std::memory_order_seq_cst) && !Ready(before)) return false;
        return true;
    });
    turnWaiters_.fetch_sub(1, std::memory_order_relaxed);
}

void FilePool::PassTurn(std::size_t item) {
    Slot& slot = At(item);
    if (slot.passed.exchange(true, std::memory_order_seq_cst)) return;
    if (turnWaiters_.load(std::memory_order_seq_cst) == 0) return;
    { const std::lock_guard<std::mutex> guard(lock_); }
    turn_.notify_all();
}

// ---- The work on one file ----

void FilePool::Work(std::size_t item, int thread, bool fetched) {
    Slot& slot = At(item);
    Scratch& scratch = ScratchOf(thread);
    if (!settings_.wholeFiles) {
        BeginSmall(slot, scratch, fetched);
        // Its lines too, where several hashing threads outrun the one worker:
        // the worker then only puts them in its block. With one helper the
        // two threads are evenly loaded and the lines stay on the worker
        // (measured: made ahead they cost 4 % more on two cores).
        if (slot.opened.hashed && settings_.hashers > 1)
            slot.opened.digestLines = DigestLines(choice_, slot.opened.results);
        return;
    }
    HashWhole(item, slot, scratch, fetched, thread == 0);
    // A stopped file (error 0) is never put out: nothing to make of it.
    slot.outcome.index = item;
    if (finish_ && (slot.outcome.ok || slot.outcome.error != 0)) finish_(slot.path, slot.outcome);
    // The reporting thread hands over what the others finished meanwhile, so a file that
    // takes long never holds back the outcomes before it.
    if (thread == 0) HandOverDone();
}

// On a fetcher: the open, the size and one read of a small file, its
// descriptor given back at once; anything else is left to a hashing thread.
void FilePool::FetchStep(Slot& slot) {
    if (slot.skip || stop_.Stopped() || (settings_.streams && !FetchMayOpen(slot.path))) {
        slot.opened = Left();
        return;
    }
    if (!slot.buffer) slot.buffer.reset(new std::byte[kWholeFileBytes]);
    slot.opened = OpenStep(slot.path, {slot.buffer.get(), kWholeFileBytes},
                           {.describe = settings_.wholeFiles ? nullptr : describe_, .read = true, .wholeOnly = true});
}

// A block run: everything the worker would do for a small file up to and
// including its hashing; a big one is left to the worker.
void FilePool::BeginSmall(Slot& slot, Scratch& scratch, bool fetched) {
    if (slot.skip) {
        slot.opened = Left();
        return;
    }
    if (!scratch.digests) scratch.digests.emplace(choice_);
    if (!fetched) {
        slot.opened = OpenStep(slot.path, scratch.Small(),
                               {.describe = describe_, .read = true, .hash = &*scratch.digests, .wholeOnly = true});
        if (slot.opened.left && settings_.bigAhead) BeginBig(slot, scratch);
        return;
    }
    OpenedFile& opened = slot.opened;
    if (opened.left || opened.size < 0) return;
    const std::span<const std::byte> head(slot.buffer.get(), std::size_t(std::max<qint64>(opened.got, 0)));
    // Described as the open step would have, a failed read included.
    if (slot.fromRing && describe_) opened.lines = (*describe_)(slot.path, opened.file, opened.size, head);
    if (opened.Failed() || !opened.read) return;
    scratch.digests->Reset();
    scratch.digests->Update(slot.buffer.get(), std::size_t(opened.got));
    scratch.digests->Final(opened.results);
    opened.hashed = true;
}

// A block run whose big files are hashed ahead: the open step's lines, then
// every chunk, the descriptor given back once the file is hashed. Anything
// that is not a regular file is left to the worker.
void FilePool::BeginBig(Slot& slot, Scratch& scratch) {
    if (!scratch.bigReader) scratch.bigReader.emplace(kLaneChunkBytes);
    if (!scratch.bigLanes) scratch.bigLanes = std::make_unique<DigestLanes>(choice_);
    if (settings_.oneStream) {
        // A rotating disk: only what the page cache holds is read ahead; the
        // rest is the worker's, one file at a time in list order.
        OpenedFile looked = OpenStep(slot.path, {}, {.read = false});
        const bool cached = looked.size >= 0 && !looked.file.IsStream() && InPageCache(looked.file.fd(), looked.size);
        looked.file.Close();
        if (!cached) {
            slot.opened = Left();
            return;
        }
    }
    OpenedFile opened = OpenStep(slot.path, scratch.bigReader->FirstReadBuffer(), {.describe = describe_, .read = true});
    if (!opened.file.IsOpen() || opened.size < 0 || opened.file.IsStream() || opened.file.IsBlockDevice() ||
        opened.got < 0) {
        opened.file.Close();
        slot.opened = Left();
        return;
    }
    DigestResults results;
    qint64 done = 0;
    const auto count = [&done](const Chunk& chunk) { done += std::max<qint64>(chunk.size, 0); };
    if (HashChunks(*scratch.bigReader, opened, *scratch.bigLanes, stop_, count, results) != FileEnd::Hashed) {
        // Stopped or a read failed: the worker begins it again and meets that itself.
        opened.file.Close();
        slot.opened = Left();
        return;
    }
    opened.results = results;
    opened.hashed = true;
    opened.read = true;
    opened.got = done;
    opened.file.Finish();
    slot.opened = std::move(opened);
}

// The checksum modes: the file's digests, fetched whole or read in chunks
// beside their hashing. A stopped file is not ok, with error 0, and so is one
// whose read a cancel of blocking I/O (Ctrl-C) broke.
void FilePool::HashWhole(std::size_t item, Slot& slot, Scratch& scratch, bool fetched, bool onReporter) {
    DigestOutcome& outcome = slot.outcome;
    DigestLanes& lanes = scratch.LanesFor(slot.choice);
    if (fetched && !slot.opened.left) {
        PassTurn(item);
        const OpenedFile& opened = slot.opened;
        outcome.opened = opened.file.IsOpen();
        if (opened.Failed()) {
            outcome.error = opened.file.error();
            return;
        }
        slot.size.store(opened.size, std::memory_order_relaxed);
        bytesKnown_.fetch_add(opened.size, std::memory_order_relaxed);
        filesSized_.fetch_add(1, std::memory_order_relaxed);
        lanes.Reset();
        lanes.Feed(slot.buffer.get(), std::size_t(opened.got));
        lanes.Final(outcome.results);
        slot.done.store(opened.got, std::memory_order_relaxed);
        bytesDone_.fetch_add(opened.got, std::memory_order_relaxed);
        outcome.change = ChangeWhileRead(opened.file);
        outcome.ok = !outcome.change.Any();
        if (!outcome.ok) outcome.error = kChangedWhileRead;
        return;
    }
    if (!scratch.reader) scratch.reader.emplace(kDigestChunkBytes);
    // On one stream the first read waits for the file's turn, unless the
    // page cache holds the file: then it costs the disk nothing.
    OpenedFile opened = OpenStep(slot.path, scratch.reader->FirstReadBuffer(),
                                 {.read = !settings_.oneStream, .streams = settings_.streams});
    if (NeedsTurn(opened))
        AwaitTurn(item);
    else
        PassTurn(item);
    outcome.opened = opened.file.IsOpen();
    if (opened.size < 0) {
        outcome.error = opened.file.error();
        return;
    }
    const bool stream = opened.file.IsStream();
    if (stream) {
        BeforeStream(item, onReporter);
    } else {
        slot.size.store(opened.size, std::memory_order_relaxed);
        bytesKnown_.fetch_add(opened.size, std::memory_order_relaxed);
        filesSized_.fetch_add(1, std::memory_order_relaxed);
    }
    qint64 done = 0;
    const auto afterChunk = [&](const Chunk& chunk) {
        done += chunk.size;
        slot.done.store(done, std::memory_order_relaxed);
        bytesDone_.fetch_add(chunk.size, std::memory_order_relaxed);
        if (stream) bytesKnown_.fetch_add(chunk.size, std::memory_order_relaxed);
        if (onReporter && onIdle_) BetweenChunks();
    };
    switch (HashChunks(*scratch.reader, opened, lanes, stop_, afterChunk, outcome.results)) {
        case FileEnd::Stopped:
            break;
        case FileEnd::ReadFailed:
            outcome.error = opened.file.error();
            // A read that a cancel (Ctrl-C) broke is a stop, not a fault of the file.
            if (outcome.error == EINTR && BlockingIoCancelled()) outcome.error = 0;
            break;
        case FileEnd::Hashed:
            outcome.change = ChangeWhileRead(opened.file);
            outcome.ok = !outcome.change.Any();
            if (!outcome.ok) outcome.error = kChangedWhileRead;
            break;
    }
}

// ---- The checksum modes' face ----

void FilePool::Submit(const QString& path, DigestChoice choice) {
    submitted_.fetch_add(1, std::memory_order_relaxed);
    if (added_ - handedOver_.load(std::memory_order_acquire) == settings_.ahead && !AwaitRoom()) HandOver(true);
    Slot& slot = At(added_);
    slot.path = path;
    slot.choice = choice;
    slot.skip = false;
    slot.opened = OpenedFile{};
    slot.outcome = DigestOutcome{};
    slot.size.store(-1, std::memory_order_relaxed);
    slot.done.store(0, std::memory_order_relaxed);
    Add();
    // Handed over by the hashing thread that finishes it, or here.
    if (!anyThread_) HandOver(false);
}

void FilePool::Drain() {
    while (handedOver_.load(std::memory_order_acquire) < added_) HandOver(true);
    SettleHandOver();
}

// With outcomes handed over on any thread, a full window is emptied by the
// hashing threads: the caller's thread works unclaimed files beside them
// (without the hand-over, which stays theirs) and sleeps once none is left,
// until half the window is free. False (the caller hands over itself) where
// they cannot: a stop, a handler that threw, or a wait as long as the idle
// handler's interval (the caller's thread then runs it, and takes what is
// ready).
bool FilePool::AwaitRoom() {
    if (!anyThread_ || callerHolds_ || settings_.hashers == 0 || !threadsStarted_) return false;
    std::unique_lock<std::mutex> guard(lock_);
    hurry_ = true;  // every idle hasher takes what it can meanwhile
    if (idleHashers_.load(std::memory_order_relaxed) > 0) hashWork_.notify_all();
    bool room = true;
    while (added_ - handedOver_.load(std::memory_order_seq_cst) >= settings_.ahead) {
        if (stop_.Stopped() || handOverBroken_.load(std::memory_order_relaxed)) {
            room = false;
            break;
        }
        if (Claimable()) {
            WorkItem(guard, 0);
            guard.unlock();
            HandOver(false);  // its file may be the oldest
            guard.lock();
            continue;
        }
        roomWaiter_.store(true, std::memory_order_seq_cst);
        room = room_.wait_for(guard, kIdleInterval, [this] { return HalfEmpty(); });
        roomWaiter_.store(false, std::memory_order_relaxed);
        if (!room) break;
    }
    hurry_ = false;
    return room;
}

// Room for half a window: the caller's thread then submits many files for
// one wake-up, not one file per wake-up.
bool FilePool::HalfEmpty() const {
    return added_.load(std::memory_order_relaxed) - handedOver_.load(std::memory_order_seq_cst) <=
           settings_.ahead / 2;
}

// On the thread handing over: the caller's thread may wait for room.
void FilePool::NoteRoom() {
    if (!roomWaiter_.load(std::memory_order_seq_cst) || !HalfEmpty()) return;
    { const std::lock_guard<std::mutex> guard(lock_); }
    room_.notify_one();
}

// With outcomes handed over on any thread: waits for the one handing over
// the last, so what its handler did is seen here, and passes on what a
// handler threw on a hashing thread.
void FilePool::SettleHandOver() {
    if (!anyThread_ || callerHolds_) return;
    const std::lock_guard<std::mutex> hold(handingOver_);
    if (handOverError_) std::rethrow_exception(std::exchange(handOverError_, nullptr));
}

void FilePool::HandOver(bool wait) {
    if (!anyThread_ || callerHolds_) {
        HandOverHeld(wait);
        return;
    }
    {
        std::unique_lock<std::mutex> hold(handingOver_, std::defer_lock);
        if (wait)
            hold.lock();
        else if (!hold.try_lock())
            return;  // the thread handing over sees what is ready
        callerHolds_ = true;
        const struct Release {
            bool& holds;
            ~Release() { holds = false; }
        } release{callerHolds_};
        if (handOverError_) std::rethrow_exception(std::exchange(handOverError_, nullptr));
        HandOverHeld(wait);
    }
    // A file finished while this thread held the hand-over was left to it.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    HandOverReady();
}

// The caller may hand over from inside a wait of its own (between the chunks
// of a file it hashes there), so the file taken is always the one at
// handedOver_ as it stands once the take returns.
void FilePool::HandOverHeld(bool wait) {
    while (handedOver_.load(std::memory_order_relaxed) < added_) {
        std::optional<Taken> taken;
        try {
            taken = TryTakeOldest();
            if (!taken && wait && handedOver_.load(std::memory_order_relaxed) < added_) {
                if (!onIdle_) {
                    taken = TakeOldest();
                } else {
                    // Before a wait that may be long, what is gathered goes out;
                    // not before each file worked on this thread, which would
                    // cost a write per line.
                    if (sinceIdle_.elapsed() >= kIdleInterval.count()) RunIdle();
                    while (handedOver_.load(std::memory_order_relaxed) < added_ &&
                           !(taken = TakeOldestWithin(kIdleInterval)))
                        RunIdle();
                }
            }
        } catch (...) {
            handedOver_.fetch_add(1, std::memory_order_release);  // taken all the same: its work threw
            throw;
        }
        if (!taken) return;
        wait = false;
        HandOverTaken(*taken, false);
    }
}

// The slot is the adder's again once handedOver_ passes it, after the
// handler: its path is read in place and let go on the adder's thread,
// which made it (memory freed on another thread costs a lock of the
// allocator's that the adder takes all the time).
void FilePool::HandOverTaken(const Taken& taken, bool onHasher) {
    Slot& slot = At(taken.item);
    DigestOutcome outcome = taken.worked ? std::move(slot.outcome) : DigestOutcome{};
    outcome.index = taken.item;
    const struct Publish {
        std::atomic<std::size_t>& handedOver;
        std::size_t next;
        ~Publish() { handedOver.store(next, std::memory_order_seq_cst); }
    } publish{handedOver_, taken.item + 1};
    if (!onOutcome_) return;
    if (!onHasher) {
        onOutcome_(slot.path, std::move(outcome));
        return;
    }
    try {
        onOutcome_(slot.path, std::move(outcome));
    } catch (...) {
        // The caller's thread meets it at its next hand-over or drain.
        handOverError_ = std::current_exception();
        handOverBroken_.store(true, std::memory_order_relaxed);
    }
}

// The oldest outcome not handed over is ready for a hashing thread to hand
// over (whether its work threw is seen only by the hand-over's holder).
bool FilePool::NextReadyToHandOver() const {
    if (handOverBroken_.load(std::memory_order_relaxed)) return false;
    const std::size_t next = handedOver_.load(std::memory_order_acquire);
    return next < added_.load(std::memory_order_acquire) && Ready(next);
}

// On a hashing thread that just finished a file: hands over the outcomes
// ready in order, unless another thread is handing over. That one looks
// again once it lets go, so nothing ready is left waiting. One whose work
// threw is left to the caller's thread.
void FilePool::HandOverReady() {
    for (;;) {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (!NextReadyToHandOver()) return;
        const std::unique_lock<std::mutex> hold(handingOver_, std::try_to_lock);
        if (!hold.owns_lock()) return;
        bool threw = false;
        while (!threw && NextReadyToHandOver()) {
            threw = At(handedOver_.load(std::memory_order_relaxed)).error != nullptr;
            if (!threw) HandOverTaken(Take(), true);
        }
        NoteRoom();
        if (threw) return;
    }
}

// A stream may block for long: first everything before it is done, and on the
// caller's thread handed over and written (after a stop the last drain hands
// them over).
void FilePool::BeforeStream(std::size_t item, bool onReporter) {
    WaitReadyBefore(item);
    if (!onReporter || stop_.Stopped()) return;
    HandOverDone();
    RunIdle();
}

void FilePool::BetweenChunks() {
    if (sinceIdle_.elapsed() < kIdleInterval.count()) return;
    HandOverDone();
    RunIdle();
}

// With outcomes handed over on any thread the idle handler runs between
// hand-overs, never beside one: skipped while another thread hands over.
void FilePool::RunIdle() {
    if (!onIdle_) return;
    std::unique_lock<std::mutex> hold(handingOver_, std::defer_lock);
    if (anyThread_ && !callerHolds_ && !hold.try_lock()) return;
    onIdle_();
    sinceIdle_.start();
}

bool FilePool::OldestProgress(qint64& done, qint64& size) const {
    std::lock_guard<std::mutex> guard(lock_);
    for (std::size_t item = taken_; item < added_; ++item) {
        const Slot& slot = At(item);
        if (slot.state == State::Done) continue;
        if (slot.state != State::Working) return false;
        done = slot.done.load(std::memory_order_relaxed);
        size = slot.size.load(std::memory_order_relaxed);
        return true;
    }
    return false;
}

// ---- A block run's face ----

void FilePool::BeginAhead(RunFeed& feed) {
    if (settings_.hashers + settings_.fetchers == 0 && !(settings_.ringDepth > 0 && settings_.useRing))
        return;  // one file at a time: the worker alone
    feed_ = &feed;
    AddAhead();
}

void FilePool::AddAhead() {
    while (feed_ && added_ - taken_ < settings_.ahead) {
        const RunEntry* entry = feed_->At(nextAhead_);
        if (!entry) return;
        Slot& slot = At(added_);
        slot.path = entry->path;
        slot.index = nextAhead_;
        slot.skip = entry->walkError != 0;
        slot.opened = OpenedFile{};
        ++nextAhead_;
        Add();
    }
}

OpenedFile FilePool::TakeBegun(qsizetype index) {
    if (!feed_ || taken_ == added_ || At(taken_).index != index) return Left();
    Slot& slot = At(taken_);
    const Taken taken = TakeOldest();
    OpenedFile opened = std::exchange(slot.opened, OpenedFile{});
    AddAhead();
    if (!taken.worked || opened.left) return Left();
    return opened;
}

}  // namespace quorva
