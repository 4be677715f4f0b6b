/*
 * Decides which bytes of a checksum list may be parsed. ReadListText first has a ListSignature
 * load the key and any detached signature, because these settle whether the list can be streamed
 * or must be read whole. With neither, a scan for an embedded mark makes that choice. A list read
 * whole goes to Check, which picks the verifier by where the signature was and by its kind. Each
 * verifier ends in Good, which hands back the verified text, or in a refused ListText, whose
 * reason goes out through Refuse.
 */
#include "cli/signed_list.h"

#include "cli/clearsigned_text.h"
#include "cli/ed25519_signature.h"
#include "cli/openpgp_check.h"
#include "cli/run_report.h"
#include "cli/sums_line.h"
#include "platform/error_text.h"
#include "platform/path_codec.h"
#include "platform/posix_io.h"

#include <sodium.h>

#include <cerrno>
#include <optional>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>

namespace quorva {
namespace {

constexpr std::size_t kReadBytes = 64 * 1024;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The scanner decides by these whether a list is read whole, and FirstMark tests the same two by
// name. Keep both in step: a mark known to one alone would let a list through as unsigned.
constexpr std::string_view kMarks[] = {kClearsignHeader, kUntrustedComment};
// Enough of a stream's first bytes to tell whether it opens with a mark.
constexpr qsizetype kPeekBytes = 64;

// Picks the verifier. Ed25519 stands for minisign and signify alike; the parsed signature's form
// tells them apart later.
enum class KeyKind { OpenPgp, Ed25519 };

// The view borrows the array's memory, so it must not outlive bytes or a change to them.
std::string_view ViewOf(const QByteArray& bytes) { return {bytes.constData(), std::size_t(bytes.size())}; }

QString Shown(const QString& path) { return QString::fromUtf8(ShownName(ViewOf(PathToBytes(path)))); }

// The shift turns bytes into whole MiB: 128 * 1024 * 1024 is shown as 128. A limit that is not a
// multiple of 1 MiB would be shown rounded down.
QString TooLarge(qint64 limit) { return QStringLiteral("larger than %1 MiB, more than a signature check reads").arg(limit >> 20); }

// Reads the rest of fd into into, up to limit bytes in all.
bool ReadRest(int fd, qint64 limit, QByteArray& into, QString& problem) {
    std::vector<char> buffer(kReadBytes);
    for (;;) {
        const qint64 got = ReadSome(fd, buffer.data(), buffer.size());
        if (got < 0) {
            problem = ReasonText(errno);
            return false;
        }
        if (got == 0) return true;
        // Counts what into held before the call, such as a stream's first bytes. Testing before
        // the append keeps into within the limit; a file of exactly limit bytes passes, as the
        // next read gives 0.
        if (into.size() + got > limit) {
            problem = TooLarge(limit);
            return false;
        }
        into.append(buffer.data(), qsizetype(got));
    }
}

// A signature or key file, read whole; absent: no bytes and no problem.
struct FileBytes {
    std::optional<QByteArray> bytes;
    QString problem;
};

FileBytes ReadSmallFile(const QString& path, qint64 limit) {
    FileBytes file;
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. Both are turned away below as not regular.
    const UniqueFd fd = OpenPath(path, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (!fd.IsOpen()) {
        // A missing file leaves problem empty, so the search by suffix can go on to the next name.
        // Callers whose file was named by the user supply the ENOENT reason themselves.
        if (errno != ENOENT) file.problem = ReasonText(errno);
        return file;
    }
    struct stat info {};
    if (!StatOpen(fd.Get(), info)) {
        file.problem = ReasonText(errno);
        return file;
    }
    if (!S_ISREG(info.st_mode)) {
        file.problem = QStringLiteral("not a regular file");
        return file;
    }
    // Spares reading a file already known to be too big. ReadRest applies the limit again, since
    // the file may grow after this look.
    if (info.st_size > limit) {
        file.problem = TooLarge(limit);
        return file;
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(info.st_size));
    // bytes is set after a complete read alone, so a caller cannot take part of a file for the
    // whole.
    if (ReadRest(fd.Get(), limit, bytes, file.problem)) file.bytes = std::move(bytes);
    return file;
}

KeyKind KindOfSignature(const QByteArray& bytes) {
    // Whatever lacks the comment line counts as OpenPGP, an empty or damaged file included; the
    // OpenPGP check then has to refuse it.
    return bytes.startsWith(QByteArray(kUntrustedComment.data(), qsizetype(kUntrustedComment.size()))) ? KeyKind::Ed25519
                                                                                                       : KeyKind::OpenPgp;
}

// --key's file: an Ed25519 key when it reads as one.
struct TrustedKey {
    KeyKind kind = KeyKind::OpenPgp;
    QByteArray bytes;
    // Set exactly when kind is Ed25519; Ed25519() tests this field rather than kind before it uses
    // the key.
    std::optional<Ed25519Key> ed25519;
};

struct Detached {
    QString name;  // as shown
    QByteArray bytes;
    KeyKind kind;
};

// Where an embedded signature opens, if the list holds one.
struct Mark {
    enum class Kind { None, Clearsigned, Signify } kind = Kind::None;
    // Offset of the mark itself, after a byte order mark: 3 when a first line has one, else where
    // the line starts.
    std::size_t at = 0;
};

Mark FirstMark(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = bytes.find('\n', at);
        std::string_view line = bytes.substr(at, (end == std::string_view::npos ? bytes.size() : end) - at);
        // A byte order mark is skipped in the first line alone; further down it is ordinary text
        // and hides a mark behind it. SignatureMarkScanner keeps the same rule.
        const std::size_t skipped = at == 0 && line.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
        line.remove_prefix(skipped);
        if (line.starts_with(kClearsignHeader)) return {Mark::Kind::Clearsigned, at + skipped};
        if (line.starts_with(kUntrustedComment)) return {Mark::Kind::Signify, at + skipped};
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return {};
}

qint64 LinesWithText(std::string_view bytes) {
    qint64 lines = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        // Without a further line feed, find gives npos and min turns it into the size; at then
        // becomes size + 1 and ends the loop. For "a\n \t\nb" the lines end at 1, 4 and 6, and the
        // blank middle one is not counted, giving 2.
        const std::size_t end = std::min(bytes.find('\n', at), bytes.size());
        if (bytes.substr(at, end - at).find_first_not_of(" \t\r") != std::string_view::npos) ++lines;
        at = end + 1;
    }
    return lines;
}

// One list's check: what it says, and the text it gives.
class ListSignature {
public:
    ListSignature(const QByteArray& listName, const SignatureChoice& choice, const StopToken& stop)
        : listName_(listName), choice_(choice), stop_(stop) {}

