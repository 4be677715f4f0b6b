// quorva-cli -c of signed lists as a user runs it, with keys made here by
// the real tools (gpg, minisign, signify-openbsd): for each kind a table of
// good and forged lists, with the exit status, standard output whole and the
// line that says why on standard error. After every run the program's own
// GnuPG home must be gone and no agent of it running. The parsers' own cases
// are in signed_parts_test.cpp.

#include "tests/cli/shell_run.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <memory>

using namespace quorva::test;

namespace {

// The keys, made once: GnuPG homes (a signer; another signer; a key that
// expired; a revoked key's public half with its revocation), minisign and
// signify key pairs, two of each.
constexpr char kMakeKeys[] = R"sh(
set -e
export HOME=$PWD
home() { mkdir -m 700 "$1"; }
gen() { GNUPGHOME=$PWD/$1 gpg --batch --quiet --passphrase '' "${@:3}" --quick-gen-key "$2" ed25519 sign "${EXPIRY:-never}"; }
home gpg; gen gpg 'Quorva Test <test@example.org>'
GNUPGHOME=$PWD/gpg gpg --armor --export > key.asc
GNUPGHOME=$PWD/gpg gpg --export > key.gpg
GNUPGHOME=$PWD/gpg gpg --with-colons --list-keys | awk -F: '/^fpr/ { print $10; exit }' > fpr
home other; gen other 'Other Signer <other@example.org>'
GNUPGHOME=$PWD/other gpg --armor --export > other.asc
home expired; EXPIRY=1d gen expired 'Expired Signer <expired@example.org>' --faked-system-time 20200101T000000
home revoked; gen revoked 'Revoked Signer <revoked@example.org>'
home revokedpub
GNUPGHOME=$PWD/revoked gpg --export | GNUPGHOME=$PWD/revokedpub gpg --batch --quiet --import
sed 's/^:-----/-----/' revoked/openpgp-revocs.d/*.rev | GNUPGHOME=$PWD/revokedpub gpg --batch --quiet --import
home empty
minisign -G -W -f -p m.pub -s m.key >/dev/null
minisign -G -W -f -p m2.pub -s m2.key >/dev/null
signify-openbsd -G -n -p s.pub -s s.sec
signify-openbsd -G -n -p s2.pub -s s2.sec
)sh";

// Before each case: files a, b and evil, the list SUMS of a and b, helpers.
constexpr char kCasePrologue[] = R"sh(
export HOME=$PWD TMPDIR=$PWD/tmp GNUPGHOME=$K/gpg
mkdir tmp
printf a > a; printf b > b; printf evil > evil
sha256sum a b > SUMS
pgp() { local home=$1; shift; GNUPGHOME=$K/$home gpg --batch --yes --quiet "$@"; }
evil() { sha256sum evil; }
# Line N's 41st character changed: a byte inside a signature's base64.
flip() { perl -pi -e 'if ($. == '"$1"') { substr($_, 40, 1) = substr($_, 40, 1) eq "A" ? "B" : "A" }' "$2"; }
)sh";

// After it: the program's GnuPG home is gone, and no agent was left for it.
constexpr char kCaseEpilogue[] = R"sh(
status=$?
[ -z "$(ls -A "$TMPDIR")" ] || echo "LEFT BEHIND: $(ls -A "$TMPDIR")" >&2
pgrep -f -- "$TMPDIR" >/dev/null && echo "AGENT LEFT RUNNING" >&2
exit $status
)sh";

// The whole standard output of a run in which a and b both matched, in the order the prologue's
// SUMS lists them. The count line ("SUMS: 2 OK") goes to standard error, so it belongs in a case's
// err and not here.
constexpr char kBothOk[] = "a: OK\nb: OK\n";

// One run of the program, filled in by position, so a change in the order of the fields changes
// what each table row means. prepare and command are shell text pasted into one bash script, which
// is why they may hold pipes, redirections and variables such as $K, the folder of the keys.
struct SignedCase {
    const char* name;
    // Runs in the same shell as the prologue and the program, so it can call pgp, evil and flip,
    // and an export of GNUPGHOME here picks the keyring the program will see. Empty leaves SUMS as
    // it is, with no signature.
    const char* prepare;  // signs and forges in the case's folder
    // Pasted as it stands: "- < SUMS" gives "$cli" -c - < SUMS. The epilogue reads $? straight
    // after it, so a row that runs more commands after the program has to bring the program's
    // status back at the end, as the auto-key-import row does with (exit $checked).
    const char* command;  // after "$cli" -c
    int exitCode;
    // Compared byte for byte. An empty string together with a nonzero exitCode also makes RunCases
    // ask for "no file was checked" on standard error, so a refused signature cannot pass while
    // digests were still compared.
    const char* out;      // standard output, whole
    // Only searched for, so a row can quote just the words that tell its reason from the others.
    // Where a row starts with "quorva-cli: " or ends in a newline, that end of the message is
    // pinned too.
    const char* err;      // a part of standard error ("%FPR%": the signer's fingerprint)
};

// Making keys is slow, so one set serves all tests of the suite, while each case signs and forges
// in a folder of its own. The key folder is shared by all of them: a case that changed a key or a
// keyring in $K would change the outcome of later ones.
class SignedLists : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The script makes everything in its working
    // folder, which then becomes $K for the cases.
    static void SetUpTestSuite() {
        keys_ = std::make_unique<TempFolder>();
        // kMakeKeys starts with set -e, so the first tool that is missing or fails ends it with a
        // nonzero status, and Text shows what that tool said.
        const ShellRun made = Shell(keys_->Path(), kMakeKeys);
        ASSERT_EQ(made.exitCode, 0) << Text(made);
        // awk ends the fingerprint with a newline. Left in, it would put a line break into every
        // message built from %FPR%, and a row ending in "key %FPR%\n" would look for two newlines
        // where the program writes one.
        fingerprint_ = ReadBytes(keys_->Path() + "/fpr").trimmed();
        // 40 hexadecimal digits stand for a 20-byte fingerprint. An empty one has to stop here:
        // "key %FPR%" would shrink to "key " and then match a message that names any key.
        ASSERT_EQ(fingerprint_.size(), 40);
    }

    // gpgconf finds an agent through its GnuPG home, so the agents are stopped while the homes
    // still exist and the folder is let go only afterwards. The loop names the six homes kMakeKeys
    // creates; a home added there has to be added here as well, or its agent can outlive the
    // tests.
    static void TearDownTestSuite() {
        // The agents that making and using the keys started.
        Shell(keys_->Path(), "for home in gpg other expired revoked revokedpub empty; do "
                             "GNUPGHOME=$PWD/$home gpgconf --kill all; done");
        // Done here and not left to the end of the program, when static objects are destroyed in
        // an order that is harder to rely on.
        keys_.reset();
    }

    // Runs every row, each in a fresh folder and a fresh bash. The checks are EXPECTs, so one
    // failing row does not hide the rows after it, and each prints the row's name and both output
    // streams.
    void RunCases(const std::vector<SignedCase>& cases) {
        TempFolder folder;
        // Folders are numbered case1, case2 and so on, because the rows' names hold spaces, colons
        // and quotes that would not do in a path.
        int n = 0;
        for (const SignedCase& c : cases) {
            const QString dir = folder.MakeFolder(QStringLiteral("case%1").arg(++n));
            // The order matters: K comes first because the prologue builds GNUPGHOME from it, and
            // the epilogue comes last because it needs the program's status. arg() is applied to
            // the first piece alone, before the rest is joined on, so a percent sign in a row's
            // shell text is not taken for a placeholder.
            const QString script = QStringLiteral("K='%1'\n").arg(keys_->Path()) + kCasePrologue + c.prepare +
                                   "\n\"$cli\" -c " + c.command + kCaseEpilogue;
            // The epilogue ends with exit $status, so exitCode is that of the command part and not
            // that of the checks for leftovers.
            const ShellRun run = Shell(dir, script);
            // Works on a copy, as the table's text is constant. A row without %FPR% passes through
            // unchanged.
            const QByteArray err = QByteArray(c.err).replace("%FPR%", fingerprint_);
            EXPECT_EQ(run.exitCode, c.exitCode) << c.name << '\n' << Text(run);
            // The whole output is compared, so an extra "evil: OK" or "evil: FAILED" line fails
            // the row. This is what proves that lines outside the signed text were left out.
            EXPECT_EQ(run.out, c.out) << c.name << '\n' << Text(run);
            EXPECT_TRUE(run.err.contains(err)) << c.name << "\nexpected on standard error: " << err.toStdString() << '\n'
                                               << Text(run);
            // The epilogue reports leftovers only as words on standard error and keeps the exit
            // status as it was, so without this line they would go unnoticed. It lists TMPDIR,
            // which the prologue points at an empty folder of the case's own, and looks for
            // processes with that path in their command line.
            EXPECT_FALSE(run.err.contains("LEFT BEHIND") || run.err.contains("AGENT LEFT")) << c.name << '\n' << Text(run);
            // Nothing checked means nothing said of a file.
            if (c.exitCode != 0 && !*c.out) EXPECT_TRUE(run.err.contains("no file was checked")) << c.name << '\n' << Text(run);
        }
    }

    // A pointer, so that the folder is made in SetUpTestSuite and removed in TearDownTestSuite,
    // and not when the program loads and exits.
    static inline std::unique_ptr<TempFolder> keys_;
    // Of the key in the home named gpg, the one that "pgp gpg" signs with.
    static inline QByteArray fingerprint_;
};

// The program looks in GNUPGHOME=$K/gpg unless a row exports another home. pgp sets the variable
// for its own gpg call only, so "pgp other" signs with a key the program's keyring lacks. The
// expired key was made at midnight on 1 January 2020 for one day and signs at noon of that day, so
// the signature was made while the key was valid, yet the key has expired by the time of the
// check. In the last row the listing must show gpg.conf alone: a keyring file beside it would mean
// that something was imported.
TEST_F(SignedLists, OpenPgpDetachedSignatures) {
    RunCases({
        {"Debian's form: SUMS.sign, armoured", "pgp gpg --armor --detach-sign -o SUMS.sign SUMS", "SUMS", 0, kBothOk,
         "quorva-cli: SUMS: good OpenPGP signature (SUMS.sign) by Quorva Test <test@example.org>, key %FPR%\n"},
        {"Ubuntu's form: SUMS.gpg, binary", "pgp gpg --detach-sign -o SUMS.gpg SUMS", "SUMS", 0, kBothOk,
         "good OpenPGP signature (SUMS.gpg) by Quorva Test"},
        {"SUMS.asc and SUMS.sig are looked at too", "pgp gpg --armor --detach-sign -o SUMS.sig SUMS", "SUMS", 0, kBothOk,
         "good OpenPGP signature (SUMS.sig)"},
        {"--signature names it", "pgp gpg --detach-sign -o elsewhere.bin SUMS", "SUMS --signature elsewhere.bin", 0, kBothOk,
         "good OpenPGP signature (elsewhere.bin)"},
        {"--key, armoured, used alone", "pgp gpg --detach-sign -o SUMS.gpg SUMS", "SUMS --key $K/key.asc", 0, kBothOk,
         "good OpenPGP signature (SUMS.gpg) by Quorva Test <test@example.org>, key %FPR%"},
        {"--key, binary, with an empty keyring", "pgp gpg --detach-sign -o SUMS.gpg SUMS; export GNUPGHOME=$K/empty",
         "SUMS --key $K/key.gpg", 0, kBothOk, "good OpenPGP signature (SUMS.gpg)"},
        {"a line added after signing", "pgp gpg --detach-sign -o SUMS.gpg SUMS; evil >> SUMS", "SUMS", 1, "",
         "SUMS: OpenPGP signature (SUMS.gpg): BAD signature by Quorva Test <test@example.org>"},
        {"a digest changed after signing", "pgp gpg --detach-sign -o SUMS.gpg SUMS; sed -i 's/^./0/' SUMS", "SUMS", 1, "",
         "BAD signature"},
        {"a signature of another text", "sha256sum a > other; pgp gpg --detach-sign -o SUMS.gpg other", "SUMS", 1, "",
         "BAD signature"},
        {"a key not in the keyring", "pgp other --detach-sign -o SUMS.gpg SUMS", "SUMS", 1, "",
         "which is not in the keyring in "},
        {"--key is another signer's", "pgp gpg --detach-sign -o SUMS.gpg SUMS", "SUMS --key $K/other.asc", 1, "",
         "which is not in --key "},
        {"an expired key", "pgp expired --faked-system-time 20200101T120000 --detach-sign -o SUMS.gpg SUMS; "
         "export GNUPGHOME=$K/expired", "SUMS", 1, "", "the key has expired"},
        {"a revoked key", "pgp revoked --detach-sign -o SUMS.gpg SUMS; export GNUPGHOME=$K/revokedpub", "SUMS", 1, "",
         "the key is revoked"},
        {"a signature that is not one", "yes 'not a signature' | head -c 300 > SUMS.gpg", "SUMS", 1, "",
         "OpenPGP signature (SUMS.gpg): "},
        {"a signature cut short", "pgp gpg --detach-sign -o whole SUMS; head -c 40 whole > SUMS.gpg", "SUMS", 1, "",
         "OpenPGP signature (SUMS.gpg): "},
        {"an empty signature", ": > SUMS.asc", "SUMS", 1, "", "it is not an OpenPGP signature"},
        {"--signature that is missing", "", "SUMS --signature nothing.gpg", 1, "", "--signature nothing.gpg: No such file"},
        {"--key and no signature", "", "SUMS --key $K/key.asc", 1, "", "no signature found in the list or beside it"},
        {"--key that is not a key", "pgp gpg --detach-sign -o SUMS.gpg SUMS; echo junk > junk.asc", "SUMS --key junk.asc", 1, "",
         "--key junk.asc holds no OpenPGP public key"},
        {"a minisign key for an OpenPGP signature", "pgp gpg --detach-sign -o SUMS.gpg SUMS",
         "SUMS --key $K/m.pub --signature SUMS.gpg", 1, "", "is a minisign or signify key, not an OpenPGP one"},
        // The user's gpg.conf is never read: a key carried in the signature
        // is not imported into the keyring even when it asks for that.
        {"the user's auto-key-import is not followed",
         "mkdir -m 700 user; echo auto-key-import > user/gpg.conf; export GNUPGHOME=$PWD/user;"
         "pgp gpg --include-key-block --detach-sign -o SUMS.gpg SUMS",
         "SUMS; checked=$?; ls -A user; (exit $checked)", 1, "gpg.conf\n", "which is not in the keyring in "},
    });
}

// A list that carries no signature, has none beside it and is given no --key must behave as if
// signatures did not exist. The third row opens with a comment line, so what comes first on the
// pipe is neither a digest nor a signature's mark.
TEST_F(SignedLists, ListsWithoutASignatureAreCheckedAsBefore) {
    RunCases({
        {"a plain list", "", "SUMS", 0, kBothOk, "SUMS: 2 OK\n"},
        {"from a pipe", "", "- < SUMS", 0, kBothOk, "-: 2 OK\n"},
        {"from a pipe that opens with another line", "(echo '# made by hand'; cat SUMS) > piped", "- < piped", 0, kBothOk,
         "-: 2 OK\n"},
    });
    // Nothing of the signature's is said.
    TempFolder folder;
    // One byte and no newline, since the digest below is that of the single letter.
    folder.Write("a", "a");
    folder.Write("SUMS", "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb  a\n");
    // Run without the prologue, so the folder holds only these two files and the script sets
    // neither GNUPGHOME nor TMPDIR.
    const ShellRun run = Shell(folder.Path(), "\"$cli\" -c SUMS");
    // An exact comparison, where RunCases would accept further text around the expected part. A
    // remark about a signature that was looked for and not found would fail here.
    EXPECT_EQ(run.err, "quorva-cli: SUMS: 1 OK\n") << Text(run);
}

TEST_F(SignedLists, OpenPgpClearsignedLists) {
    RunCases({
        {"Fedora's form", "pgp gpg --clearsign -o CHECKSUM SUMS", "CHECKSUM", 0, kBothOk,
         "quorva-cli: CHECKSUM: good OpenPGP signature (clearsigned) by Quorva Test <test@example.org>, key %FPR%\n"
         "quorva-cli: CHECKSUM: 2 OK\n"},
        {"a line before the block is left out", "pgp gpg --clearsign -o signed SUMS; (evil; cat signed) > CHECKSUM",
         "CHECKSUM", 0, kBothOk, "CHECKSUM: 1 line outside the signed text left out\nquorva-cli: CHECKSUM: 2 OK\n"},
        {"lines after the block are left out", "pgp gpg --clearsign -o CHECKSUM SUMS; (evil; echo; evil) >> CHECKSUM",
         "CHECKSUM", 0, kBothOk, "CHECKSUM: 2 lines outside the signed text left out\n"},
        {"from a pipe", "pgp gpg --clearsign -o CHECKSUM SUMS", "- < CHECKSUM", 0, kBothOk,
         "-: good OpenPGP signature (clearsigned)"},
        {"with --key", "pgp gpg --clearsign -o CHECKSUM SUMS", "CHECKSUM --key $K/key.asc", 0, kBothOk,
         "good OpenPGP signature (clearsigned)"},
        {"a line changed inside the block", "pgp gpg --clearsign -o CHECKSUM SUMS; sed -i \"4s/.*/$(evil)/\" CHECKSUM",
         "CHECKSUM", 1, "", "CHECKSUM: OpenPGP signature (clearsigned): BAD signature"},
        {"a line added inside the block",
         "pgp gpg --clearsign -o CHECKSUM SUMS; sed -i \"4a $(evil)\" CHECKSUM", "CHECKSUM", 1, "", "BAD signature"},
        {"another list's signature block",
         "pgp gpg --clearsign -o CHECKSUM SUMS; sha256sum evil > E; pgp gpg --clearsign -o E.asc E;"
         "(sed -n '1,/BEGIN PGP SIGNATURE/p' E.asc | head -n -1; sed -n '/BEGIN PGP SIGNATURE/,$p' CHECKSUM) > mixed",
         "mixed", 1, "", "BAD signature"},
        {"a key not in the keyring", "pgp other --clearsign -o CHECKSUM SUMS", "CHECKSUM", 1, "", "which is not in the keyring"},
        {"two signed blocks", "pgp gpg --clearsign -o CHECKSUM SUMS; cat CHECKSUM CHECKSUM > twice", "twice", 1, "",
         "the list holds more than one signed message"},
        {"no end to the signature", "pgp gpg --clearsign -o CHECKSUM SUMS; head -n -1 CHECKSUM > cut", "cut", 1, "",
         "the signature has no end line"},
        {"a minisign key", "pgp gpg --clearsign -o CHECKSUM SUMS", "CHECKSUM --key $K/m.pub", 1, "",
         "is a minisign or signify key"},
    });
}

