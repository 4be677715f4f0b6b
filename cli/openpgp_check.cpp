#include "cli/openpgp_check.h"

#include "cli/signed_list.h"
#include "platform/error_text.h"
#include "platform/path_codec.h"
#include "platform/pipe_signal.h"
#include "platform/posix_io.h"
#include "platform/scratch_folder.h"

#include <gpgme.h>

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace quorva {
namespace {

// No key is fetched and none that a signature carries is taken; trust is
// not asked about; no agent or dirmngr is started for this home.
constexpr char kGpgConf[] =
    "no-auto-key-retrieve\n"
    "no-auto-key-import\n"
    "no-autostart\n"
    "trust-model always\n";

constexpr char kUserKeyring[] = "user-keyring";
constexpr char kKeyFileRing[] = "key-file.gpg";
constexpr std::string_view kArmourBegin = "-----BEGIN PGP PUBLIC KEY BLOCK-----";
constexpr std::string_view kArmourEnd = "-----END PGP PUBLIC KEY BLOCK-----";

struct ContextFree {
    void operator()(gpgme_ctx_t context) const { gpgme_release(context); }
};
struct DataFree {
    void operator()(gpgme_data_t data) const { gpgme_data_release(data); }
};
using Context = std::unique_ptr<std::remove_pointer_t<gpgme_ctx_t>, ContextFree>;
using Data = std::unique_ptr<std::remove_pointer_t<gpgme_data_t>, DataFree>;

QString ErrorText(gpgme_error_t error) { return QString::fromUtf8(gpgme_strerror(error)); }

Data DataOf(std::string_view bytes) {
    gpgme_data_t data = nullptr;
    // Not copied: GnuPG reads the very bytes that the list is parsed from.
    if (gpgme_data_new_from_mem(&data, bytes.data(), bytes.size(), 0) != 0) return nullptr;
    return Data(data);
}

// A user id from a status line, its "%XX" escapes undone, as it may be shown.
QString ShownUserId(std::string_view escaped) {
    QByteArray bytes;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '%' && i + 2 < escaped.size()) {
            bool ok = false;
            const int value = QByteArray(escaped.data() + i + 1, 2).toInt(&ok, 16);
            if (ok) {
                bytes += char(value);
                i += 2;
                continue;
            }
        }
        bytes += escaped[i];
    }
    return ShownSignatureText(bytes);
}

// What GnuPG's status lines say beyond GPGME's result: the user id each
// signature names, and the primary key of each signing key.
struct StatusNotes {
    QHash<QByteArray, QString> userIds;       // by long key id
    QHash<QByteArray, QByteArray> primaries;  // by the signing key's fingerprint

    static gpgme_error_t Take(void* opaque, const char* keyword, const char* args) {
        auto* notes = static_cast<StatusNotes*>(opaque);
        const std::string_view word = keyword ? keyword : "";
        const std::string_view rest = args ? args : "";
        if (word == "GOODSIG" || word == "BADSIG" || word == "EXPSIG" || word == "EXPKEYSIG" || word == "REVKEYSIG") {
            const std::size_t space = rest.find(' ');
            if (space != std::string_view::npos)
                notes->userIds.insert(QByteArray(rest.data(), qsizetype(space)), ShownUserId(rest.substr(space + 1)));
        } else if (word == "VALIDSIG") {
            const QList<QByteArray> fields = QByteArray(rest.data(), qsizetype(rest.size())).split(' ');
            if (fields.size() >= 10) notes->primaries.insert(fields[0], fields[9]);
        }
        return 0;
    }

    QString UserIdOf(const QByteArray& fingerprint) const { return userIds.value(fingerprint.right(16)); }
};

// One check's GnuPG: the context, its home and where its keys are.
class OneCheck {
public:
    explicit OneCheck(const OpenPgpKeys& keys)
        : keys_(keys), userHome_(UserGnupgHome()), savedHome_(qEnvironmentVariableIsSet("GNUPGHOME")
                                                                  ? std::optional(qgetenv("GNUPGHOME"))
                                                                  : std::nullopt) {}
    ~OneCheck() {
        context_.reset();
        if (!homeSet_) return;
        if (savedHome_)
            qputenv("GNUPGHOME", *savedHome_);
        else
            qunsetenv("GNUPGHOME");
    }
    OneCheck(const OneCheck&) = delete;
    OneCheck& operator=(const OneCheck&) = delete;

