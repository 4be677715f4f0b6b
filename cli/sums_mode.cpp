// --sums: a checksum file for the named files and folders.

#include "cli/checksum_modes.h"
#include "cli/file_hasher.h"
#include "cli/output_sink.h"
#include "cli/sums_line.h"
#include "engine/folder_walk.h"
#include "platform/error_text.h"
#include "platform/path_codec.h"

#include <cstdio>

namespace quorva {
namespace {

void ReportFile(const QByteArray& name, const QString& reason) {
    std::fprintf(stderr, "quorva-cli: %s: %s\n", ShownName(View(name)).constData(),
                 reason.toLocal8Bit().constData());
}

}  // namespace

int RunSumsMode(const TConsoleOptions& options, TConsoleOutput& output, const StopRequest& stop) {
    QStringList files;
    TWalkFailures walkFailures;
    if (!AddPaths(options.paths, files, walkFailures, [&] { return !stop(); })) return kExitStopped;

    OutputSink out(output);
    const DigestKind kind = options.sumsKind;
    const SumsFormat format = SumsFormatFor(kind, options.tag, options.binary, options.zero);
    int failures = 0;
    qsizetype next = 0;  // the file whose outcome comes next
    const auto onOutcome = [&](HashOutcome&& outcome) {
        const QByteArray name = PathToBytes(files[next++]);
        if (!outcome.ok) {
            if (outcome.error == 0) return;  // stopped
            out.Flush();
            ReportFile(name, outcome.opened ? QStringLiteral("read failed: ") + ReasonText(outcome.error)
                                            : ReasonText(outcome.error));
            ++failures;
        } else if (std::optional<QByteArray> line = FormatSumsLine(format, kind, View(name), outcome.digest)) {
            out.Write(*line);
        } else {
            out.Flush();
            ReportFile(name, QStringLiteral("an SFV line cannot hold this name (use --tag)"));
            ++failures;
        }
    };
    const auto ending = [&] { return stop() || out.Failed(); };
    {
        FileHasher hasher(onOutcome, ending);
        for (qsizetype i = 0; i < files.size() && !ending(); ++i) {
            if (const int error = walkFailures.ErrorAt(i)) {
                // A folder the walk could not read: said in its place, in order.
                hasher.Drain();
                out.Flush();
                ReportFile(PathToBytes(files[i]), ReasonText(error));
                ++failures;
                ++next;
                continue;
            }
            hasher.Submit(files[i], kind);
        }
        hasher.Drain();
    }
    out.Flush();
    if (stop()) return kExitStopped;
    return failures > 0 ? 1 : 0;
}

}  // namespace quorva
