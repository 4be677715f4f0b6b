// BLAKE2b of any output length through libb2: the length is a parameter of
// the hash (b2sum's -l), so BLAKE2b-256 is not BLAKE2b-512 cut short. The
// full length goes through OpenSSL where it gives it: OpenSSL 3.0 has no
// other length, but its code hashes about twice as fast as Debian's libb2
// (x86-64: ~1.05 GB/s against ~490 MB/s), and the full length is the common one.

#include "engine/digest_engine.h"
#include "engine/digests.h"

#include <blake2.h>

#include <stdexcept>

namespace quorva {
namespace {

class Blake2bContext final : public DigestContext {
public:
    explicit Blake2bContext(std::size_t bytes) : bytes_(bytes) { Reset(); }
    void Reset() override {
        if (blake2b_init(&state_, bytes_) != 0) throw std::runtime_error("BLAKE2b init");
    }
    void Update(const void* data, std::size_t length) override {
        if (blake2b_update(&state_, static_cast<const std::uint8_t*>(data), length) != 0)
            throw std::runtime_error("BLAKE2b update");
    }
    void Final(std::uint8_t* out) override {
        if (blake2b_final(&state_, out, bytes_) != 0) throw std::runtime_error("BLAKE2b final");
    }

private:
    blake2b_state state_{};
    std::size_t bytes_;
};

class Blake2 final : public DigestEngine {
public:
    const char* Library() const override { return "libb2"; }
    bool Gives(const DigestRow&) const override { return true; }
    std::unique_ptr<DigestContext> Start(const DigestRow& row, std::size_t bytes) const override {
        if (!FitsLength(row, bytes)) throw std::invalid_argument("BLAKE2b output length");
        if (bytes == row.size)
            if (std::unique_ptr<DigestContext> openssl = StartEvpByName(row.engineName, row.engineProperties)) return openssl;
        return std::make_unique<Blake2bContext>(bytes);
    }
};

}  // namespace

const DigestEngine& Blake2Engine() {
    static const Blake2 kEngine;
    return kEngine;
}

}  // namespace quorva
