#pragma once
// A checksum list's signature, checked before any of its lines is used.
// --check looks for one, in this order: --signature FILE; a signature inside
// the list (an OpenPGP cleartext-signed message, cli/clearsigned_text.h, or
// signify's embedded form, cli/ed25519_signature.h); a detached one beside
// it (LIST.gpg, LIST.asc, LIST.sig, LIST.sign, LIST.minisig). A signed list
// is read whole into memory, and the very bytes that were verified are the
// ones parsed: only the signed text, never a line outside it. A list with no
// signature is read as a stream, as ever, unless --signature or --key asks
// for one.
//
// What the user is told, on standard error before any verdict: one line with
// the signature's kind, where it was, its signer and key; one with the count
// of lines outside the signed text, when there are some; or the one reason
// the list is refused, after which none of its files is checked.

#include "cli/list_modes.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <string_view>

namespace quorva {

inline constexpr qint64 kSignedListMaxBytes = 128 * 1024 * 1024;
inline constexpr qint64 kSignatureMaxBytes = 1024 * 1024;
inline constexpr qint64 kKeyFileMaxBytes = 64 * 1024 * 1024;

// The names a detached signature has beside its list, in the order looked at.
inline constexpr const char* kSignatureSuffixes[] = {".gpg", ".asc", ".sig", ".sign", ".minisig"};

struct SignatureChoice {
    QString signature;  // --signature FILE
    QString key;        // --key FILE: the one key trusted (else the user's GnuPG keyring)
    bool Asked() const { return !signature.isEmpty() || !key.isEmpty(); }
};

// What --check reads of one list.
struct ListText {
    // A signature was found and is not good, or one was asked for and none
    // found, or the list could not be read: none of its lines is used.
    bool refused = false;
    // The first bytes of a list without a signature; or the whole signed
    // text, when readOn is false.
    QByteArray bytes;
    // The rest of the list is still to be read from its descriptor.
    bool readOn = false;
};

// For the list open on fd (listName "-": standard input). A Ctrl-C (stop)
// while reading or verifying refuses it without a word.
ListText ReadListText(const QByteArray& listName, int fd, const SignatureChoice& choice, const StopToken& stop);

// Whether bytes, fed in pieces, hold a line that opens an embedded signature
// (a cleartext-signed message's header, or signify's comment line).
class SignatureMarkScanner {
public:
    void Feed(std::string_view piece);
    bool Found() const { return found_; }

private:
    std::string line_;  // the current line's first bytes, while they may still be a mark
    bool watching_ = true;
    bool first_ = true;  // in the first line, where a byte order mark may stand
    bool found_ = false;
};

}  // namespace quorva

namespace quorva {

// Text a signature carries (a user id, minisign's trusted comment) as it may
// be shown in a message: a tab as a space, anything else that could move the
// cursor or reorder the line as U+FFFD.
QString ShownSignatureText(const QByteArray& utf8);

}  // namespace quorva
