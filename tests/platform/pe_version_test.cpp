/*
 * Checks that ReadPeFileVersion finds the file version in real PE images and gives nothing for
 * everything else, whether the bytes come from a descriptor, a span or a reader callback. Fixtures
 * with known versions set the expected results. Layout walks an intact fixture to find the offsets
 * of its headers and resource tree, and the later tests use these to cut the image short or to
 * overwrite one structure at a time.
 */
#include "platform/pe_version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace quorva {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string FixturePath(const std::string& name) {
    return std::string(QUORVA_PE_FIXTURE_DIR) + "/" + name;
}

// A missing file is recorded with EXPECT and yields an empty image, because gtest's ASSERT macros
// cannot be used in a function that returns a value.
Bytes LoadFixture(const std::string& name) {
    std::ifstream in(FixturePath(name), std::ios::binary);
    EXPECT_TRUE(in) << "missing fixture " << name;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Copying avoids an unaligned access. The bytes are taken in the host's order, which matches PE's
// little-endian fields on a little-endian machine; all four must lie inside the image.
std::uint32_t Get32(const Bytes& image, std::size_t at) {
    std::uint32_t value;
    std::memcpy(&value, image.data() + at, 4);
    return value;
}

// Overwrites in place and never resizes, so offsets taken from a Layout stay valid after a change.
void Put16(Bytes& image, std::size_t at, std::uint16_t value) { std::memcpy(image.data() + at, &value, 2); }
void Put32(Bytes& image, std::size_t at, std::uint32_t value) { std::memcpy(image.data() + at, &value, 4); }

// Where the fields that the damage cases touch sit in a well-formed fixture.
struct Layout {
    // All members are offsets from the start of the file; RVAs and offsets within the resource
    // tree are converted before they are stored.
    std::size_t peSignature;
    std::size_t optionalHeader;
    std::size_t directoryCount;     // NumberOfRvaAndSizes
    std::size_t resourceDirectory;  // data directory 2: RVA, size
    std::size_t resourceRoot;       // file offset of the resource tree
    std::size_t versionTypeEntry;   // the root entry for type 16
    std::size_t nameLevel;
    std::size_t languageEntry;
    std::size_t dataEntry;
    std::size_t versionBlock;  // VS_VERSIONINFO
    std::size_t versionEnd;    // one past the resource's last byte

    // Needs an intact image with a version resource: the offsets are followed without bounds
    // checks, and the section and the type entry must both be found for the later steps to make
    // sense.
    explicit Layout(const Bytes& image) {
        peSignature = Get32(image, 0x3c);
        // Skips the 4-byte signature and the 20-byte COFF header. With a signature at 128, the
        // optional header is at 152, and in a 64-bit image the directory count is at 260 and the
        // resource directory at 280.
        optionalHeader = peSignature + 24;
        const bool pe32 = image[optionalHeader] == 0x0b && image[optionalHeader + 1] == 0x01;
        // The 64-bit form has four stack and heap sizes of 8 bytes instead of 4, hence 16 bytes
        // more before the count.
        directoryCount = optionalHeader + (pe32 ? 92 : 108);
        resourceDirectory = directoryCount + 4 + 2 * 8;
        const std::uint32_t resourceRva = Get32(image, resourceDirectory);

        const std::uint16_t optionalSize = image[peSignature + 20] | image[peSignature + 21] << 8;
        const std::uint16_t sections = image[peSignature + 6] | image[peSignature + 7] << 8;
        // Section headers are 40 bytes each and follow the optional header, with the RVA at 12 and
        // the file offset at 20. The match is exact, so the resource tree must start its section.
        for (std::size_t i = 0, at = optionalHeader + optionalSize; i < sections; ++i, at += 40)
            if (Get32(image, at + 12) == resourceRva) resourceRoot = Get32(image, at + 20);

        // Named and numbered entries are counted separately and both precede the 8-byte entries.
        // Only the low byte of each count is read, enough for up to 255 of each.
        const std::size_t count = std::size_t(image[resourceRoot + 12]) + image[resourceRoot + 14];
        for (std::size_t i = 0; i < count; ++i)
            if (Get32(image, resourceRoot + 16 + 8 * i) == 16) versionTypeEntry = resourceRoot + 16 + 8 * i;
        // The top bit marks a subdirectory and is not part of the offset, which counts from the
        // root of the tree.
        nameLevel = resourceRoot + (Get32(image, versionTypeEntry + 4) & 0x7fffffff);
        // The 16-byte directory header plus 4 reaches the offset field of the first entry; the
        // fixtures' first name is the one followed.
        const std::size_t languageLevel = resourceRoot + (Get32(image, nameLevel + 20) & 0x7fffffff);
        languageEntry = languageLevel + 16;
        dataEntry = resourceRoot + Get32(image, languageEntry + 4);
        // Unlike the tree's own links, a data entry holds an RVA. With the tree at RVA 0x3000 and
        // file offset 0x400, data at RVA 0x3060 lies at 0x460.
        versionBlock = resourceRoot + (Get32(image, dataEntry) - resourceRva);
        versionEnd = versionBlock + Get32(image, dataEntry + 4);
    }
};

// Views a prefix without copying, so cutting at every length stays cheap; length must not exceed
// the image's size.
std::optional<FileVersion> ReadSpan(const Bytes& image, std::size_t length) {
    return ReadPeFileVersion(std::span<const std::uint8_t>(image.data(), length));
}

struct GenuineCase {
    const char* file;
    std::optional<FileVersion> expected;
};

// Images linked from tests/platform/pe: the file version is 1.2.3.4 (or
// 10.0.19041.65535) while the product version is 5.6.7.8.
const GenuineCase kGenuine[] = {
    {"version64.exe", FileVersion{1, 2, 3, 4}},
    {"version32.dll", FileVersion{10, 0, 19041, 65535}},
    {"resources64.dll", std::nullopt},
    {"resources32.exe", std::nullopt},
    {"plain64.exe", std::nullopt},
    {"plain32.exe", std::nullopt},
};

TEST(PeVersion, GenuineImagesGiveTheirFileVersionThroughTheFileWithoutMovingItsOffset) {
    for (const GenuineCase& c : kGenuine) {
        SCOPED_TRACE(c.file);
        const int fd = open(FixturePath(c.file).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // A position other than 0 shows both a read that moves the offset and one that rewinds it
        // afterwards.
        ASSERT_EQ(lseek(fd, 5, SEEK_SET), 5);
        EXPECT_EQ(ReadPeFileVersion(fd), c.expected);
        EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 5);
        close(fd);

        const Bytes image = LoadFixture(c.file);
        EXPECT_EQ(ReadSpan(image, image.size()), c.expected);

        // The first bytes may come already read: any length of them gives the
        // same, the rest being read from the file.
        const int again = open(FixturePath(c.file).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(again, 0);
        // These lengths run from no head at all, through the bare "MZ" and the 64-byte DOS header,
        // to the whole file, so the switch from head to descriptor falls at different places.
        for (const std::size_t headLength : {std::size_t(0), std::size_t(2), std::size_t(64), std::size_t(300),
                                             image.size() / 2, image.size()}) {
            const std::span<const std::byte> head(reinterpret_cast<const std::byte*>(image.data()), headLength);
            EXPECT_EQ(ReadPeFileVersion(again, head), c.expected) << headLength;
        }
        close(again);
    }
}

TEST(PeVersion, FilesThatAreNotImagesGiveNothing) {
    const std::string texts[] = {
        "",
        "M",
        "MZ",
        std::string("MZ") + std::string(62, '\0'),  // e_lfanew 0 points back at "MZ"
        "plain text, as most hashed files are\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const Bytes bytes(text.begin(), text.end());
        EXPECT_EQ(ReadSpan(bytes, bytes.size()), std::nullopt);
    }

    // Reading fails outright for an invalid descriptor and for a directory, and a failed read must
    // count as no version.
    EXPECT_EQ(ReadPeFileVersion(-1), std::nullopt);
    const int folder = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(ReadPeFileVersion(folder), std::nullopt);
    close(folder);
}

TEST(PeVersion, ReadsOnlyTheDosHeaderOfOtherFilesAndNeverAWholeImage) {
    const Bytes image = LoadFixture("version64.exe");
    struct Read {
        std::uint64_t offset;
        std::size_t size;
    };
    std::vector<Read> reads;
    // The reader follows the usual contract: it returns the bytes copied, fewer near the end and 0
    // past it. It refers to the image and the log without copying them, so both must outlive it.
    auto recordingReader = [&](const Bytes& bytes) {
        return [&reads, &bytes](std::uint64_t offset, void* buffer, std::size_t size) -> qint64 {
            reads.push_back({.offset = offset, .size = size});
            if (offset >= bytes.size()) return 0;
            const std::size_t count = std::min<std::uint64_t>(size, bytes.size() - offset);
            std::memcpy(buffer, bytes.data() + offset, count);
            return qint64(count);
        };
    };

    const Bytes text(4096, 'a');
    EXPECT_EQ(ReadPeFileVersion(recordingReader(text)), std::nullopt);
    // One read is enough to see that "MZ" is missing, so an ordinary file costs no more than its
    // DOS header.
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].offset, 0u);
    EXPECT_LE(reads[0].size, 64u);

    reads.clear();
    EXPECT_EQ(ReadPeFileVersion(recordingReader(image)), (FileVersion{1, 2, 3, 4}));
    std::size_t total = 0;
    // Sizes are summed as requested, not as delivered, so asking for a large block counts in full
    // even if the file ends early.
    for (const Read& read : reads) total += read.size;
    EXPECT_LT(total, image.size() / 2);
}