    // Empty when ready, else why not.
    QString Prepare() {
        if (!home_.IsMade()) return QStringLiteral("no folder for GnuPG's home: %1").arg(ReasonText(home_.Error()));
        static const bool kStarted = [] {
            // No gpgconf run to find gpg: the one GPGME was built for is used.
            gpgme_set_global_flag("disable-gpgconf", "1");
            return gpgme_check_version(nullptr) != nullptr;
        }();
        if (!kStarted) return QStringLiteral("GPGME could not start");
        if (const gpgme_error_t error = gpgme_engine_check_version(GPGME_PROTOCOL_OpenPGP))
            return QStringLiteral("GnuPG is not available: %1").arg(ErrorText(error));
        QByteArray conf = kGpgConf;
        if (keys_.keyFile) {
            // --key's keys, alone, as the home's one keyring.
            const std::optional<QByteArray> ring = KeyFileRing();
            if (!ring) return QStringLiteral("--key %1 holds no OpenPGP public key").arg(keys_.keyFileName);
            if (!home_.WriteFile(QLatin1String(kKeyFileRing), *ring)) return QStringLiteral("cannot write the key: %1").arg(ReasonText(errno));
            conf += "no-default-keyring\nkeyring " + PathToBytes(home_.Path()) + '/' + kKeyFileRing + '\n';
        } else if (const QString ring = UserKeyring(); !ring.isEmpty()) {
            // The user's keyring, read where it is; a link keeps GnuPG's lock
            // file in this home instead of the user's folder.
            if (!home_.Link(QLatin1String(kUserKeyring), ring)) return QStringLiteral("cannot link the keyring: %1").arg(ReasonText(errno));
            conf += "no-default-keyring\nkeyring " + PathToBytes(home_.Path()) + '/' + kUserKeyring + '\n';
        }
        if (!home_.WriteFile(QStringLiteral("gpg.conf"), conf)) return QStringLiteral("cannot write GnuPG's options: %1").arg(ReasonText(errno));
        gpgme_ctx_t made = nullptr;
        if (const gpgme_error_t error = gpgme_new(&made)) return ErrorText(error);
        context_.reset(made);
        gpgme_set_protocol(made, GPGME_PROTOCOL_OpenPGP);
        // GnuPG finds its home in the environment it inherits: naming the
        // home in the context instead would have GPGME run gpg once more to
        // learn its version. The checks run before a list's threads start,
        // so nothing reads the environment meanwhile.
        homeSet_ = true;
        qputenv("GNUPGHOME", PathToBytes(home_.Path()));
        gpgme_set_offline(made, 1);  // --disable-dirmngr: no network at all
        gpgme_set_ctx_flag(made, "full-status", "1");
        gpgme_set_status_cb(made, &StatusNotes::Take, &notes_);
        return {};
    }

    OpenPgpOutcome Verify(std::string_view signature, const std::optional<std::string_view>& signedText) {
        OpenPgpOutcome outcome;
        const Data sig = DataOf(signature);
        const Data text = signedText ? DataOf(*signedText) : nullptr;
        gpgme_data_t plain = nullptr;
        if (!signedText) gpgme_data_new(&plain);
        const Data plainOwner(plain);
        if (!sig || (signedText && !text) || (!signedText && !plain)) {
            outcome.about = QStringLiteral("out of memory");
            return outcome;
        }
        const gpgme_error_t error = gpgme_op_verify(context_.get(), sig.get(), text.get(), plain);
        if (gpgme_err_code(error) == GPG_ERR_NO_DATA) {
            outcome.about = QStringLiteral("it is not an OpenPGP signature");
            return outcome;
        }
        if (error) {
            outcome.about = QStringLiteral("GnuPG could not check it: %1").arg(ErrorText(error));
            return outcome;
        }
        Judge(gpgme_op_verify_result(context_.get()), outcome);
        if (plain && outcome.good) {
            std::size_t size = 0;
            const gpgme_off_t end = gpgme_data_seek(plain, 0, SEEK_END);
            gpgme_data_seek(plain, 0, SEEK_SET);
            outcome.text.resize(qsizetype(end > 0 ? end : 0));
            while (size < std::size_t(outcome.text.size())) {
                const ssize_t got = gpgme_data_read(plain, outcome.text.data() + size, std::size_t(outcome.text.size()) - size);
                if (got <= 0) break;
                size += std::size_t(got);
            }
            outcome.text.truncate(qsizetype(size));
        }
        return outcome;
    }

private:
    // GnuPG's own choice: pubring.kbx, else an old pubring.gpg.
    QString UserKeyring() const {
        const QString& home = userHome_;
        struct stat info {};
        for (const char* name : {"/pubring.kbx", "/pubring.gpg"})
            if (StatPath(home + QLatin1String(name), info)) return home + QLatin1String(name);
        return {};
    }

