// --update: adding the files a checksum list does not name.

#include "cli/update_mode.h"

#include "cli/list_algorithm.h"
#include "cli/list_form.h"
#include "cli/list_lines.h"
#include "cli/progress_bar.h"
#include "cli/run_report.h"
#include "cli/sums_line.h"
#include "cli/tree_walk.h"
#include "engine/file_pool.h"
#include "platform/error_text.h"
#include "platform/path_codec.h"
#include "platform/posix_io.h"
#include "platform/replace_file.h"


#include <algorithm>
#include <cerrno>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorva {
namespace {

// Untagged lines whose algorithm only their length tells: so many of their
// files are tried, in list order, before the list is refused.
constexpr std::size_t kDecidingLines = 8;

// A line that names a file: where it stands in the list, line end included.
struct ListedEntry {
    qsizetype begin = 0;
    qsizetype end = 0;
    QByteArray name;
};

// A name's key (NameKeys) as 128 bits of XXH128: a 2,000,000-line list
// keeps 32 MB of keys instead of its names; two keys of different names meet
// once in about 10^26 runs of that size.
using KeyDigest = std::pair<quint64, quint64>;

struct KeyDigestHash {
    std::size_t operator()(const KeyDigest& key) const { return std::size_t(key.first); }
};

class KeyDigester {
public:
    KeyDigest Of(const QByteArray& key) {
        set_.Reset();
        set_.Update(key.constData(), std::size_t(key.size()));
        set_.Final(results_);
        const std::span<const std::uint8_t> value = results_.View(DigestKind::XXH128);
        KeyDigest digest{};
        for (std::size_t i = 0; i < 8; ++i) {
            digest.first = digest.first << 8 | value[i];
            digest.second = digest.second << 8 | value[8 + i];
        }
        return digest;
    }

private:
    DigestSet set_{DigestChoice::Only(DigestKind::XXH128)};
    DigestResults results_;
};

// The list is read in pieces of this size, never held whole.
constexpr std::size_t kListPieceBytes = 1024 * 1024;

struct ListContent {
    UniqueFd fd;           // open from the read to the write, which copies its bytes
    qint64 size = 0;       // bytes read
    char lastByte = 0;
    bool sawNul = false, sawLineFeed = false, sawCrLf = false;
    std::optional<FileId> id;
    std::vector<ListedEntry> entries;  // with --prune
    std::vector<KeyDigest> keys;       // sorted once the list is read
    std::optional<ListLineForm> form;  // learnt from its first line
    bool hasEntries = false;
    // Its first entry: the line (without its end), its end and its reading.
    QByteArray firstLine;
    QByteArray firstEnd;
    ListLine first;
    // The first lines of the first one's length, when only that length tells
    // the algorithm: their files decide it.
    std::vector<ListLine> deciding;
    qint64 badLines = 0;  // improperly formatted, as --check counts them
    bool dotSlash = false;  // its first name opens with "./"
};

class UpdateRun : private OutcomeSink {
public:
    UpdateRun(const UpdateRequest& request, const StopToken& stop)
        : request_(request), stop_(stop), listName_(PathToBytes(request.list)), bar_(ProgressBar::TerminalOrNull()) {}

    int Run() {
        if (!ReadList() || !FindForm()) return stop_.Stopped() ? Stopped() : 1;
        if (list_.badLines > 0)
            Say(QStringLiteral("%1 %2 improperly formatted; %3 left as %4")
                    .arg(list_.badLines)
                    .arg(list_.badLines == 1 ? QStringLiteral("line") : QStringLiteral("lines"),
                         list_.badLines == 1 ? QStringLiteral("it is") : QStringLiteral("they are"),
                         list_.badLines == 1 ? QStringLiteral("it was") : QStringLiteral("they were")));
        // Said before anything is hashed, rather than as a failure on the first file.
        if (FirstUnavailable(list_.form->Choice())) throw DigestUnavailable(list_.form->kind);
        WalkedFiles walk;
        if (walk_ && !walk_->Take(list_.dotSlash, walk)) return Stopped();
        KeepNewFiles(walk);
        if (!HashNewFiles(walk)) return Stopped();
        if (request_.prune) Prune();
        if ((!added_.isEmpty() || !pruned_.empty()) && !WriteList()) return 1;
        return failures_ > 0 ? 1 : 0;
    }

private:
    void Say(const QString& reason) const { ReportProblem(ShownName(View(listName_)), reason); }

    int Stopped() {
        bar_.Clear();
        Say(QStringLiteral("stopped; the list is left as it was"));
        return kExitStopped;
    }

