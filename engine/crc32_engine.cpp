// CRC-32 (the zlib and SFV polynomial) through ISA-L's folding routine.

#include "engine/digest_engine.h"

#include <isa-l/crc.h>

namespace quorva {
namespace {

// The running value (0xFFFFFFFF at the start, complemented at the end) over
// more data, any length.
void Crc32UpdateBulk(const void* data, std::size_t length, std::uint32_t& crc) {
    // ISA-L takes and gives the finished (complemented) value of the data so far.
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::uint32_t finished = ~crc;
    constexpr std::size_t kMaxStep = std::size_t(1) << 30;  // ISA-L counts in 64 bits; stay modest
    while (length > 0) {
        const std::size_t step = length < kMaxStep ? length : kMaxStep;
        finished = crc32_gzip_refl(finished, bytes, step);
        bytes += step;
        length -= step;
    }
    crc = ~finished;
}

// The state is kept uncomplemented between updates, so pieces of any size chain to the same value
// as one call.
class Crc32Context final : public DigestContext {
public:
    void Reset() override { crc_ = 0xFFFFFFFFu; }
    void Update(const void* data, std::size_t length) override { Crc32UpdateBulk(data, length, crc_); }
    void Final(std::uint8_t* out) override {
        const std::uint32_t value = ~crc_;
        // Shifts of 24, 16, 8 and 0 put the high byte first whatever the machine's byte order:
        // 0x12345678 is written as 12 34 56 78. Without any input the four bytes are zero.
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
