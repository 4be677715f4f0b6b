// Arbitrary bytes as a hive file: parsing must not crash, and a hive that
// parses must write out as text that parses back to the very same hive.
#include "platform/registry_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto hive = quorva::RegistryHive::Parse(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!hive) return 0;
    const QByteArray written = hive->Serialize();
    const auto again = quorva::RegistryHive::Parse(written);
    if (!again || again->keys().size() != hive->keys().size()) std::abort();
    for (qsizetype k = 0; k < hive->keys().size(); ++k) {
        const quorva::RegistryKey& a = hive->keys()[k];
        const quorva::RegistryKey& b = again->keys()[k];
        if (a.path != b.path || a.values.size() != b.values.size()) std::abort();
        for (qsizetype v = 0; v < a.values.size(); ++v) {
            const quorva::RegistryValue& x = a.values[v];
            const quorva::RegistryValue& y = b.values[v];
            if (x.name != y.name || x.type != y.type || x.data != y.data) std::abort();
        }
    }
    if (again->Serialize() != written) std::abort();
    return 0;
}
