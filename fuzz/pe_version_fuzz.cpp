// Arbitrary bytes through the PE version reader: it must neither crash, read out
// of bounds nor hang, whatever the offsets and counts in the headers say.
#include "platform/pe_version.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const auto version = quorva::ReadPeFileVersion(std::span<const std::uint8_t>(data, size))) {
        // Touch the result so that a version made of uninitialised bytes shows up.
        volatile std::uint32_t sum = 0;
        for (std::uint16_t part : *version) sum = sum + part;
    }
    return 0;
}