TEST_F(SignedLists, MinisignSignatures) {
    RunCases({
        {"prehashed (minisign's default)", "minisign -S -s $K/m.key -m SUMS -t 'release 1.0' >/dev/null", "SUMS --key $K/m.pub", 0,
         kBothOk, "SUMS: good minisign signature (SUMS.minisig) by --key "},
        {"the trusted comment is shown", "minisign -S -s $K/m.key -m SUMS -t 'release 1.0' >/dev/null", "SUMS --key $K/m.pub", 0,
         kBothOk, ", trusted comment: release 1.0\n"},
        {"legacy, of the list itself", "minisign -S -l -s $K/m.key -m SUMS >/dev/null", "SUMS --key $K/m.pub", 0, kBothOk,
         "good minisign signature"},
        {"--signature names it", "minisign -S -s $K/m.key -m SUMS -x elsewhere >/dev/null",
         "SUMS --signature elsewhere --key $K/m.pub", 0, kBothOk, "good minisign signature (elsewhere)"},
        {"no key given", "minisign -S -s $K/m.key -m SUMS >/dev/null", "SUMS", 1, "",
         "it is checked against its public key: give it with --key FILE"},
        {"a line added after signing", "minisign -S -s $K/m.key -m SUMS >/dev/null; evil >> SUMS", "SUMS --key $K/m.pub", 1, "",
         "SUMS: minisign signature (SUMS.minisig): BAD signature: the list is not the text that was signed"},
        {"another key's signature", "minisign -S -s $K/m2.key -m SUMS >/dev/null", "SUMS --key $K/m.pub", 1, "",
         "made with key ID "},
        {"the trusted comment changed",
         "minisign -S -s $K/m.key -m SUMS -t 'release 1.0' >/dev/null; sed -i 's/release 1.0/release 9.9/' SUMS.minisig",
         "SUMS --key $K/m.pub", 1, "", "BAD signature of its trusted comment"},
        {"a damaged signature line", "minisign -S -s $K/m.key -m SUMS >/dev/null; flip 2 SUMS.minisig",
         "SUMS --key $K/m.pub", 1, "", "minisign signature (SUMS.minisig): BAD signature"},
        {"a signature line cut short", "minisign -S -s $K/m.key -m SUMS >/dev/null; sed -i '2s/....$//' SUMS.minisig",
         "SUMS --key $K/m.pub", 1, "", "damaged: its second line is not the base64 of an Ed25519 signature"},
        {"no trusted comment", "minisign -S -s $K/m.key -m SUMS >/dev/null; sed -i '3,$d' SUMS.minisig", "SUMS --key $K/m.pub", 1,
         "", "damaged: its signature of a BLAKE2b-512 hash lacks its trusted comment"},
        {"an OpenPGP key", "minisign -S -s $K/m.key -m SUMS >/dev/null", "SUMS --key $K/key.asc", 1, "",
         "no signature found in the list or beside it"},
        {"a key file that is not one", "minisign -S -s $K/m.key -m SUMS >/dev/null; printf 'untrusted comment: x\\nAAAA\\n' > bad.pub",
         "SUMS --key bad.pub", 1, "", "--key bad.pub: it is not a minisign or signify public key"},
    });
}

