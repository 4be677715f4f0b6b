#include "engine/digests.h"

#include <openssl/evp.h>

#include <array>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace quorva {

namespace {

void Check(int ok, const char* what) {
    if (ok != 1) throw std::runtime_error(what);
}

// One EVP context per OpenSSL digest; CRC-32 has none.
constexpr DigestKind kEvpKinds[] = {DigestKind::MD5, DigestKind::SHA1, DigestKind::SHA256, DigestKind::SHA512};

// Each algorithm fetched from the default provider once for the program (and
// kept for its life): an init with the built-in EVP_md5() and the like fetches
// it anew every time, under a lock, which costs more than hashing a small
// file. One the provider lacks is an error only where it is used.
const EVP_MD* EvpOf(DigestKind kind) {
    static const std::array<const EVP_MD*, kDigestKindCount> fetched = [] {
        std::array<const EVP_MD*, kDigestKindCount> all{};
        for (const DigestKind evpKind : kEvpKinds)
            all[std::size_t(evpKind)] = EVP_MD_fetch(nullptr, DigestRowOf(evpKind).tag, nullptr);
        return all;
    }();
    const EVP_MD* md = fetched[std::size_t(kind)];
    if (!md) throw std::runtime_error(std::string("digest unavailable: ") + DigestRowOf(kind).tag);
    return md;
}

const std::uint8_t* ResultBytes(const DigestResults& results, DigestKind kind) {
    switch (kind) {
    case DigestKind::MD5: return results.md5.data();
    case DigestKind::SHA1: return results.sha1.data();
    case DigestKind::SHA256: return results.sha256.data();
    case DigestKind::SHA512: return results.sha512.data();
    case DigestKind::CRC32: break;
    }
    return nullptr;
}

std::uint8_t* ResultBytes(DigestResults& results, DigestKind kind) {
    return const_cast<std::uint8_t*>(ResultBytes(std::as_const(results), kind));
}

}  // namespace

DigestChoice DigestChoice::Only(DigestKind kind) {
    DigestChoice choice{false, false, false, false, false};
    choice.Set(kind, true);
    return choice;
}

void DigestChoice::Set(DigestKind kind, bool chosen) {
    switch (kind) {
    case DigestKind::MD5: md5 = chosen; break;
    case DigestKind::SHA1: sha1 = chosen; break;
    case DigestKind::CRC32: crc32 = chosen; break;
    case DigestKind::SHA256: sha256 = chosen; break;
    case DigestKind::SHA512: sha512 = chosen; break;
    }
}

bool DigestChoice::Has(DigestKind kind) const {
    switch (kind) {
    case DigestKind::MD5: return md5;
    case DigestKind::SHA1: return sha1;
    case DigestKind::CRC32: return crc32;
    case DigestKind::SHA256: return sha256;
    case DigestKind::SHA512: return sha512;
    }
    return false;
}

DigestChoice DigestChoice::Within(const DigestChoice& other) const {
    return {md5 && other.md5, sha1 && other.sha1, crc32 && other.crc32, sha256 && other.sha256,
            sha512 && other.sha512};
}

QByteArray DigestResults::Bytes(DigestKind kind) const {
    if (kind == DigestKind::CRC32) {
        const char bytes[] = {char(crc32 >> 24), char(crc32 >> 16), char(crc32 >> 8), char(crc32)};
        return QByteArray(bytes, 4);
    }
    return QByteArray(reinterpret_cast<const char*>(ResultBytes(*this, kind)), int(DigestRowOf(kind).size));
}

struct DigestSet::Contexts {
    std::array<EVP_MD_CTX*, kDigestKindCount> evp{};
    std::uint32_t crc = 0xFFFFFFFFu;
    ~Contexts() {
        for (EVP_MD_CTX* context : evp) EVP_MD_CTX_free(context);
    }
};

DigestSet::DigestSet(DigestChoice choice) : choice_(choice), contexts_(std::make_unique<Contexts>()) {
    for (DigestKind kind : kEvpKinds) {
        if (!choice_.Has(kind)) continue;
        EVP_MD_CTX*& context = contexts_->evp[std::size_t(kind)];
        context = EVP_MD_CTX_new();
        if (!context) throw std::bad_alloc();
    }
    Reset();
}

DigestSet::~DigestSet() = default;

void DigestSet::Reset() {
    for (DigestKind kind : kEvpKinds)
        if (choice_.Has(kind))
            Check(EVP_DigestInit_ex(contexts_->evp[std::size_t(kind)], EvpOf(kind), nullptr), "digest init");
    contexts_->crc = 0xFFFFFFFFu;
}

void DigestSet::Update(const void* data, std::size_t length) {
    for (DigestKind kind : kEvpKinds)
        if (choice_.Has(kind)) Check(EVP_DigestUpdate(contexts_->evp[std::size_t(kind)], data, length), "digest update");
    if (choice_.crc32) Crc32UpdateBulk(data, length, contexts_->crc);
}

void DigestSet::Final(DigestResults& results) {
    for (DigestKind kind : kEvpKinds) {
        if (!choice_.Has(kind)) continue;
        unsigned int size = 0;
        Check(EVP_DigestFinal_ex(contexts_->evp[std::size_t(kind)], ResultBytes(results, kind), &size), "digest final");
    }
    if (choice_.crc32) results.crc32 = ~contexts_->crc;
}

DigestResults DigestSet::Final() {
    DigestResults results;
    Final(results);
    return results;
}

}  // namespace quorva
