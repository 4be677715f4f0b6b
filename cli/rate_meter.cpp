/*
 * Keeps samples of time and byte count, and takes the speed between the oldest and the newest one
 * kept. Add drops old samples as it goes. BytesPerSecond therefore reads only the two ends.
 */
#include "cli/rate_meter.h"

namespace quorva {

void RateMeter::Add(qint64 milliseconds, qint64 bytes) {
    if (!samples_.empty() && (bytes < samples_.back().bytes || milliseconds < samples_.back().milliseconds))
        samples_.clear();
    samples_.push_back({milliseconds, bytes});
    // One sample at or before the window's start stays as its base.
    while (samples_.size() > 2 && samples_[1].milliseconds <= milliseconds - kWindowMilliseconds) samples_.pop_front();
}

std::optional<double> RateMeter::BytesPerSecond() const {
    if (samples_.size() < 2) return std::nullopt;
    const Sample& first = samples_.front();
    const Sample& last = samples_.back();
    const qint64 span = last.milliseconds - first.milliseconds;
    if (span < kLeastMilliseconds) return std::nullopt;
    // Samples at 1000 ms and 3000 ms that lie 4000 bytes apart give 2000 bytes per second.
    return double(last.bytes - first.bytes) * 1000.0 / double(span);
}

}  // namespace quorva
