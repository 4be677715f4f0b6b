// Arbitrary bytes as a profile file: reading must not crash, and setting a key
// must make it read back as set, leave another key's value alone, and be
// settled (setting it again changes nothing).
#include "platform/profile_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView text(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString section = QStringLiteral("Setting");
    (void)quorva::ParseProfileInteger(text);
    const auto before = quorva::FindProfileValue(text, section, QStringLiteral("Time"));
    if (before) (void)quorva::ParseProfileInteger(*before);

    const QByteArray written = quorva::SetProfileValue(text, section, QStringLiteral("Ver"), "0");
    if (quorva::FindProfileValue(written, section, QStringLiteral("ver")) != QByteArray("0")) std::abort();
    if (quorva::FindProfileValue(written, section, QStringLiteral("Time")) != before) std::abort();
    if (quorva::SetProfileValue(written, section, QStringLiteral("Ver"), "0") != written) std::abort();
    return 0;
}
