#pragma once
// --files0-from=F: the names a run takes, read from F ("-": standard input)
// instead of the command line, each ended by a NUL byte (the last one may
// lack it), as `find -print0` writes them and du and wc take them. Any byte
// but NUL may stand in a name, a line feed included.
//
// An empty name ("a\0\0b") cannot name a file: it is reported as
// "quorva-cli: F:N: invalid zero-length file name" (N counting from 1) and
// left out, and the run goes on with the rest. When the names come from
// standard input, a name "-" cannot mean it, and is refused the same way.

#include <QString>
#include <QStringList>

#include <optional>

namespace quorva {

struct NamesFromFile {
    QStringList names;  // in order, the refused ones left out
    int refused = 0;    // entries reported and left out
};

// Nothing, after saying why on standard error, when F cannot be read.
std::optional<NamesFromFile> ReadNamesFrom(const QString& source);

}  // namespace quorva
