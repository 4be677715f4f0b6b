#pragma once
// Reading checksum lists as their writers make them: GNU lines ("hex  name",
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
#include "cli/list_forms.h"
#include "engine/digests.h"

#include <QByteArray>

#include <array>

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace quorva {

// The algorithm a list's file name implies (kListDigestTable's file-name
// patterns: "SHA384SUMS", "*.b2", "*.sfv", ...; any letter case), if any.
std::optional<DigestKind> KindFromFileName(std::string_view fileName);

// Parses a list's lines in order: skips blank and comment lines, and asks
// the list-form rows (cli/list_forms) in ReadOrder what each other line is.
// The algorithm of a line comes from its tag, else from the form's kind, else
// from the digest's length (every table row of that size). A digest is hex,
// or base64 as cksum --base64 writes it. A line of a list that may be SFV is
// read as SFV when it reads as nothing else, and first of all untagged forms
// in an SFV list. What one line settles for the next (the GNU separator) is
// held in the state the rows are given.
class ListLineParser {
public:
    explicit ListLineParser(ListForm form);
    // One line without its line end.
    ListLine Parse(std::string_view line);

private:
    ListReadState state_;
    std::array<const ListFormRow*, 3> order_;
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
