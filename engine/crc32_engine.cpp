// CRC-32 (the zlib and SFV polynomial) through ISA-L's folding routine.

#include "engine/checksums.h"
#include "engine/digest_engine.h"

namespace quorva {
namespace {

class Crc32Context final : public DigestContext {
public:
    void Reset() override { crc_ = 0xFFFFFFFFu; }
    void Update(const void* data, std::size_t length) override { Crc32UpdateBulk(data, length, crc_); }
    void Final(std::uint8_t* out) override {
        const std::uint32_t value = ~crc_;
        for (int i = 0; i < 4; ++i) out[i] = std::uint8_t(value >> (24 - 8 * i));
    }

private:
    std::uint32_t crc_ = 0xFFFFFFFFu;
};

class Crc32 final : public DigestEngine {
public:
    const char* Library() const override { return "ISA-L"; }
    bool Gives(const DigestRow&) const override { return true; }
    std::unique_ptr<DigestContext> Start(const DigestRow&, std::size_t) const override {
        return std::make_unique<Crc32Context>();
    }
};

}  // namespace

const DigestEngine& Crc32Engine() {
    static const Crc32 kEngine;
    return kEngine;
}

}  // namespace quorva
