#pragma once
// Reading checksum files as their writers make them: GNU lines ("hex  name",
// "hex *name", escaped lines opening with a backslash, and the single-space
// "hex name" of BSD's -r), BSD tag lines ("SHA256 (name) = hex", in the
// spellings of coreutils and rhash) and SFV ("name HEX8"), with LF or CR LF
// line ends, or NUL ones for -z, and an optional UTF-8 byte order mark.
// Everything here works on bytes in memory, so the fuzzer drives exactly what
// a run reads; the caller feeds the file in pieces and nothing holds more than
// the line being read, however long it is.
//
// Comments: "#" lines in GNU and BSD lists, as coreutils skips them; ";" lines
// in SFV lists. In an SFV list "#" opens a name like any other byte.

#include "cli/list_digests.h"
#include "engine/digests.h"

#include <QByteArray>

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace quorva {

// The algorithm a checksum file's name implies (kListDigestTable's file-name
// patterns: "SHA384SUMS", "*.b2", "*.sfv", ...; any letter case), if any.
std::optional<DigestKind> KindFromFileName(std::string_view fileName);

// What is known of a list before its first line is read.
struct ListForm {
    // The algorithm of its lines: -a's, or the one its file name implies.
    std::optional<DigestKind> kind;
    // kind came from -a, which decides for every line: a tag naming another
    // algorithm makes the line improperly formatted, as in coreutils. A kind
    // from the file name gives way to a line's tag.
    bool forced = false;
    // -z: lines end with NUL and names are written as they are, never escaped.
    bool zero = false;

    bool MayBeSfv() const { return !kind || *kind == DigestKind::CRC32; }
};

struct ChecksumLine {
    enum class Kind { Entry, Skipped, Bad } kind = Kind::Skipped;  // Skipped: empty or a comment
    // The algorithm: the one the tag, -a or the list's name gave; else, when
    // only the digest's length tells, the first cryptographic one of that
    // length (kindFromLength set, and candidates holds every row of that
    // length, cryptographic or not, for the check to decide by the file).
    DigestKind digestKind = DigestKind::MD5;
    bool kindFromLength = false;
    DigestChoice candidates;  // with their output lengths (a BLAKE2b line's length is its own)
    QByteArray digest;   // the expected value, binary (from hex or base64)
    QByteArray name;     // unescaped, as the bytes to open
    const char* problem = nullptr;  // why a Bad line is bad
};

// Parses a list's lines in order. The algorithm of a line comes from its tag,
// else from the form's kind, else from the digest's length (every table row
// of that size). A digest is hex, or base64 as cksum --base64 writes it. A line of a list that may be SFV is read as SFV when it
// reads as nothing else, and first of all untagged forms in an SFV list. It keeps one fact across lines, as coreutils does: once
// an untagged line has used the two-character separator ("  " or " *") the
// single-space form is refused, and the other way round, so that a name
// opening with a space or "*" cannot be read two ways in one list.
class ChecksumLineParser {
public:
    explicit ChecksumLineParser(ListForm form) : form_(form) {}
    // One line without its line end.
    ChecksumLine Parse(std::string_view line);

private:
    ChecksumLine ParseTagLine(const DigestRow& row, std::size_t bytes, std::string_view body, bool escaped) const;
    ChecksumLine ParseUntagged(std::string_view body, bool escaped);

    ListForm form_;
    enum class Separator { Unknown, Two, One } separator_ = Separator::Unknown;
};

// Splits a stream into lines at each `end` byte (LF, or NUL for -z); with LF
// a CR before it is dropped. A byte order mark opening the stream is dropped;
// a last line without its end still counts. A line is held only while it is
// split across pieces, so memory follows the longest line, not the stream.
class LineSplitter {
public:
    using LineHandler = std::function<void(std::string_view line)>;

    explicit LineSplitter(LineHandler onLine, char end = '\n') : onLine_(std::move(onLine)), end_(end) {}
    void Feed(const char* data, std::size_t size);
    void Finish();

private:
    void Deliver(std::string_view line);

    LineHandler onLine_;
    char end_;
    QByteArray pending_;
    bool started_ = false;  // past the first line, where a byte order mark may stand
};

}  // namespace quorva
