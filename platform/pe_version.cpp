#include "platform/pe_version.h"

#include "platform/posix_io.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace quorva {
namespace {

constexpr std::size_t kDosHeaderSize = 64;
constexpr std::size_t kLfanewField = 0x3c;
constexpr std::size_t kCoffHeaderSize = 20;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kDataDirectorySize = 8;
constexpr std::uint16_t kPe32Magic = 0x10b;
constexpr std::uint16_t kPe32PlusMagic = 0x20b;
constexpr std::size_t kPe32DirectoryCountField = 92;  // NumberOfRvaAndSizes
constexpr std::size_t kPe32PlusDirectoryCountField = 108;
constexpr std::uint32_t kResourceDirectoryIndex = 2;

constexpr std::size_t kResourceDirectoryHeaderSize = 16;
constexpr std::size_t kResourceEntrySize = 8;
constexpr std::size_t kResourceDataEntrySize = 16;
constexpr std::uint32_t kRtVersion = 16;
constexpr std::uint32_t kSubdirectoryFlag = 0x80000000u;
// A real image has a few dozen resource types; looking no further than this
// keeps the scan short whatever count a damaged header claims.
constexpr std::uint32_t kMaxTypeEntries = 4096;

// VS_VERSIONINFO: wLength, wValueLength, wType, the key "VS_VERSION_INFO" with
// its NUL (16 UTF-16 units), padding to 32 bits, then VS_FIXEDFILEINFO.
constexpr char16_t kVersionKey[] = u"VS_VERSION_INFO";
constexpr std::size_t kVersionKeyOffset = 6;
constexpr std::size_t kVersionKeyBytes = sizeof(kVersionKey);
constexpr std::size_t kFixedInfoOffset = (kVersionKeyOffset + kVersionKeyBytes + 3) & ~std::size_t(3);
constexpr std::size_t kFixedInfoSize = 52;
constexpr std::size_t kVersionHeadSize = kFixedInfoOffset + kFixedInfoSize;
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BDu;

std::uint16_t Le16(const std::uint8_t* bytes) {
    return std::uint16_t(bytes[0] | bytes[1] << 8);
}

std::uint32_t Le32(const std::uint8_t* bytes) {
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

struct Section {
    std::uint32_t virtualAddress;
    std::uint32_t dataSize;  // bytes both in the file and in the mapped image
    std::uint32_t fileOffset;
};

struct ResourceEntry {
    std::uint32_t name;
    std::uint32_t target;
};

// The headers of one image, read through readAt; every later read is checked
// against the sections it names.
class PeImage {
public:
    explicit PeImage(const ReadAtFunction& readAt) : readAt_(readAt) {}

    bool ReadExact(std::uint64_t offset, void* buffer, std::size_t size) const {
        return readAt_(offset, buffer, size) == qint64(size);
    }

    // Reads the DOS, COFF and optional headers and the section table; false
    // for anything that is not a PE32 or PE32+ image with a resource directory.
    bool Load();

    std::uint32_t ResourceRva() const { return resourceRva_; }

    // The file offset of size bytes at rva, when one section holds them all.
    std::optional<std::uint64_t> MapRva(std::uint64_t rva, std::uint64_t size) const;

    // Reads size bytes at rva, which one section must hold.
    bool ReadRva(std::uint64_t rva, void* buffer, std::size_t size) const {
        const auto offset = MapRva(rva, size);
        return offset && ReadExact(*offset, buffer, size);
    }

private:
    bool LoadOptionalHeader(std::uint64_t offset, std::uint16_t size);
    bool LoadSections(std::uint64_t offset, std::uint16_t count);

    const ReadAtFunction& readAt_;
    std::uint32_t resourceRva_ = 0;
    std::vector<Section> sections_;
};

bool PeImage::Load() {
    std::uint8_t dos[kDosHeaderSize];
    // Most hashed files are not images: two bytes decide that.
    if (!ReadExact(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return false;
    const std::uint64_t peOffset = Le32(dos + kLfanewField);

    std::uint8_t coff[4 + kCoffHeaderSize];
    if (!ReadExact(peOffset, coff, sizeof coff) || std::memcmp(coff, "PE\0\0", 4) != 0) return false;
    const std::uint16_t sectionCount = Le16(coff + 4 + 2);
    const std::uint16_t optionalSize = Le16(coff + 4 + 16);
    const std::uint64_t optionalOffset = peOffset + sizeof coff;
    return LoadOptionalHeader(optionalOffset, optionalSize) &&
           LoadSections(optionalOffset + optionalSize, sectionCount);
}

bool PeImage::LoadOptionalHeader(std::uint64_t offset, std::uint16_t size) {
    // Up to the resource entry of the data directories; the rest is of no use here.
    std::uint8_t header[kPe32PlusDirectoryCountField + 4 + (kResourceDirectoryIndex + 1) * kDataDirectorySize];
    const std::size_t wanted = std::min<std::size_t>(size, sizeof header);
    if (wanted < 2 || !ReadExact(offset, header, wanted)) return false;
    std::size_t countField;
    switch (Le16(header)) {
    case kPe32Magic: countField = kPe32DirectoryCountField; break;
    case kPe32PlusMagic: countField = kPe32PlusDirectoryCountField; break;
    default: return false;
    }
    const std::size_t resourceEntry = countField + 4 + kResourceDirectoryIndex * kDataDirectorySize;
    if (wanted < resourceEntry + kDataDirectorySize) return false;
    if (Le32(header + countField) <= kResourceDirectoryIndex) return false;
    resourceRva_ = Le32(header + resourceEntry);
    const std::uint32_t resourceSize = Le32(header + resourceEntry + 4);
    return resourceRva_ != 0 && resourceSize != 0;
}

bool PeImage::LoadSections(std::uint64_t offset, std::uint16_t count) {
    if (count == 0) return false;
    const std::size_t tableSize = std::size_t(count) * kSectionHeaderSize;
    // A damaged count can claim megabytes of table; see that the file holds it
    // before making room for it.
    std::uint8_t last;
    if (!ReadExact(offset + tableSize - 1, &last, 1)) return false;
    std::vector<std::uint8_t> table(tableSize);
    if (!ReadExact(offset, table.data(), table.size())) return false;
    sections_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* header = table.data() + i * kSectionHeaderSize;
        const std::uint32_t virtualSize = Le32(header + 8);
        const std::uint32_t rawSize = Le32(header + 16);
        // Bytes past the virtual size are not mapped, so resources cannot live there.
        const std::uint32_t dataSize = virtualSize != 0 ? std::min(virtualSize, rawSize) : rawSize;
        sections_.push_back({.virtualAddress = Le32(header + 12), .dataSize = dataSize, .fileOffset = Le32(header + 20)});
    }
    return true;
}

std::optional<std::uint64_t> PeImage::MapRva(std::uint64_t rva, std::uint64_t size) const {
    for (const Section& section : sections_) {
        if (rva < section.virtualAddress) continue;
        const std::uint64_t inSection = rva - section.virtualAddress;
        if (inSection < section.dataSize && size <= section.dataSize - inSection)
            return std::uint64_t(section.fileOffset) + inSection;
    }
    return std::nullopt;
}

// The first entries, up to limit, of one level of the resource tree at offset
// from the start of the resource directory; named entries come first, as the
// format orders them. An empty level gives nothing.
std::optional<std::vector<ResourceEntry>> ReadResourceLevel(const PeImage& image, std::uint32_t offset,
                                                            std::uint32_t limit) {
    const std::uint64_t rva = std::uint64_t(image.ResourceRva()) + offset;
    std::uint8_t header[kResourceDirectoryHeaderSize];
    if (!image.ReadRva(rva, header, sizeof header)) return std::nullopt;
    const std::uint32_t count = std::min(std::uint32_t(Le16(header + 12)) + Le16(header + 14), limit);
    if (count == 0) return std::nullopt;

    std::vector<std::uint8_t> raw(std::size_t(count) * kResourceEntrySize);
    if (!image.ReadRva(rva + sizeof header, raw.data(), raw.size())) return std::nullopt;
    std::vector<ResourceEntry> entries(count);
    for (std::size_t i = 0; i < count; ++i)
        entries[i] = {Le32(raw.data() + i * kResourceEntrySize), Le32(raw.data() + i * kResourceEntrySize + 4)};
    return entries;
}

struct ResourceData {
    std::uint32_t rva;
    std::uint32_t size;
};

// Type RT_VERSION, then its first name, then that name's first language. The
// tree has exactly these three levels, so the walk is three steps, never a recursion.
std::optional<ResourceData> FindVersionResource(const PeImage& image) {
    const auto types = ReadResourceLevel(image, 0, kMaxTypeEntries);
    if (!types) return std::nullopt;
    const ResourceEntry* version = nullptr;
    for (const ResourceEntry& entry : *types)
        if (entry.name == kRtVersion) { version = &entry; break; }
    if (!version || !(version->target & kSubdirectoryFlag)) return std::nullopt;

    const auto names = ReadResourceLevel(image, version->target & ~kSubdirectoryFlag, 1);
    if (!names || !(names->front().target & kSubdirectoryFlag)) return std::nullopt;
    const auto languages = ReadResourceLevel(image, names->front().target & ~kSubdirectoryFlag, 1);
    if (!languages || (languages->front().target & kSubdirectoryFlag)) return std::nullopt;

    std::uint8_t data[kResourceDataEntrySize];
    if (!image.ReadRva(std::uint64_t(image.ResourceRva()) + languages->front().target, data, sizeof data))
        return std::nullopt;
    return ResourceData{.rva = Le32(data), .size = Le32(data + 4)};
}

std::optional<FileVersion> ReadFixedFileVersion(const PeImage& image, const ResourceData& resource) {
    if (resource.size < kVersionHeadSize) return std::nullopt;
    const auto offset = image.MapRva(resource.rva, resource.size);
    // Only the head is read, but a resource cut short by the end of the file is
    // damage all the same: its last byte must be there.
    std::uint8_t head[kVersionHeadSize];
    if (!offset || !image.ReadExact(*offset + resource.size - 1, head, 1)) return std::nullopt;
    if (!image.ReadExact(*offset, head, sizeof head)) return std::nullopt;

    const std::uint16_t length = Le16(head);
    const std::uint16_t valueLength = Le16(head + 2);
    if (length < kVersionHeadSize || length > resource.size || valueLength < kFixedInfoSize) return std::nullopt;
    for (std::size_t i = 0; i < std::size(kVersionKey); ++i)
        if (Le16(head + kVersionKeyOffset + 2 * i) != kVersionKey[i]) return std::nullopt;

    const std::uint8_t* fixed = head + kFixedInfoOffset;
    if (Le32(fixed) != kFixedInfoSignature) return std::nullopt;
    const std::uint32_t versionMs = Le32(fixed + 8);
    const std::uint32_t versionLs = Le32(fixed + 12);
    return FileVersion{std::uint16_t(versionMs >> 16), std::uint16_t(versionMs), std::uint16_t(versionLs >> 16),
                       std::uint16_t(versionLs)};
}

}  // namespace

std::optional<FileVersion> ReadPeFileVersion(const ReadAtFunction& readAt) {
    PeImage image(readAt);
    if (!image.Load()) return std::nullopt;
    const auto resource = FindVersionResource(image);
    if (!resource) return std::nullopt;
    return ReadFixedFileVersion(image, *resource);
}

std::optional<FileVersion> ReadPeFileVersion(int fd, std::span<const std::byte> head) {
    return ReadPeFileVersion([fd, head](std::uint64_t offset, void* buffer, std::size_t size) -> qint64 {
        if (offset <= head.size() && size <= head.size() - offset) {
            std::memcpy(buffer, head.data() + offset, size);
            return qint64(size);
        }
        // An offset past what a file offset can hold is read as an error, like
        // any range that runs past the end of what pread can reach.
        if (offset > std::uint64_t(std::numeric_limits<qint64>::max())) return -1;
        return PreadFull(fd, buffer, size, qint64(offset));
    });
}

std::optional<FileVersion> ReadPeFileVersion(std::span<const std::uint8_t> image) {
    return ReadPeFileVersion([image](std::uint64_t offset, void* buffer, std::size_t size) -> qint64 {
        if (offset >= image.size()) return 0;
        const std::size_t count = std::min<std::uint64_t>(size, image.size() - offset);
        std::memcpy(buffer, image.data() + offset, count);
        return qint64(count);
    });
}

}  // namespace quorva
