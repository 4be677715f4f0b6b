#pragma once
// What --check LIST --tree adds to a check: once the list is checked, every
// file below the paths (the current folder when none is given) that the list
// does not name is reported as "name: NEW", and a listed file that is missing
// but whose digest such a new file has as "old: MOVED to new", in place of
// its "FAILED open or read". These lines follow the list's own verdicts: the
// missing files in list order (MOVED, or the check's usual verdict when no new
// file matches), then the new files in walk order (those a MOVED line names
// are not repeated). Names are escaped as in every verdict line: a line that
// holds a backslash, line feed or carriage return in either name opens with a
// backslash and escapes both; with -z names go out as they are.

#include "cli/console_options.h"
#include "cli/list_modes.h"
#include "cli/output_sink.h"
#include "cli/progress_bar.h"
#include "cli/tree_walk.h"
#include "engine/file_pool.h"
#include "engine/folder_walk.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace quorva {

struct ReconcileCounts {
    qint64 added = 0;       // NEW lines
    qint64 moved = 0;       // MOVED lines
    qint64 walkFailed = 0;  // folders below the paths that could not be read
};

// "old: MOVED to new", its end included.
QByteArray MovedLine(std::string_view from, std::string_view to, bool zero);

class TreeReconciler {
public:
    // A missing file no new file matches: the check gives it its usual
    // verdict (error is the errno of its open).
    using MissingHandler = std::function<void(const QByteArray& name, int error)>;

    // paths: none for the current folder; list: the checked list's file,
    // which is never new. The walk begins at once, beside the check.
    TreeReconciler(std::optional<QStringList> paths, std::optional<FileId> list, const StopToken& stop);

    // Every properly formatted line of the list, in order.
    void Listed(const QByteArray& name);
    // A listed file's outcome; true when its verdict waits for the walk
    // (the file is missing).
    // rows: what a moved copy is looked for with (each row at its length).
    bool Defer(const QByteArray& name, const DigestChoice& rows, const QByteArray& digest, const DigestOutcome& outcome);
    // Walks, hashes the new files when a listed file is missing (their
    // progress on bar), and writes the lines (none with --status). jobs: -j.
    ReconcileCounts Finish(OutputSink& out, ProgressBar& bar, const CheckFlags& flags, bool zero, int jobs,
                           const StopToken& stop, const MissingHandler& onMissing);

    // A stop before the walk's end: every missing file held back gets the
    // check's usual verdict, so none goes unsaid.
    void ReleaseMissing(const MissingHandler& onMissing);

private:
    struct Missing {
        QByteArray name;
        DigestChoice rows;
        QByteArray digest;
        int error;
    };
    using DigestKey = QByteArray;  // the kind's index and the digest's length, then the digest

    QHash<DigestKey, std::vector<std::size_t>> HashNewFiles(const std::vector<QString>& files, ProgressBar& bar, int jobs,
                                                            const StopToken& stop) const;

    static std::optional<std::size_t> MatchOf(const Missing& missing, const QHash<DigestKey, std::vector<std::size_t>>& byDigest,
                                              const std::vector<bool>& claimed);

    std::unique_ptr<WalkAhead> walk_;  // null when no path is named (an empty --files0-from)
    const NameKeys keys_;
    QSet<QByteArray> listed_;  // the listed names' keys; the walk adds the new ones
    bool anyListed_ = false;
    bool dotSlash_ = false;    // the list's first name opens with "./"
    std::vector<Missing> missing_;  // in list order
};

}  // namespace quorva
