// The digests OpenSSL's EVP interface computes (MD5, the SHA families).

#include "engine/digest_engine.h"
#include "engine/digests.h"

#include <openssl/evp.h>

#include <array>
#include <map>
#include <mutex>
#include <new>
#include <string>

namespace quorva {
namespace {

void Check(int ok, const char* what) {
    if (ok != 1) throw std::runtime_error(what);
}

// Each algorithm fetched from OpenSSL's providers once for the program (and
// kept for its life), when first asked for: an init with the built-in
// EVP_md5() and the like fetches it anew every time, under a lock, which costs
// more than hashing a small file; and fetching the ones a run never uses
// would cost a short run more than its hashing. One that cannot be fetched
// stays null and is an error where it is used.
const EVP_MD* Fetched(const DigestRow& row) {
    static std::array<std::once_flag, kDigestKindCount> once;
    static std::array<const EVP_MD*, kDigestKindCount> fetched{};
    const std::size_t index = DigestIndex(row.kind);
    std::call_once(once[index], [index, &each = DigestRowOf(row.kind)] {
        if (&each.engine() == &EvpEngine()) fetched[index] = EVP_MD_fetch(nullptr, each.engineName, each.engineProperties);
    });
    return fetched[index];
}

class EvpContext final : public DigestContext {
public:
    explicit EvpContext(const EVP_MD* md) : md_(md), context_(EVP_MD_CTX_new()) {
        if (!context_) throw std::bad_alloc();
        Reset();
    }
    ~EvpContext() override { EVP_MD_CTX_free(context_); }
    EvpContext(const EvpContext&) = delete;
    EvpContext& operator=(const EvpContext&) = delete;

    void Reset() override { Check(EVP_DigestInit_ex(context_, md_, nullptr), "digest init"); }
    void Update(const void* data, std::size_t length) override {
        Check(EVP_DigestUpdate(context_, data, length), "digest update");
    }
    void Final(std::uint8_t* out) override {
        unsigned int size = 0;
        Check(EVP_DigestFinal_ex(context_, out, &size), "digest final");
    }

private:
    const EVP_MD* md_;
    EVP_MD_CTX* context_;
};

class Evp final : public DigestEngine {
public:
    const char* Library() const override { return "OpenSSL"; }
    bool Gives(const DigestRow& row) const override { return Fetched(row) != nullptr; }
    std::unique_ptr<DigestContext> Start(const DigestRow& row, std::size_t) const override {
        const EVP_MD* md = Fetched(row);
        if (!md) throw DigestUnavailable(row.kind);  // one OpenSSL will not give fails here, before any file
        return std::make_unique<EvpContext>(md);
    }
};

}  // namespace

std::unique_ptr<DigestContext> StartEvpByName(const char* evpName, const char* properties) {
    static std::mutex lock;
    static std::map<std::string, const EVP_MD*> fetched;
    const EVP_MD* md = nullptr;
    {
        const std::lock_guard<std::mutex> held(lock);
        const auto [at, added] = fetched.try_emplace(evpName, nullptr);
        if (added) at->second = EVP_MD_fetch(nullptr, evpName, properties);
        md = at->second;
    }
    if (!md) return nullptr;
    return std::make_unique<EvpContext>(md);
}

const DigestEngine& EvpEngine() {
    static const Evp kEngine;
    return kEngine;
}

}  // namespace quorva
