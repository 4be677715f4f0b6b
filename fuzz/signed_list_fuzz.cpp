// Arbitrary bytes as a signed list and as minisign's and signify's files:
// the cleartext message found must lie inside the bytes, open with its header
// and end with the signature's end line, and its text hold no more lines than
// the bytes; the mark scanner must see the same however the bytes arrive; a
// parsed signature or key is checked against the bytes as a text without
// crashing, whatever it holds; an armoured key file gives its keys' bytes, or
// nothing, never an empty keyring.
#include "cli/clearsigned_text.h"
#include "cli/ed25519_signature.h"
#include "cli/openpgp_check.h"
#include "cli/signed_list.h"

#include <sodium.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void CheckClearsigned(std::string_view bytes) {
    using quorva::ClearsignedText;
    const ClearsignedText found = quorva::FindClearsigned(bytes);
    if (found.found == ClearsignedText::Found::Malformed && !found.problem) std::abort();
    if (found.found != ClearsignedText::Found::Message) return;
    const std::string_view message = found.message;
    if (message.data() < bytes.data() || message.data() + message.size() > bytes.data() + bytes.size()) std::abort();
    if (!message.starts_with(quorva::kClearsignHeader) || message.find("-----END PGP SIGNATURE-----") == std::string_view::npos)
        std::abort();
    if (std::count(found.text.begin(), found.text.end(), '\n') > std::count(bytes.begin(), bytes.end(), '\n')) std::abort();
    if (found.linesBefore < 0 || found.linesAfter < 0) std::abort();
}

void CheckScanner(std::string_view bytes, std::size_t piece) {
    quorva::SignatureMarkScanner whole, pieces;
    whole.Feed(bytes);
    for (std::size_t at = 0; at < bytes.size(); at += piece) pieces.Feed(bytes.substr(at, piece));
    if (whole.Found() != pieces.Found()) std::abort();
}

void CheckEd25519(std::string_view bytes) {
    const quorva::ParsedKey key = quorva::ParseEd25519Key(bytes);
    if (!key.key && !key.problem) std::abort();
    const quorva::Ed25519Key anyKey = key.key.value_or(quorva::Ed25519Key{});
    for (const quorva::ParsedSignature& parsed : {quorva::ParseDetachedSignature(bytes), quorva::ParseEmbeddedSignature(bytes)}) {
        if (!parsed.signature) {
            if (!parsed.problem) std::abort();
            continue;
        }
        if (parsed.textStart > bytes.size()) std::abort();
        quorva::Ed25519Key sameNumber = anyKey;
        sameNumber.number = parsed.signature->number;
        (void)quorva::VerifyEd25519(*parsed.signature, sameNumber, bytes.substr(parsed.textStart));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = sodium_init() >= 0;
    if (!ready) std::abort();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckClearsigned(bytes);
    CheckScanner(bytes, size == 0 ? 1 : std::size_t(data[0] % 7) + 1);
    CheckEd25519(bytes);
    if (const std::optional<QByteArray> keys = quorva::DearmoredKeys(bytes); keys && keys->isEmpty()) std::abort();
    return 0;
}
