#include "cli/output_sink.h"

#include "platform/error_text.h"

#include <cerrno>

namespace quorva {

void OutputSink::Write(const QByteArray& bytes) {
    if (error_ != 0) return;
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), out_) != std::size_t(bytes.size()))
        error_ = errno != 0 ? errno : EIO;
}

bool OutputSink::Flush() {
    if (error_ == 0 && std::fflush(out_) != 0) error_ = errno != 0 ? errno : EIO;
    return error_ == 0;
}

int ReportWriteError(const OutputSink& sink) {
    std::fprintf(stderr, "quorva-cli: write error: %s\n", ReasonText(sink.error()).toLocal8Bit().constData());
    return 1;
}

}  // namespace quorva
