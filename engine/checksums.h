#pragma once
// Checksums of a file's contents and the texts a report shows for them.

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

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

inline constexpr char HexDigits[] = "0123456789abcdef";

// The table routine, a byte at a time: the running value starts at 0xFFFFFFFF
// and is complemented at the end. Runs use the CRC-32 engine
// (crc32_engine.cpp); this is the check the tests hold that engine to.
void Crc32Update(const void* data, std::uint32_t length, std::uint32_t& crc);

// Lowercase hex, high nibble first: 2 * count characters.
std::string BytesToHex(const void* data, std::size_t count);

QString Crc32Text(std::uint32_t finalValue); // at least six digits, upper case
QString UpperHexText(const void* data, std::size_t count);

}  // namespace quorva
