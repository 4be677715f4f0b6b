#pragma once
// Whether a regular file held still while it was read. One whose size or
// modification time moved, or that gave fewer or more bytes than the size its
// open saw, has digests of no one version of it: the run names it with the
// change (as tar says "file changed as we read it", "File shrank by N
// bytes") and ends with 1, instead of a block or line that looks right.

#include "platform/file_reader.h"

#include <QString>
#include <QtGlobal>

namespace quorva {

struct ReadChange {
    qint64 shrankBy = 0;   // bytes fewer than its size, the file otherwise still
    bool changed = false;  // its size or time moved, or it gave more bytes
    bool Any() const { return changed || shrankBy > 0; }
    // "changed as we read it", or "shrank by N bytes as we read it".
    QString Text() const;
};

// Asked once the file is read to its end (before it is closed): a stream or
// a block device never changes in this sense.
ReadChange ChangeWhileRead(const ReadableFile& file);

}  // namespace quorva
