// Every list form a peer writes, through each of quorva-cli's list modes:
// --check reads it as the peer's own checker does, --update adds a file in
// the algorithm and form the list's lines were verified with (the peer's
// checker then passes the whole list) or refuses with a reason and leaves
// the list byte for byte, and --check --tree finds a moved file by that same
// algorithm and length.

#include "tests/cli/shell_run.h"
#include "tests/support/test_support.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace quorva::test;

namespace {

struct PeerList {
    const char* tool;      // the program that must be installed
    const char* write;     // writes the list of its operands to standard output
    const char* listName;  // the list's file name
    const char* check;     // the peer's checker of list $1, or empty
    // Empty: the list's algorithm can be told, so every mode works on it.
    // Else what --update says in refusing (and --check fails its lines).
    const char* refusal;
};

const PeerList kLists[] = {
    {"sha256sum", "sha256sum", "list", "sha256sum -c", ""},
    {"sha256sum", "sha256sum --tag", "list", "sha256sum -c", ""},
    {"md5sum", "md5sum", "list", "md5sum -c", ""},
    {"sha512sum", "sha512sum", "list", "sha512sum -c", ""},
    // 512 bits untagged: SHA-512, SHA3-512 and BLAKE2b fit; the file decides.
    {"b2sum", "b2sum", "list", "b2sum -c", ""},
    {"b2sum", "b2sum -l 256", "list", "b2sum -c", ""},
    {"b2sum", "b2sum -l 256", "list.b2", "b2sum -c", ""},
    {"b2sum", "b2sum --tag -l 256", "list", "b2sum -c", ""},
    {"b2sum", "b2sum -l 8", "list", "b2sum -c", ""},
    {"cksum", "cksum -a blake2b -l 128", "list", "cksum -c", ""},
    {"cksum", "cksum -a sha384", "list", "cksum -c", ""},
    {"cksum", "cksum -a sm3", "list", "cksum -c", "no properly formatted checksum lines found"},
    {"rhash", "rhash --sha3-256", "list", "rhash -c", ""},
    {"rhash", "rhash --bsd --sha3-512", "list", "rhash -c", ""},
    {"rhash", "rhash --sfv", "list.sfv", "rhash -c", ""},
    {"rhash", "rhash --bsd --crc32c", "list", "", "no properly formatted checksum lines found"},
    {"xxhsum", "xxhsum -H2", "list.xxh128", "xxhsum -c", ""},
    {"xxhsum", "xxhsum -H1 --tag", "list", "xxhsum -c", ""},
    {"xxhsum", "xxhsum -H0", "list", "", "no listed file matches its 32-bit digests"},
    {"xxhsum", "xxhsum -H0 --tag", "list", "", "no properly formatted checksum lines found"},
    {"xxhsum", "xxhsum -H1", "list", "", "its 64-bit digests match xxh64, which is not taken from a digest's length alone"},
    {"xxhsum", "xxhsum -H2", "list", "", "its 128-bit digests match xxh128, which is not taken"},
    {"b3sum", "b3sum", "list", "b3sum -c", ""},
};

// Writes the list of d/a, then runs each mode, marking each result.
QString Script(const PeerList& peer) {
    return QStringLiteral(R"SH(
set -u
rm -rf d lists && mkdir -p d lists && printf abc > d/a && printf bee > d/b
L=lists/%2
%1 d/a > $L 2>/dev/null || exit 90
cp $L lists/before
"$cli" -c $L > check.out 2>&1; echo "check $?"
"$cli" --update $L d > update.out 2>&1; echo "update $?"
if cmp -s $L lists/before; then echo "list unchanged"; else echo "list $(grep -cv '^;' $L) lines"; fi
if [ -n "%3" ]; then %3 $L > peer.out 2>&1; echo "peer $?"; fi
cp lists/before $L && mv d/a d/a2
"$cli" -c $L --tree d > tree.out 2>&1; echo "tree $?"
)SH").arg(QLatin1String(peer.write), QLatin1String(peer.listName), QLatin1String(peer.check));
}

}  // namespace

