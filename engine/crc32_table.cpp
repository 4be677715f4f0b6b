/*
 * Folds bytes one at a time into the caller's running CRC, leaving the starting value and final
 * complement to the caller.
 */
#include "engine/crc32_table.h"

namespace quorva {

void Crc32Update(const void* data, std::uint32_t length, std::uint32_t& crc) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::uint32_t value = crc;
    for (std::uint32_t i = 0; i < length; ++i)
        value = Crc32Table[(value ^ bytes[i]) & 0xFFu] ^ (value >> 8);
    crc = value;
}

}  // namespace quorva
