// The step that begins every file: what it reads, describes and hashes for
// each size around its buffer, the reason it keeps for each way a file fails,
// and what work ahead leaves to the thread that takes the file over.

#include "engine/open_step.h"
#include "platform/error_text.h"
#include "tests/support/test_support.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <vector>

using namespace quorva;
using namespace quorva::test;

namespace {

constexpr std::size_t kBuffer = 4096;

// The lines name the size and how many bytes of head they saw.
QString Describe(const QString&, const ReadableFile&, qint64 size, std::span<const std::byte> head) {
    return QStringLiteral("%1/%2").arg(size).arg(head.size());
}

}  // namespace

TEST(OpenStep, SizesAroundTheBuffer) {
    TempFolder folder;
    const DescribeFile describe = Describe;
    DigestSet digests(DigestChoice::Only(DigestKind::SHA256));
    std::vector<std::byte> buffer(kBuffer);
    const struct {
        qint64 size;
        bool whole;  // one read holds it: hashed, and taken by work ahead
    } cases[] = {{0, true}, {1, true}, {kBuffer - 1, true}, {kBuffer, false}, {kBuffer + 1, false}, {2 * kBuffer, false}};
    for (const auto& c : cases) {
        const QByteArray bytes = PatternBytes(c.size, quint32(c.size + 3));
        const QString path = folder.Write(QStringLiteral("f%1").arg(c.size), bytes);
        const OpenedFile opened = OpenStep(path, buffer, {.describe = &describe, .hash = &digests});
        const qint64 head = std::min<qint64>(c.size, kBuffer);
        EXPECT_FALSE(opened.left) << c.size;
        EXPECT_TRUE(opened.file.IsOpen()) << c.size;
        EXPECT_EQ(opened.size, c.size);
        EXPECT_TRUE(opened.read) << c.size;
        EXPECT_EQ(opened.got, head);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buffer.data()), head), bytes.left(head)) << c.size;
        EXPECT_EQ(opened.lines, QStringLiteral("%1/%2").arg(c.size).arg(head));
        EXPECT_EQ(opened.hashed, c.whole) << c.size;
        if (c.whole) {
            EXPECT_EQ(opened.results.Bytes(DigestKind::SHA256), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
        }

        // Work ahead takes only a whole file, and never keeps its descriptor.
        const OpenedFile ahead = OpenStep(path, buffer, {.describe = &describe, .hash = &digests, .wholeOnly = true});
        EXPECT_EQ(ahead.left, !c.whole) << c.size;
        EXPECT_EQ(ahead.file.fd(), -1) << c.size;
        EXPECT_EQ(ahead.file.IsOpen(), c.whole) << c.size;
    }
}

TEST(OpenStep, WithoutReadOnlyDescribes) {
    TempFolder folder;
    const DescribeFile describe = Describe;
    const OpenedFile opened = OpenStep(folder.Write("x", "abc"), {}, {.describe = &describe, .read = false});
    EXPECT_FALSE(opened.read);
    EXPECT_FALSE(opened.hashed);
    EXPECT_EQ(opened.lines, QStringLiteral("3/0"));
}

TEST(OpenStep, FailuresKeepTheirReason) {
    TempFolder folder;
    const QString fifo = folder.Path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.toUtf8().constData(), 0600), 0);
    const QString locked = folder.Write("locked", "secret");
    ASSERT_EQ(chmod(locked.toUtf8().constData(), 0), 0);
    const bool root = geteuid() == 0;  // root reads it all the same
    const DescribeFile describe = Describe;
    DigestSet digests(DigestChoice::Only(DigestKind::MD5));
    std::vector<std::byte> buffer(kBuffer);
    const struct {
        QString path;
        int error;
        bool opens;  // the open succeeds and the first read fails
    } cases[] = {{folder.Path() + "/missing", ENOENT, false},
                 {folder.Path(), EISDIR, false},
                 {fifo, kIsFifo, false},  // refused by what it is
                 {locked, root ? 0 : EACCES, root},
                 {QStringLiteral("/proc/self/mem"), EIO, true}};
    for (const bool wholeOnly : {false, true})
        for (const auto& c : cases) {
            if (c.error == 0) continue;
            const OpenedFile opened = OpenStep(c.path, buffer, {.describe = &describe, .hash = &digests, .wholeOnly = wholeOnly});
            EXPECT_TRUE(opened.Failed()) << c.path.toStdString();
            EXPECT_FALSE(opened.left) << c.path.toStdString();
            EXPECT_FALSE(opened.hashed);
            EXPECT_EQ(opened.file.error(), c.error) << c.path.toStdString();
            EXPECT_EQ(opened.file.IsOpen(), c.opens) << c.path.toStdString();
            EXPECT_EQ(opened.got < 0, c.opens) << c.path.toStdString();
        }
}
