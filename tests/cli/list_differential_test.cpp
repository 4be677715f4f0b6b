// quorva-cli's checksum lists against the installed coreutils and rhash, both
// ways, over one table of hostile names: the lists they write, quorva-cli
// checks with their verdicts; the lists quorva-cli writes, they check. The
// verdicts to match are sha256sum -c's over the same names, after one file has
// been changed and one removed, so OK, FAILED and FAILED open or read all
// appear. Where quorva-cli writes the same form as a peer, the bytes must
// match too.

#include "tests/cli/shell_run.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorva::test;

namespace {

// Which lists can carry a name.
enum : unsigned {
    kRhash = 1,      // rhash reads it in GNU and BSD lines, its own and quorva-cli's
    kSfv = 2,        // an SFV line can hold it (no line break, no ";" or U+FEFF first)
    kRhashSfv = 4,   // rhash reads it back from its own SFV list
};

struct HostileName {
    const char* label;
    QByteArray bytes;
    unsigned carriers;
};

const HostileName kNames[] = {
    {"U+FEFF first", "\xEF\xBB\xBF" "bom", kRhash},
    {"U+FEFF after an invalid byte", "\xFF\xEF\xBB\xBF" "bad", kRhash | kSfv | kRhashSfv},
    {"# first", "#hash", kRhash | kSfv},  // rhash passes over its own "#" SFV lines
    {"; first", ";semi", kRhash},
    {"space first", " lead", kSfv},
    {"space last", "trail ", kSfv},
    {"space inside", "in ner", kRhash | kSfv | kRhashSfv},
    {"backslash", "back\\slash", kSfv},
    {"line feed", "new\nline", 0},
    {"carriage return", "cr\rx", 0},  // escaped as coreutils does, which rhash does not read
    {"* first", "*star", kSfv},
    {"\" (\"", "paren (1)", kRhash | kSfv | kRhashSfv},
    {"\") = \"", "a) = b", kRhash | kSfv | kRhashSfv},
    {"Chinese", "中文", kRhash | kSfv | kRhashSfv},
    {"escape sequence", "ctl\x1b[0m", kSfv},
    {"invalid byte", "inv\xFF" "byte", kRhash | kSfv | kRhashSfv},
    {"255 bytes", QByteArray(255, 'L'), kRhash | kSfv | kRhashSfv},
    {"in a folder", "sub/inner", kRhash | kSfv | kRhashSfv},
};
// Changed after the lists are written, and removed: both can be carried by every list.
const QByteArray kChanged = "paren (1)";
const QByteArray kRemoved = "a) = b";

// A peer's list and quorva-cli's arguments for the same form.
struct PeerForm {
    const char* write;     // a peer's command writing the list of "${names[@]}", or empty
    const char* check;     // the peer's command checking list $1, or empty
    const char* ours;      // quorva-cli's --sums arguments
    const char* listName;  // the list's file name, which tells untagged lines' algorithm
    unsigned needs;        // the names it takes: those with all these carriers
    bool sameBytes;        // the peer writes exactly what quorva-cli writes
};

const PeerForm kForms[] = {
    {"md5sum", "md5sum -c", "md5", "MD5SUMS", 0, true},
    {"md5sum --tag", "md5sum -c", "md5 --tag", "list", 0, true},
    {"sha1sum", "sha1sum -c", "sha1", "SHA1SUMS", 0, true},
    {"sha1sum --tag", "sha1sum -c", "sha1 --tag", "list", 0, true},
    {"sha224sum", "sha224sum -c", "sha224", "SHA224SUMS", 0, true},
    {"sha224sum --tag", "sha224sum -c", "sha224 --tag", "list", 0, true},
    {"sha256sum", "sha256sum -c", "sha256", "SHA256SUMS", 0, true},
    {"sha256sum --tag", "sha256sum -c", "sha256 --tag", "list", 0, true},
    {"sha256sum -b", "sha256sum -c", "sha256 -b", "x.sha256", 0, true},
    {"sha384sum", "sha384sum -c", "sha384", "SHA384SUMS", 0, true},
    {"sha384sum --tag", "sha384sum -c", "sha384 --tag", "list", 0, true},
    {"sha512sum", "sha512sum -c", "sha512", "SHA512SUMS", 0, true},
    {"sha512sum --tag", "sha512sum -c", "sha512 --tag", "list", 0, true},
    {"b2sum", "b2sum -c", "blake2b", "B2SUMS", 0, true},
    {"b2sum --tag", "b2sum -c", "blake2b --tag", "list", 0, true},
    {"rhash --sha256", "rhash -c", "sha256", "list.sha256", kRhash, false},
    {"rhash --bsd --md5", "rhash -c", "md5 --tag", "list", kRhash, false},
    {"rhash --bsd --sha3-256", "rhash -c", "sha3-256 --tag", "list", kRhash, false},
    {"rhash --sha3-512", "rhash -c", "sha3-512", "SHA3-512SUMS", kRhash, false},
    {"rhash --blake2b", "rhash -c", "blake2b", "x.b2", kRhash, false},
    {"rhash --sfv", "rhash -c", "crc32", "list.sfv", kSfv | kRhashSfv, false},
    // No peer writes or checks an SFV list with these names: quorva-cli
    // alone, against sha256sum's verdicts.
    {"", "", "crc32", "list.sfv", kSfv, false},
};

// name as a bash word: $'\xHH...' for every byte.
QByteArray BashWord(const QByteArray& name) {
    QByteArray word = "$'";
    for (const char c : name) word += "\\x" + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
    return word + "'";
}

// The names, each a file holding its label, in data/ below a temporary folder.
class HostileFolder {
public:
    HostileFolder() {
        const QByteArray data = folder_.Path().toUtf8() + "/data";
        if (mkdir(data.constData(), 0755) != 0 || mkdir(data + "/sub", 0755) != 0)
            throw std::runtime_error("cannot make " + data.toStdString());
        for (const HostileName& name : kNames) Write(name.bytes, name.label);
    }
    // Qt cannot name every file here to remove it.
    ~HostileFolder() { RunChild("rm", {"-rf", "--", Path()}); }
    QString Path() const { return folder_.Path() + "/data"; }
    // Puts the changed and removed files back as they were listed.
    void Restore() const {
        for (const HostileName& name : kNames)
            if (name.bytes == kChanged || name.bytes == kRemoved) Write(name.bytes, name.label);
    }

private:
    // Through the system, byte for byte: Qt cannot name every one of these.
    void Write(const QByteArray& name, const char* content) const {
        const QByteArray path = Path().toUtf8() + '/' + name;
        const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, content, strlen(content)) != ssize_t(strlen(content)))
            throw std::runtime_error("cannot write " + path.toStdString());
        close(fd);
    }

    TempFolder folder_;
};

