// The taskbar's pacing with the clock in the test's hands: which offered
// values reach the bus, and when.
#include "platform/dbus/progress_pacer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quorva {
namespace {

constexpr qint64 kInterval = 33;

// Stands in for the event loop: a held value is taken when it falls due,
// before anything offered later.
struct PacedRun {
    ProgressPacer pacer{kInterval};
    std::vector<std::pair<qint64, double>> sent;  // (time, value)

    void RunUntil(qint64 now) {
        const auto due = pacer.DueAt();
        if (due && *due <= now) {
            if (const auto value = pacer.TakeHeld(*due)) sent.emplace_back(*due, *value);
        }
    }
    void Offer(double value, qint64 now) {
        RunUntil(now);
        if (const auto out = pacer.Offer(value, now)) sent.emplace_back(now, *out);
    }
    void Drain() {
        if (const auto due = pacer.DueAt()) RunUntil(*due);
    }
};

struct OfferedValue {
    double value;
    qint64 at;
};

struct TableCase {
    const char* name;
    std::vector<OfferedValue> offers;
    std::vector<std::pair<qint64, double>> sent;
};

class ProgressPacerTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(ProgressPacerTable, SendsChangesAtMostOncePerInterval) {
    PacedRun run;
    for (const OfferedValue& offer : GetParam().offers) run.Offer(offer.value, offer.at);
    run.Drain();
    EXPECT_EQ(run.sent, GetParam().sent);
    EXPECT_FALSE(run.pacer.DueAt());
}

INSTANTIATE_TEST_SUITE_P(
    Offers, ProgressPacerTable,
    ::testing::Values(
        // Nothing is shown before the first value, so even 0 goes out.
        TableCase{"FirstValueAtOnceEvenZero", {{0.0, 0}}, {{0, 0.0}}},
        TableCase{"RepeatsAreNotSent", {{0.5, 0}, {0.5, 40}, {0.5, 400}}, {{0, 0.5}}},
        TableCase{"AfterTheIntervalAtOnce", {{0.1, 0}, {0.2, 33}, {0.3, 100}}, {{0, 0.1}, {33, 0.2}, {100, 0.3}}},
        TableCase{"TooSoonIsHeldAndTheLatestWins", {{0.0, 0}, {0.1, 5}, {0.2, 10}}, {{0, 0.0}, {33, 0.2}}},
        TableCase{"HeldThenBackToWhatIsShownSendsNothing", {{0.5, 0}, {0.6, 5}, {0.5, 10}}, {{0, 0.5}}},
        // A stop: the bar keeps 0.25, which still arrives after the burst.
        TableCase{"StopValueArrives", {{0.12, 0}, {0.25, 1}}, {{0, 0.12}, {33, 0.25}}},
        // The next run starts lower again: a change like any other.
        TableCase{"NextRunFallsBack", {{1.0, 0}, {0.0, 500}, {0.5, 501}}, {{0, 1.0}, {500, 0.0}, {533, 0.5}}}),
    [](const ::testing::TestParamInfo<TableCase>& info) { return info.param.name; });

// 20,000 small files in 1.6 s: one offer every 80 µs, the bar by whole
// percent. At most one signal per interval (and per percent), the last 100 %.
TEST(ProgressPacer, ManySmallFilesSendAFewDozenSignalsEndingFull) {
    PacedRun run;
    constexpr int kFiles = 20000;
    for (int file = 1; file <= kFiles; ++file) {
        const double percent = std::floor(100.0 * file / kFiles);
        run.Offer(percent / 100.0, qint64(file) * 80 / 1000);
    }
    run.Drain();
    ASSERT_FALSE(run.sent.empty());
    EXPECT_LE(run.sent.size(), std::size_t(1600 / kInterval + 2));
    EXPECT_EQ(run.sent.back().second, 1.0);
    for (std::size_t i = 1; i < run.sent.size(); ++i) {
        EXPECT_GE(run.sent[i].first - run.sent[i - 1].first, kInterval);
        EXPECT_GT(run.sent[i].second, run.sent[i - 1].second);
    }
}

}  // namespace
}  // namespace quorva