    // Reads --key and the detached signature, if any; false once refused.
    bool FindFiles() {
        // The key comes first because the search by suffix below compares each signature's kind
        // with the key's.
        if (!choice_.key.isEmpty() && !ReadKey()) return false;
        if (!choice_.signature.isEmpty()) {
            FileBytes file = ReadSmallFile(choice_.signature, kSignatureMaxBytes);
            // A file the user named must exist, so its absence refuses the list here, while a
            // missing neighbour is just passed over.
            if (!file.bytes)
                return Refuse(QStringLiteral("--signature %1: %2").arg(Shown(choice_.signature),
                                                                       file.problem.isEmpty() ? ReasonText(ENOENT) : file.problem));
            // Found before the bytes are moved into detached_; afterwards there would be nothing
            // left to look at. The kind is not compared with --key's here: a mismatch is refused,
            // with its reason, by the verifier.
            const KeyKind kind = KindOfSignature(*file.bytes);
            detached_ = Detached{Shown(choice_.signature), std::move(*file.bytes), kind};
            return true;
        }
        // Standard input has no name to put a suffix on.
        if (listName_ == "-") return true;
        for (const char* suffix : kSignatureSuffixes) {
            const QString path = PathFromBytes(listName_ + suffix);
            FileBytes file = ReadSmallFile(path, kSignatureMaxBytes);
            // A neighbour that exists but cannot be read refuses the list. Passing over it would
            // treat a list that has a signature as one without.
            if (!file.problem.isEmpty()) return Refuse(QStringLiteral("%1: %2").arg(Shown(path), file.problem));
            if (!file.bytes) continue;
            const KeyKind kind = KindOfSignature(*file.bytes);
            if (key_ && kind != key_->kind) continue;  // another kind than --key's: not this key's signature
            detached_ = Detached{Shown(path), std::move(*file.bytes), kind};
            return true;
        }
        // Finding nothing is no refusal yet: the list may hold its own signature, which Check
        // looks for.
        return true;
    }

