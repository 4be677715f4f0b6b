// Hashing on worker threads: outcomes come back in submission order whatever
// the sizes, with the reason for every file that cannot be read.

#include "cli/file_hasher.h"
#include "cli/read_ahead.h"

#include "tests/support/test_support.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace quorva;
using namespace quorva::test;

TEST(FileHasher, OutcomesKeepTheirOrderAcrossSizes) {
    TempFolder folder;
    // Sizes around the first read and the read-ahead chunks behind it (a ring
    // of three: four chunks wrap it, and end on an empty one), and many small
    // files behind the big ones.
    constexpr qint64 kFirst = 256 * 1024;
    constexpr qint64 kChunk = qint64(ReadAhead::kChunkBytes);
    const qint64 sizes[] = {0, 1, kFirst - 1, kFirst, kFirst + 1, kFirst + kChunk, kFirst + 4 * kChunk, 3 << 20};
    QStringList paths;
    QList<QByteArray> expected;
    for (int i = 0; i < 200; ++i) {
        const QByteArray bytes = PatternBytes(i < 8 ? sizes[i] : i * 37, quint32(i + 1));
        paths.append(folder.Write(QStringLiteral("f%1").arg(i), bytes));
        expected.append(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
    }
    // No worker (the caller hashes alone, as on one core), one, two.
    for (const int workers : {0, 1, 2}) {
        QList<QByteArray> got;
        FileHasher hasher([&](HashOutcome&& outcome) { got.append(outcome.ok ? outcome.digest : "failed"); }, {},
                          workers, 8);
        for (const QString& path : paths) hasher.Submit(path, DigestKind::SHA256);
        hasher.Drain();
        EXPECT_EQ(got, expected) << workers << " workers";
    }
}

TEST(FileHasher, EveryKindMatchesAnOutsideReference) {
    TempFolder folder;
    const QByteArray bytes = PatternBytes(1 << 20);
    const QString path = folder.Write("x", bytes);
    const struct {
        DigestKind kind;
        QCryptographicHash::Algorithm reference;
    } cases[] = {{DigestKind::MD5, QCryptographicHash::Md5},
                 {DigestKind::SHA1, QCryptographicHash::Sha1},
                 {DigestKind::SHA256, QCryptographicHash::Sha256},
                 {DigestKind::SHA512, QCryptographicHash::Sha512}};
    HashScratch scratch;
    for (const auto& c : cases) {
        const HashOutcome outcome = HashFile(path, c.kind, scratch, {});
        ASSERT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.digest, QCryptographicHash::hash(bytes, c.reference)) << DigestRowOf(c.kind).name;
    }
    EXPECT_EQ(HashFile(path, DigestKind::CRC32, scratch, {}).digest.toHex().toUpper(), ZlibCrcText(bytes).toLatin1());
}

TEST(FileHasher, FaultsCarryTheirReason) {
    TempFolder folder;
    // A socket cannot be opened at all (a FIFO can: it is read as a stream).
    const QString socketPath = folder.Path() + "/socket";
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketBytes = socketPath.toUtf8();
    ASSERT_LT(std::size_t(socketBytes.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketBytes.constData(), std::size_t(socketBytes.size()));
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const struct {
        QString path;
        int error;
    } cases[] = {{folder.Path() + "/missing", ENOENT}, {folder.Path(), EISDIR}, {socketPath, ENXIO}};
    HashScratch scratch;
    for (const auto& c : cases) {
        const HashOutcome outcome = HashFile(c.path, DigestKind::MD5, scratch, {});
        EXPECT_FALSE(outcome.ok) << c.path.toStdString();
        EXPECT_FALSE(outcome.opened);
        EXPECT_EQ(outcome.error, c.error) << c.path.toStdString();
    }
    close(listener);
}

TEST(FileHasher, AStoppedFileHasNoResult) {
    TempFolder folder;
    const QString file = folder.Write("x", "abc");
    QList<HashOutcome> outcomes;
    FileHasher hasher([&](HashOutcome&& outcome) { outcomes.append(outcome); }, [] { return true; });
    for (int i = 0; i < 3; ++i) hasher.Submit(file, DigestKind::SHA1);
    hasher.Drain();
    ASSERT_EQ(outcomes.size(), 3);
    for (const HashOutcome& outcome : outcomes) {
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.error, 0);
    }
}
