#pragma once
// A digest's bytes as the hex text a report shows.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorva {

inline constexpr char HexDigits[] = "0123456789abcdef";

// Lowercase hex, high nibble first: 2 * count characters.
std::string BytesToHex(const void* data, std::size_t count);

QString Crc32Text(std::uint32_t finalValue); // at least six digits, upper case
QString UpperHexText(const void* data, std::size_t count);

}  // namespace quorva
