#pragma once
// CRC-32 by table, a byte at a time: the reference the tests hold the CRC-32
// engine (crc32_engine.cpp) to. Runs never use it.

#include <array>
#include <cstdint>

namespace quorva {

// The reflected CRC-32 polynomial table, made by the compiler.
constexpr std::array<std::uint32_t, 256> MakeCrc32Table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t value = n;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1u) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        table[n] = value;
    }
    return table;
}
inline constexpr std::array<std::uint32_t, 256> Crc32Table = MakeCrc32Table();
static_assert(Crc32Table[1] == 0x77073096u && Crc32Table[128] == 0xEDB88320u);

// The running value starts at 0xFFFFFFFF and is complemented at the end.
void Crc32Update(const void* data, std::uint32_t length, std::uint32_t& crc);

}  // namespace quorva
