#include "engine/digests.h"

#include <openssl/evp.h>

#include <new>
#include <stdexcept>
#include <utility>

namespace quorva {

namespace {

void Check(int ok, const char* what) {
    if (ok != 1) throw std::runtime_error(what);
}

// One EVP context per OpenSSL digest; CRC-32 has none.
constexpr DigestKind kEvpKinds[] = {DigestKind::MD5, DigestKind::SHA1, DigestKind::SHA256, DigestKind::SHA512};

const EVP_MD* EvpOf(DigestKind kind) {
    switch (kind) {
    case DigestKind::MD5: return EVP_md5();
    case DigestKind::SHA1: return EVP_sha1();
    case DigestKind::SHA256: return EVP_sha256();
    case DigestKind::SHA512: return EVP_sha512();
    case DigestKind::CRC32: break;
    }
    return nullptr;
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
    switch (kind) {
    case DigestKind::MD5: choice.md5 = true; break;
    case DigestKind::SHA1: choice.sha1 = true; break;
    case DigestKind::CRC32: choice.crc32 = true; break;
    case DigestKind::SHA256: choice.sha256 = true; break;
    case DigestKind::SHA512: choice.sha512 = true; break;
    }
    return choice;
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

void DigestSet::Update(const void* data, std::size_t length) { Update(choice_, data, length); }

void DigestSet::Update(const DigestChoice& part, const void* data, std::size_t length) {
    const DigestChoice chosen = choice_.Within(part);
    for (DigestKind kind : kEvpKinds)
        if (chosen.Has(kind)) Check(EVP_DigestUpdate(contexts_->evp[std::size_t(kind)], data, length), "digest update");
    if (chosen.crc32) Crc32UpdateBulk(data, length, contexts_->crc);
}

void DigestSet::UpdateMd5(const void* data, std::size_t length) {
    Update(DigestChoice::Only(DigestKind::MD5), data, length);
}

void DigestSet::UpdateSha1AndCrc32(const void* data, std::size_t length) {
    Update({false, true, true, true, true}, data, length);
}

DigestResults DigestSet::Final() {
    DigestResults results;
    for (DigestKind kind : kEvpKinds) {
        if (!choice_.Has(kind)) continue;
        unsigned int size = 0;
        Check(EVP_DigestFinal_ex(contexts_->evp[std::size_t(kind)], ResultBytes(results, kind), &size), "digest final");
    }
    results.crc32 = ~contexts_->crc;
    return results;
}

}  // namespace quorva
