/*
 * Folds bytes into a running CRC-32 by table lookup and turns raw bytes or a finished CRC into hex
 * text, keeping no state between calls.
 */
#include "engine/checksums.h"

namespace quorva {

// Neither presets nor complements crc, so data may come in consecutive pieces through the same
// variable; a length of 0 leaves it unchanged.
void Crc32Update(const void* data, std::uint32_t length, std::uint32_t& crc) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::uint32_t value = crc;
    for (std::uint32_t i = 0; i < length; ++i)
        value = Crc32Table[(value ^ bytes[i]) & 0xFFu] ^ (value >> 8);
    crc = value;
}

std::string BytesToHex(const void* data, std::size_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::string text(2 * count, '\0');
    for (std::size_t k = 0; k < count; ++k) {
        // The bytes are unsigned, so both indexes stay within 0 to 15: 0xA7 gives 'a', then '7'.
        text[2 * k] = HexDigits[bytes[k] >> 4];
        text[2 * k + 1] = HexDigits[bytes[k] & 0x0F];
    }
    return text;
}

QString UpperHexText(const void* data, std::size_t count) {
    return QString::fromLatin1(BytesToHex(data, count)).toUpper();
}


QString Crc32Text(std::uint32_t finalValue) {
    return QStringLiteral("%1").arg(finalValue, 6, 16, QLatin1Char('0')).toUpper();
}

}  // namespace quorva
