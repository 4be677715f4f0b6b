#pragma once
// Every checksum the program computes, one row each, and the chosen ones of a
// file fed chunk by chunk.
//
// kDigestTable is the one place that knows a digest: its name on the command
// line, where OpenSSL finds it, its size, its line in a block, how checksum
// files tag and name it, and what it costs. Everything else loops over the
// table, so a new digest is a new row (and its enumerator) here.

#include "engine/checksums.h"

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
enum class DigestKind { MD5, SHA1, CRC32, SHA256, SHA512, SHA224, SHA384, SHA3_256, SHA3_512, BLAKE2b };

inline constexpr std::size_t kDigestKindCount = 10;
inline constexpr std::size_t kMaxDigestBytes = 64;

// How a digest is computed: OpenSSL's EVP interface, or ISA-L's CRC-32.
enum class DigestEngine { Evp, Crc32 };

struct DigestRow {
    DigestKind kind;
    DigestEngine engine;
    const char* name;        // lower case, as quorva-cli's --sums, --lines and -a name it ("sha3-256")
    const char* evpName;     // what EVP_MD_fetch is asked for; null for CRC-32
    // The property query of the fetch. "-fips" lets an OpenSSL whose
    // configuration asks for FIPS-approved algorithms by default still give
    // one that is not approved (the program checks files, it does not sign or
    // protect anything), where a provider that has it is loaded.
    const char* evpProperties;
    std::size_t size;        // bytes of the finished value
    const char* lineLabel;   // a block's label, eight columns before the full-width colon (UTF-8)
    // Tags of BSD-style lines ("SHA256 (name) = hex"): the first is the one
    // written, the others are read too (other tools' spellings: coreutils'
    // "BLAKE2b-512", the upper case some rhash versions write).
    std::array<const char*, 3> tags;
    // Names of checksum files that hold this digest: "*.ext" or a whole name,
    // matched without regard to letter case.
    std::array<const char*, 3> fileNames;
    // What hashing a byte costs, relative to the others (OpenSSL 3 and ISA-L
    // on x86-64 with SHA extensions: MD5 ~700 MB/s, SHA-1 ~1.7 GB/s, SHA-256
    // ~1.6 GB/s, SHA-512 ~940 MB/s, SHA3-256 ~475 MB/s, SHA3-512 ~270 MB/s,
    // BLAKE2b ~1.1 GB/s, CRC-32 over 20 GB/s). Only the proportions matter:
    // they decide how a big chunk's digests are split between two threads.
    int cost;
};

inline constexpr std::array<DigestRow, kDigestKindCount> kDigestTable{{
    {DigestKind::MD5, DigestEngine::Evp, "md5", "MD5", "-fips", 16, "MD5     ：", {"MD5", nullptr},
     {"*.md5", "MD5SUMS", nullptr}, 137},
    {DigestKind::SHA1, DigestEngine::Evp, "sha1", "SHA1", "-fips", 20, "SHA1    ：", {"SHA1", nullptr},
     {"*.sha1", "SHA1SUMS", nullptr}, 57},
    {DigestKind::CRC32, DigestEngine::Crc32, "crc32", nullptr, nullptr, 4, "CRC32   ：", {"CRC32", nullptr},
     {"*.sfv", nullptr, nullptr}, 5},
    {DigestKind::SHA256, DigestEngine::Evp, "sha256", "SHA256", nullptr, 32, "SHA256  ：", {"SHA256", nullptr},
     {"*.sha256", "SHA256SUMS", nullptr}, 61},
    {DigestKind::SHA512, DigestEngine::Evp, "sha512", "SHA512", nullptr, 64, "SHA512  ：", {"SHA512", nullptr},
     {"*.sha512", "SHA512SUMS", nullptr}, 101},
    {DigestKind::SHA224, DigestEngine::Evp, "sha224", "SHA224", nullptr, 28, "SHA224  ：", {"SHA224", nullptr},
     {"*.sha224", "SHA224SUMS", nullptr}, 64},
    {DigestKind::SHA384, DigestEngine::Evp, "sha384", "SHA384", nullptr, 48, "SHA384  ：", {"SHA384", nullptr},
     {"*.sha384", "SHA384SUMS", nullptr}, 101},
    {DigestKind::SHA3_256, DigestEngine::Evp, "sha3-256", "SHA3-256", nullptr, 32, "SHA3-256：",
     {"SHA3-256", nullptr}, {"*.sha3-256", "SHA3-256SUMS", nullptr}, 210},
    {DigestKind::SHA3_512, DigestEngine::Evp, "sha3-512", "SHA3-512", nullptr, 64, "SHA3-512：",
     {"SHA3-512", nullptr}, {"*.sha3-512", "SHA3-512SUMS", nullptr}, 368},
    // As b2sum computes it: BLAKE2b with its full 512-bit output.
    {DigestKind::BLAKE2b, DigestEngine::Evp, "blake2b", "BLAKE2B-512", "-fips", 64, "BLAKE2b ：",
     {"BLAKE2b", "BLAKE2b-512", "BLAKE2B"}, {"*.b2", "B2SUMS", "*.blake2b"}, 88},
}};

