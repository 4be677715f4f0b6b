#include "cli/file_hasher.h"

#include "cli/read_ahead.h"
#include "engine/futex_word.h"
#include "platform/file_reader.h"
#include "platform/posix_io.h"

#include <cerrno>

#include <algorithm>
#include <exception>

namespace quorva {
namespace {

// The first read of every file: most files end within it, and a file that
// fills it goes on through ReadAhead.
constexpr std::size_t kReadBytes = 256 * 1024;

}  // namespace

std::vector<char>& HashScratch::Buffer() {
    if (buffer_.empty()) buffer_.resize(kReadBytes);
    return buffer_;
}

DigestSet& HashScratch::DigestsFor(DigestKind kind) {
    std::unique_ptr<DigestSet>& digests = digests_[std::size_t(kind)];
    if (digests)
        digests->Reset();
    else
        digests = std::make_unique<DigestSet>(DigestChoice::Only(kind));
    return *digests;
}

namespace {

// The rest of a file that filled the first read, through a reader thread.
// False when stopped (error 0) or when a read failed.
bool HashRest(ReadableFile& file, DigestSet& digests, const std::function<bool()>& stop, FileProgress* progress,
              qint64 done, int& error) {
    ReadAhead reader(file);
    std::string_view chunk;
    while (reader.Next(chunk)) {
        if (progress) progress->done.store(done, std::memory_order_relaxed);
        if (stop && stop()) return false;
        digests.Update(chunk.data(), chunk.size());
        done += qint64(chunk.size());
    }
    error = reader.error();
    return error == 0;
}

HashOutcome HashOpenFile(ReadableFile& file, DigestKind kind, HashScratch& scratch, const std::function<bool()>& stop,
                         FileProgress* progress) {
    HashOutcome outcome;
    outcome.opened = true;
    // Most files end within the first read; only bigger ones get a reader thread.
    std::vector<char>& buffer = scratch.Buffer();
    DigestSet& digests = scratch.DigestsFor(kind);
    const qint64 got = file.ReadFull(buffer.data(), buffer.size());
    if (got < 0) {
        outcome.error = file.error();
        return outcome;
    }
    digests.Update(buffer.data(), std::size_t(got));
    if (std::size_t(got) == buffer.size() && !HashRest(file, digests, stop, progress, got, outcome.error))
        return outcome;
    outcome.digest = digests.Final().Bytes(kind);
    outcome.ok = true;
    return outcome;
}

}  // namespace

HashOutcome HashFile(const QString& path, DigestKind kind, HashScratch& scratch, const std::function<bool()>& stop,
                     const std::function<void()>& beforeStream, FileProgress* progress) {
    HashOutcome outcome;
    ReadableFile file = path == QStringView(kStandardInputName) ? ReadableFile::StandardInput()
                                                                : ReadableFile::Open(path, OpenFor::ContentsAndStreams);
    if (!file.IsOpen()) {
        outcome.error = file.error();
        return outcome;
    }
    outcome.opened = true;
    if (file.IsStream() && beforeStream) beforeStream();
    if (stop && stop()) return outcome;
    if (progress && !file.IsStream()) progress->size.store(file.Size(), std::memory_order_relaxed);
    outcome = HashOpenFile(file, kind, scratch, stop, progress);
    // A read that a cancel (Ctrl-C) broke is a stop, not a fault of the file.
    if (!outcome.ok && outcome.error == EINTR && BlockingIoCancelled()) outcome.error = 0;
    return outcome;
}

FileHasher::FileHasher(OutcomeHandler onOutcome, std::function<bool()> stop, int workers, std::size_t window)
    : onOutcome_(std::move(onOutcome)), stop_(std::move(stop)), window_(window) {
    if (workers == kWorkersPerCore) workers = UsableCores() - 1;
    callerStop_ = [this] { return CallerStop(); };
    const InterruptsHeldForNewThreads interruptsToTheCaller;
    for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
}

FileHasher::~FileHasher() {
    // An error is ending the run: no worker may keep it waiting on a stream.
    if (std::uncaught_exceptions() > 0) CancelBlockingIo();
    {
        std::lock_guard<std::mutex> guard(lock_);
        ending_ = true;
    }
    workReady_.notify_all();
    slotDone_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void FileHasher::Submit(const QString& path, DigestKind kind) {
    bool full = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        slots_.emplace_back(path, kind, submitted_++);
        full = slots_.size() >= window_;
    }
    workReady_.notify_one();
    HandOver(full);
}

void FileHasher::Drain() {
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (slots_.empty()) return;
        }
        HandOver(true);
    }
}