    // Whether the list must be read whole before anything is checked.
    bool NeedsWhole() const { return detached_.has_value() || choice_.Asked(); }

    // The whole list's bytes checked: the text to use, or refused.
    ListText Check(QByteArray bytes) {
        const Mark mark = FirstMark(ViewOf(bytes));
        // An embedded signature goes before a neighbour found by suffix, but --signature goes
        // before both: the list's bytes are then verified as they stand, marks and all.
        if (mark.kind != Mark::Kind::None && choice_.signature.isEmpty())
            return mark.kind == Mark::Kind::Clearsigned ? Clearsigned(bytes) : EmbeddedSignify(bytes, mark.at);
        if (detached_) return detached_->kind == KeyKind::OpenPgp ? DetachedOpenPgp(std::move(bytes)) : DetachedEd25519(std::move(bytes));
        // Reached with --key alone, as a --signature file has either filled detached_ or refused
        // the list. Neighbours skipped for being of another kind than the key end here too.
        if (choice_.Asked()) {
            Refuse(listName_ == "-" ? QStringLiteral("no signature found in the list (--signature FILE names a detached one)")
                                    : QStringLiteral("no signature found in the list or beside it (%1.gpg, .asc, .sig, .sign or .minisig)")
                                          .arg(QString::fromUtf8(ShownName(ViewOf(listName_)))));
            return Refused();
        }
        ListText text;
        text.bytes = std::move(bytes);  // no signature: the list as it is
        return text;
    }

    // The one line that says why none of the list's files is checked.
    bool Refuse(const QString& reason) {
        // After a stop, a failed read or check may be the stop's own doing, so it is not blamed on
        // the list. The result is false in either case, which lets callers return it directly.
        if (!stop_.Stopped()) ReportProblem(ShownName(ViewOf(listName_)), reason + QStringLiteral("; no file was checked"));
        return false;
    }

    // Says nothing by itself: call Refuse first, unless the run was stopped.
    static ListText Refused() {
        ListText text;
        text.refused = true;
        return text;
    }

private:
    bool ReadKey() {
        FileBytes file = ReadSmallFile(choice_.key, kKeyFileMaxBytes);
        if (!file.bytes)
            return Refuse(QStringLiteral("--key %1: %2").arg(Shown(choice_.key), file.problem.isEmpty() ? ReasonText(ENOENT) : file.problem));
        TrustedKey key;
        // Tried as Ed25519 first. A file that opens with the comment line but does not parse is a
        // damaged key and is refused; anything else is kept as OpenPGP, its bytes not looked at
        // here.
        const ParsedKey parsed = ParseEd25519Key(ViewOf(*file.bytes));
        if (parsed.key) {
            key.kind = KeyKind::Ed25519;
            key.ed25519 = parsed.key;
        } else if (KindOfSignature(*file.bytes) == KeyKind::Ed25519) {
            return Refuse(QStringLiteral("--key %1: %2").arg(Shown(choice_.key), QLatin1String(parsed.problem)));
        }
        key.bytes = std::move(*file.bytes);
        key_ = std::move(key);
        return true;
    }

    // Without --key the result stays empty, which leaves the choice of keys to the user's keyring.
    OpenPgpKeys Keys() const {
        OpenPgpKeys keys;
        if (key_) {
            keys.keyFile = key_->bytes;
            keys.keyFileName = Shown(choice_.key);
        }
        return keys;
    }

    // The one refusal line: what was found, and why it is not good.
    ListText RefuseSignature(const char* kind, const QString& origin, const QString& reason) {
        Refuse(QStringLiteral("%1 signature (%2): %3").arg(QLatin1String(kind), origin, reason));
        return Refused();
    }