    bool ReadList() {
        if (request_.list == u"-") {
            Say(QStringLiteral("standard input cannot be updated; name the list's file"));
            return false;
        }
        // Non-blocking: a FIFO is no list to replace, and must not hold the run.
        list_.fd = OpenPath(request_.list, O_RDONLY | O_NOCTTY | O_NONBLOCK);
        struct stat info {};
        if (!list_.fd.IsOpen() || !StatOpen(list_.fd.Get(), info)) return Unreadable(errno);
        if (!S_ISREG(info.st_mode)) {
            Say(QStringLiteral("not a regular file; only a list in a file can be updated"));
            return false;
        }
        list_.id = FileIdOf(info);
        StartWalk();
        return ReadLines();
    }

    bool Unreadable(int error) {
        Say(ReasonText(error));
        return false;
    }

    // What failed: a list the user may write can still sit in a folder that
    // takes no new file, which replacing it whole needs.
    bool Unwritable(const ReplaceFailure& failure) {
        const QString what = failure.step == ReplaceStep::NewFile && failure.replacing
                                 ? QStringLiteral("its folder takes no new file beside it")
                                 : QStringLiteral("cannot be written");
        Say(QStringLiteral("%1: %2; the list is left as it was").arg(what, ReasonText(failure.error)));
        return false;
    }

    // Every line through --check's reader, so that both see the same names;
    // the list in pieces, a line held only while it spans two.
    bool ReadLines() {
        ListForm form;
        form.zero = request_.zero;
        form.kind = request_.algorithm ? request_.algorithm : KindFromFileName(View(listName_));
        form.forced = request_.algorithm.has_value();
        ListLineParser parser(form);
        const char end = request_.zero ? '\0' : '\n';
        std::vector<char> piece(kListPieceBytes);
        QByteArray pending;  // a line begun in an earlier piece
        for (;;) {
            const qint64 got = ReadFull(list_.fd.Get(), piece.data(), piece.size());
            if (got < 0) return Unreadable(errno);
            if (got == 0) break;
            const std::string_view bytes(piece.data(), std::size_t(got));
            Notice(bytes);
            for (std::size_t from = 0; from < bytes.size();) {
                const std::size_t stop = bytes.find(end, from);
                if (stop == std::string_view::npos) {
                    pending.append(bytes.data() + from, qsizetype(bytes.size() - from));
                    break;
                }
                const qint64 next = list_.size + qint64(stop) + 1;
                if (pending.isEmpty()) {
                    OnLine(parser, bytes.substr(from, stop + 1 - from), next);
                } else {
                    pending.append(bytes.data() + from, qsizetype(stop + 1 - from));
                    OnLine(parser, View(pending), next);
                    pending.clear();
                }
                from = stop + 1;
            }
            list_.size += got;
            list_.lastByte = bytes.back();
        }
        if (!pending.isEmpty()) OnLine(parser, View(pending), list_.size);
        std::sort(list_.keys.begin(), list_.keys.end());
        return true;
    }

    void Notice(std::string_view bytes) {
        list_.sawNul = list_.sawNul || bytes.find('\0') != std::string_view::npos;
        list_.sawLineFeed = list_.sawLineFeed || bytes.find('\n') != std::string_view::npos;
        list_.sawCrLf = list_.sawCrLf || bytes.find("\r\n") != std::string_view::npos ||
                        (list_.lastByte == '\r' && bytes.front() == '\n');
    }

