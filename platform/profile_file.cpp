#include "platform/profile_file.h"

#include "platform/posix_io.h"
#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quorva {
namespace {

// One line of the file: [begin, end) is its text without the line end,
// next is where the following line begins.
struct Line {
    qsizetype begin;
    qsizetype end;
    qsizetype next;
};

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    QByteArrayView name;   // section or key name, blanks trimmed
    QByteArrayView value;  // key lines only, blanks trimmed
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A stray CR around a name or value is a blank too: otherwise a file ending
// in a lone CR would read differently once a line end is added after it.
bool IsBlankOrCr(char c) { return IsBlank(c) || c == '\r'; }

QByteArrayView Trimmed(QByteArrayView text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && IsBlankOrCr(text[first])) ++first;
    while (last > first && IsBlankOrCr(text[last - 1])) --last;
    return text.sliced(first, last - first);
}

std::vector<Line> SplitLines(QByteArrayView text) {
    std::vector<Line> lines;
    qsizetype begin = 0;
    // A UTF-8 byte order mark is not part of the first line's name.
    if (text.startsWith("\xEF\xBB\xBF")) begin = 3;
    while (begin < text.size()) {
        const qsizetype newline = text.indexOf('\n', begin);
        const qsizetype next = newline < 0 ? text.size() : newline + 1;
        qsizetype end = newline < 0 ? text.size() : newline;
        if (end > begin && text[end - 1] == '\r') --end;
        lines.push_back({.begin = begin, .end = end, .next = next});
        begin = next;
    }
    return lines;
}

ParsedLine ParseLine(QByteArrayView text) {
    const QByteArrayView trimmed = Trimmed(text);
    ParsedLine parsed;
    if (trimmed.startsWith('[')) {
        const qsizetype close = trimmed.indexOf(']');
        const qsizetype nameEnd = close < 0 ? trimmed.size() : close;
        parsed.kind = LineKind::Section;
        parsed.name = Trimmed(trimmed.sliced(1, nameEnd - 1));
        return parsed;
    }
    if (trimmed.startsWith(';')) return parsed;
    const qsizetype equals = trimmed.indexOf('=');
    if (equals < 0) return parsed;
    parsed.kind = LineKind::Key;
    parsed.name = Trimmed(trimmed.first(equals));
    parsed.value = Trimmed(trimmed.sliced(equals + 1));
    return parsed;
}

bool SameName(QByteArrayView fileName, const QString& wanted) {
    return QString::fromUtf8(fileName).compare(wanted, Qt::CaseInsensitive) == 0;
}

QByteArrayView Unquoted(QByteArrayView value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.sliced(1, value.size() - 2);
    return value;
}

// Where section and key stand in the file. Only the first section of that
// name counts, as it does for reading.
struct Location {
    qsizetype sectionLine = -1;
    qsizetype keyLine = -1;
    qsizetype lastFilledLine = -1;  // last non-blank line of the section
    QByteArrayView keyName;         // the key's spelling in the file
    QByteArrayView value;
};

Location Locate(QByteArrayView text, const std::vector<Line>& lines, const QString& section,
                const QString& key) {
    Location where;
    for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
        const QByteArrayView lineText = text.sliced(lines[i].begin, lines[i].end - lines[i].begin);
        const ParsedLine parsed = ParseLine(lineText);
        if (parsed.kind == LineKind::Section) {
            if (where.sectionLine >= 0) break;
            if (SameName(parsed.name, section)) where.sectionLine = where.lastFilledLine = i;
            continue;
        }
        if (where.sectionLine < 0) continue;
        if (!Trimmed(lineText).isEmpty()) where.lastFilledLine = i;
        if (parsed.kind == LineKind::Key && SameName(parsed.name, key)) {
            where.keyLine = i;
            where.keyName = parsed.name;
            where.value = parsed.value;
            break;
        }
    }
    return where;
}

// The file's own line end: that of its first line, else LF.
QByteArray LineEndOf(QByteArrayView text) {
    const qsizetype newline = text.indexOf('\n');
    if (newline > 0 && text[newline - 1] == '\r') return QByteArrayLiteral("\r\n");
    return QByteArrayLiteral("\n");
}

bool EndsLine(QByteArrayView text) { return text.isEmpty() || text.back() == '\n'; }