    QString Where() const {
        return keys_.keyFile ? QStringLiteral("--key %1").arg(keys_.keyFileName)
                             : QStringLiteral("the keyring in %1").arg(userHome_);
    }

    // The key file in binary: dearmoured, or as it is when it opens as
    // OpenPGP packets do (a public or secret key's tag) or as a keybox.
    std::optional<QByteArray> KeyFileRing() const {
        const QByteArray& file = *keys_.keyFile;
        const std::string_view bytes(file.constData(), std::size_t(file.size()));
        if (bytes.find(kArmourBegin) != std::string_view::npos) return DearmoredKeys(bytes);
        if (file.size() >= 12 && file.mid(8, 4) == "KBXf") return file;
        const unsigned first = file.isEmpty() ? 0 : static_cast<unsigned char>(file[0]);
        if ((first & 0x80) == 0) return std::nullopt;
        const unsigned tag = (first & 0x40) ? first & 0x3F : (first >> 2) & 0x0F;  // new and old packet formats
        if (tag != 6 && tag != 5) return std::nullopt;
        return file;
    }

    // "NAME <mail>, key FINGERPRINT" for a signature GnuPG found the key of.
    QString Signer(gpgme_signature_t signature) const {
        const QByteArray fingerprint = signature->fpr ? QByteArray(signature->fpr) : QByteArray();
        const QString userId = notes_.UserIdOf(fingerprint);
        const QByteArray primary = notes_.primaries.value(fingerprint, fingerprint);
        QString text = userId.isEmpty() ? QString() : QStringLiteral("by %1, ").arg(userId);
        text += QStringLiteral("key %1").arg(QLatin1String(primary));
        if (primary != fingerprint) text += QStringLiteral(" (signing subkey %1)").arg(QLatin1String(fingerprint));
        return text;
    }

    // Why one signature is not a good one.
    QString Reason(gpgme_signature_t signature) const {
        const QString key = QLatin1String(signature->fpr ? signature->fpr : "(none named)");
        switch (gpgme_err_code(signature->status)) {
        case GPG_ERR_NO_PUBKEY: return QStringLiteral("made by key %1, which is not in %2").arg(key, Where());
        case GPG_ERR_BAD_SIGNATURE:
            return QStringLiteral("BAD signature %1: the list is not the text that was signed").arg(Signer(signature));
        case GPG_ERR_KEY_EXPIRED: return QStringLiteral("%1: the key has expired").arg(Signer(signature));
        case GPG_ERR_CERT_REVOKED: return QStringLiteral("%1: the key is revoked").arg(Signer(signature));
        case GPG_ERR_SIG_EXPIRED: return QStringLiteral("%1: the signature has expired").arg(Signer(signature));
        default: break;
        }
        if (signature->summary & GPGME_SIGSUM_KEY_REVOKED) return QStringLiteral("%1: the key is revoked").arg(Signer(signature));
        if (signature->summary & GPGME_SIGSUM_KEY_EXPIRED) return QStringLiteral("%1: the key has expired").arg(Signer(signature));
        if (signature->wrong_key_usage) return QStringLiteral("%1: the key may not make signatures").arg(Signer(signature));
        return QStringLiteral("made by key %1: %2").arg(key, ErrorText(signature->status));
    }