    // One line, its end included (none for a last line without one), which
    // ends at byte next of the list.
    void OnLine(ListLineParser& parser, std::string_view withEnd, qint64 next) {
        const qint64 begin = next - qint64(withEnd.size());
        const char end = request_.zero ? '\0' : '\n';
        const std::size_t mark = begin == 0 && withEnd.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;  // a byte order mark
        std::string_view line = withEnd.substr(mark);
        if (!line.empty() && line.back() == end) line.remove_suffix(1);
        if (end == '\n' && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view lineEnd = withEnd.substr(mark + line.size());
        const ListLine parsed = parser.Parse(line);
        if (parsed.kind == ListLine::Kind::Entry)
            Listed(parsed, line, lineEnd, qsizetype(begin), qsizetype(next));
        else if (parsed.kind == ListLine::Kind::Bad)
            ++list_.badLines;
    }

    void Listed(const ListLine& parsed, std::string_view line, std::string_view lineEnd, qsizetype begin, qsizetype end) {
        if (!list_.hasEntries) {
            list_.dotSlash = parsed.name.startsWith("./");
            list_.firstLine = QByteArray(line.data(), qsizetype(line.size()));
            list_.firstEnd = lineEnd.empty() ? QByteArray(request_.zero ? QByteArray(1, '\0') : "\n")
                                             : QByteArray(lineEnd.data(), qsizetype(lineEnd.size()));
            list_.first = parsed;
        }
        list_.hasEntries = true;
        if (list_.first.kindFromLength && parsed.kindFromLength && parsed.digest.size() == list_.first.digest.size() &&
            list_.deciding.size() < kDecidingLines)
            list_.deciding.push_back(parsed);
        list_.keys.push_back(digester_.Of(keys_.KeyOf(parsed.name)));
        if (request_.prune) list_.entries.push_back({.begin = begin, .end = end, .name = parsed.name});
    }

    // The form of the list's first entry, in the algorithm --check verifies
    // its lines with (a file decides where only the length tells); a list
    // without a line yet takes the form asked for. Where the algorithm or the
    // form cannot be told, nothing is added that might read differently.
    bool FindForm() {
        if (request_.zero && !list_.sawNul && list_.sawLineFeed)
            return Refuse(QStringLiteral("its lines end with line feeds, not NUL as -z reads them"));
        if (!list_.hasEntries && list_.badLines > 0) return Refuse(QStringLiteral("no properly formatted checksum lines found"));
        if (!list_.hasEntries) return FormOfEmptyList();
        if (list_.first.kindFromLength && !DecideByFiles()) return false;
        list_.form = FormOfLine(View(list_.firstLine), list_.first, list_.firstEnd);
        if (!list_.form) return Refuse(QStringLiteral("its lines are in no form quorva-cli writes"));
        return true;
    }

    bool Refuse(const QString& reason) {
        Say(reason + QStringLiteral("; nothing added"));
        return false;
    }

    // Only the digests' length tells the algorithm: the list's files decide,
    // as --check decides.
    bool DecideByFiles() {
        const StopToken& stop = stop_;
        const FileDecision decision = quorva::DecideByFiles(list_.deciding, stop);
        const int bits = int(list_.first.digest.size() * 8);
        if (decision.kind) {
            list_.first.digestKind = *decision.kind;
            return true;
        }
        if (stop.Stopped()) return false;
        if (decision.weak)
            return Refuse(QStringLiteral("its %1-bit digests match %2, which is not taken from a digest's length alone "
                                         "(to add to it: -a %3)")
                              .arg(bits)
                              .arg(DigestDisplayName(*decision.weak, std::size_t(bits / 8)),
                                   QLatin1String(DigestRowOf(*decision.weak).name)));
        if (decision.anyFile)
            return Refuse(QStringLiteral("no listed file matches its %1-bit digests by any algorithm of that length; "
                                         "choose one with -a").arg(bits));
        return Refuse(QStringLiteral("no listed file can be read to tell the algorithm of its %1-bit digests; "
                                     "choose one with -a").arg(bits));
    }

    bool FormOfEmptyList() {
        const std::optional<DigestKind> kind = request_.algorithm ? request_.algorithm : KindFromFileName(View(listName_));
        if (!kind) {
            Say(QStringLiteral("neither a line nor the name tells the algorithm; choose one with -a"));
            return false;
        }
        ListLineForm form;
        form.kind = *kind;
        form.style = StyleFor(*kind, false);
        form.upperHex = form.style == SumsStyle::Sfv;
        form.lineEnd = request_.zero ? QByteArray(1, '\0') : list_.sawCrLf ? QByteArray("\r\n") : QByteArray("\n");
        list_.form = form;
        return true;
    }

    // The tree is walked beside the list's reading: the paths and the list's
    // file are known once it is open.
    void StartWalk() {
        if (request_.paths && request_.paths->isEmpty()) return;  // an empty --files0-from: nothing to walk
        walk_ = std::make_unique<WalkAhead>(TreeWalkRules{.paths = request_.paths.value_or(QStringList{}),
                                                          .list = list_.id,
                                                          .dotSlash = true,
                                                          .keep = {},
                                                          .onNotAFile = {}},
                                            stop_);
    }

    // The files no line names, each once, in walk order (and the folders
    // that could not be read, in their places).
    void KeepNewFiles(WalkedFiles& walk) {
        std::unordered_set<KeyDigest, KeyDigestHash> added;
        std::size_t kept = 0;
        for (WalkedFile& file : walk) {
            if (file.error == 0) {
                const KeyDigest key = digester_.Of(keys_.KeyOf(file.name));
                if (std::binary_search(list_.keys.begin(), list_.keys.end(), key) || !added.insert(key).second) continue;
                file.path = PathFromBytes(file.name);
            }
            walk[kept++] = std::move(file);
        }
        walk.resize(kept);
    }

    // The new files hashed in walk order; a folder that could not be read is
    // named in its place.
    bool HashNewFiles(WalkedFiles& walk) {
        const StopToken& stop = stop_;
        std::vector<QString> files;
        for (const WalkedFile& file : walk)
            if (file.error == 0) files.push_back(file.path);
        const StorageTraits storage = StorageOfFiles(files);
        FilePool hasher(ListPoolSettings(JobsForBatch(request_.jobs, files), storage), stop);
        hasher_ = &hasher;
        hasher.SetSink(*this);
        for (std::size_t i = 0; i < walk.size() && !stop_.Stopped(); ++i) {
            if (walk[i].error != 0) {
                hasher.Drain();
                Fail(walk[i].name, ReasonText(walk[i].error));
                continue;
            }
            pending_.push_back(std::move(walk[i].name));
            hasher.Submit(walk[i].path, list_.form->Choice());
        }
        submittedAll_ = true;
        hasher.Drain();
        hasher_ = nullptr;
        bar_.Clear();
        return !stop_.Stopped();
    }

    void Take(const QString&, DigestOutcome&& outcome) override { OnOutcome(std::move(outcome)); }
    void Idle() override { DrawBar(); }

    void OnOutcome(DigestOutcome&& outcome) {
        const QByteArray name = pending_.takeFirst();
        if (!outcome.ok) {
            // error 0: stopped; the run says so once, for the whole list.
            if (outcome.error != 0)
                Fail(name, outcome.opened && !outcome.change.Any() ? QStringLiteral("read failed: ") + outcome.Reason()
                                                                   : outcome.Reason());
        } else if (std::optional<QByteArray> line = FormatListLine(*list_.form, View(name), outcome.results.Bytes(list_.form->kind))) {
            added_ += *line;
        } else {
            Fail(name, QStringLiteral("an SFV line cannot hold this name; not added"));
        }
        if (bar_.Due()) DrawBar();
    }

    void DrawBar() {
        if (bar_.Due() && hasher_) bar_.DrawBytes(PoolByteCount(*hasher_, submittedAll_, pending_.size()));
    }

    void Fail(const QByteArray& name, const QString& reason) {
        bar_.Clear();
        ReportProblem(ShownName(View(name)), reason);
        ++failures_;
    }

    // A listed file is gone when nothing stands at its name any more; one
    // that cannot be looked at (a folder without permission) is kept.
    void Prune() {
        for (std::size_t i = 0; i < list_.entries.size(); ++i) {
            struct stat info {};
            const QByteArray& name = list_.entries[i].name;
            if (StatPath(PathFromBytes(name), info) || (errno != ENOENT && errno != ENOTDIR)) continue;
            pruned_.push_back(i);
            ReportProblem(ShownName(View(name)), QStringLiteral("gone; its line is removed"));
        }
    }

    // The list's own bytes from..to, as they were read, into the new list.
    bool CopyList(int out, qint64 from, qint64 to) {
        std::vector<char> piece(std::size_t(std::min<qint64>(to - from, qint64(kListPieceBytes))));
        while (from < to) {
            const qint64 got = PreadFull(list_.fd.Get(), piece.data(), std::size_t(std::min<qint64>(to - from, qint64(piece.size()))), from);
            if (got <= 0) {
                if (got == 0) errno = EIO;  // cut short since it was read
                return false;
            }
            if (!WriteAll(out, piece.data(), std::size_t(got))) return false;
            from += got;
        }
        return true;
    }

    bool WriteList() {
        const std::optional<ReplaceFailure> failure = ReplaceFile(request_.list, [this](int fd) {
            qint64 from = 0;
            for (const std::size_t i : pruned_) {
                const ListedEntry& entry = list_.entries[i];
                if (!CopyList(fd, from, entry.begin)) return false;
                from = entry.end;
            }
            if (!CopyList(fd, from, list_.size)) return false;
            if (added_.isEmpty()) return true;
            // A last line without its end would run into the first new one.
            const char end = list_.form->lineEnd.back();
            if (list_.size > 0 && list_.lastByte != end && !WriteAll(fd, list_.form->lineEnd)) return false;
            return WriteAll(fd, added_);
        });
        return !failure || Unwritable(*failure);
    }

    const UpdateRequest& request_;
    const StopToken& stop_;
    const QByteArray listName_;
    const NameKeys keys_;
    ProgressBar bar_;
    ListContent list_;
    QList<QByteArray> pending_;     // submitted names, in order
    QByteArray added_;              // the new lines
    std::vector<std::size_t> pruned_;  // entries removed, in list order
    int failures_ = 0;
    KeyDigester digester_;
    std::unique_ptr<WalkAhead> walk_;  // from the list's opening on
    FilePool* hasher_ = nullptr;  // while the new files are hashed
    bool submittedAll_ = false;   // every new file is submitted
};

}  // namespace

int RunUpdateMode(const UpdateRequest& request, const StopToken& stop) {
    return UpdateRun(request, stop).Run();
}

}  // namespace quorva
