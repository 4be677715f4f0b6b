#pragma once
// Every checksum the program computes, one row each, and the chosen ones of a
// file fed chunk by chunk.
//
// kDigestTable is the one place the engine knows a digest: its name on the
// command line, the engine that computes it and what that engine is asked
// for, its size, its line in a block and what it costs. How checksum lists
// write, tag and name it is quorva-cli's (cli/list_digests.h), the window's
// boxes are the window's (window/option_boxes.h). A new digest is a new row
// (and its enumerator) here, and a row there where a list form holds it.

#include "engine/digest_engine.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>

namespace quorva {

// In table order; the order of a block's checksum lines.
enum class DigestKind {
    MD5, SHA1, CRC32, SHA256, SHA512, SHA224, SHA384, SHA3_256, SHA3_512, BLAKE2b, XXH64, XXH3, XXH128, BLAKE3
};

inline constexpr std::size_t kDigestKindCount = 14;
inline constexpr std::size_t kMaxDigestBytes = 64;

struct DigestRow {
    DigestKind kind;
    const DigestEngine& (*engine)();  // the library that computes it (digest_engine.h)
    const char* name;        // lower case, as quorva-cli's --sums, --lines and -a name it ("sha3-256")
    const char* title;       // as messages name it ("SHA3-256 is not available from OpenSSL")
    // What the engine is asked for (OpenSSL's name for EVP_MD_fetch, the
    // variant of xxHash), and for OpenSSL the fetch's property query. "-fips"
    // lets an OpenSSL whose configuration asks for FIPS-approved algorithms by
    // default still give one that is not approved (the program checks files,
    // it does not sign or protect anything), where a provider that has it is
    // loaded.
    const char* engineName;
    const char* engineProperties;
    std::size_t size;        // bytes of the finished value unless another length is chosen
    // The output length is a parameter of the digest (1 to kMaxDigestBytes:
    // b2sum's and b3sum's -l), not a truncation; lists of other lengths name
    // it in the tag ("BLAKE2b-256").
    bool anyLength;
    // A forger can make a file to fit a value (CRC-32, xxHash): such a digest
    // is never guessed from a line's length, only taken where the list or -a
    // names it.
    bool cryptographic;
    const char* lineLabel;   // a block's label, eight columns before the full-width colon (UTF-8)
    // What hashing a byte costs, relative to the others (OpenSSL 3, ISA-L,
    // libb2 and libxxhash on x86-64 with SHA extensions: MD5 ~700 MB/s, SHA-1
    // ~1.7 GB/s, SHA-256 ~1.6 GB/s, SHA-512 ~940 MB/s, SHA3-256 ~475 MB/s,
    // SHA3-512 ~270 MB/s, BLAKE2b ~1.1 GB/s, CRC-32 over 20 GB/s, xxHash over
    // 10 GB/s). Only the proportions matter: they decide how a big chunk's
    // digests are split between two threads.
    int cost;
};

inline constexpr std::array<DigestRow, kDigestKindCount> kDigestTable{{
    {DigestKind::MD5, EvpEngine, "md5", "MD5", "MD5", "-fips", 16, false, true, "MD5     ：", 137},
    {DigestKind::SHA1, EvpEngine, "sha1", "SHA1", "SHA1", "-fips", 20, false, true, "SHA1    ：", 57},
    {DigestKind::CRC32, Crc32Engine, "crc32", "CRC32", nullptr, nullptr, 4, false, false, "CRC32   ：", 5},
    {DigestKind::SHA256, EvpEngine, "sha256", "SHA256", "SHA256", nullptr, 32, false, true, "SHA256  ：", 61},
    {DigestKind::SHA512, EvpEngine, "sha512", "SHA512", "SHA512", nullptr, 64, false, true, "SHA512  ：", 101},
    {DigestKind::SHA224, EvpEngine, "sha224", "SHA224", "SHA224", nullptr, 28, false, true, "SHA224  ：", 64},
    {DigestKind::SHA384, EvpEngine, "sha384", "SHA384", "SHA384", nullptr, 48, false, true, "SHA384  ：", 101},
    {DigestKind::SHA3_256, EvpEngine, "sha3-256", "SHA3-256", "SHA3-256", nullptr, 32, false, true, "SHA3-256：", 210},
    {DigestKind::SHA3_512, EvpEngine, "sha3-512", "SHA3-512", "SHA3-512", nullptr, 64, false, true, "SHA3-512：", 368},
    // As b2sum computes it: 512 bits unless -l asks for fewer (the engine's
    // name is OpenSSL's, whose code it takes for the full length).
    {DigestKind::BLAKE2b, Blake2Engine, "blake2b", "BLAKE2b", "BLAKE2B-512", "-fips", 64, true, true, "BLAKE2b ：", 60},
    // As xxhsum -H1, -H3 and -H2 compute and write them (big-endian values).
    {DigestKind::XXH64, XxhashEngine, "xxh64", "XXH64", "XXH64", nullptr, 8, false, false, "XXH64   ：", 4},
    {DigestKind::XXH3, XxhashEngine, "xxh3", "XXH3", "XXH3_64", nullptr, 8, false, false, "XXH3    ：", 3},
    {DigestKind::XXH128, XxhashEngine, "xxh128", "XXH128", "XXH3_128", nullptr, 16, false, false, "XXH128  ：", 3},
    // As b3sum computes it: 256 bits unless -l asks for another length (the
    // extendable output: a longer value begins with the shorter one). One
    // core hashes ~2.5 GB/s with AVX2; a big file's subtrees are spread over
    // every core.
    {DigestKind::BLAKE3, Blake3Engine, "blake3", "BLAKE3", nullptr, nullptr, 32, true, true, "BLAKE3  ：", 27},
}};

constexpr std::size_t DigestIndex(DigestKind kind) { return static_cast<std::size_t>(kind); }
constexpr const DigestRow& DigestRowOf(DigestKind kind) { return kDigestTable[DigestIndex(kind)]; }

constexpr bool DigestRowsFollowTheEnum() {
    for (std::size_t i = 0; i < kDigestKindCount; ++i)
        if (DigestIndex(kDigestTable[i].kind) != i || kDigestTable[i].size > kMaxDigestBytes) return false;
    return true;
}
static_assert(DigestRowsFollowTheEnum(), "kDigestTable is indexed by DigestKind");

// Whether a row gives an output of bytes: its size, or for a row of any
// length 1 to kMaxDigestBytes (BLAKE2b's most; BLAKE3's output has no end,
// but a value here holds at most that).
constexpr bool FitsLength(const DigestRow& row, std::size_t bytes) {
    return bytes == row.size || (row.anyLength && bytes >= 1 && bytes <= kMaxDigestBytes);
}

// How a row is named where its length matters: "blake2b" at its full
// length, "blake2b-256" otherwise.
QString DigestDisplayName(DigestKind kind, std::size_t bytes);

// The row quorva-cli's name for a digest means, in any letter case.
const DigestRow* FindDigestByName(std::string_view name);

// A set of digests: which of the table's rows a run computes.
class DigestChoice {
public:
    DigestChoice() = default;  // none
    DigestChoice(std::initializer_list<DigestKind> kinds);
    static DigestChoice Only(DigestKind kind) { return {kind}; }
    static DigestChoice All();