// The embedded form has no end mark: everything after its two lines is signed text. A line put
// after it therefore breaks the signature, where the same line after a clearsigned block is merely
// left out. Base64 of "Ed" begins with RW, and turning that into RX makes the two bytes "Et", an
// algorithm that is refused before any verification. Without a list's name, as in the row that
// reads a pipe, standard input is the list.
TEST_F(SignedLists, SignifySignatures) {
    RunCases({
        {"OpenBSD's embedded form", "signify-openbsd -S -e -s $K/s.sec -m SUMS -x SHA256.sig", "SHA256.sig --key $K/s.pub", 0,
         kBothOk, "SHA256.sig: good signify signature (embedded) by --key "},
        {"a detached signature", "signify-openbsd -S -s $K/s.sec -m SUMS -x SUMS.sig", "SUMS --key $K/s.pub", 0, kBothOk,
         "good signify signature (SUMS.sig)"},
        {"a line before it is left out", "signify-openbsd -S -e -s $K/s.sec -m SUMS -x signed; (evil; cat signed) > SHA256.sig",
         "SHA256.sig --key $K/s.pub", 0, kBothOk, "1 line outside the signed text left out"},
        {"a line after it", "signify-openbsd -S -e -s $K/s.sec -m SUMS -x SHA256.sig; evil >> SHA256.sig",
         "SHA256.sig --key $K/s.pub", 1, "", "signify signature (embedded): BAD signature"},
        {"from a pipe", "signify-openbsd -S -e -s $K/s.sec -m SUMS -x SHA256.sig", "--key $K/s.pub < SHA256.sig", 0, kBothOk,
         "-: good signify signature (embedded)"},
        {"another key", "signify-openbsd -S -e -s $K/s2.sec -m SUMS -x SHA256.sig", "SHA256.sig --key $K/s.pub", 1, "",
         "made with key ID "},
        {"no key given", "signify-openbsd -S -e -s $K/s.sec -m SUMS -x SHA256.sig", "SHA256.sig", 1, "",
         "signify signature (embedded): it is checked against its public key"},
        {"a damaged signature line", "signify-openbsd -S -e -s $K/s.sec -m SUMS -x SHA256.sig; flip 2 SHA256.sig",
         "SHA256.sig --key $K/s.pub", 1, "", "signify signature (embedded): BAD signature"},
        {"another algorithm", "signify-openbsd -S -e -s $K/s.sec -m SUMS -x SHA256.sig; sed -i '2s/^RW/RX/' SHA256.sig",
         "SHA256.sig --key $K/s.pub", 1, "", "damaged: its signature is of an algorithm other than Ed25519"},
        {"a comment line without its signature", "(echo 'untrusted comment: verify with s.pub'; cat SUMS) > SHA256.sig",
         "SHA256.sig --key $K/s.pub", 1, "", "damaged: its second line is not the base64 of an Ed25519 signature"},
        {"a signature of another text",
         "sha256sum evil > E; signify-openbsd -S -s $K/s.sec -m E -x SUMS.sig", "SUMS --key $K/s.pub", 1, "",
         "signify signature (SUMS.sig): BAD signature"},
    });
}

