#pragma once
// How checksum lists hold each digest: the form --sums writes without --tag,
// the tags of BSD-style lines and the file names of lists that hold it. One
// row per digest of engine/digests.h that a list form writes, in its order.

#include "engine/digests.h"

#include <array>
#include <cstddef>

namespace quorva {

// How a checksum list writes a line: coreutils' "hex  name", BSD's
// "TAG (name) = hex", or SFV's "name HEX8".
enum class SumsStyle { Gnu, Tag, Sfv };

struct ListDigestRow {
    DigestKind kind;
    // How --sums writes it without --tag: the form its own tools write and
    // their readers expect (SFV for CRC-32; xxhsum's tag lines for XXH3).
    SumsStyle plainStyle;
    // Tags of BSD-style lines ("SHA256 (name) = hex"): the first is the one
    // written, the others are read too (the upper case some rhash versions write).
    std::array<const char*, 3> tags;
    // Names of checksum files that hold this digest: "*.ext" or a whole name,
    // matched without regard to letter case.
    std::array<const char*, 3> fileNames;
};

inline constexpr std::array<ListDigestRow, kDigestKindCount> kListDigestTable{{
    {DigestKind::MD5, SumsStyle::Gnu, {"MD5", nullptr, nullptr}, {"*.md5", "MD5SUMS", nullptr}},
    {DigestKind::SHA1, SumsStyle::Gnu, {"SHA1", nullptr, nullptr}, {"*.sha1", "SHA1SUMS", nullptr}},
    {DigestKind::CRC32, SumsStyle::Sfv, {"CRC32", nullptr, nullptr}, {"*.sfv", nullptr, nullptr}},
    {DigestKind::SHA256, SumsStyle::Gnu, {"SHA256", nullptr, nullptr}, {"*.sha256", "SHA256SUMS", nullptr}},
    {DigestKind::SHA512, SumsStyle::Gnu, {"SHA512", nullptr, nullptr}, {"*.sha512", "SHA512SUMS", nullptr}},
    {DigestKind::SHA224, SumsStyle::Gnu, {"SHA224", nullptr, nullptr}, {"*.sha224", "SHA224SUMS", nullptr}},
    {DigestKind::SHA384, SumsStyle::Gnu, {"SHA384", nullptr, nullptr}, {"*.sha384", "SHA384SUMS", nullptr}},
    {DigestKind::SHA3_256, SumsStyle::Gnu, {"SHA3-256", nullptr, nullptr}, {"*.sha3-256", "SHA3-256SUMS", nullptr}},
    {DigestKind::SHA3_512, SumsStyle::Gnu, {"SHA3-512", nullptr, nullptr}, {"*.sha3-512", "SHA3-512SUMS", nullptr}},
    {DigestKind::BLAKE2b, SumsStyle::Gnu, {"BLAKE2b", "BLAKE2B", nullptr}, {"*.b2", "B2SUMS", "*.blake2b"}},
    {DigestKind::XXH64, SumsStyle::Gnu, {"XXH64", nullptr, nullptr}, {"*.xxh64", nullptr, nullptr}},
    {DigestKind::XXH3, SumsStyle::Tag, {"XXH3", nullptr, nullptr}, {"*.xxh3", nullptr, nullptr}},
    {DigestKind::XXH128, SumsStyle::Gnu, {"XXH128", nullptr, nullptr}, {"*.xxh128", nullptr, nullptr}},
    // b3sum's lines; RHash's tag lines.
    {DigestKind::BLAKE3, SumsStyle::Gnu, {"BLAKE3", nullptr, nullptr}, {"*.b3", "B3SUMS", nullptr}},
}};

constexpr bool ListRowsFollowTheDigests() {
    for (std::size_t i = 0; i < kDigestKindCount; ++i)
        if (DigestIndex(kListDigestTable[i].kind) != i || !kListDigestTable[i].tags[0]) return false;
    return true;
}
static_assert(ListRowsFollowTheDigests(), "kListDigestTable is indexed by DigestKind and tags every digest");

constexpr const ListDigestRow& ListRowOf(DigestKind kind) { return kListDigestTable[DigestIndex(kind)]; }

}  // namespace quorva
