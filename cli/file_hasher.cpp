#include "cli/file_hasher.h"

#include "cli/read_ahead.h"
#include "engine/futex_word.h"
#include "platform/file_reader.h"
#include "platform/posix_io.h"

#include <cerrno>

#include <algorithm>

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
bool HashRest(ReadableFile& file, DigestSet& digests, const std::function<bool()>& stop, int& error) {
    ReadAhead reader(file);
    std::string_view chunk;
    while (reader.Next(chunk)) {
        if (stop && stop()) return false;
        digests.Update(chunk.data(), chunk.size());
    }
    error = reader.error();
    return error == 0;
}

HashOutcome HashOpenFile(ReadableFile& file, DigestKind kind, HashScratch& scratch, const std::function<bool()>& stop) {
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
    if (std::size_t(got) == buffer.size() && !HashRest(file, digests, stop, outcome.error)) return outcome;
    outcome.digest = digests.Final().Bytes(kind);
    outcome.ok = true;
    return outcome;
}

}  // namespace

HashOutcome HashFile(const QString& path, DigestKind kind, HashScratch& scratch, const std::function<bool()>& stop,
                     const std::function<void()>& beforeStream) {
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
    outcome = HashOpenFile(file, kind, scratch, stop);
    // A read that a cancel (Ctrl-C) broke is a stop, not a fault of the file.
    if (!outcome.ok && outcome.error == EINTR && BlockingIoCancelled()) outcome.error = 0;
    return outcome;
}

FileHasher::FileHasher(OutcomeHandler onOutcome, std::function<bool()> stop, int workers, std::size_t window)
    : onOutcome_(std::move(onOutcome)), stop_(std::move(stop)), window_(window) {
    if (workers == kWorkersPerCore) workers = UsableCores() - 1;
    const InterruptsHeldForNewThreads interruptsToTheCaller;
    for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
}

FileHasher::~FileHasher() {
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
        slots_.push_back(Slot{path, kind, submitted_++, false, {}, {}});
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

bool FileHasher::FrontReady() const {
    const std::size_t count = std::min(slots_.size(), std::max<std::size_t>(1, window_ / 2));
    for (std::size_t i = 0; i < count; ++i)
        if (!slots_[i].done) return false;
    return true;
}

// With an idle handler the caller wakes every kIdleInterval to run it, with
// the lock given up meanwhile; without one it sleeps until the front is done.
void FileHasher::WaitForFront(std::unique_lock<std::mutex>& guard) {
    const auto ready = [this] { return FrontReady(); };
    if (ready()) return;
    callerWaiting_ = true;
    if (!onIdle_) {
        frontDone_.wait(guard, ready);
    } else {
        do {
            guard.unlock();
            onIdle_();
            sinceIdle_.start();
            guard.lock();
        } while (!frontDone_.wait_for(guard, kIdleInterval, ready));
    }
    callerWaiting_ = false;
}

// What is done at the front is handed over before any wait, so that a file
// that takes long never holds back the outcomes of the files before it.
void FileHasher::HandOver(bool wait) {
    for (;;) {
        Slot taken;
        {
            std::unique_lock<std::mutex> guard(lock_);
            if (wait && !slots_.empty() && !slots_.front().done) {
                HelpWithFront(guard);
                WaitForFront(guard);
                wait = false;
            }
            if (slots_.empty() || !slots_.front().done) return;
            taken = std::move(slots_.front());
            slots_.pop_front();
            --unclaimed_;
            ++handedOver_;
        }
        if (taken.failure) std::rethrow_exception(taken.failure);
        onOutcome_(std::move(taken.outcome));
    }
}

// Rather than sleep while the workers hash the files it waits for, the caller
// hashes the unclaimed ones among them itself.
// Between the chunks of a big file it hashes, the caller runs the idle
// handler too: the lines before that file go out, and the bar moves.
void FileHasher::HelpWithFront(std::unique_lock<std::mutex>& guard) {
    const std::size_t front = std::min(slots_.size(), std::max<std::size_t>(1, window_ / 2));
    const std::function<bool()> stop = [this] {
        if (onIdle_ && sinceIdle_.elapsed() >= kIdleInterval.count()) {
            onIdle_();
            sinceIdle_.start();
        }
        return stop_ && stop_();
    };
    while (unclaimed_ < front) HashOldestUnclaimed(guard, callerScratch_, stop);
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
    guard.unlock();
    HashOutcome outcome;
    std::exception_ptr failure;
    try {
        outcome = HashFile(slot.path, slot.kind, scratch, stop, [&] { WaitForTurn(slot.number); });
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