std::optional<quint64> ParseDigits(QByteArrayView digits, int base, quint64 limit) {
    if (digits.isEmpty()) return std::nullopt;
    quint64 value = 0;
    for (const char c : digits) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return std::nullopt;
        value = value * base + digit;
        if (value > limit) return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<QByteArray> FindProfileValue(QByteArrayView text, const QString& section,
                                           const QString& key) {
    const Location where = Locate(text, SplitLines(text), section, key);
    if (where.keyLine < 0) return std::nullopt;
    return Unquoted(where.value).toByteArray();
}

QByteArray SetProfileValue(QByteArrayView text, const QString& section, const QString& key,
                           QByteArrayView value) {
    const std::vector<Line> lines = SplitLines(text);
    const Location where = Locate(text, lines, section, key);
    const QByteArray eol = LineEndOf(text);
    QByteArray result = text.toByteArray();
    if (where.keyLine >= 0) {
        if (Unquoted(where.value) == value) return result;  // nothing to change: keep the line as it is
        const Line& line = lines[where.keyLine];
        const QByteArray newLine = where.keyName.toByteArray() + '=' + value.toByteArray();
        return result.replace(line.begin, line.end - line.begin, newLine);
    }
    QByteArray keyLine = key.toUtf8() + '=' + value.toByteArray() + eol;
    if (where.sectionLine >= 0) {
        const Line& after = lines[where.lastFilledLine];
        // The section's last line may end the file without a line end.
        if (text[after.next - 1] != '\n') keyLine.prepend(eol);
        return result.insert(after.next, keyLine);
    }
    if (!EndsLine(text)) result += eol;
    return result + '[' + section.toUtf8() + ']' + eol + keyLine;
}

std::optional<qint32> ParseProfileInteger(QByteArrayView text) {
    qsizetype i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const QByteArrayView rest = text.sliced(i);
    if (rest.startsWith("0x") || rest.startsWith("0X") || rest.startsWith('$')) {
        // Hexadecimal spells the 32 bits themselves, so 0xFFFFFFFF is -1.
        const auto bits = ParseDigits(rest.sliced(rest.startsWith('$') ? 1 : 2), 16, 0xFFFFFFFFu);
        if (!bits) return std::nullopt;
        const quint32 value = quint32(*bits);
        return qint32(negative ? 0u - value : value);
    }
    const auto magnitude = ParseDigits(rest, 10, negative ? 0x80000000u : 0x7FFFFFFFu);
    if (!magnitude) return std::nullopt;
    return negative ? qint32(-qint64(*magnitude)) : qint32(*magnitude);
}

ProfileFile::ProfileFile(QString path) : path_(std::move(path)) {}

bool ProfileFile::ReadBool(const QString& section, const QString& key, bool def) const {
    const UniqueFd fd = OpenPath(path_, O_RDONLY);
    if (!fd.IsOpen()) return def;
    const std::optional<QByteArray> text = ReadToEnd(fd.Get());
    if (!text) return def;
    const std::optional<QByteArray> value = FindProfileValue(*text, section, key);
    if (!value) return def;
    const std::optional<qint32> number = ParseProfileInteger(*value);
    return number ? *number != 0 : def;
}

namespace {

// The whole text over the old one, the file cut to its length.
bool RewriteInPlace(int fd, const QByteArray& text) {
    return PwriteAll(fd, text.constData(), std::size_t(text.size()), 0) && ::ftruncate(fd, text.size()) == 0;
}

}  // namespace

void ProfileFile::WriteBool(const QString& section, const QString& key, bool value) {
    // No O_CREAT: the program only ever writes a profile file somebody put there.
    UniqueFd fd = OpenPath(path_, O_RDWR);
    if (!fd.IsOpen()) throw ProfileWriteError("cannot open the profile file for writing");
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw ProfileWriteError("the profile file is not a regular file");
    // Root may open a file whatever its mode; a file that nobody may write is
    // the user's way of saying "read-only", so it is honoured for root too.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        throw ProfileWriteError("the profile file is read-only");
    const std::optional<QByteArray> text = ReadToEnd(fd.Get());
    if (!text) throw ProfileWriteError("cannot read the profile file");
    const QByteArray updated = SetProfileValue(*text, section, key, value ? "1" : "0");
    if (updated == *text) return;
    // Replaced whole where its folder takes a new file: a full disk leaves
    // the old file as it was. The checks above keep a file that may not be
    // written untouched; the new one takes its mode. A writable file in a
    // folder the user may not add to (beside a program installed by root) is
    // still the user's to change: it is rewritten in place, as it always was.
    const std::optional<ReplaceFailure> failure =
        ReplaceFile(path_, [&updated](int out) { return WriteAll(out, updated); });
    if (!failure) return;
    if (failure->step != ReplaceStep::NewFile || !RewriteInPlace(fd.Get(), updated))
        throw ProfileWriteError("cannot write the profile file");
}

}  // namespace quorva
