#pragma once
// The interface every digest library is reached through. A row of
// kDigestTable (digests.h) names its engine; an engine is one class in one
// file (evp_engine.cpp, crc32_engine.cpp, blake2_engine.cpp,
// xxhash_engine.cpp, blake3_engine.cpp) that makes a running digest for any of its rows. Nothing
// outside those files knows which library computes what.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quorva {

struct DigestRow;

// One running digest of one file: fed in pieces of any size, finished into
// `bytes` bytes (as chosen when made), and reset for the next file.
class DigestContext {
public:
    virtual ~DigestContext() = default;
    virtual void Reset() = 0;
    virtual void Update(const void* data, std::size_t length) = 0;
    // Writes the finished value, most significant byte first, as lists print it.
    virtual void Final(std::uint8_t* out) = 0;
};

class DigestEngine {
public:
    virtual ~DigestEngine() = default;
    // The library's name, for "SHA3-256 is not available from OpenSSL".
    virtual const char* Library() const = 0;
    // Whether the library gives row's digest on this system (a provider may
    // lack it, or a configuration forbid it); asked before a run.
    virtual bool Gives(const DigestRow& row) const = 0;
    // A running digest of row with an output of bytes (the row's size, or
    // less for a row of any length). Throws when the library does not give it.
    virtual std::unique_ptr<DigestContext> Start(const DigestRow& row, std::size_t bytes) const = 0;
};

// OpenSSL's digest of that name as a running digest, or null where OpenSSL
// does not give it (each name fetched once): for an engine that takes
// OpenSSL's code where it is the faster one.
std::unique_ptr<DigestContext> StartEvpByName(const char* evpName, const char* properties);

// The engines, one object each, for the table's rows.
const DigestEngine& EvpEngine();
const DigestEngine& Crc32Engine();
const DigestEngine& Blake2Engine();
const DigestEngine& XxhashEngine();
const DigestEngine& Blake3Engine();

}  // namespace quorva