    ListText Good(const char* kind, const QString& origin, const QString& about, QByteArray text, qint64 leftOut) {
        // ReportProblem carries good news here as well. Call this after verification has
        // succeeded, since text becomes what the caller parses.
        ReportProblem(ShownName(ViewOf(listName_)), QStringLiteral("good %1 signature (%2) %3").arg(QLatin1String(kind), origin, about));
        if (leftOut > 0)
            ReportProblem(ShownName(ViewOf(listName_)),
                          QStringLiteral("%1 %2 outside the signed text left out").arg(leftOut).arg(leftOut == 1 ? "line" : "lines"));
        ListText signedText;
        signedText.bytes = std::move(text);
        return signedText;
    }

    // An OpenPGP signature wants a key of its kind, or the keyring.
    std::optional<QString> OpenPgpKeyProblem() const {
        if (key_ && key_->kind != KeyKind::OpenPgp)
            return QStringLiteral("--key %1 is a minisign or signify key, not an OpenPGP one").arg(Shown(choice_.key));
        return std::nullopt;
    }

    ListText Clearsigned(const QByteArray& bytes) {
        const QString origin = QStringLiteral("clearsigned");
        const ClearsignedText parsed = FindClearsigned(ViewOf(bytes));
        // FirstMark saw just the start of a header line, so the parser may still find no message
        // there, and may then give no reason of its own.
        if (parsed.found != ClearsignedText::Found::Message)
            return RefuseSignature("OpenPGP", origin, QLatin1String(parsed.problem ? parsed.problem : "its header line is not a signed message's"));
        if (const std::optional<QString> problem = OpenPgpKeyProblem()) return RefuseSignature("OpenPGP", origin, *problem);
        const OpenPgpOutcome outcome = VerifyClearsignedOpenPgp(parsed.message, Keys());
        // Tested before the outcome, because a check cut short by Ctrl-C would otherwise be
        // reported as a bad signature.
        if (stop_.Stopped()) return Refused();
        if (!outcome.good) return RefuseSignature("OpenPGP", origin, outcome.about);
        // Two readings of one message must agree, or the text is not taken.
        if (outcome.text != parsed.text) return RefuseSignature("OpenPGP", origin, QStringLiteral("the text GnuPG verified is not the text read"));
        return Good("OpenPGP", origin, outcome.about, parsed.text, parsed.linesBefore + parsed.linesAfter);
    }

    ListText DetachedOpenPgp(QByteArray bytes) {
        if (const std::optional<QString> problem = OpenPgpKeyProblem()) return RefuseSignature("OpenPGP", detached_->name, *problem);
        // The bytes verified here are the ones moved into the result below. Reading the list again
        // instead could give text that was not checked.
        const OpenPgpOutcome outcome = VerifyDetachedOpenPgp(ViewOf(detached_->bytes), ViewOf(bytes), Keys());
        if (stop_.Stopped()) return Refused();
        if (!outcome.good) return RefuseSignature("OpenPGP", detached_->name, outcome.about);
        return Good("OpenPGP", detached_->name, outcome.about, std::move(bytes), 0);
    }

    ListText EmbeddedSignify(const QByteArray& bytes, std::size_t at) {
        const std::string_view from = ViewOf(bytes).substr(at);
        const ParsedSignature parsed = ParseEmbeddedSignature(from);
        if (!parsed.signature) return RefuseSignature("signify", QStringLiteral("embedded"), QStringLiteral("damaged: %1").arg(QLatin1String(parsed.problem)));
        // textStart counts from the mark, not from the list's start, so it is applied to from.
        // Everything after it is signed text, and only lines before the mark can be left out.
        const std::string_view text = from.substr(parsed.textStart);
        return Ed25519(*parsed.signature, QStringLiteral("embedded"), text, LinesWithText(ViewOf(bytes).substr(0, at)));
    }