TEST(PeVersion, ImagesCutShortOfTheirVersionResourceGiveNothing) {
    for (const GenuineCase& c : {kGenuine[0], kGenuine[1]}) {
        SCOPED_TRACE(c.file);
        const Bytes image = LoadFixture(c.file);
        const Layout layout(image);
        ASSERT_LE(layout.versionEnd, image.size());
        // ASSERT inside the loop stops at the first wrong length instead of reporting thousands.
        // The full length is left to the test of genuine images.
        for (std::size_t length = 0; length < image.size(); ++length) {
            // The resource's last byte decides: if it ended at 1500, a cut at 1499 would give
            // nothing and one at 1500 the full version, whatever follows it in the file.
            const auto expected = length < layout.versionEnd ? std::nullopt : c.expected;
            ASSERT_EQ(ReadSpan(image, length), expected) << "cut at " << length;
        }
    }
}

// One change that must be enough to make the version unreadable; apply receives a fresh copy and
// the offsets of the undamaged image.
struct Damage {
    const char* what;
    std::function<void(Bytes&, const Layout&)> apply;
};

// Several values sit on an edge. Adding 24 to 0xfffffffe wraps to 0x16 in 32 bits, and 0x80000000
// is a subdirectory at offset 0, the root itself. In the version block, three 16-bit words take 6
// bytes and the key with its terminator 32, which alignment rounds up to 40, where the fixed info
// starts; a resource of 40 bytes therefore ends just before it. The wrong key changes only the
// last letter, at index 14.
const Damage kDamage[] = {
    {"e_lfanew past the end", [](Bytes& b, const Layout&) { Put32(b, 0x3c, std::uint32_t(b.size())); }},
    {"e_lfanew near 4 GiB", [](Bytes& b, const Layout&) { Put32(b, 0x3c, 0xfffffffe); }},
    {"no PE signature", [](Bytes& b, const Layout& l) { b[l.peSignature + 1] = 'F'; }},
    {"ROM optional header", [](Bytes& b, const Layout& l) { Put16(b, l.optionalHeader, 0x107); }},
    {"only two data directories", [](Bytes& b, const Layout& l) { Put32(b, l.directoryCount, 2); }},
    {"optional header ends before the resource directory",
     [](Bytes& b, const Layout& l) { Put16(b, l.peSignature + 20, std::uint16_t(l.resourceDirectory - l.optionalHeader)); }},
    {"no sections", [](Bytes& b, const Layout& l) { Put16(b, l.peSignature + 6, 0); }},
    {"section table past the end", [](Bytes& b, const Layout& l) { Put16(b, l.peSignature + 6, 0xffff); }},
    {"no resource directory", [](Bytes& b, const Layout& l) { Put32(b, l.resourceDirectory, 0); }},
    {"resource RVA outside every section", [](Bytes& b, const Layout& l) { Put32(b, l.resourceDirectory, 0x7ffffff0); }},
    {"resource RVA at the top of the address space",
     [](Bytes& b, const Layout& l) { Put32(b, l.resourceDirectory, 0xfffffff8); }},
    {"type level claims every possible entry",
     [](Bytes& b, const Layout& l) { Put16(b, l.resourceRoot + 12, 0xffff); Put16(b, l.resourceRoot + 14, 0xffff); }},
    {"version type is not a directory",
     [](Bytes& b, const Layout& l) { Put32(b, l.versionTypeEntry + 4, Get32(b, l.versionTypeEntry + 4) & 0x7fffffff); }},
    {"version type points far outside",
     [](Bytes& b, const Layout& l) { Put32(b, l.versionTypeEntry + 4, 0xfffffff0); }},
    {"name level is empty", [](Bytes& b, const Layout& l) { Put16(b, l.nameLevel + 14, 0); }},
    {"language entry points back at the root", [](Bytes& b, const Layout& l) { Put32(b, l.languageEntry + 4, 0x80000000); }},
    {"data entry RVA outside every section", [](Bytes& b, const Layout& l) { Put32(b, l.dataEntry, 0xffffff00); }},
    {"data entry size past the section", [](Bytes& b, const Layout& l) { Put32(b, l.dataEntry + 4, 0xffffffff); }},
    {"data entry smaller than the fixed info", [](Bytes& b, const Layout& l) { Put32(b, l.dataEntry + 4, 40); }},
    {"block longer than its resource", [](Bytes& b, const Layout& l) { Put16(b, l.versionBlock, 0xffff); }},
    {"block without fixed info", [](Bytes& b, const Layout& l) { Put16(b, l.versionBlock + 2, 0); }},
    {"wrong key", [](Bytes& b, const Layout& l) { b[l.versionBlock + 6 + 2 * 14] = 'F'; }},
    {"wrong fixed info signature", [](Bytes& b, const Layout& l) { Put32(b, l.versionBlock + 40, 0xfeef04bc); }},
};

TEST(PeVersion, DamagedImagesGiveNothing) {
    for (const GenuineCase& c : {kGenuine[0], kGenuine[1]}) {
        const Bytes good = LoadFixture(c.file);
        const Layout layout(good);
        // The intact image must give its version first, or an empty result after the damage would
        // prove nothing.
        ASSERT_EQ(ReadSpan(good, good.size()), c.expected) << c.file;
        for (const Damage& damage : kDamage) {
            SCOPED_TRACE(std::string(c.file) + ": " + damage.what);
            // Every damage starts from the good bytes, so changes do not add up and each one is
            // judged alone.
            Bytes image = good;
            damage.apply(image, layout);
            EXPECT_EQ(ReadSpan(image, image.size()), std::nullopt);
        }
    }
}

}  // namespace
}  // namespace quorva