TEST(ListModes, EveryPeersListThroughCheckUpdateAndTree) {
    TempFolder folder;
    for (const PeerList& peer : kLists) {
        if (QStandardPaths::findExecutable(QLatin1String(peer.tool)).isEmpty()) {
            std::printf("skipped %s: %s is not installed\n", peer.write, peer.tool);
            continue;
        }
        const std::string context = std::string(peer.write) + " > " + peer.listName;
        const ShellRun run = Shell(folder.Path(), Script(peer));
        ASSERT_EQ(run.exitCode, 0) << context << '\n' << Text(run);
        const QByteArray update = ReadBytes(folder.Path() + "/update.out");
        const QByteArray tree = ReadBytes(folder.Path() + "/tree.out");
        const QByteArray check = ReadBytes(folder.Path() + "/check.out");
        if (!*peer.refusal) {
            QByteArray expected = "check 0\nupdate 0\nlist 2 lines\n";
            if (*peer.check) expected += "peer 0\n";
            EXPECT_EQ(run.out, expected + "tree 1\n") << context << "\nupdate: " << update.toStdString()
                                                     << "peer: " << ReadBytes(folder.Path() + "/peer.out").toStdString();
            EXPECT_TRUE(tree.contains("d/a: MOVED to d/a2\n") && tree.contains("d/b: NEW\n")) << context << '\n'
                                                                                               << tree.toStdString();
        } else {
            QByteArray expected = "check 1\nupdate 1\nlist unchanged\n";
            EXPECT_TRUE(run.out.startsWith(expected)) << context << '\n' << run.out.toStdString();
            EXPECT_TRUE(update.contains(peer.refusal)) << context << '\n' << update.toStdString();
            EXPECT_TRUE(update.contains("nothing added")) << context << '\n' << update.toStdString();
            EXPECT_FALSE(check.contains(": OK")) << context << '\n' << check.toStdString();
        }
    }
}

// A list of lines the run cannot read as its own (a tag for another
// algorithm than -a, NUL ends without -z, LF ends with -z) is refused whole,
// as --check finds no line in it; a list in base64, or whose first name holds
// a raw backslash, is added to in its own form.
TEST(ListModes, UpdateRefusesListsItCannotReadAndKeepsOnesItCan) {
    TempFolder folder;
    const ShellRun run = Shell(folder.Path(), QStringLiteral(R"SH(
set -u
mkdir d && printf abc > d/a && printf bee > d/b && printf x > 'd/back\slash'
try() { cp $1 t; "$cli" --update t "${@:2}" d 2>&1 | sed 's/^/  /'; echo "status ${PIPESTATUS[0]}"; cmp -s t $1 && echo same; }
sha256sum --tag d/a > tagged; echo "-a md5 on tags:"; try tagged -a md5
sha256sum -z d/a > nul; echo "NUL without -z:"; try nul
sha256sum d/a > lf; echo "LF with -z:"; try lf -z
"$cli" --sums sha256 --base64 d/a > b64; cp b64 t; "$cli" --update t d; echo "base64 $?"
"$cli" --sums sha256 --base64 d/a d/b 'd/back\slash' | cmp - t && echo "base64 as --sums writes it"
printf '%s  d/back\\slash\n' $(sha256sum < 'd/back\slash' | cut -c1-64) > raw; cp raw t; "$cli" --update t d; echo "raw $?"
sha256sum -c t | grep -c ': OK'
)SH"));
    EXPECT_EQ(run.out, "-a md5 on tags:\n"
                       "  quorva-cli: t: no properly formatted checksum lines found; nothing added\n"
                       "status 1\nsame\n"
                       "NUL without -z:\n"
                       "  quorva-cli: t: no properly formatted checksum lines found; nothing added\n"
                       "status 1\nsame\n"
                       "LF with -z:\n"
                       "  quorva-cli: t: its lines end with line feeds, not NUL as -z reads them; nothing added\n"
                       "status 1\nsame\n"
                       "base64 0\nbase64 as --sums writes it\n"
                       "raw 0\n3\n")
        << Text(run);
}

// Ctrl-C while --check --tree walks: the listed file that is missing, held
// back as possibly moved, still gets its verdict and its reason.
TEST(ListModes, AStopDuringTheTreeWalkNamesTheMissingFiles) {
    TempFolder folder;
    // The walk of a FIFO's folder does not wait on the FIFO; the stop comes
    // while the list, read from a FIFO, is not yet at its end.
    const ShellRun run = Shell(folder.Path(), QStringLiteral(R"SH(
set -u
mkdir d && printf abc > d/a && printf bee > d/b
sha256sum d/a d/b > L && rm d/a && mkfifo fifo
"$cli" -c fifo --tree d > out 2> err &
pid=$!
exec 3> fifo
cat L >&3
# Both verdicts are out (the OK of d/b at least) before the stop, and the
# program sleeps waiting on the list (state S), not on its way to the wait.
for i in $(seq 1 1200); do grep -q 'd/b: OK' out && break; sleep 0.05; done
for i in $(seq 1 1200); do [ "$(sed 's/.*) //' /proc/$pid/stat | cut -c1)" = S ] && break; sleep 0.05; done
kill -INT $pid; wait $pid; echo "status $?"
exec 3>&-
cat out err
)SH"));
    EXPECT_TRUE(run.out.startsWith("status 130\n")) << Text(run);
    EXPECT_TRUE(run.out.contains("d/a: FAILED open or read\n")) << Text(run);
    EXPECT_TRUE(run.out.contains("quorva-cli: d/a: No such file or directory\n")) << Text(run);
}