    ListText DetachedEd25519(QByteArray bytes) {
        const ParsedSignature parsed = ParseDetachedSignature(ViewOf(detached_->bytes));
        // A signature that did not parse has no form to go by, so the file's suffix picks the word
        // for the message.
        if (!parsed.signature)
            return RefuseSignature(detached_->name.endsWith(QLatin1String(".minisig")) ? "minisign" : "signify", detached_->name,
                                   QStringLiteral("damaged: %1").arg(QLatin1String(parsed.problem)));
        return Ed25519(*parsed.signature, detached_->name, ViewOf(bytes), 0);
    }

    ListText Ed25519(const Ed25519Signature& signature, const QString& origin, std::string_view text, qint64 leftOut) {
        const char* kind = signature.form == Ed25519Signature::Form::Minisign ? "minisign" : "signify";
        // Unlike OpenPGP, there is no keyring to fall back on, so a signature found without --key
        // refuses the list.
        if (!key_) return RefuseSignature(kind, origin, QStringLiteral("it is checked against its public key: give it with --key FILE"));
        if (!key_->ed25519)
            return RefuseSignature(kind, origin, QStringLiteral("--key %1 is not a minisign or signify public key").arg(Shown(choice_.key)));
        // Being static, this runs once, and a failure is remembered for later lists. sodium_init
        // gives 0 at first, 1 when already started and -1 on failure, hence the >= 0.
        static const bool kSodiumReady = sodium_init() >= 0;
        if (!kSodiumReady) return RefuseSignature(kind, origin, QStringLiteral("libsodium could not start"));
        const QString keyId = KeyIdText(key_->ed25519->number);
        // Good is the one verdict that leaves the switch. A verdict added to the enum needs a case
        // that returns, or it would reach the success report below.
        switch (VerifyEd25519(signature, *key_->ed25519, text)) {
        case Ed25519Verdict::OtherKey:
            return RefuseSignature(kind, origin, QStringLiteral("made with key ID %1, not with --key's (key ID %2)")
                                                     .arg(KeyIdText(signature.number), keyId));
        case Ed25519Verdict::Bad:
            return RefuseSignature(kind, origin, QStringLiteral("BAD signature: the list is not the text that was signed"));
        case Ed25519Verdict::BadComment:
            return RefuseSignature(kind, origin, QStringLiteral("BAD signature of its trusted comment: the comment was changed"));
        case Ed25519Verdict::Good: break;
        }
        QString about = QStringLiteral("by --key %1, key ID %2").arg(Shown(choice_.key), keyId);
        // The trusted comment is shown after the verdict is Good, when it has been verified too,
        // and with its control characters replaced.
        if (signature.form == Ed25519Signature::Form::Minisign)
            about += QStringLiteral(", trusted comment: %1").arg(ShownSignatureText(signature.trustedComment));
        // A deep copy: text is a view into the list's bytes, which are gone once the check
        // returns.
        return Good(kind, origin, about, QByteArray(text.data(), qsizetype(text.size())), leftOut);
    }