// The user's GnuPG folder is only read: no file in it is added, changed or
// locked by a check against it.
TEST_F(SignedLists, TheUsersKeyringIsOnlyRead) {
    // Not a row of RunCases, because the two snapshots have to stand directly around the program's
    // run.
    TempFolder folder;
    // The signing comes before the first snapshot, since gpg may itself write to its home while it
    // signs. The folder's own modification time is part of the snapshot because a lock file that
    // is created and removed again leaves no other trace; the full listing shows added or
    // rewritten files, and the digests show changed contents.
    const ShellRun run = Shell(folder.Path(), QStringLiteral("K='%1'\n").arg(keys_->Path()) + kCasePrologue +
                                                  "pgp gpg --detach-sign -o SUMS.gpg SUMS\n"
                                                  "before=$(cd $K/gpg && stat -c %y . && ls -A --full-time && sha256sum pubring.kbx trustdb.gpg)\n"
                                                  "\"$cli\" -c SUMS\n"
                                                  "after=$(cd $K/gpg && stat -c %y . && ls -A --full-time && sha256sum pubring.kbx trustdb.gpg)\n"
                                                  "[ \"$before\" = \"$after\" ] && echo UNTOUCHED");
    // The two OK lines prove that the check really went through this keyring. Without them an
    // early failure, which touches nothing, would pass as well.
    EXPECT_EQ(run.out, QByteArray(kBothOk) + "UNTOUCHED\n") << Text(run);
}

}  // namespace
