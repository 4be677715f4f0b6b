/*
 * Settles which digest an untagged line holds by hashing the files it names and comparing values.
 * DecideByFiles hashes one file at a time through HashAlone and hands the results to MatchRows,
 * which sorts a match into strong or weak. Only a strong match settles the kind.
 */
#include "cli/list_algorithm.h"

#include "platform/path_codec.h"
#include "platform/posix_io.h"

#include <QStringList>

#include <cstring>
#include <sys/stat.h>

namespace quorva {

std::optional<DigestKind> LengthRowFor(std::optional<DigestKind> named) {
    if (named) return DigestRowOf(*named).anyLength ? named : std::nullopt;
    for (const DigestRow& row : kDigestTable)
        if (row.anyLength) return row.kind;
    return std::nullopt;
}

QString LengthRowNames() {
    QStringList names;
    for (const DigestRow& row : kDigestTable)
        if (row.anyLength) names.append(QLatin1String(row.name));
    return names.join(QStringLiteral(" or "));
}

// The first matching row in table order fills each slot. Sizes are compared first, so memcmp stays
// within both buffers.
RowMatch MatchRows(const DigestResults& results, const DigestChoice& hashed, const QByteArray& expected) {
    RowMatch match;
    for (const DigestRow& row : kDigestTable) {
        if (!hashed.Has(row.kind)) continue;
        const std::span<const std::uint8_t> value = results.View(row.kind);
        if (qsizetype(value.size()) != expected.size() || std::memcmp(value.data(), expected.constData(), value.size()) != 0)
            continue;
        std::optional<DigestKind>& slot = row.cryptographic ? match.strong : match.weak;
        if (!slot) slot = row.kind;
    }
    return match;
}

// The sink writes into the local outcome, so Drain must come before the return.
DigestOutcome HashAlone(const QString& path, DigestChoice rows, const StopToken& stop) {
    DigestOutcome outcome;
    OutcomeCalls keep;  // outlives the pool
    FilePool alone(ListPoolSettings(1, {}), stop);
    keep.take = [&outcome](const QString&, DigestOutcome&& done) { outcome = std::move(done); };
    alone.SetSink(keep);
    alone.Submit(path, rows);
    alone.Drain();
    return outcome;
}

// A line with a known algorithm keeps its candidates as they are; otherwise a row such as CRC-32
// is dropped, which may leave no rows.
DigestChoice RowsOfLine(const ListLine& line) {
    if (!line.kindFromLength) return line.candidates;
    DigestChoice rows;
    for (const DigestRow& row : kDigestTable)
        if (line.candidates.Has(row.kind) && row.cryptographic) rows.Add(row.kind, line.candidates.Bytes(row.kind));
    return rows;
}

FileDecision DecideByFiles(const std::vector<ListLine>& lines, const StopToken& stop) {
    FileDecision decision;
    for (const ListLine& line : lines) {
        if (stop.Stopped()) break;
        const QString path = PathFromBytes(line.name);
        struct stat info {};
        if (!StatPath(path, info) || !S_ISREG(info.st_mode)) continue;
        // Hashes all candidates, not RowsOfLine's choice, so that a weak match can be seen too.
        const DigestOutcome outcome = HashAlone(path, line.candidates, stop);
        if (!outcome.ok) continue;
        // Set before matching, so files that were read but did not match differ from no file read.
        decision.anyFile = true;
        const RowMatch match = MatchRows(outcome.results, line.candidates, line.digest);
        if (match.strong) {
            decision.kind = match.strong;
            return decision;
        }
        // Keeps the first weak match and goes on, since a later file may still give a strong one.
        if (!decision.weak) decision.weak = match.weak;
    }
    return decision;
}

}  // namespace quorva