    // A row of any length may be chosen with a shorter output (bytes).
    static DigestChoice Only(DigestKind kind, std::size_t bytes);

    bool Has(DigestKind kind) const { return chosen_.test(DigestIndex(kind)); }
    void Set(DigestKind kind, bool chosen) {  // at its full length
        chosen_.set(DigestIndex(kind), chosen);
        bytes_[DigestIndex(kind)] = 0;
    }
    void Add(DigestKind kind, std::size_t bytes);  // chosen, with that output length
    bool Any() const { return chosen_.any(); }
    std::size_t Count() const { return chosen_.count(); }
    // The output length of a chosen row.
    std::size_t Bytes(DigestKind kind) const;
    // The chosen rows of this one not also in other (lengths from this).
    DigestChoice Without(const DigestChoice& other) const;
    bool operator==(const DigestChoice&) const = default;

private:
    std::bitset<kDigestKindCount> chosen_;
    std::array<std::uint8_t, kDigestKindCount> bytes_{};  // 0: the row's size
};

// The finished values of a file's digests, by row.
class DigestResults {
public:
    // The finished value, most significant byte first (CRC-32 big-endian),
    // of the length it was finished with (the row's size until then).
    std::span<const std::uint8_t> View(DigestKind kind) const;
    std::span<std::uint8_t> Value(DigestKind kind, std::size_t bytes);
    std::span<std::uint8_t> Value(DigestKind kind) { return Value(kind, DigestRowOf(kind).size); }
    QByteArray Bytes(DigestKind kind) const;
    std::uint32_t Crc32() const;  // the CRC-32 as a number, already complemented
    void SetCrc32(std::uint32_t finalValue);
    // The value as a block's line shows it: upper-case hex (CRC-32 as Crc32Text).
    QString LineText(DigestKind kind) const;
    bool operator==(const DigestResults&) const = default;

private:
    std::array<std::array<std::uint8_t, kMaxDigestBytes>, kDigestKindCount> values_{};
    std::array<std::uint8_t, kDigestKindCount> bytes_{};  // 0: the row's size
};

// A digest its library will not give (an OpenSSL provider without it, or a
// configuration that forbids it). Its what() names it and the library: "MD5
// is not available from OpenSSL".
class DigestUnavailable : public std::runtime_error {
public:
    explicit DigestUnavailable(DigestKind kind);
    DigestKind Kind() const { return kind_; }

private:
    DigestKind kind_;
};

// The first chosen digest its library will not give, if any: a run asks before it
// starts, so that it can say so instead of failing on its first file.
std::optional<DigestKind> FirstUnavailable(DigestChoice choice);

// The chosen checksums, each through its row's engine. Feeding the same bytes
// split in any way gives the same results. A set may hold only some of a run's
// checksums: the run spreads them over several sets, one per thread, and each
// writes its own into the shared results. Throws DigestUnavailable when made
// for a digest its library will not give. rows is the table the kinds index
// (another only in tests, to drive an engine of their own).
class DigestSet {
public:
    explicit DigestSet(DigestChoice choice, std::span<const DigestRow, kDigestKindCount> rows = kDigestTable);
    ~DigestSet();
    DigestSet(const DigestSet&) = delete;
    DigestSet& operator=(const DigestSet&) = delete;

    DigestChoice Choice() const { return choice_; }
    void Reset();
    void Update(const void* data, std::size_t length);
    // Completes the chosen checksums into results, leaving the other rows.
    void Final(DigestResults& results);
    DigestResults Final();

private:
    DigestChoice choice_;
    std::array<std::unique_ptr<DigestContext>, kDigestKindCount> contexts_;
};

}  // namespace quorva
