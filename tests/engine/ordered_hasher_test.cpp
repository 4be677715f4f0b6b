// The checksum modes' road through the engine: every file begun by the open
// step and read beside its hashing, outcomes in submission order whatever the
// sizes and the threads, the reason for every file that cannot be read, and a
// stop at each stage of a file.

#include "engine/ordered_hasher.h"
#include "tests/support/test_support.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <sys/stat.h>

using namespace quorva;
using namespace quorva::test;

namespace {

constexpr qint64 kChunk = qint64(kDigestChunkBytes);

QList<DigestOutcome> HashAll(const QStringList& paths, DigestKind kind, int workers, std::function<bool()> stop = {}) {
    QList<DigestOutcome> got;
    OrderedHasher hasher([&](DigestOutcome&& outcome) { got.append(outcome); }, std::move(stop), workers, 8);
    for (const QString& path : paths) hasher.Submit(path, kind);
    hasher.Drain();
    return got;
}

}  // namespace

TEST(OrderedHasher, OutcomesKeepTheirOrderAcrossSizes) {
    TempFolder folder;
    // Sizes around the chunk (one read holds a file whole below it; above it
    // the next chunk is read beside the hashing), and many small files behind
    // the big ones.
    const qint64 sizes[] = {0, 1, kChunk - 1, kChunk, kChunk + 1, 2 * kChunk, 2 * kChunk + 5};
    QStringList paths;
    QList<QByteArray> expected;
    for (int i = 0; i < 120; ++i) {
        const QByteArray bytes = PatternBytes(i < int(std::size(sizes)) ? sizes[i] : i * 37, quint32(i + 1));
        paths.append(folder.Write(QStringLiteral("f%1").arg(i), bytes));
        expected.append(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
    }
    // No worker (the caller hashes alone, as on one core), one, two.
    for (const int workers : {0, 1, 2}) {
        QList<QByteArray> got;
        for (const DigestOutcome& outcome : HashAll(paths, DigestKind::SHA256, workers))
            got.append(outcome.ok ? outcome.digest : "failed");
        EXPECT_EQ(got, expected) << workers << " workers";
    }
}

TEST(OrderedHasher, EveryKindMatchesAnOutsideReference) {
    TempFolder folder;
    const QByteArray bytes = PatternBytes(2 * kChunk + 3);  // read beside the hashing twice
    const QString path = folder.Write("x", bytes);
    const struct {
        DigestKind kind;
        QCryptographicHash::Algorithm reference;
    } cases[] = {{DigestKind::MD5, QCryptographicHash::Md5},           {DigestKind::SHA1, QCryptographicHash::Sha1},
                 {DigestKind::SHA256, QCryptographicHash::Sha256},     {DigestKind::SHA512, QCryptographicHash::Sha512},
                 {DigestKind::SHA224, QCryptographicHash::Sha224},     {DigestKind::SHA384, QCryptographicHash::Sha384},
                 {DigestKind::SHA3_256, QCryptographicHash::Sha3_256}, {DigestKind::SHA3_512, QCryptographicHash::Sha3_512},
                 {DigestKind::BLAKE2b, QCryptographicHash::Blake2b_512}};
    DigestScratch scratch;
    for (const auto& c : cases) {
        const DigestOutcome outcome = DigestFile(path, c.kind, scratch, {});
        ASSERT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.digest, QCryptographicHash::hash(bytes, c.reference)) << DigestRowOf(c.kind).name;
    }
    EXPECT_EQ(DigestFile(path, DigestKind::CRC32, scratch, {}).digest.toHex().toUpper(), ZlibCrcText(bytes).toLatin1());
}

TEST(OrderedHasher, FaultsCarryTheirReason) {
    TempFolder folder;
    const QString fifo = folder.Path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.toUtf8().constData(), 0600), 0);
    const struct {
        QString path;
        int error;
        bool opened;  // the open succeeded, a read failed
    } cases[] = {{folder.Path() + "/missing", ENOENT, false},
                 {folder.Path(), EISDIR, false},
                 {fifo, EOPNOTSUPP, false},
                 {QStringLiteral("/proc/self/mem"), EIO, true}};
    QStringList paths;
    for (const auto& c : cases) paths.append(c.path);
    const QList<DigestOutcome> outcomes = HashAll(paths, DigestKind::MD5, 1);
    ASSERT_EQ(outcomes.size(), qsizetype(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const DigestOutcome& outcome = outcomes[qsizetype(i)];
        EXPECT_FALSE(outcome.ok) << cases[i].path.toStdString();
        EXPECT_EQ(outcome.opened, cases[i].opened) << cases[i].path.toStdString();
        EXPECT_EQ(outcome.error, cases[i].error) << cases[i].path.toStdString();
    }
}

// The stop is asked before every read: before the first chunk, after the
// first of two (the second is then not read ahead), and before the last. A
// stopped file has no result and no error, and so have all files after it.
// The caller hashes alone, so the calls to stop come in one order.
TEST(OrderedHasher, AStopAtEachStageLeavesNoResult) {
    TempFolder folder;
    const QString big = folder.Write("big", PatternBytes(2 * kChunk));
    const QString small = folder.Write("small", "abc");
    for (const int askedBeforeStop : {0, 2, 3}) {
        std::atomic<int> asked{0};
        const QList<DigestOutcome> outcomes =
            HashAll({big, small}, DigestKind::SHA1, 0, [&] { return asked++ >= askedBeforeStop; });
        ASSERT_EQ(outcomes.size(), 2);
        for (const DigestOutcome& outcome : outcomes) {
            EXPECT_FALSE(outcome.ok) << askedBeforeStop;
            EXPECT_TRUE(outcome.opened) << askedBeforeStop;
            EXPECT_EQ(outcome.error, 0) << askedBeforeStop;
        }
    }
}
