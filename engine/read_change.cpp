#include "engine/read_change.h"

namespace quorva {

QString ReadChange::Text() const {
    if (!changed && shrankBy > 0) return QStringLiteral("shrank by %1 bytes as we read it").arg(shrankBy);
    return QStringLiteral("changed as we read it");
}

ReadChange ChangeWhileRead(const ReadableFile& file) {
    ReadChange change;
    const qint64 size = file.SizeAtOpen();
    if (size < 0) return change;
    const qint64 read = file.BytesRead();
    const ReadableFile::Now again = file.LookAgain();  // one fstat serves both questions
    const qint64 now = again.size;
    // A file of procfs says 0 bytes and gives its text: only one whose size
    // then moves has grown.
    if (read > size && (size > 0 || again.moved)) {
        change.changed = true;
    } else if (read > size) {
        return change;
    } else if (now >= 0 && now < size && read == now) {
        change.shrankBy = size - read;  // cut short while it was read
    } else if (again.moved) {
        change.changed = true;
    } else if (read < size) {
        change.shrankBy = size - read;  // a store that serves less than it says
    }
    return change;
}

}  // namespace quorva
