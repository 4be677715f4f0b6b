// BLAKE3 through its official C (built from Debian's librust-blake3-dev
// sources, cmake/blake3.cmake): the compression and blake3_hash_many with the
// processor's widest SIMD, chosen at run time, under the program's own tree
// walk (blake3_tree.h), which spreads a big piece's subtrees over threads.
// Any output length, as b3sum -l gives it: the length does not change the
// first bytes, unlike BLAKE2b's.

#include "engine/blake3_tree.h"
#include "engine/digest_engine.h"
#include "engine/digests.h"

#include <stdexcept>

namespace quorva {
namespace {

class Blake3Context final : public DigestContext {
public:
    explicit Blake3Context(std::size_t bytes) : bytes_(bytes) {}
    void Reset() override { tree_.Reset(); }
    void Update(const void* data, std::size_t length) override { tree_.Update(data, length); }
    void Final(std::uint8_t* out) override { tree_.Final(out, bytes_); }

private:
    Blake3Tree tree_;
    std::size_t bytes_;
};

class Blake3 final : public DigestEngine {
public:
    const char* Library() const override { return "BLAKE3's C"; }
    bool Gives(const DigestRow&) const override { return true; }
    std::unique_ptr<DigestContext> Start(const DigestRow& row, std::size_t bytes) const override {
        if (!FitsLength(row, bytes)) throw std::invalid_argument("BLAKE3 output length");
        return std::make_unique<Blake3Context>(bytes);
    }
};

}  // namespace

const DigestEngine& Blake3Engine() {
    static const Blake3 kEngine;
    return kEngine;
}

}  // namespace quorva