// The script for one form: writes both lists, compares their bytes where the
// peer writes quorva-cli's form, breaks two files, then prints every check's
// output and exit status between markers, for the test to compare.
QString Script(const PeerForm& form) {
    QByteArray names = "names=(";
    for (const HostileName& name : kNames)
        if ((name.carriers & form.needs) == form.needs) names += BashWord(name.bytes) + ' ';
    names += ");\n";
    QString script = QString::fromUtf8(names) + QStringLiteral(
        "mkdir -p theirs ours && rm -f theirs/* ours/*\n"
        "sha256sum -- \"${names[@]}\" > ref.list || exit 90\n"
        "\"$cli\" --sums %1 -- \"${names[@]}\" > ours/%2 || exit 91\n").arg(form.ours, form.listName);
    if (*form.write) script += QStringLiteral("%1 -- \"${names[@]}\" > theirs/%2 || exit 92\n").arg(form.write, form.listName);
    if (form.sameBytes) script += QStringLiteral("cmp theirs/%1 ours/%1 >&2 || exit 93\n").arg(form.listName);
    script += QStringLiteral(
        "printf changed > %1 && rm %2\n"
        "run() { echo \"== $1\"; shift; \"$@\"; echo \"== status $?\"; }\n"
        "run reference sha256sum -c ref.list\n"
        "run ours-checks-ours \"$cli\" -c ours/%3\n").arg(QString::fromUtf8(BashWord(kChanged)), QString::fromUtf8(BashWord(kRemoved)), form.listName);
    if (*form.write) {
        script += QStringLiteral("run ours-checks-theirs \"$cli\" -c theirs/%1\n"
                                 "run they-check-ours %2 ours/%1\n"
                                 "run they-check-theirs %2 theirs/%1\n").arg(form.listName, form.check);
    }
    return script;
}

