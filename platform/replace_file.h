#pragma once
// Replacing a file whole: the new content goes to a new file in the target's
// folder, is synced, takes the old file's mode and owner, and is renamed over
// the target in one step. The new file has no name until that step
// (O_TMPFILE, where the file system has it), so a signal or SIGKILL while it
// is written leaves nothing beside the target. Whatever fails on the way, the target is exactly as
// it was and the new file is gone: a full disk or a write error can never
// leave half a file where a whole one stood. Every file the program rewrites
// (saved results, the INI file, the registry hive) is replaced this way.

#include <QString>

#include <functional>
#include <optional>

namespace quorva {

// Writes the new content to fd; false, with errno set, on failure.
using ContentWriter = std::function<bool(int fd)>;

// Where a replace stopped.
enum class ReplaceStep {
    NewFile,  // the target's folder took no new file
    Write,    // writing, syncing or closing the new file
    Rename,   // putting the new file in the target's place
};

struct ReplaceFailure {
    ReplaceStep step = ReplaceStep::NewFile;
    int error = 0;           // the system's errno
    bool replacing = false;  // a file stood at the target, and still stands unchanged
};

// Replaces the file at path with what write puts in, or creates it (mode
// 0666 less the umask) when none is there. A symbolic link at path is
// followed, and the file it leads to is replaced; the link stays. A target
// that is not a regular file (a device, a FIFO) cannot be replaced by a
// rename and is written in place, as opening it for writing would.
std::optional<ReplaceFailure> ReplaceFile(const QString& path, const ContentWriter& write);

}  // namespace quorva
