/*
 * Runs the CRC-32 state over bytes and turns bytes and values into hex text. Both update functions
 * take and leave the same uncomplemented state, so a caller may mix them over one stream and
 * complements once at the end. The text functions keep no state.
 */
#include "engine/checksums.h"

#include <isa-l/crc.h>

namespace quorva {

void Crc32Update(const void* data, std::uint32_t length, std::uint32_t& crc) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::uint32_t value = crc;
    // From a state of 0, byte 0x80 picks entry 128, giving 0xEDB88320.
    for (std::uint32_t i = 0; i < length; ++i)
        value = Crc32Table[(value ^ bytes[i]) & 0xFFu] ^ (value >> 8);
    crc = value;
}

void Crc32UpdateBulk(const void* data, std::size_t length, std::uint32_t& crc) {
    // ISA-L takes and gives the finished (complemented) value of the data so far.
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The starting state 0xFFFFFFFF becomes 0 here; with length 0 the two complements cancel and
    // crc is unchanged.
    std::uint32_t finished = ~crc;
    constexpr std::size_t kMaxStep = std::size_t(1) << 30;  // ISA-L counts in 64 bits; stay modest
    while (length > 0) {
        const std::size_t step = length < kMaxStep ? length : kMaxStep;
        finished = crc32_gzip_refl(finished, bytes, step);
        bytes += step;
        length -= step;
    }
    crc = ~finished;
}

std::string BytesToHex(const void* data, std::size_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::string text(2 * count, '\0');
    for (std::size_t k = 0; k < count; ++k) {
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