constexpr std::size_t DigestIndex(DigestKind kind) { return static_cast<std::size_t>(kind); }
constexpr const DigestRow& DigestRowOf(DigestKind kind) { return kDigestTable[DigestIndex(kind)]; }

constexpr bool DigestRowsFollowTheEnum() {
    for (std::size_t i = 0; i < kDigestKindCount; ++i)
        if (DigestIndex(kDigestTable[i].kind) != i || kDigestTable[i].size > kMaxDigestBytes) return false;
    return true;
}
static_assert(DigestRowsFollowTheEnum(), "kDigestTable is indexed by DigestKind");

// The row quorva-cli's name for a digest means, in any letter case.
const DigestRow* FindDigestByName(std::string_view name);

// A set of digests: which of the table's rows a run computes.
class DigestChoice {
public:
    DigestChoice() = default;  // none
    DigestChoice(std::initializer_list<DigestKind> kinds);
    static DigestChoice Only(DigestKind kind) { return {kind}; }
    static DigestChoice All();

    bool Has(DigestKind kind) const { return chosen_.test(DigestIndex(kind)); }
    void Set(DigestKind kind, bool chosen) { chosen_.set(DigestIndex(kind), chosen); }
    bool Any() const { return chosen_.any(); }
    std::size_t Count() const { return chosen_.count(); }
    bool operator==(const DigestChoice&) const = default;

private:
    std::bitset<kDigestKindCount> chosen_;
};

// The finished values of a file's digests, by row.
class DigestResults {
public:
    // The finished value, most significant byte first (CRC-32 big-endian).
    std::span<const std::uint8_t> View(DigestKind kind) const;
    std::span<std::uint8_t> Value(DigestKind kind);
    QByteArray Bytes(DigestKind kind) const;
    std::uint32_t Crc32() const;  // the CRC-32 as a number, already complemented
    void SetCrc32(std::uint32_t finalValue);
    // The value as a block's line shows it: upper-case hex (CRC-32 as Crc32Text).
    QString LineText(DigestKind kind) const;
    bool operator==(const DigestResults&) const = default;

private:
    std::array<std::array<std::uint8_t, kMaxDigestBytes>, kDigestKindCount> values_{};
};

// A digest OpenSSL will not give (a provider without it, or a configuration
// that forbids it). Its what() names it: "MD5 is not available from OpenSSL".
class DigestUnavailable : public std::runtime_error {
public:
    explicit DigestUnavailable(DigestKind kind);
    DigestKind Kind() const { return kind_; }

private:
    DigestKind kind_;
};

// The first chosen digest OpenSSL will not give, if any: a run asks before it
// starts, so that it can say so instead of failing on its first file.
std::optional<DigestKind> FirstUnavailable(DigestChoice choice);

// The chosen checksums through OpenSSL's EVP interface and ISA-L. Feeding the
// same bytes split in any way gives the same results. A set may hold only some
// of a run's checksums: the run spreads them over several sets, one per
// thread, and each writes its own into the shared results. Throws
// DigestUnavailable when made for a digest OpenSSL will not give.
class DigestSet {
public:
    explicit DigestSet(DigestChoice choice);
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
    struct Contexts;
    DigestChoice choice_;
    std::unique_ptr<Contexts> contexts_;
};

}  // namespace quorva
