#pragma once
// The chosen checksums of one file, fed chunk by chunk.

#include "engine/checksums.h"

#include <cstddef>
#include <memory>

namespace quorva {

struct DigestChoice {
    bool md5 = true;
    bool sha1 = true;
    bool crc32 = true;
    bool Any() const { return md5 || sha1 || crc32; }
};

struct DigestResults {
    Md5Digest md5{};
    Sha1Digest sha1{};
    std::uint32_t crc32 = 0;  // final value, already complemented
};

// MD5 and SHA-1 through OpenSSL's EVP interface, CRC-32 through ISA-L.
// Feeding the same bytes split in any way gives the same results. A set may
// hold only some of a run's checksums: the run spreads them over several sets,
// one per lane, and each writes its own into the shared results.
class DigestSet {
public:
    explicit DigestSet(DigestChoice choice);
    ~DigestSet();
    DigestSet(const DigestSet&) = delete;
    DigestSet& operator=(const DigestSet&) = delete;

    DigestChoice Choice() const { return choice_; }
    void Reset();
    void Update(const void* data, std::size_t length);
    // Completes the chosen checksums into results, leaving the other fields.
    void Final(DigestResults& results);
    DigestResults Final();

private:
    struct Contexts;
    DigestChoice choice_;
    std::unique_ptr<Contexts> contexts_;
};

}  // namespace quorva
