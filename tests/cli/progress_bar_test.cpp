// The progress line: its text in bytes, and what the bar writes to the
// terminal.

#include "cli/progress_bar.h"

#include "engine/file_pool.h"
#include "platform/posix_io.h"
#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using quorva::ByteCount;
using quorva::ByteProgressText;

constexpr qint64 kMiB = 1024 * 1024;

struct TextCase {
    const char* name;
    ByteCount bytes;
    std::optional<double> rate;
    const char* shown;
};

// The "+" while the total grows; the time left only with a final total and a
// speed above 0, rounded up; none when it would be absurdly long.
TEST(ProgressBar, TextShowsBytesSpeedAndTimeLeft) {
    const TextCase cases[] = {
        {"Start", {0, 0, false}, std::nullopt, "0 B of 0 B+"},
        {"Growing", {3 * kMiB, 12 * kMiB, false}, 2.0 * kMiB, "3.00 MiB of 12.0 MiB+  2.00 MiB/s"},
        {"FinalNoSpeedYet", {3 * kMiB, 12 * kMiB, true}, std::nullopt, "3.00 MiB of 12.0 MiB"},
        {"FinalWithSpeed", {3 * kMiB, 12 * kMiB, true}, 2.0 * kMiB, "3.00 MiB of 12.0 MiB  2.00 MiB/s  0:05 left"},
        {"RoundsUp", {0, 10 * kMiB + 1, true}, 1.0 * kMiB, "0 B of 10.0 MiB  1.00 MiB/s  0:11 left"},
        {"Stalled", {3 * kMiB, 12 * kMiB, true}, 0.0, "3.00 MiB of 12.0 MiB  0 B/s"},
        {"Hours", {0, 3723 * kMiB, true}, 1.0 * kMiB, "0 B of 3.63 GiB  1.00 MiB/s  1:02:03 left"},
        {"TooLong", {0, 1000 * kMiB, true}, 1.0, "0 B of 1000 MiB  1 B/s"},
        {"Done", {5 * kMiB, 5 * kMiB, true}, 1.0 * kMiB, "5.00 MiB of 5.00 MiB  1.00 MiB/s  0:00 left"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(ByteProgressText(c.bytes, c.rate), QString(c.shown)) << c.name;
}

// The percent is of bytes: exact once the total is final; with every file
// found, files not opened yet count at the mean size of those opened; none
// while files are still being found; never 100 while bytes are to come.
TEST(ProgressBar, PercentCountsBytes) {
    const struct {
        const char* name;
        ByteCount bytes;
        int percent;
    } cases[] = {
        {"Final", {.done = 3 * kMiB, .known = 12 * kMiB, .final = true, .sized = 4, .files = 4}, 25},
        {"FinalDone", {.done = 12 * kMiB, .known = 12 * kMiB, .final = true, .sized = 4, .files = 4}, 100},
        {"FinalEmpty", {.done = 0, .known = 0, .final = true, .sized = 3, .files = 3}, 100},
        {"AlmostDone", {.done = 12 * kMiB - 1, .known = 12 * kMiB, .final = true, .sized = 4, .files = 4}, 99},
        {"StillFinding", {.done = 3 * kMiB, .known = 4 * kMiB, .final = false, .sized = 2, .files = -1}, -1},
        {"NothingOpenedYet", {.done = 0, .known = 0, .final = false, .sized = 0, .files = 10}, -1},
        // 2 files of 8 MiB opened, 2 more to open: the whole is taken as 32 MiB.
        {"MeanOfOpened", {.done = 8 * kMiB, .known = 16 * kMiB, .final = false, .sized = 2, .files = 4}, 25},
        // The one file opened is done, but two are still to come.
        {"OneOpenedOfThree", {.done = 100 * kMiB, .known = 100 * kMiB, .final = false, .sized = 1, .files = 3}, 33},
    };
    for (const auto& c : cases) EXPECT_EQ(quorva::BytePercent(c.bytes), c.percent) << c.name;
}

// What the bar writes, drawn at given moments: the percent bar when there
// is a percent, the speed from the second draw half a second on, and a
// clear that leaves the line empty.
TEST(ProgressBar, DrawsTheLineInPlace) {
    char* buffer = nullptr;
    std::size_t length = 0;
    std::FILE* terminal = open_memstream(&buffer, &length);
    ASSERT_NE(terminal, nullptr);
    {
        quorva::ProgressBar bar(terminal);
        bar.DrawBytesAt(0, {.done = 2 * kMiB, .known = 8 * kMiB, .final = true});
        bar.DrawBytesAt(1000, {.done = 6 * kMiB, .known = 8 * kMiB, .final = true});
        bar.DrawBytesAt(1500, {.done = 8 * kMiB, .known = 9 * kMiB, .final = false});
    }  // the destructor clears the line
    std::fclose(terminal);
    const std::string written(buffer, length);
    std::free(buffer);
    EXPECT_EQ(written,
              "\r[#####               ]  25%  2.00 MiB of 8.00 MiB\033[K"
              "\r[###############     ]  75%  6.00 MiB of 8.00 MiB  4.00 MiB/s  0:01 left\033[K"
              "\r8.00 MiB of 9.00 MiB+  4.00 MiB/s\033[K"
              "\r\033[K");
}

TEST(ProgressBar, NoTerminalNoDraw) {
    quorva::ProgressBar bar(nullptr);
    EXPECT_FALSE(bar.Enabled());
    EXPECT_FALSE(bar.Due());
    bar.DrawBytes({.done = 1, .known = 2, .final = true});  // nothing to write to, no crash
}

// A pool's count: final only once nothing more is to come and nothing
// submitted is left unopened.
TEST(ProgressBar, PoolCountIsFinalOnceAllIsSubmittedAndOpen) {
    quorva::test::TempFolder folder;
    const QString path = folder.Write("a", QByteArray(3000, 'a'));
    const quorva::StopToken stop;
    int outcomes = 0;
    quorva::OutcomeCalls sink;
    sink.take = [&](const QString&, quorva::DigestOutcome&&) { ++outcomes; };
    quorva::FilePool pool(quorva::ListPoolSettings(1, {}), stop);
    pool.SetSink(sink);
    EXPECT_FALSE(quorva::PoolByteCount(pool, false, 0).final);
    pool.Submit(path, quorva::DigestChoice::Only(quorva::DigestKind::SHA256));
    pool.Drain();
    ASSERT_EQ(outcomes, 1);
    const ByteCount count = quorva::PoolByteCount(pool, true, 0);
    EXPECT_EQ(count.done, 3000);
    EXPECT_EQ(count.known, 3000);
    EXPECT_TRUE(count.final);
    EXPECT_FALSE(quorva::PoolByteCount(pool, false, 0).final);
}

// A pseudo-terminal: quorva-cli's standard error is its far end, the test
// reads what was drawn from its near end.
class Terminal {
public:
    Terminal() {
        near_ = quorva::UniqueFd(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!near_.IsOpen() || grantpt(near_.Get()) != 0 || unlockpt(near_.Get()) != 0) return;
        const char* name = ptsname(near_.Get());
        if (name) far_ = quorva::OpenPath(QString::fromLocal8Bit(name), O_RDWR | O_NOCTTY);
        termios modes{};
        if (far_.IsOpen() && tcgetattr(far_.Get(), &modes) == 0) {
            cfmakeraw(&modes);  // the bytes as written, no line ends added
            tcsetattr(far_.Get(), TCSANOW, &modes);
        }
    }
    bool Open() const { return far_.IsOpen(); }
    int Far() const { return far_.Get(); }
    // Everything drawn so far; the far end stays open, so nothing is lost
    // when the program has ended.
    QByteArray Drawn() const {
        QByteArray drawn;
        fcntl(near_.Get(), F_SETFL, fcntl(near_.Get(), F_GETFL) | O_NONBLOCK);
        char buffer[4096];
        for (;;) {
            const ssize_t got = read(near_.Get(), buffer, sizeof buffer);
            if (got > 0) {
                drawn.append(buffer, got);
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            return drawn;
        }
    }

private:
    quorva::UniqueFd near_;
    quorva::UniqueFd far_;
};

// Standard error on a terminal for a child of the test.
quorva::test::ChildOptions OnTerminal(const Terminal& terminal, const QString& folder) {
    quorva::test::ChildOptions options = quorva::test::InFolder(folder);
    const int far = terminal.Far();
    options.beforeExec = [far] { dup2(far, STDERR_FILENO); };
    return options;
}

struct ModeCase {
    const char* name;
    QStringList arguments;
    int exitCode;
};

// Every mode draws its line in bytes on a terminal, and clears it; standard
// output, a pipe, gets none of it. (How much the line has seen depends on
// the moment of the draw: a run this short is drawn once or twice.)
TEST(ProgressBar, EveryModeShowsBytesOnATerminal) {
    quorva::test::TempFolder folder;
    const QByteArray big = quorva::test::PatternBytes(3 * kMiB);
    folder.Write("big", big);
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(big, QCryptographicHash::Sha256).toHex());
    folder.Write("SHA256SUMS", (sha + "  big\n").toUtf8());
    folder.Write("old/SHA256SUMS", (sha + "  gone\n").toUtf8());  // gone: MOVED to old/moved
    folder.Write("old/moved", big);
    folder.Write("new/SHA256SUMS", QByteArray());
    folder.Write("new/big", big);
    const ModeCase cases[] = {
        {"Blocks", {"big"}, 0},
        {"Sums", {"--sums", "sha256", "big"}, 0},
        {"Check", {"--check", "SHA256SUMS"}, 0},
        {"CheckTree", {"--check", "old/SHA256SUMS", "--tree", "old"}, 1},
        {"Update", {"--update", "new/SHA256SUMS", "new"}, 0},
    };
    const QRegularExpression line(
        QStringLiteral("\\r(\\[[# ]{20}\\] +\\d+%  )?[0-9.]+ (B|KiB|MiB) of [0-9.]+ (B|KiB|MiB)\\+?(  [0-9.]+ [KM]?i?B/s)?\\033\\[K"));
    for (const ModeCase& c : cases) {
        Terminal terminal;
        ASSERT_TRUE(terminal.Open()) << "no pseudo-terminal";
        const quorva::test::ChildRun run =
            quorva::test::RunChild(QUORVA_CLI_PATH, c.arguments, OnTerminal(terminal, folder.Path()));
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
        const QString drawn = QString::fromUtf8(terminal.Drawn());
        const QRegularExpressionMatch shown = line.match(drawn);
        EXPECT_TRUE(shown.hasMatch()) << c.name << ": " << drawn.toStdString();
        EXPECT_TRUE(drawn.indexOf(QStringLiteral("\r\033[K"), shown.capturedEnd()) >= 0) << c.name << ": not cleared";
        EXPECT_FALSE(run.out.contains('\r') || run.out.contains(" of ")) << c.name;
    }
}

// A stream fed a chunk at a time: the line follows it, in MiB, with a "+"
// since a stream's size is known only at its end, and the speed; the list
// line is the stream's digest all the same.
TEST(ProgressBar, FollowsAStreamAsItComes) {
    quorva::test::TempFolder folder;
    Terminal terminal;
    ASSERT_TRUE(terminal.Open()) << "no pseudo-terminal";
    quorva::test::ChildProcess child(QUORVA_CLI_PATH, {"--sums", "sha256", "-"}, OnTerminal(terminal, folder.Path()));
    ASSERT_TRUE(child.Started());
    const QRegularExpression growing(QStringLiteral("[1-9][0-9.]* MiB of [1-9][0-9.]* MiB\\+  [0-9.]+ [KM]?i?B/s"));
    const QByteArray chunk = quorva::test::PatternBytes(kMiB);
    QCryptographicHash sha(QCryptographicHash::Sha256);
    QString drawn;
    // Fed without a pause until a draw shows the stream grown: the bar is
    // drawn again at the first read that comes a redraw interval after the
    // last draw.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!growing.match(drawn).hasMatch() && std::chrono::steady_clock::now() < deadline) {
        if (!child.Feed(chunk)) {  // it ended early: say how
            child.Finish();
            FAIL() << "exit " << child.ExitCode() << "; standard error: "
                   << (drawn + QString::fromUtf8(terminal.Drawn())).toStdString();
        }
        sha.addData(chunk);
        drawn += QString::fromUtf8(terminal.Drawn());
    }
    EXPECT_TRUE(growing.match(drawn).hasMatch()) << drawn.toStdString();
    child.CloseInput();
    ASSERT_TRUE(child.Finish());
    EXPECT_EQ(child.ExitCode(), 0);
    EXPECT_EQ(child.Out(), sha.result().toHex() + "  -\n");
}

}  // namespace