// The output of the run marked name, its status line included.
QByteArray Section(const QByteArray& out, const char* name) {
    const QByteArray start = "== " + QByteArray(name) + "\n";
    const qsizetype from = out.indexOf(start);
    if (from < 0) return "(missing)";
    const qsizetype to = out.indexOf("== status ", from + start.size());
    return out.mid(from + start.size(), out.indexOf('\n', to) + 1 - from - start.size());
}

// A check's report as (name, verdict) lines with the names unescaped: the
// installed coreutils may escape fewer names than quorva-cli does (older
// versions escape only names holding a line feed; newer ones also those with
// a backslash or a carriage return, as quorva-cli does), which is the same
// verdict.
QByteArrayList Verdicts(const QByteArray& section) {
    QByteArrayList lines;
    for (const QByteArray& line : section.split('\n')) {
        if (!line.startsWith('\\')) {
            lines.append(line);
            continue;
        }
        QByteArray name;
        for (qsizetype i = 1; i < line.size(); ++i) {
            if (line[i] != '\\' || i + 1 == line.size()) {
                name += line[i];
                continue;
            }
            const char next = line[++i];
            name += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        }
        lines.append(name);
    }
    return lines;
}

// rhash reports in a form of its own; its verdicts are compared by the count
// of files it found intact ("Success:N" in its closing line, there whenever
// a file failed) and its exit status.
qsizetype RhashOks(const QByteArray& section) {
    const qsizetype at = section.lastIndexOf("Success:");
    if (at < 0) return -1;
    qsizetype end = at + 8;
    while (end < section.size() && section[end] >= '0' && section[end] <= '9') ++end;
    return section.mid(at + 8, end - at - 8).toLongLong();
}

}  // namespace

TEST(ListDifferential, PeersAndQuorvaCliReadEachOthersListsAlike) {
    const bool haveRhash = !QStandardPaths::findExecutable("rhash").isEmpty();
    const HostileFolder folder;
    for (const PeerForm& form : kForms) {
        const std::string context = *form.write ? form.write : "quorva-cli alone, SFV";
        if (QByteArray(form.write).startsWith("rhash") && !haveRhash) continue;
        const ShellRun run = Shell(folder.Path(), Script(form));
        folder.Restore();
        ASSERT_EQ(run.exitCode, 0) << context << '\n' << run.err.toStdString();
        const QByteArray reference = Section(run.out, "reference");
        ASSERT_TRUE(reference.contains("FAILED open or read\n") && reference.contains(": FAILED\n")) << reference.toStdString();
        const QByteArrayList expected = Verdicts(reference);
        EXPECT_EQ(Verdicts(Section(run.out, "ours-checks-ours")), expected) << context;
        if (!*form.write) continue;
        EXPECT_EQ(Verdicts(Section(run.out, "ours-checks-theirs")), expected) << context;
        if (QByteArray(form.check).startsWith("rhash")) {
            const qsizetype oks = reference.count(": OK\n");
            EXPECT_EQ(RhashOks(Section(run.out, "they-check-ours")), oks) << context << '\n' << run.out.toStdString();
            EXPECT_EQ(RhashOks(Section(run.out, "they-check-theirs")), oks) << context << '\n' << run.out.toStdString();
            EXPECT_TRUE(Section(run.out, "they-check-ours").endsWith("== status 1\n")) << context;
        } else {
            EXPECT_EQ(Verdicts(Section(run.out, "they-check-ours")), expected) << context;
        }
    }
}

