#pragma once
// Reading checksum files as their writers make them: GNU lines ("hex  name",
// "hex *name", escaped lines opening with a backslash), BSD tag lines
// ("SHA256 (name) = hex") and SFV ("name HEX8", ";" comments), with LF or CR LF
// line ends and an optional UTF-8 byte order mark. Everything here works on
// bytes in memory, so the fuzzer drives exactly what a run reads; the caller
// feeds the file in pieces and nothing holds more than one line.

#include "engine/digests.h"

#include <QByteArray>

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace quorva {

// Longer lines are reported as too long without being kept: a name that long
// could not be opened anyway.
inline constexpr std::size_t kMaxChecksumLineBytes = 64 * 1024;

// The algorithm a checksum file's name implies (.md5, .sha1, .sha256, .sha512,
// .sfv for CRC-32, any letter case), if any.
std::optional<DigestKind> KindFromFileName(std::string_view fileName);

struct ChecksumLine {
    enum class Kind { Entry, Skipped, Bad } kind = Kind::Skipped;  // Skipped: empty or a comment
    DigestKind digestKind = DigestKind::MD5;
    QByteArray digest;   // the expected value, binary
    QByteArray name;     // unescaped, as the bytes to open
    const char* problem = nullptr;  // why a Bad line is bad
};

// One line without its line end. The algorithm comes from a tag, else from
// fileKind, else from the digest's length.
ChecksumLine ParseChecksumLine(std::string_view line, std::optional<DigestKind> fileKind);

// Splits a stream into lines: LF ends a line and a CR before it is dropped; a
// byte order mark opening the stream is dropped; a last line without LF still
// counts. onLine gets each line, or tooLong set (and an empty view) for a line
// over kMaxChecksumLineBytes.
class LineSplitter {
public:
    using LineHandler = std::function<void(std::string_view line, bool tooLong)>;

    explicit LineSplitter(LineHandler onLine) : onLine_(std::move(onLine)) {}
    void Feed(const char* data, std::size_t size);
    void Finish();

private:
    void Append(const char* data, std::size_t size);
    void EndLine();

    LineHandler onLine_;
    QByteArray pending_;
    bool tooLong_ = false;
    bool started_ = false;  // past the first bytes, where a byte order mark may stand
};

}  // namespace quorva
