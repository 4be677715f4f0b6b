#include "cli/file_hasher.h"

#include "cli/read_ahead.h"
#include "engine/futex_word.h"
#include "platform/file_reader.h"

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

}  // namespace

HashOutcome HashFile(const QString& path, DigestKind kind, HashScratch& scratch, const std::function<bool()>& stop) {
    HashOutcome outcome;
    ReadableFile file = ReadableFile::Open(path);
    if (!file.IsOpen()) {
        outcome.error = file.error();
        return outcome;
    }
    outcome.opened = true;
    if (stop && stop()) return outcome;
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

FileHasher::FileHasher(OutcomeHandler onOutcome, std::function<bool()> stop, int workers, std::size_t window)
    : onOutcome_(std::move(onOutcome)), stop_(std::move(stop)), window_(window) {
    if (workers == kWorkersPerCore) workers = UsableCores() - 1;
    for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
}

FileHasher::~FileHasher() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        ending_ = true;
    }
    workReady_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void FileHasher::Submit(const QString& path, DigestKind kind) {
    bool full = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        slots_.push_back(Slot{path, kind, false, {}});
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

void FileHasher::HandOver(bool wait) {
    for (;;) {
        HashOutcome outcome;
        {
            std::unique_lock<std::mutex> guard(lock_);
            if (wait) {
                HelpWithFront(guard);
                callerWaiting_ = true;
                frontDone_.wait(guard, [this] { return FrontReady(); });
                callerWaiting_ = false;
            }
            if (slots_.empty() || !slots_.front().done) return;
            outcome = std::move(slots_.front().outcome);
            slots_.pop_front();
            --unclaimed_;
        }
        wait = false;
        onOutcome_(std::move(outcome));
    }
}

// Rather than sleep while the workers hash the files it waits for, the caller
// hashes the unclaimed ones among them itself.
void FileHasher::HelpWithFront(std::unique_lock<std::mutex>& guard) {
    const std::size_t front = std::min(slots_.size(), std::max<std::size_t>(1, window_ / 2));
    while (unclaimed_ < front) HashOldestUnclaimed(guard, callerScratch_);
}

void FileHasher::HashOldestUnclaimed(std::unique_lock<std::mutex>& guard, HashScratch& scratch) {
    Slot& slot = slots_[unclaimed_++];
    guard.unlock();
    HashOutcome outcome = HashFile(slot.path, slot.kind, scratch, stop_);
    guard.lock();
    slot.outcome = std::move(outcome);
    slot.done = true;
}

void FileHasher::Work() {
    HashScratch scratch;
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        workReady_.wait(guard, [this] { return ending_ || unclaimed_ < slots_.size(); });
        if (ending_) return;
        HashOldestUnclaimed(guard, scratch);
        if (callerWaiting_ && FrontReady()) frontDone_.notify_one();
    }
}

}  // namespace quorva