// -z: quorva-cli writes sha256sum -z's bytes, and reads them back (coreutils
// checks no NUL-ended list), its verdicts NUL-ended with the names as they are.
TEST(ListDifferential, ZeroEndedListsRoundTrip) {
    const HostileFolder folder;
    QByteArray names = "names=(";
    for (const HostileName& name : kNames) names += BashWord(name.bytes) + ' ';
    names += ");\n";
    const ShellRun run = Shell(folder.Path(), QString::fromUtf8(names) + QStringLiteral(
        "sha256sum -z -- \"${names[@]}\" > theirs && \"$cli\" --sums sha256 -z -- \"${names[@]}\" > ours && "
        "cmp theirs ours >&2 && printf changed > %1 && rm %2 && \"$cli\" -c -z ours; echo \" $?\"")
        .arg(QString::fromUtf8(BashWord(kChanged)), QString::fromUtf8(BashWord(kRemoved))));
    folder.Restore();
    QByteArray expected;
    for (const HostileName& name : kNames)
        expected += name.bytes + ": " +
                    (name.bytes == kChanged ? "FAILED" : name.bytes == kRemoved ? "FAILED open or read" : "OK") + '\0';
    EXPECT_EQ(run.out, expected + " 1\n") << run.err.toStdString();
}

// rhash writes SFV lines for names opening with "#" and passes over them when
// it checks; quorva-cli checks them.
TEST(ListDifferential, RhashSfvNamesOpeningWithAHashAreChecked) {
    if (QStandardPaths::findExecutable("rhash").isEmpty()) GTEST_SKIP() << "rhash is not installed (scripts/deps.sh)";
    const HostileFolder folder;
    const ShellRun run = Shell(folder.Path(), "rhash --sfv -- '#hash' 'in ner' > list.sfv && \"$cli\" -c list.sfv && "
                                              "rhash --sfv -- '#hash' | \"$cli\" -c");
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "#hash: OK\nin ner: OK\n#hash: OK\n") << run.err.toStdString();
}

