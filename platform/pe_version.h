#pragma once
// The file version of a Windows PE image (.exe, .dll) from its version resource
// (VS_FIXEDFILEINFO). Reads only the headers, tables and resource bytes it needs,
// checks every offset against the file's bounds, and gives nothing for anything
// that is not a well-formed image with a version resource.

#include <QtGlobal>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace quorva {

// The four numbers in display order: high and low word of dwFileVersionMS, then
// of dwFileVersionLS.
using FileVersion = std::array<std::uint16_t, 4>;

// Reads up to size bytes at offset into buffer; gives the count read (less at
// the end of the file) or -1 on error.
using ReadAtFunction = std::function<qint64(std::uint64_t offset, void* buffer, std::size_t size)>;

std::optional<FileVersion> ReadPeFileVersion(const ReadAtFunction& readAt);
// From an open file; head holds its first bytes when they have been read
// already, and only what lies beyond them is read from fd.
std::optional<FileVersion> ReadPeFileVersion(int fd, std::span<const std::byte> head = {});
std::optional<FileVersion> ReadPeFileVersion(std::span<const std::uint8_t> image);

}  // namespace quorva