std::size_t FileHasher::FrontCount() const { return std::min(slots_.size(), std::max<std::size_t>(1, window_ / 2)); }

bool FileHasher::FrontReady() const {
    const std::size_t count = FrontCount();
    for (std::size_t i = 0; i < count; ++i)
        if (!slots_[i].done) return false;
    return true;
}

void FileHasher::DeliverDone() {
    for (;;) {
        HashOutcome outcome;
        std::exception_ptr failure;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (slots_.empty() || !slots_.front().done) return;
            outcome = std::move(slots_.front().outcome);
            failure = slots_.front().failure;
            slots_.pop_front();
            --unclaimed_;
        }
        if (failure) std::rethrow_exception(failure);
        onOutcome_(std::move(outcome));
    }
}

void FileHasher::RunIdle() {
    if (!onIdle_) return;
    onIdle_();
    sinceIdle_.start();
}

// What is done at the front is handed over before and between everything
// else, so that a file that takes long never holds back the outcomes of the
// files before it. While it waits, rather than sleep while the workers hash
// the files of the older half, the caller hashes the unclaimed ones among them
// itself, one at a time; then it sleeps until that half is done, waking every
// kIdleInterval to hand over and run the idle handler when there is one.
void FileHasher::HandOver(bool wait) {
    DeliverDone();
    if (!wait) return;
    std::unique_lock<std::mutex> guard(lock_);
    while (!FrontReady() && unclaimed_ < FrontCount()) {
        HashOldestUnclaimed(guard, callerScratch_, callerStop_);
        guard.unlock();
        DeliverDone();
        guard.lock();
    }
    callerWaiting_ = true;
    if (!onIdle_) {
        frontDone_.wait(guard, [this] { return FrontReady(); });
    } else {
        while (!FrontReady()) {
            guard.unlock();
            DeliverDone();
            RunIdle();
            guard.lock();
            frontDone_.wait_for(guard, kIdleInterval, [this] { return FrontReady(); });
        }
    }
    callerWaiting_ = false;
    guard.unlock();
    DeliverDone();
}

// Between the chunks of a big file it hashes, the caller now and then hands
// over what the workers finished and runs the idle handler: the lines before
// that file go out, and the bar moves.
bool FileHasher::CallerStop() {
    if (onIdle_ && sinceIdle_.elapsed() >= kIdleInterval.count()) {
        DeliverDone();
        RunIdle();
    }
    return stop_ && stop_();
}

// A stream read by the caller may block for long: first everything before it
// is handed over and written.
void FileHasher::BeforeStream(std::size_t number, bool onCaller) {
    WaitForTurn(number);
    if (!onCaller) return;
    DeliverDone();
    RunIdle();
}

bool FileHasher::OldestProgress(qint64& done, qint64& size) {
    std::lock_guard<std::mutex> guard(lock_);
    for (const Slot& slot : slots_) {
        if (slot.done) continue;
        if (!slot.claimed) return false;
        done = slot.progress.done.load(std::memory_order_relaxed);
        size = slot.progress.size.load(std::memory_order_relaxed);
        return true;
    }
    return false;
}

void FileHasher::WaitForTurn(std::size_t number) {
    std::unique_lock<std::mutex> guard(lock_);
    ++turnWaiters_;
    slotDone_.wait(guard, [&] {
        if (ending_ || (stop_ && stop_())) return true;
        for (const Slot& slot : slots_) {
            if (slot.number >= number) return true;
            if (!slot.done) return false;
        }
        return true;
    });
    --turnWaiters_;
}

void FileHasher::HashOldestUnclaimed(std::unique_lock<std::mutex>& guard, HashScratch& scratch,
                                     const std::function<bool()>& stop) {
    Slot& slot = slots_[unclaimed_++];
    slot.claimed = true;
    const bool onCaller = &scratch == &callerScratch_;
    guard.unlock();
    HashOutcome outcome;
    std::exception_ptr failure;
    try {
        outcome = HashFile(slot.path, slot.kind, scratch, stop, [&] { BeforeStream(slot.number, onCaller); },
                           &slot.progress);
    } catch (...) {
        failure = std::current_exception();
    }
    guard.lock();
    slot.outcome = std::move(outcome);
    slot.failure = failure;
    slot.done = true;
    if (turnWaiters_ > 0) slotDone_.notify_all();
}

void FileHasher::Work() {
    HashScratch scratch;
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        workReady_.wait(guard, [this] { return ending_ || unclaimed_ < slots_.size(); });
        if (ending_) return;
        HashOldestUnclaimed(guard, scratch, stop_);
        if (callerWaiting_ && FrontReady()) frontDone_.notify_one();
    }
}

}  // namespace quorva
