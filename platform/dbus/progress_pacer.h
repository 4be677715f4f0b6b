#pragma once
// Which of a stream of progress values a dock gets to see. The window offers
// every value it shows (one per progress hand-off, thousands a second on small
// files); every signal wakes each dock, task manager and monitor on the bus,
// and a dock cannot show more than one change per frame anyway. So a value
// goes out only when it differs from the one the dock shows, at most once per
// interval; one that comes too soon is held and sent when the interval is
// over, so the last value offered always arrives. Times are milliseconds on
// one steady clock, passed in so that the pacing can be checked exactly.

#include <QtGlobal>

#include <optional>

namespace quorva {

class ProgressPacer {
public:
    explicit ProgressPacer(qint64 intervalMs) : interval_(intervalMs) {}

    // Offers the value shown now; returns it when it is to be sent at once.
    // Otherwise it is dropped (the dock already shows it) or held (see DueAt).
    std::optional<double> Offer(double value, qint64 now) {
        held_.reset();
        if (sent_ && *sent_ == value) return std::nullopt;
        if (sent_ && now - sentAt_ < interval_) {
            held_ = value;
            return std::nullopt;
        }
        return MarkSent(value, now);
    }

    // When the held value is due; nullopt when none is held.
    std::optional<qint64> DueAt() const {
        return held_ ? std::optional<qint64>(sentAt_ + interval_) : std::nullopt;
    }

    // The held value, now to be sent; nullopt when none is held.
    std::optional<double> TakeHeld(qint64 now) {
        if (!held_) return std::nullopt;
        const double value = *held_;
        held_.reset();
        return MarkSent(value, now);
    }

private:
    double MarkSent(double value, qint64 now) {
        sent_ = value;
        sentAt_ = now;
        return value;
    }

    qint64 interval_;
    std::optional<double> sent_;  // what the dock shows; nothing before the first send
    qint64 sentAt_ = 0;
    std::optional<double> held_;
};

}  // namespace quorva