    // References, so the caller's objects must outlive this one; ReadListText uses it within a
    // single call.
    const QByteArray& listName_;
    const SignatureChoice& choice_;
    const StopToken& stop_;
    std::optional<TrustedKey> key_;
    std::optional<Detached> detached_;
};

// A regular file's bytes looked over from its start, without moving its
// position, for a line that opens an embedded signature.
bool HoldsMark(int fd) {
    SignatureMarkScanner scanner;
    std::vector<char> buffer(kReadBytes);
    for (qint64 offset = 0; !scanner.Found();) {
        const qint64 got = PreadFull(fd, buffer.data(), buffer.size(), offset);
        if (got <= 0) break;  // an error is met again, and said, by the read that checks the list
        // The scanner keeps its state between pieces, so a mark split across two 64 KiB reads is
        // still found.
        scanner.Feed({buffer.data(), std::size_t(got)});
        offset += got;
    }
    return scanner.Found();
}

}  // namespace

ListText ReadListText(const QByteArray& listName, int fd, const SignatureChoice& choice, const StopToken& stop) {
    ListSignature signature(listName, choice, stop);
    if (!signature.FindFiles()) return ListSignature::Refused();
    struct stat info {};
    // Standard input is handled as a stream even when redirected from a file. Further down, info
    // is read only when regular is true, as it may not have been filled otherwise.
    const bool regular = listName != "-" && StatOpen(fd, info) && S_ISREG(info.st_mode);
    QByteArray bytes;
    if (!signature.NeedsWhole()) {
        if (regular) {
            ListText text;
            text.readOn = true;
            // The scan left the descriptor's position alone, so text goes back with no bytes and
            // the caller reads the list from where it stood.
            if (!HoldsMark(fd)) return text;
        } else {
            // A stream is looked at once: its first bytes tell.
            std::vector<char> buffer(kReadBytes);
            SignatureMarkScanner scanner;
            for (;;) {
                const qint64 got = ReadSome(fd, buffer.data(), buffer.size());
                if (got <= 0) {
                    ListText text;
                    // At a plain end of input these bytes are the whole list, and readOn stays
                    // false.
                    text.bytes = std::move(bytes);
                    text.readOn = got < 0;  // the read that checks the list meets the error again and says it
                    return text;
                }
                // A stream cannot be rewound, so whatever is read while looking is kept, to be
                // handed to the caller or completed by ReadRest.
                bytes.append(buffer.data(), qsizetype(got));
                scanner.Feed({buffer.data(), std::size_t(got)});
                if (scanner.Found()) break;
                // A short piece such as 10 bytes without a line feed decides nothing, and the loop
                // reads on. kPeekBytes must stay at least a byte order mark plus the longest mark,
                // or a mark arriving in pieces would be given up half read.
                if (bytes.size() >= kPeekBytes || bytes.contains('\n')) {
                    ListText text;
                    text.bytes = std::move(bytes);
                    text.readOn = true;
                    return text;
                }
            }
        }
    }
    // Refuses by size before reading anything. Streams, and files that grow meanwhile, are held to
    // the same limit by ReadRest.
    if (regular && info.st_size > kSignedListMaxBytes) {
        signature.Refuse(QStringLiteral("the list is %1").arg(TooLarge(kSignedListMaxBytes)));
        return ListSignature::Refused();
    }
    if (regular) bytes.reserve(qsizetype(info.st_size));
    QString problem;
    if (!ReadRest(fd, kSignedListMaxBytes, bytes, problem)) {
        signature.Refuse(problem);
        return ListSignature::Refused();
    }
    // No verifier is started once a stop has come, and the refusal is silent.
    if (stop.Stopped()) return ListSignature::Refused();
    return signature.Check(std::move(bytes));
}

void SignatureMarkScanner::Feed(std::string_view piece) {
    std::size_t at = 0;
    while (at < piece.size() && !found_) {
        // Not watching means the current line is already ruled out, so skip to its line feed. If
        // this piece has none, the state stays as it is and the next piece goes on skipping the
        // same line.
        if (!watching_) {
            const std::size_t end = piece.find('\n', at);
            if (end == std::string_view::npos) return;
            at = end + 1;
            watching_ = true;
            first_ = false;
            line_.clear();
            continue;
        }
        const char c = piece[at++];
        if (c == '\n') {
            first_ = false;
            line_.clear();
            continue;
        }
        line_ += c;
        std::string_view seen = line_;
        if (first_) {
            // One, two or all three bytes of a byte order mark decide nothing yet. Without this,
            // its first byte would match no mark and rule out the first line.
            if (seen.size() <= kByteOrderMark.size() && kByteOrderMark.starts_with(seen)) continue;
            if (seen.starts_with(kByteOrderMark)) seen.remove_prefix(kByteOrderMark.size());
        }
        bool mayBe = false;
        for (const std::string_view mark : kMarks) {
            if (seen.starts_with(mark)) {
                found_ = true;
                return;
            }
            if (mark.starts_with(seen)) mayBe = true;
        }
        // Watching ends at the first byte that fits neither mark, so line_ stays short however
        // long the line is.
        watching_ = mayBe;
    }
}

QString ShownSignatureText(const QByteArray& utf8) {
    QString text = QString::fromUtf8(utf8);
    for (QChar& c : text) {
        // The tab is tested first because it is a control character itself and would otherwise
        // become U+FFFD: "a\tb" gives "a b".
        if (c == u'\t')
            c = u' ';
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QChar::ReplacementCharacter;
    }
    return text;
}

}  // namespace quorva
