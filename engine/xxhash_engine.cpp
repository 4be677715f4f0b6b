// XXH64, XXH3 (64-bit) and XXH128 through libxxhash, written big-endian as
// xxhsum writes them by default.

#include "engine/digest_engine.h"
#include "engine/digests.h"

#include <xxhash.h>

#include <cstring>
#include <new>
#include <stdexcept>

namespace quorva {
namespace {

// H3 and H128 run on the same XXH3 state type and differ only in the reset, update and digest
// functions called on it, so a context must keep to one variant from start to end.
enum class Variant { H64, H3, H128 };

class XxhContext final : public DigestContext {
public:
    explicit XxhContext(Variant variant) : variant_(variant) {
        // The conditional assigns just the state its variant needs and tests it for null; the
        // other pointer stays null.
        if (variant_ == Variant::H64 ? !(h64_ = XXH64_createState()) : !(h3_ = XXH3_createState())) throw std::bad_alloc();
        // A newly created state holds no usable start values, so it must be reset before the first
        // Update.
        Reset();
    }
    ~XxhContext() override {
        // One of the two pointers is null here, which both libxxhash free functions accept.
        XXH64_freeState(h64_);
        XXH3_freeState(h3_);
    }
    // The context owns its state through a raw pointer, so a copy would free the same state twice.
    XxhContext(const XxhContext&) = delete;
    XxhContext& operator=(const XxhContext&) = delete;

    void Reset() override {
        // XXH64 takes its seed as an argument, here 0; the two XXH3 resets used here take none and
        // start from the library's default secret.
        const XXH_errorcode code = variant_ == Variant::H64  ? XXH64_reset(h64_, 0)
                                   : variant_ == Variant::H3 ? XXH3_64bits_reset(h3_)
                                                             : XXH3_128bits_reset(h3_);
        if (code != XXH_OK) throw std::runtime_error("xxHash reset");
    }
    void Update(const void* data, std::size_t length) override {
        const XXH_errorcode code = variant_ == Variant::H64  ? XXH64_update(h64_, data, length)
                                   : variant_ == Variant::H3 ? XXH3_64bits_update(h3_, data, length)
                                                             : XXH3_128bits_update(h3_, data, length);
        if (code != XXH_OK) throw std::runtime_error("xxHash update");
    }
    // Writes 16 bytes for H128 and 8 for the other two, so out must have that much room. Taking a
    // digest leaves the state as it was; Reset starts a new message.
    void Final(std::uint8_t* out) override {
        if (variant_ == Variant::H128) {
            XXH128_canonical_t canonical;
            XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(h3_));
            std::memcpy(out, canonical.digest, sizeof canonical.digest);
            return;
        }
        XXH64_canonical_t canonical;
        XXH64_canonicalFromHash(&canonical, variant_ == Variant::H64 ? XXH64_digest(h64_) : XXH3_64bits_digest(h3_));
        std::memcpy(out, canonical.digest, sizeof canonical.digest);
    }

private:
    Variant variant_;
    XXH64_state_t* h64_ = nullptr;
    XXH3_state_t* h3_ = nullptr;
};

class Xxhash final : public DigestEngine {
public:
    const char* Library() const override { return "libxxhash"; }
    bool Gives(const DigestRow&) const override { return true; }
    std::unique_ptr<DigestContext> Start(const DigestRow& row, std::size_t) const override {
        const std::string_view name = row.engineName;
        // A name that is neither of the two compared here gets H128.
        const Variant variant = name == "XXH64" ? Variant::H64 : name == "XXH3_64" ? Variant::H3 : Variant::H128;
        return std::make_unique<XxhContext>(variant);
    }
};

}  // namespace

const DigestEngine& XxhashEngine() {
    // Built on the first call and shared from then on; it holds no data, and each Start gives a
    // context of its own.
    static const Xxhash kEngine;
    return kEngine;
}

}  // namespace quorva
