/*
 * Gathers whole lines in pending_ and hands them to the checked output in one piece. Write decides
 * when that happens and Flush does it, for a live sink after each call. The destructor flushes the
 * rest, so the output and the bar must outlive the sink.
 */
#include "cli/output_sink.h"

#include "cli/progress_bar.h"
#include "engine/report_lines.h"
#include "platform/path_codec.h"
#include "platform/posix_io.h"

namespace quorva {

QByteArray TerminalSafe(const QByteArray& lines) {
    QByteArray shown;
    shown.reserve(lines.size());
    qsizetype start = 0;
    while (start < lines.size()) {
        qsizetype end = lines.indexOf('\n', start);
        if (end < 0) end = lines.size();
        // Through the path text, so bytes that are not UTF-8 come back as they were.
        shown += PathToBytes(ShownText(PathFromBytes(lines.mid(start, end - start))));
        if (end < lines.size()) shown += '\n';
        start = end + 1;
    }
    return shown;
}

OutputSink::OutputSink(ConsoleOutput& out, bool live, ProgressBar* bar) : out_(out), live_(live), bar_(bar) {
    sinceFlush_.start();
}

void OutputSink::Write(const QByteArray& lines) {
    pending_ += live_ ? TerminalSafe(lines) : lines;
    if (live_ || pending_.size() >= kBlockBytes || sinceFlush_.elapsed() >= kFlushMilliseconds) Flush();
}

void OutputSink::Flush() {
    // Restarted even with nothing pending, so the age runs from the last flush, not from the first
    // line gathered.
    sinceFlush_.restart();
    if (pending_.isEmpty()) return;
    if (bar_) bar_->Clear();
    if (!out_.Write(pending_)) CancelBlockingIo();
    pending_.clear();
}

}  // namespace quorva
