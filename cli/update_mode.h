#pragma once
// quorva-cli --update LIST [PATH...]: brings a checksum list up to date with a
// tree. The list's algorithm and form come from the list itself (as --check
// reads it); every file below the paths (the current folder when none is
// given) that no line names gets a line in that form, in walk order, after
// the list's own lines, which stay byte for byte. With prune, the lines of
// listed files that are gone are removed, each named on standard error.
//
// The list is replaced whole or not at all (platform/replace_file.h): a list
// that cannot be read or written, or a stop, leaves it as it was, and so does
// a run with nothing to add or remove. A file that cannot be read is named
// with its reason and left out; the run still updates the list with the rest
// and ends with 1.

#include "cli/list_modes.h"
#include "engine/digests.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quorva {

struct UpdateRequest {
    QString list;
    std::optional<QStringList> paths;  // none: the current folder
    bool prune = false;
    // -a: the algorithm of every line, as with --check; for a list without a
    // line yet, the algorithm when its name does not tell it (its lines are
    // then GNU's, SFV for CRC-32).
    std::optional<DigestKind> algorithm;
    bool zero = false;  // -z: the list's lines end with NUL, names unescaped
    int jobs = 0;       // -j: files hashed at once; 0 chooses from the machine
};

int RunUpdateMode(const UpdateRequest& request, const StopToken& stop);

}  // namespace quorva
