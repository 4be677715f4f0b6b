/*
 * Turns registry export text into an in-memory hive and back. Parsing decodes the bytes, joins
 * wrapped lines, then expects the header before anything but blank and comment lines; each value
 * goes into the key opened last, and one unreadable line fails the whole parse. Serializing walks
 * keys and values in the order they were added and picks a quoted or dword form only where it
 * carries the stored bytes exactly, with hex as the fallback. Both directions share the same
 * escape and hex-list rules, and lookups of keys and values ignore case.
 */
#include "platform/registry_format.h"

#include "platform/text_codec.h"

#include <QStringDecoder>
#include <QtEndian>
#include <cctype>
#include <utility>

namespace quorva {
namespace {

const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00");
constexpr qsizetype kWrapColumn = 77;  // exports break long hex lists near 80 columns

// ---- reading ----

std::optional<QString> DecodeText(QByteArrayView bytes) {
    if (bytes.startsWith("\xFF\xFE")) {
        // After the two mark bytes everything must be whole 16-bit units, so an odd size means a
        // truncated file.
        if (bytes.size() % 2 != 0) return std::nullopt;
        const QByteArrayView units = bytes.sliced(2);
        QString text(units.size() / 2, Qt::Uninitialized);
        // Units are copied one by one without a check for surrogate pairs, so a lone surrogate in
        // a name or text survives reading.
        for (qsizetype i = 0; i < text.size(); ++i)
            text[i] = QChar(qFromLittleEndian<quint16>(units.data() + 2 * i));
        return text;
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
    // Stateless makes a multi-byte sequence cut off at the end count as an error; otherwise the
    // decoder would hold it back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// Physical lines with their line ends removed, and lines that end in a
// backslash joined with the next, as exports wrap long hex lists.
QStringList LogicalLines(const QString& text) {
    QStringList lines;
    QString pending;
    bool continuing = false;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        // A continued line loses its indent, so "hex:01,\" followed by "  02" becomes "hex:01,02".
        if (continuing) line = line.trimmed();
        QString trimmedRight = line;
        while (!trimmedRight.isEmpty() && trimmedRight.back().isSpace()) trimmedRight.chop(1);
        continuing = trimmedRight.endsWith(u'\\');
        if (continuing) {
            trimmedRight.chop(1);
            pending += trimmedRight;
            continue;
        }
        lines.append(pending + line);
        pending.clear();
    }
    // The text ended right after a backslash with no line end; what was gathered still counts as a
    // line.
    if (continuing) lines.append(pending);
    return lines;
}

// A quoted text starting at text[pos] == '"', with \\ and \" escapes; pos is
// left after the closing quote.
std::optional<QString> ReadQuoted(const QString& text, qsizetype& pos) {
    QString result;
    for (++pos; pos < text.size(); ++pos) {
        const QChar c = text[pos];
        if (c == u'"') {
            ++pos;
            return result;
        }
        if (c == u'\\') {
            if (++pos >= text.size()) return std::nullopt;
            const QChar escaped = text[pos];
            if (escaped != u'\\' && escaped != u'"') return std::nullopt;
            result += escaped;
        } else {
            result += c;
        }
    }
    // The text ran out before a closing quote.
    return std::nullopt;
}

// Callers pass a maxDigits of 2 for a byte and 8 for 32 bits, so the conversion cannot overflow.
// The test against 0x7F comes first because isxdigit is undefined for values outside unsigned
// char.
std::optional<quint32> ReadHexNumber(QStringView digits, qsizetype maxDigits) {
    if (digits.isEmpty() || digits.size() > maxDigits) return std::nullopt;
    // toUInt alone would also take a sign or a "0x"; the format has plain digits.
    for (const QChar c : digits)
        if (c.unicode() > 0x7F || !std::isxdigit(c.unicode())) return std::nullopt;
    return digits.toUInt(nullptr, 16);
}

// An empty list is valid and gives no bytes, but an empty item is not: "01,,02" and a trailing
// comma both fail in ReadHexNumber.
std::optional<QByteArray> ReadHexList(QStringView list) {
    QByteArray bytes;
    if (list.trimmed().isEmpty()) return bytes;
    for (QStringView item : list.split(u',')) {
        const auto byte = ReadHexNumber(item.trimmed(), 2);
        if (!byte) return std::nullopt;
        bytes.append(char(*byte));
    }
    return bytes;
}

// REG_SZ data: the text's UTF-16LE units and a NUL.
QByteArray Utf16Data(const QString& text) { return ToUtf16Le(text) + QByteArray(2, '\0'); }

// The part after "=": a quoted text, dword:, hex: or hex(type):.
std::optional<RegistryValue> ReadValueData(QStringView text) {
    RegistryValue value;
    if (text.startsWith(u'"')) {
        const QString owned = text.toString();
        qsizetype pos = 0;
        const auto content = ReadQuoted(owned, pos);
        // Only blanks may follow the closing quote, where ReadQuoted has left pos.
        if (!content || !QStringView(owned).sliced(pos).trimmed().isEmpty()) return std::nullopt;
        value.type = RegSz;
        value.data = Utf16Data(*content);
        return value;
    }
    if (text.startsWith(u"dword:")) {
        const auto number = ReadHexNumber(text.sliced(6).trimmed(), 8);
        if (!number) return std::nullopt;
        value.type = RegDword;
        value.data.resize(4);
        // Stored low byte first whatever the host's order: dword:0000000a gives the bytes 0A 00 00
        // 00.
        qToLittleEndian<quint32>(*number, value.data.data());
        return value;
    }
    if (text.startsWith(u"hex:")) {
        value.type = RegBinary;
        text = text.sliced(4);
    } else if (text.startsWith(u"hex(")) {
        const qsizetype close = text.indexOf(u"):");
        if (close < 0) return std::nullopt;
        // The digits between the brackets are hexadecimal too: in "hex(7):" close is 5, so one
        // digit is taken from index 4.
        const auto type = ReadHexNumber(text.sliced(4, close - 4), 8);
        if (!type) return std::nullopt;
        value.type = *type;
        text = text.sliced(close + 2);
    } else {
        return std::nullopt;  // includes "-", which deletes a value on import
    }
    const auto bytes = ReadHexList(text);
    if (!bytes) return std::nullopt;
    value.data = *bytes;
    return value;
}

// Splits a line into name and data. "@" stands for the unnamed value, whose name stays empty;
// ValueLine writes an empty name back as "@".
std::optional<RegistryValue> ReadValueLine(const QString& line) {
    qsizetype pos = 0;
    QString name;
    if (line.startsWith(u'@')) {
        pos = 1;
    } else if (line.startsWith(u'"')) {
        const auto quoted = ReadQuoted(line, pos);
        if (!quoted) return std::nullopt;
        name = *quoted;
    } else {
        return std::nullopt;
    }
    QStringView rest = QStringView(line).sliced(pos).trimmed();
    if (!rest.startsWith(u'=')) return std::nullopt;
    auto value = ReadValueData(rest.sliced(1).trimmed());
    if (value) value->name = name;
    return value;
}

// ---- writing ----

QString Quoted(const QString& text) {
    QString escaped = text;
    // Backslashes are doubled first; the other way round, the backslash added before each quote
    // would be doubled as well.
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
}

// The text of REG_SZ data that a quoted text can carry exactly: whole UTF-16
// code units ending in one NUL and holding no other.
std::optional<QString> PlainText(const QByteArray& data) {
    if (data.size() < 2 || data.size() % 2 != 0) return std::nullopt;
    QString text;
    // Stops before the last unit, which is checked for NUL below. The bytes 41 00 00 00 give "A",
    // and 00 00 alone gives an empty text.
    for (qsizetype i = 0; i + 2 < data.size(); i += 2) {
        const quint16 unit = qFromLittleEndian<quint16>(data.constData() + i);
        if (unit == 0) return std::nullopt;
        text += QChar(unit);
    }
    if (data.endsWith(QByteArrayView("\0\0", 2))) return text;
    return std::nullopt;
}

// Writes the bytes as two-digit items, broken with a backslash and a two-space indent that
// LogicalLines removes again. A continuation line holds up to 25 items with commas (2 + 25 * 3 =
// 77) before its backslash. The last byte never starts a new line, so a line can reach column 79.
QString HexList(const QString& prefix, const QByteArray& data) {
    QString line = prefix;
    qsizetype column = line.size();
    for (qsizetype i = 0; i < data.size(); ++i) {
        QString item = QStringLiteral("%1").arg(quint8(data[i]), 2, 16, QLatin1Char('0'));
        if (i + 1 < data.size()) item += u',';
        if (column + item.size() > kWrapColumn && i + 1 < data.size()) {
            line += u'\\' + kLineEnd + QStringLiteral("  ");
            column = 2;
        }
        line += item;
        column += item.size();
    }
    return line;
}

QString ValueLine(const RegistryValue& value) {
    const QString name = value.name.isEmpty() ? QStringLiteral("@") : Quoted(value.name);
    const QString prefix = name + u'=';
    if (value.type == RegSz) {
        // Data that is not exactly one terminated text falls through to the hex(type) form below,
        // so odd sizes, inner NULs and a missing terminator survive a round trip.
        if (const auto text = PlainText(value.data)) return prefix + Quoted(*text);
    }
    if (value.type == RegDword && value.data.size() == 4) {
        const quint32 number = qFromLittleEndian<quint32>(value.data.constData());
        // arg() applies to the literal alone, not to the prefix, so a "%1" inside a value name is
        // left untouched.
        return prefix + QStringLiteral("dword:%1").arg(number, 8, 16, QLatin1Char('0'));
    }
    if (value.type == RegBinary) return HexList(prefix + QStringLiteral("hex:"), value.data);
    return HexList(prefix + QStringLiteral("hex(%1):").arg(value.type, 0, 16), value.data);
}

}  // namespace

// The pointer leads into values and may dangle once a value is appended.
RegistryValue* RegistryKey::FindValue(const QString& name) {
    for (RegistryValue& value : values)
        if (value.name.compare(name, Qt::CaseInsensitive) == 0) return &value;
    return nullptr;
}

const RegistryValue* RegistryKey::FindValue(const QString& name) const {
    return const_cast<RegistryKey*>(this)->FindValue(name);
}

// A value already there keeps its place and the spelling of its name; only type and data change.
// When a file repeats a name within a key, the last line therefore wins.
void RegistryKey::PutValue(RegistryValue value) {
    if (RegistryValue* existing = FindValue(value.name)) {
        existing->type = value.type;
        existing->data = std::move(value.data);
    } else {
        values.append(std::move(value));
    }
}

std::optional<RegistryHive> RegistryHive::Parse(QByteArrayView bytes) {
    const std::optional<QString> text = DecodeText(bytes);
    if (!text) return std::nullopt;
    RegistryHive hive;
    RegistryKey* current = nullptr;
    bool headerSeen = false;
    for (const QString& rawLine : LogicalLines(*text)) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u';')) continue;
        if (!headerSeen) {
            if (line != kHeader) return std::nullopt;
            headerSeen = true;
        } else if (line.startsWith(u'[')) {
            // "[-KEY]" deletes a key on import; a hive holds no such thing.
            if (!line.endsWith(u']') || line.size() < 3 || line[1] == u'-') return std::nullopt;
            // AddKey may move the keys when its list grows, so current is set afresh from each
            // call and no older pointer is used. A path that appears twice continues the key it
            // first opened.
            current = &hive.AddKey(line.sliced(1, line.size() - 2));
        } else {
            auto value = ReadValueLine(line);
            if (!value || current == nullptr) return std::nullopt;
            current->PutValue(std::move(*value));
        }
    }
    if (!headerSeen) return std::nullopt;
    return hive;
}

// The leading FF FE is what makes DecodeText take its UTF-16 branch when the result is read back.
// Key paths are written without escapes, as Parse takes everything between the outer brackets
// literally.
QByteArray RegistryHive::Serialize() const {
    QString text = kHeader + kLineEnd + kLineEnd;
    for (const RegistryKey& key : keys_) {
        text += u'[' + key.path + u']' + kLineEnd;
        for (const RegistryValue& value : key.values) text += ValueLine(value) + kLineEnd;
        text += kLineEnd;
    }
    return QByteArray("\xFF\xFE") + ToUtf16Le(text);
}

RegistryKey* RegistryHive::FindKey(const QString& path) {
    for (RegistryKey& key : keys_)
        if (key.path.compare(path, Qt::CaseInsensitive) == 0) return &key;
    return nullptr;
}

// Returns the existing key, with its first spelling, when the path differs only in case. The
// reference holds only until another key is added.
RegistryKey& RegistryHive::AddKey(const QString& path) {
    if (RegistryKey* existing = FindKey(path)) return *existing;
    keys_.append(RegistryKey{path, {}});
    return keys_.back();
}

}  // namespace quorva
