#pragma once
// The words of a folder walk: what a walk does after an entry, which rules it
// keeps, and the steps it gives.

#include "engine/stop_token.h"

#include <QString>

#include <functional>

namespace quorva {

// What a walk does after an entry: go on, or end at that entry.
enum class WalkState { Continue, Quit };

// Called once for every entry the walk examines; Quit ends the walk at that
// entry (the window pumps its events here and quits on a close request).
using WalkEntryCallback = std::function<WalkState()>;

// A walk that goes on until the stop is asked.
inline WalkEntryCallback WalkUntil(const StopToken& stop) {
    return [&stop] { return stop.Stopped() ? WalkState::Quit : WalkState::Continue; };
}

// Why a manifest walk left something out.
enum class ManifestSkip {
    TheOutput,  // the file the manifest itself is written to
    NotAFile,   // a FIFO, socket or character device met inside a folder
};

// One step of a walk, in list order: a file to list, a folder that could not
// be opened or read (listed in its place with its errno, as WalkFailures
// records it), or something a manifest leaves out (where AddManifestPaths
// tells onSkipped).
struct WalkStep {
    enum class Kind { File, Failure, Skipped };
    Kind kind = Kind::File;
    QString path;
    int error = 0;                               // Failure: the errno
    ManifestSkip skip = ManifestSkip::NotAFile;  // Skipped: why
    // A manifest's file that could not be looked at (a named path that names
    // nothing, a broken link): the errno. It is listed all the same, so that
    // its reading says what is wrong; a tree held against a list says it here.
    int lookError = 0;
};

// Which rules a walk keeps: AddPaths' (the window's list and quorva-cli's
// blocks) or AddManifestPaths' (checksum lists).
enum class WalkStyle { List, Manifest };

}  // namespace quorva