// Every length b2sum -l writes, xxhsum's three digests and base64 lists made
// by hand from coreutils' hex: quorva-cli writes the same bytes, checks the
// peer's lists (from a pipe, untagged and tagged), and the peer checks its.
TEST(ListDifferential, EveryLengthAndEncodingBothWays) {
    TempFolder folder;
    folder.Write("a", "abc");
    folder.Write("b b", QByteArray(70000, 'b'));
    folder.Write("c", "");
    const ShellRun run = Shell(folder.Path(), QString::fromUtf8(R"SH(
set -u
files=(a 'b b' c)
bad() { echo "MISMATCH $*"; }
: > all-theirs; : > all-ours
for l in $(seq 8 8 512); do
  for tag in '' --tag; do
    b2sum $tag -l $l -- "${files[@]}" > theirs || bad b2sum $l
    "$cli" --sums blake2b $tag -l $l -- "${files[@]}" > ours || bad sums $l
    cmp -s theirs ours || bad bytes $l $tag
    cat theirs >> all-theirs; cat ours >> all-ours
  done
done
# Every length in one list: each settles its own length, from a pipe.
b2sum -c --quiet all-ours || bad b2sum-checks-ours
[ "$("$cli" -c --quiet < all-theirs)" = "" ] || bad ours-checks-theirs
[ "$("$cli" -c < all-theirs | grep -c ': OK$')" = 384 ] || bad ours-checks-theirs-count
for h in 1:xxh64 3:xxh3 2:xxh128; do
  for tag in '' --tag; do
    xxhsum -H${h%%:*} $tag -- "${files[@]}" 2>/dev/null > theirs || bad xxhsum $h
    "$cli" --sums ${h#*:} $tag -- "${files[@]}" > ours || bad sums $h
    cmp -s theirs ours || bad bytes $h $tag
    xxhsum -c --quiet ours 2>/dev/null || bad xxhsum-checks-ours $h $tag
    [ "$("$cli" -c -a ${h#*:} < theirs)" = $'a: OK\nb b: OK\nc: OK' ] || bad ours-checks-theirs $h $tag
    cp theirs list.${h#*:}
    [ "$("$cli" -c list.${h#*:})" = $'a: OK\nb b: OK\nc: OK' ] || bad ours-checks-named $h $tag
  done
done
# base64 from coreutils' hex, as cksum --base64 writes it.
b64() { printf '%s' "$1" | tr a-f A-F | basenc --base16 -d | base64 -w0; }
for sum in md5 sha1 sha224 sha256 sha384 sha512 b2; do
  name=$sum; [ $sum = b2 ] && name=blake2b
  tagname=$(${sum}sum --tag a | sed 's/ (.*//')
  : > plain; : > tagged
  for f in "${files[@]}"; do
    hex=$(${sum}sum -- "$f" | cut -d' ' -f1)
    printf '%s  %s\n' "$(b64 $hex)" "$f" >> plain
    printf '%s (%s) = %s\n' "$tagname" "$f" "$(b64 $hex)" >> tagged
  done
  "$cli" --sums $name --base64 -- "${files[@]}" | cmp -s - plain || bad base64-bytes $sum
  "$cli" --sums $name --base64 --tag -- "${files[@]}" | cmp -s - tagged || bad base64-tag-bytes $sum
  for list in plain tagged; do
    [ "$("$cli" -c < $list)" = $'a: OK\nb b: OK\nc: OK' ] || bad base64-check $sum $list
    [ "$("$cli" -c -a $name < $list)" = $'a: OK\nb b: OK\nc: OK' ] || bad base64-check-a $sum $list
  done
done
echo done
)SH"));
    EXPECT_EQ(run.out, "done\n") << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0);
}

namespace {

// One checker of coreutils and quorva-cli's -a for the same algorithm: its
// untagged lines are that algorithm's, whatever their length tells.
struct RandomChecker {
    const char* tool;     // sha256sum, md5sum, b2sum
    const char* name;     // quorva-cli's -a
    const char* tag;      // the tag coreutils writes
    int hexDigits;
};

constexpr RandomChecker kRandomCheckers[] = {
    {"sha256sum", "sha256", "SHA256", 64},
    {"md5sum", "md5", "MD5", 32},
    {"b2sum", "blake2b", "BLAKE2b", 128},
};

// The listed files and their contents; "gone" is listed but never made.
const char* const kRandomFiles[] = {"a", "b b", "back\\slash", "gone", "*star", "paren (1)"};

// A list of 1 to 7 lines, each a fair line, a broken one, or no line at all,
// in every spelling the two readers must agree on.
QByteArray RandomList(std::mt19937& random, const RandomChecker& checker, const QHash<QByteArray, QByteArray>& digests) {
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    QByteArray list;
    const int lines = 1 + pick(7);
    const bool crlf = pick(6) == 0;
    for (int i = 0; i < lines; ++i) {
        const QByteArray file = kRandomFiles[pick(int(std::size(kRandomFiles)))];
        QByteArray hex = digests.value(file, QByteArray(checker.hexDigits, '0'));
        QByteArray line;
        switch (pick(5)) {  // the digest
            case 0: hex[pick(int(hex.size()))] = hex[0] == 'f' ? 'e' : 'f'; break;         // a wrong one
            case 1: hex.chop(1 + pick(2) * 1); break;                                     // cut short
            case 2: hex = hex.toUpper(); break;
            default: break;
        }
        const bool escape = file.contains('\\') && pick(2) == 0;
        const QByteArray name = escape ? QByteArray(file).replace("\\", "\\\\") : file;
        switch (pick(9)) {  // the form
            case 0: line = (escape ? "\\" : "") + hex + "  " + name; break;
            case 1: line = (escape ? "\\" : "") + hex + " *" + name; break;
            case 2: line = (escape ? "\\" : "") + QByteArray(checker.tag) + " (" + name + ") = " + hex; break;
            case 3: line = QByteArray(checker.tag) + "-" + QByteArray::number(hex.size() * 4) + " (" + name + ") = " + hex; break;
            case 4: line = QByteArray(pick(2) ? "SM3" : "XXH32") + " (" + name + ") = " + hex.left(8); break;
            case 5: line = "# " + name; break;
            case 6: line = pick(2) ? QByteArray() : "garbage " + name; break;
            case 7: line = hex + "  "; break;
            default: line = (escape ? "\\" : "") + hex + "  " + name; break;
        }
        list += line + (crlf ? "\r\n" : "\n");
    }
    return list;
}

// The lines of a check's standard output, names unescaped, and its status.
QByteArray Outcome(const QByteArray& section) {
    return Verdicts(section).join('\n');
}

// "N lines improperly formatted" from either reader's standard error; 0 when
// it names none.
int BadLines(const QByteArray& err) {
    const QRegularExpression count(QStringLiteral("(\\d+) lines? (are |is )?improperly formatted"));
    const QRegularExpressionMatch match = count.match(QString::fromUtf8(err));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

}  // namespace

// 300 random hostile lists (a seeded generator: the same lists every run),
// each checked by coreutils and by quorva-cli -a of the same algorithm: the
// same verdicts, the same count of improperly formatted lines and the same
// exit status.
TEST(ListDifferential, RandomHostileListsGetCoreutilsVerdicts) {
    TempFolder folder;
    for (const char* file : kRandomFiles)
        if (QByteArray(file) != "gone") folder.Write(QString::fromUtf8(file), QByteArray("content of ") + file);
    std::mt19937 random(37);
    constexpr int kLists = 300;
    for (const RandomChecker& checker : kRandomCheckers) {
        QHash<QByteArray, QByteArray> digests;
        for (const char* file : kRandomFiles) {
            if (QByteArray(file) == "gone") continue;
            const ShellRun run = Shell(folder.Path(), QStringLiteral("%1 < '%2' | cut -d' ' -f1").arg(checker.tool, file));
            digests.insert(file, run.out.trimmed());
        }
        QString script = QStringLiteral("for l in lists/*; do\n"
                                        "  echo \"== $l theirs\"; %1 -c \"$l\" 2> err.t; echo \"== status $?\"; cat err.t >&2\n"
                                        "  echo \"== $l ours\"; \"$cli\" -c -a %2 \"$l\" 2> err.o; echo \"== status $?\"; cat err.o >&2\n"
                                        "  echo \"== $l theirs-err\"; cat err.t; echo \"== status -\"\n"
                                        "  echo \"== $l ours-err\"; cat err.o; echo \"== status -\"\n"
                                        "done\n").arg(checker.tool, checker.name);
        QDir(folder.Path()).mkpath("lists");
        QStringList names;
        for (int i = 0; i < kLists / int(std::size(kRandomCheckers)); ++i) {
            const QString name = QStringLiteral("lists/%1").arg(i, 3, 10, QChar(u'0'));
            names.append(name);
            folder.Write(name, RandomList(random, checker, digests));
        }
        const ShellRun run = Shell(folder.Path(), script);
        for (const QString& name : names) {
            const QByteArray list = ReadBytes(folder.Path() + '/' + name);
            const QByteArray key = name.toUtf8();
            const QByteArray theirs = Section(run.out, key + " theirs");
            const QByteArray ours = Section(run.out, key + " ours");
            EXPECT_EQ(Outcome(ours), Outcome(theirs)) << checker.tool << ' ' << key.constData() << ":\n" << list.toStdString();
            EXPECT_EQ(BadLines(Section(run.out, key + " ours-err")), BadLines(Section(run.out, key + " theirs-err")))
                << checker.tool << ' ' << key.constData() << ":\n" << list.toStdString()
                << Section(run.out, key + " ours-err").toStdString() << Section(run.out, key + " theirs-err").toStdString();
        }
        QDir(folder.Path() + "/lists").removeRecursively();
    }
}
