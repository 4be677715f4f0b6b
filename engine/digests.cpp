#include "engine/digests.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace quorva {

struct DigestSet::Contexts {
    EVP_MD_CTX* md5 = EVP_MD_CTX_new();
    EVP_MD_CTX* sha1 = EVP_MD_CTX_new();
    std::uint32_t crc = 0xFFFFFFFFu;
    ~Contexts() {
        EVP_MD_CTX_free(md5);
        EVP_MD_CTX_free(sha1);
    }
};

namespace {
void Check(int ok, const char* what) {
    if (ok != 1) throw std::runtime_error(what);
}
}  // namespace

DigestSet::DigestSet(DigestChoice choice) : choice_(choice), contexts_(std::make_unique<Contexts>()) {
    if (!contexts_->md5 || !contexts_->sha1) throw std::bad_alloc();
    Reset();
}

DigestSet::~DigestSet() = default;

void DigestSet::Reset() {
    if (choice_.md5) Check(EVP_DigestInit_ex(contexts_->md5, EVP_md5(), nullptr), "MD5 init");
    if (choice_.sha1) Check(EVP_DigestInit_ex(contexts_->sha1, EVP_sha1(), nullptr), "SHA-1 init");
    contexts_->crc = 0xFFFFFFFFu;
}

void DigestSet::Update(const void* data, std::size_t length) {
    if (choice_.md5) Check(EVP_DigestUpdate(contexts_->md5, data, length), "MD5 update");
    if (choice_.sha1) Check(EVP_DigestUpdate(contexts_->sha1, data, length), "SHA-1 update");
    if (choice_.crc32) Crc32UpdateBulk(data, length, contexts_->crc);
}

void DigestSet::Final(DigestResults& results) {
    unsigned int size = 0;
    if (choice_.md5) Check(EVP_DigestFinal_ex(contexts_->md5, results.md5.data(), &size), "MD5 final");
    if (choice_.sha1) Check(EVP_DigestFinal_ex(contexts_->sha1, results.sha1.data(), &size), "SHA-1 final");
    if (choice_.crc32) results.crc32 = ~contexts_->crc;
}

DigestResults DigestSet::Final() {
    DigestResults results;
    Final(results);
    return results;
}

}  // namespace quorva
