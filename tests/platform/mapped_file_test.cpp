// A mapped file: what it shows (let go of or not), whether it is cached, and
// a file cut shorter while mapped, which must be seen as torn instead of
// ending the process.

#include "platform/mapped_file.h"
#include "platform/posix_io.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace quorva;
using namespace quorva::test;

TEST(MappedFile, ShowsTheFileAndFindsAPageCutOff) {
    TempFolder folder;
    const qint64 size = 3 * 65536 + 5;
    QByteArray bytes(size, 'x');
    bytes[size - 1] = 'y';
    const QString path = folder.Write("f", bytes);
    const int fd = ::open(path.toUtf8().constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        const MappedFile mapped = MappedFile::Map(fd, size);
        ASSERT_TRUE(mapped.IsMapped());
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(mapped.data()), qsizetype(mapped.size())), bytes);
        EXPECT_TRUE(mapped.Resident(0, mapped.size()));  // just written
        EXPECT_EQ(mapped.Populate(0, mapped.size()), 0);
        EXPECT_FALSE(mapped.Torn());
        // Let go of, it stays in the cache and reads the same again.
        mapped.Release(4096, mapped.size());
        EXPECT_TRUE(mapped.Resident(0, mapped.size()));
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(mapped.data()), qsizetype(mapped.size())), bytes);

        // Cut shorter while mapped: the lost pages read as zeros, and the
        // mapping says so.
        ASSERT_EQ(ftruncate(fd, 1000), 0);
        EXPECT_NE(mapped.Populate(0, mapped.size()), 0);
        EXPECT_EQ(int(static_cast<const volatile std::byte*>(mapped.data())[size - 1]), 0);
        EXPECT_TRUE(mapped.Torn());
    }
    // A new mapping of the same place starts whole.
    const MappedFile again = MappedFile::Map(fd, 1000);
    ASSERT_TRUE(again.IsMapped());
    EXPECT_FALSE(again.Torn());
    EXPECT_EQ(char(again.data()[999]), 'x');
    ::close(fd);
}

// What the page cache holds of a file whose second half was dropped, asked of
// the kernel at one look (where it can say) and through the mapping: the same
// answer for parts on either side of the edge and across it, and the stretch
// held from a place.
TEST(MappedFile, SaysWhichPartsThePageCacheHolds) {
    constexpr qint64 kHalf = 2 * 1024 * 1024;
    const qint64 size = 2 * kHalf + 5;
    TempFolder folder;
    const QString path = folder.Write("f", QByteArray(size, 'c'));
    const int fd = ::open(path.toUtf8().constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    fdatasync(fd);
    posix_fadvise(fd, kHalf, 0, POSIX_FADV_DONTNEED);
    const MappedFile mapped = MappedFile::Map(fd, size);
    ASSERT_TRUE(mapped.IsMapped());
    if (mapped.Resident(std::size_t(kHalf), 1)) {
        ::close(fd);
        GTEST_SKIP() << "this file system keeps the pages";
    }
    const struct {
        qint64 offset, length;
        bool held;
    } cases[] = {
        {0, kHalf, true},          {kHalf - 4096, 4096, true}, {kHalf - 1, 2, false},
        {kHalf, 4096, false},      {0, size, false},           {2 * kHalf, 5, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mapped.Resident(std::size_t(c.offset), std::size_t(c.length)), c.held) << c.offset << "+" << c.length;
        if (const std::optional<bool> held = CacheHolds(fd, c.offset, c.length))
            EXPECT_EQ(*held, c.held) << c.offset << "+" << c.length;
    }
    // The stretch held without a gap, to the MiB below the gap.
    EXPECT_EQ(mapped.CachedFrom(0, std::size_t(size)), std::size_t(kHalf));
    EXPECT_EQ(mapped.CachedFrom(0, 1000), 1000u);
    EXPECT_EQ(mapped.CachedFrom(4096, std::size_t(size)), std::size_t(kHalf - 1024 * 1024));
    EXPECT_EQ(mapped.CachedFrom(std::size_t(kHalf), std::size_t(size)), 0u);
    ::close(fd);
}
