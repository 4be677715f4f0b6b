#include "engine/ordered_hasher.h"

#include "engine/futex_word.h"

#include <algorithm>

namespace quorva {

int OrderedHasher::WorkerCount(int workers) { return workers == kWorkersPerCore ? UsableCores() - 1 : workers; }

OrderedHasher::OrderedHasher(OutcomeHandler onOutcome, std::function<bool()> stop, int workers, std::size_t window)
    : onOutcome_(std::move(onOutcome)),
      stop_(std::move(stop)),
      items_(std::max<std::size_t>(window, 1)),
      scratch_(std::size_t(WorkerCount(workers) + 1)),
      files_(WorkerCount(workers), items_.size(), 1, stop_, [this](std::size_t item, int thread) { Hash(item, thread); }) {}

OrderedHasher::~OrderedHasher() = default;

void OrderedHasher::Hash(std::size_t item, int thread) {
    std::unique_ptr<DigestScratch>& scratch = scratch_[std::size_t(thread)];
    if (!scratch) scratch = std::make_unique<DigestScratch>();
    Item& file = At(item);
    file.outcome = DigestFile(file.path, file.kind, *scratch, stop_);
}

void OrderedHasher::Submit(const QString& path, DigestKind kind) {
    if (submitted_ - handedOver_ == items_.size()) HandOver(true);
    Item& item = At(submitted_++);
    item.path = path;
    item.kind = kind;
    item.outcome = DigestOutcome{};
    files_.Add();
    HandOver(false);
}

void OrderedHasher::Drain() {
    while (handedOver_ < submitted_) HandOver(true);
}

void OrderedHasher::HandOver(bool wait) {
    while (handedOver_ < submitted_) {
        Item& item = At(handedOver_);
        std::optional<OrderedFiles::Taken> taken;
        try {
            taken = wait ? files_.TakeOldest() : files_.TryTakeOldest();
        } catch (...) {
            ++handedOver_;  // taken all the same: its job threw
            throw;
        }
        if (!taken) return;
        ++handedOver_;
        wait = false;
        onOutcome_(taken->worked ? std::move(item.outcome) : DigestOutcome{});
    }
}

}  // namespace quorva
