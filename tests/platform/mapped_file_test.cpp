// A mapped file: what it shows, whether it is cached, and a file cut shorter
// while mapped, which must be seen as torn instead of ending the process.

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
