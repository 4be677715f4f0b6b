#pragma once
// The one rule by which --check, --update and --tree decide the algorithm of
// a list's lines: a line's tag; else -a or the list's name (both given to the
// parser as its ListForm); else, when only the digest's length tells, a file
// the list names, hashed with every row of that length: the cryptographic
// row whose value is the line's. A row a forger can fit (CRC-32, xxHash) is
// never taken from a length alone; it only shows in the message that names
// the option which would check it.

#include "cli/list_lines.h"
#include "engine/digests.h"
#include "engine/file_pool.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorva {

// The digest -l gives a length to: the named one (-a, --sums) when its row
// is of any length, else none; with none named, the first such row (b2sum's).
std::optional<DigestKind> LengthRowFor(std::optional<DigestKind> named);
// The names of the rows -l may go with, for its message ("blake2b").
QString LengthRowNames();

// The rows among those hashed whose value is expected.
struct RowMatch {
    std::optional<DigestKind> strong;  // a cryptographic row
    std::optional<DigestKind> weak;    // one that is not
};
RowMatch MatchRows(const DigestResults& results, const DigestChoice& hashed, const QByteArray& expected);

// One file hashed on its own with rows, outside any run's order.
DigestOutcome HashAlone(const QString& path, DigestChoice rows, const StopToken& stop);

// The rows a line asks its file to be hashed with: its own row, or for a line
// that only its length tells, every cryptographic row of that length (the
// rows a match may come from).
DigestChoice RowsOfLine(const ListLine& line);

// What deciding a list's algorithm from its files came to.
struct FileDecision {
    std::optional<DigestKind> kind;  // the cryptographic row a file matched
    std::optional<DigestKind> weak;  // else a row no length alone may choose
    bool anyFile = false;            // some listed file could be read
};

// Tries the lines (untagged, of one length, in list order) against their
// files until one matches; a file that is not regular is passed over.
FileDecision DecideByFiles(const std::vector<ListLine>& lines, const StopToken& stop);

}  // namespace quorva
