#pragma once
// The chosen checksums of one file, fed chunk by chunk.

#include "engine/checksums.h"

#include <QByteArray>

#include <array>
#include <cstddef>
#include <memory>

namespace quorva {

// Every checksum the engine computes, one row each: the window's three and the
// console's two longer ones.
enum class DigestKind { MD5, SHA1, CRC32, SHA256, SHA512 };

inline constexpr std::size_t kDigestKindCount = 5;

struct DigestRow {
    DigestKind kind;
    const char* name;  // lower case, as quorva-cli names it ("sha256")
    const char* tag;   // as BSD-style checksum lines name it ("SHA256")
    std::size_t size;  // bytes of the finished value
};

inline constexpr std::array<DigestRow, kDigestKindCount> kDigestTable{{
    {DigestKind::MD5, "md5", "MD5", 16},
    {DigestKind::SHA1, "sha1", "SHA1", 20},
    {DigestKind::CRC32, "crc32", "CRC32", 4},
    {DigestKind::SHA256, "sha256", "SHA256", 32},
    {DigestKind::SHA512, "sha512", "SHA512", 64},
}};

constexpr const DigestRow& DigestRowOf(DigestKind kind) { return kDigestTable[std::size_t(kind)]; }

struct DigestChoice {
    bool md5 = true;
    bool sha1 = true;
    bool crc32 = true;
    bool sha256 = false;
    bool sha512 = false;

    static DigestChoice Only(DigestKind kind);
    bool Has(DigestKind kind) const;
    void Set(DigestKind kind, bool chosen);
    bool Any() const { return md5 || sha1 || crc32 || sha256 || sha512; }
    // The kinds chosen both here and in other.
    DigestChoice Within(const DigestChoice& other) const;
};

using Sha256Digest = std::array<std::uint8_t, 32>;
using Sha512Digest = std::array<std::uint8_t, 64>;

struct DigestResults {
    Md5Digest md5{};
    Sha1Digest sha1{};
    std::uint32_t crc32 = 0;  // final value, already complemented
    Sha256Digest sha256{};
    Sha512Digest sha512{};

    // The finished value as bytes, most significant first (CRC-32 big-endian).
    QByteArray Bytes(DigestKind kind) const;
};

// MD5 and the SHA family through OpenSSL's EVP interface, CRC-32 through ISA-L.
// Feeding the same bytes split in any way gives the same results. A set may
// hold only some of a run's checksums: the run spreads them over several sets,
// one per lane, and each writes its own into the shared results.
class DigestSet {
public:
    explicit DigestSet(DigestChoice choice);
    ~DigestSet();
    DigestSet(const DigestSet&) = delete;
    DigestSet& operator=(const DigestSet&) = delete;

    DigestChoice Choice() const { return choice_; }
    void Reset();
    void Update(const void* data, std::size_t length);
    // Completes the chosen checksums into results, leaving the other fields.
    void Final(DigestResults& results);
    DigestResults Final();

private:
    struct Contexts;
    DigestChoice choice_;
    std::unique_ptr<Contexts> contexts_;
};

}  // namespace quorva
