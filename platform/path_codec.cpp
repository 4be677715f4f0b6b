#include "platform/path_codec.h"

namespace quorva {
namespace {

// A byte that is not part of valid UTF-8 (always 0x80 or more) becomes a lone
// low surrogate U+DC80..U+DCFF, which valid UTF-8 can never produce.
constexpr char16_t kEscapeBase = 0xDC00;

// Length of the valid UTF-8 sequence starting at bytes[i], or 0 when invalid;
// its code point in code.
int ValidSequence(const unsigned char* bytes, qsizetype size, qsizetype i, char32_t& code) {
    const unsigned char lead = bytes[i];
    code = lead;
    if (lead < 0x80) return 1;
    int length = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) { length = 2; minimum = 0x80; }
    else if ((lead & 0xF0) == 0xE0) { length = 3; minimum = 0x800; }
    else if ((lead & 0xF8) == 0xF0) { length = 4; minimum = 0x10000; }
    else return 0;
    if (i + length > size) return 0;
    code = lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        if ((bytes[i + k] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (bytes[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

// Decoded here rather than by QString::fromUtf8, which drops a byte order
// mark at the start of what it is given: a name that begins with U+FEFF (or
// has one right after a byte that is not UTF-8) would then open another file.
QString PathFromBytes(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    QString result;
    result.reserve(size);
    for (qsizetype i = 0; i < size;) {
        char32_t code = 0;
        const int length = ValidSequence(data, size, i, code);
        if (length == 0) {
            result += QChar(char16_t(kEscapeBase + data[i]));
            ++i;
            continue;
        }
        if (code < 0x10000) {
            result += QChar(char16_t(code));
        } else {
            result += QChar(QChar::highSurrogate(code));
            result += QChar(QChar::lowSurrogate(code));
        }
        i += length;
    }
    return result;
}

QByteArray PathToBytes(const QString& path) {
    QByteArray result;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t unit = path.at(i).unicode();
        if (unit < kEscapeBase + 0x80 || unit > kEscapeBase + 0xFF) continue;
        // The second half of a surrogate pair (U+10080, say, is D800 DC80)
        // is a character, not a carried byte.
        if (i > 0 && path.at(i - 1).isHighSurrogate()) continue;
        if (result.isEmpty()) result.reserve(path.size());
        result += QStringView(path).mid(runStart, i - runStart).toUtf8();
        result += char(unit - kEscapeBase);
        runStart = i + 1;
    }
    // No byte carried (nearly every name): the text as it is, without a copy.
    if (runStart == 0) return path.toUtf8();
    result += QStringView(path).mid(runStart).toUtf8();
    return result;
}

}  // namespace quorva
