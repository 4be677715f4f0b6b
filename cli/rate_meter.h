#pragma once
// The speed a progress line shows: bytes over the last few seconds, from the
// counts seen at each draw, so that a slow start or a pause long ago does not
// weigh on it, and a stall shows within seconds.

#include <QtGlobal>

#include <deque>
#include <optional>

namespace quorva {

class RateMeter {
public:
    // The span the speed is taken over, and the least it needs: a speed from
    // a few milliseconds would jump about.
    static constexpr qint64 kWindowMilliseconds = 5000;
    static constexpr qint64 kLeastMilliseconds = 500;

    // The count at a moment (milliseconds on any steady clock, never going
    // back). A count below the last starts over: a new run on the same line.
    void Add(qint64 milliseconds, qint64 bytes);
    // Bytes per second over the window; none until kLeastMilliseconds apart.
    std::optional<double> BytesPerSecond() const;

private:
    struct Sample {
        qint64 milliseconds;
        qint64 bytes;
    };
    std::deque<Sample> samples_;  // oldest first; the first may precede the window
};

}  // namespace quorva
