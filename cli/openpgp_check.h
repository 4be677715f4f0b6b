#pragma once
// OpenPGP signatures checked through GPGME, in a GnuPG home of the program's
// own (platform/scratch_folder.h) that lives for one check: its gpg.conf
// turns off fetching keys and importing those a signature carries, dirmngr
// is never started (offline), and trust is not asked about (any key given is
// trusted, as gpgv trusts its keyring). The keys are either the user's own
// keyring (GNUPGHOME's, else ~/.gnupg's pubring.kbx or pubring.gpg), read in
// place through a link and never written, or --key's file alone, written in
// binary into that home as its one keyring (nothing is imported, as gpgv
// --keyring reads its file). The user's gpg.conf is never read.

#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>

namespace quorva {

struct OpenPgpKeys {
    std::optional<QByteArray> keyFile;  // --key's bytes, armoured or binary; none: the user's keyring
    QString keyFileName;                // for messages
};

struct OpenPgpOutcome {
    bool good = false;
    // good: "by NAME <mail>, key FINGERPRINT"; else the reason, in words.
    QString about;
    // A cleartext-signed message: its text as GnuPG verified it.
    QByteArray text;
};

// A detached signature of signedText.
OpenPgpOutcome VerifyDetachedOpenPgp(std::string_view signature, std::string_view signedText, const OpenPgpKeys& keys);

// A cleartext-signed message (cli/clearsigned_text.h's message).
OpenPgpOutcome VerifyClearsignedOpenPgp(std::string_view message, const OpenPgpKeys& keys);

// The user's GnuPG folder: GNUPGHOME, else ~/.gnupg.
QString UserGnupgHome();

// An armoured key file's binary form, as GnuPG reads a keyring: every
// "PUBLIC KEY BLOCK" in it decoded (its checksum line passed over: GnuPG
// checks the keys themselves) and joined. Nothing when it holds no block, or
// a block that is not whole base64 up to its end line.
std::optional<QByteArray> DearmoredKeys(std::string_view file);

}  // namespace quorva