    static bool IsGood(gpgme_signature_t signature) {
        constexpr unsigned kRefused = GPGME_SIGSUM_RED | GPGME_SIGSUM_KEY_REVOKED | GPGME_SIGSUM_KEY_EXPIRED |
                                      GPGME_SIGSUM_SIG_EXPIRED | GPGME_SIGSUM_KEY_MISSING | GPGME_SIGSUM_SYS_ERROR;
        return gpgme_err_code(signature->status) == GPG_ERR_NO_ERROR && (signature->summary & kRefused) == 0 &&
               !signature->wrong_key_usage;
    }

    // Good when one signature is and none is bad: a list may carry several
    // signers' signatures (Ubuntu's carry two) of which the user holds one
    // key. A bad one among them fails the list, as it fails gpg.
    void Judge(gpgme_verify_result_t result, OpenPgpOutcome& outcome) const {
        gpgme_signature_t good = nullptr;
        gpgme_signature_t refused = nullptr;
        int others = 0;
        for (gpgme_signature_t signature = result ? result->signatures : nullptr; signature; signature = signature->next) {
            if (gpgme_err_code(signature->status) == GPG_ERR_BAD_SIGNATURE) {
                outcome.good = false;
                outcome.about = Reason(signature);
                return;
            }
            if (IsGood(signature) && !good) {
                good = signature;
            } else {
                if (!refused) refused = signature;
                ++others;
            }
        }
        if (!good) {
            outcome.about = refused ? Reason(refused) : QStringLiteral("it holds no signature");
            return;
        }
        outcome.good = true;
        outcome.about = Signer(good);
        if (others > 0)
            outcome.about += QStringLiteral(" (%1 more not used: %2)").arg(others).arg(Reason(refused));
    }

    const OpenPgpKeys& keys_;
    const QString userHome_;
    const std::optional<QByteArray> savedHome_;
    bool homeSet_ = false;
    ScratchFolder home_;
    Context context_;
    StatusNotes notes_;
};

OpenPgpOutcome Check(std::string_view signature, const std::optional<std::string_view>& signedText, const OpenPgpKeys& keys) {
    // GnuPG may end before it has read all it was given; its pipe must not
    // end this program.
    const BrokenPipesIgnored pipes;
    OneCheck check(keys);
    if (const QString problem = check.Prepare(); !problem.isEmpty()) {
        OpenPgpOutcome outcome;
        outcome.about = problem;
        return outcome;
    }
    return check.Verify(signature, signedText);
}

}  // namespace

std::optional<QByteArray> DearmoredKeys(std::string_view file) {
    QByteArray keys;
    bool found = false;
    std::size_t at = 0;
    const auto nextLine = [&file, &at]() -> std::optional<std::string_view> {
        if (at >= file.size()) return std::nullopt;
        const std::size_t end = std::min(file.find('\n', at), file.size());
        std::string_view line = file.substr(at, end - at);
        at = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        return line;
    };
    while (const std::optional<std::string_view> line = nextLine()) {
        if (*line != kArmourBegin) continue;
        // Armour headers, up to the empty line.
        std::optional<std::string_view> header;
        do {
            header = nextLine();
            if (!header) return std::nullopt;
        } while (!header->empty());
        QByteArray base64;
        for (;;) {
            const std::optional<std::string_view> body = nextLine();
            if (!body) return std::nullopt;
            if (*body == kArmourEnd) break;
            if (body->starts_with('=')) {  // the checksum, then the end line
                const std::optional<std::string_view> end = nextLine();
                if (!end || *end != kArmourEnd) return std::nullopt;
                break;
            }
            base64.append(body->data(), qsizetype(body->size()));
        }
        const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.isEmpty()) return std::nullopt;
        keys += decoded.decoded;
        found = true;
    }
    if (!found) return std::nullopt;
    return keys;
}

QString UserGnupgHome() {
    if (!qEnvironmentVariableIsEmpty("GNUPGHOME")) return PathFromBytes(qgetenv("GNUPGHOME"));
    return PathFromBytes(qgetenv("HOME")) + QStringLiteral("/.gnupg");
}

OpenPgpOutcome VerifyDetachedOpenPgp(std::string_view signature, std::string_view signedText, const OpenPgpKeys& keys) {
    return Check(signature, signedText, keys);
}

OpenPgpOutcome VerifyClearsignedOpenPgp(std::string_view message, const OpenPgpKeys& keys) {
    return Check(message, std::nullopt, keys);
}

}  // namespace quorva
