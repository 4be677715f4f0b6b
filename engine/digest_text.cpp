#include "engine/digest_text.h"

namespace quorva {

std::string BytesToHex(const void* data, std::size_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::string text(2 * count, '\0');
    for (std::size_t k = 0; k < count; ++k) {
        text[2 * k] = HexDigits[bytes[k] >> 4];
        text[2 * k + 1] = HexDigits[bytes[k] & 0x0F];
    }
    return text;
}

namespace {

constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

}  // namespace

// Written straight into the text: a block run makes several of these per
// file on its one worker, where a lowercase copy and QString::toUpper (which
// looks every character up in Unicode's tables) cost more than the hashing of
// a small file.
QString UpperHexText(const void* data, std::size_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    QString text(qsizetype(2 * count), Qt::Uninitialized);
    QChar* out = text.data();
    for (std::size_t k = 0; k < count; ++k) {
        out[2 * k] = QLatin1Char(kUpperHexDigits[bytes[k] >> 4]);
        out[2 * k + 1] = QLatin1Char(kUpperHexDigits[bytes[k] & 0x0F]);
    }
    return text;
}

QString Crc32Text(std::uint32_t finalValue) {
    constexpr int kLeastDigits = 6;
    int digits = 8;
    while (digits > kLeastDigits && (finalValue >> (4 * (digits - 1))) == 0) --digits;
    QString text(digits, Qt::Uninitialized);
    QChar* out = text.data();
    for (int i = 0; i < digits; ++i) out[i] = QLatin1Char(kUpperHexDigits[(finalValue >> (4 * (digits - 1 - i))) & 0x0F]);
    return text;
}

}  // namespace quorva
