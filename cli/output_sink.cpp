#include "cli/output_sink.h"

namespace quorva {
namespace {
constexpr qsizetype kBlockBytes = 64 * 1024;
}  // namespace

void OutputSink::Write(const QByteArray& bytes) {
    pending_ += bytes;
    if (pending_.size() >= kBlockBytes) Flush();
}

void OutputSink::Flush() {
    if (pending_.isEmpty()) return;
    (void)out_.Write(pending_);
    pending_.clear();
}

}  // namespace quorva
