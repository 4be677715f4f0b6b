#include "engine/digests.h"

#include <openssl/evp.h>

#include <algorithm>
#include <new>
#include <string>

namespace quorva {

namespace {

void Check(int ok, const char* what) {
    if (ok != 1) throw std::runtime_error(what);
}

// Each algorithm fetched from OpenSSL's providers once for the program (and
// kept for its life): an init with the built-in EVP_md5() and the like fetches
// it anew every time, under a lock, which costs more than hashing a small
// file. One that cannot be fetched stays null and is an error where it is used.
const EVP_MD* Fetched(DigestKind kind) {
    static const std::array<const EVP_MD*, kDigestKindCount> fetched = [] {
        std::array<const EVP_MD*, kDigestKindCount> all{};
        for (const DigestRow& row : kDigestTable)
            if (row.engine == DigestEngine::Evp)
                all[DigestIndex(row.kind)] = EVP_MD_fetch(nullptr, row.evpName, row.evpProperties);
        return all;
    }();
    return fetched[DigestIndex(kind)];
}

const EVP_MD* EvpOf(DigestKind kind) {
    const EVP_MD* md = Fetched(kind);
    if (!md) throw DigestUnavailable(kind);
    return md;
}

bool Available(const DigestRow& row) { return row.engine != DigestEngine::Evp || Fetched(row.kind) != nullptr; }

}  // namespace

const DigestRow* FindDigestByName(std::string_view name) {
    const auto same = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
                   return lower(x) == lower(y);
               });
    };
    for (const DigestRow& row : kDigestTable)
        if (same(name, row.name)) return &row;
    return nullptr;
}

DigestChoice::DigestChoice(std::initializer_list<DigestKind> kinds) {
    for (const DigestKind kind : kinds) Set(kind, true);
}

DigestChoice DigestChoice::All() {
    DigestChoice all;
    for (const DigestRow& row : kDigestTable) all.Set(row.kind, true);
    return all;
}

std::span<const std::uint8_t> DigestResults::View(DigestKind kind) const {
    return {values_[DigestIndex(kind)].data(), DigestRowOf(kind).size};
}

std::span<std::uint8_t> DigestResults::Value(DigestKind kind) {
    return {values_[DigestIndex(kind)].data(), DigestRowOf(kind).size};
}

QByteArray DigestResults::Bytes(DigestKind kind) const {
    const std::span<const std::uint8_t> value = View(kind);
    return QByteArray(reinterpret_cast<const char*>(value.data()), qsizetype(value.size()));
}

std::uint32_t DigestResults::Crc32() const {
    const std::span<const std::uint8_t> v = View(DigestKind::CRC32);
    return std::uint32_t(v[0]) << 24 | std::uint32_t(v[1]) << 16 | std::uint32_t(v[2]) << 8 | v[3];
}

void DigestResults::SetCrc32(std::uint32_t finalValue) {
    const std::span<std::uint8_t> v = Value(DigestKind::CRC32);
    for (int i = 0; i < 4; ++i) v[std::size_t(i)] = std::uint8_t(finalValue >> (24 - 8 * i));
}

QString DigestResults::LineText(DigestKind kind) const {
    if (DigestRowOf(kind).engine == DigestEngine::Crc32) return Crc32Text(Crc32());
    const std::span<const std::uint8_t> value = View(kind);
    return UpperHexText(value.data(), value.size());
}

DigestUnavailable::DigestUnavailable(DigestKind kind)
    : std::runtime_error(std::string(DigestRowOf(kind).tags[0]) + " is not available from OpenSSL"), kind_(kind) {}

std::optional<DigestKind> FirstUnavailable(DigestChoice choice) {
    for (const DigestRow& row : kDigestTable)
        if (choice.Has(row.kind) && !Available(row)) return row.kind;
    return std::nullopt;
}

struct DigestSet::Contexts {
    std::array<EVP_MD_CTX*, kDigestKindCount> evp{};
    std::uint32_t crc = 0xFFFFFFFFu;
    ~Contexts() {
        for (EVP_MD_CTX* context : evp) EVP_MD_CTX_free(context);
    }
};

DigestSet::DigestSet(DigestChoice choice) : choice_(choice), contexts_(std::make_unique<Contexts>()) {
    for (const DigestRow& row : kDigestTable) {
        if (!choice_.Has(row.kind) || row.engine != DigestEngine::Evp) continue;
        EvpOf(row.kind);  // one OpenSSL will not give fails here, before any file
        EVP_MD_CTX*& context = contexts_->evp[DigestIndex(row.kind)];
        context = EVP_MD_CTX_new();
        if (!context) throw std::bad_alloc();
    }
    Reset();
}

DigestSet::~DigestSet() = default;

void DigestSet::Reset() {
    for (const DigestRow& row : kDigestTable)
        if (EVP_MD_CTX* context = contexts_->evp[DigestIndex(row.kind)])
            Check(EVP_DigestInit_ex(context, EvpOf(row.kind), nullptr), "digest init");
    contexts_->crc = 0xFFFFFFFFu;
}

void DigestSet::Update(const void* data, std::size_t length) {
    for (EVP_MD_CTX* context : contexts_->evp)
        if (context) Check(EVP_DigestUpdate(context, data, length), "digest update");
    if (choice_.Has(DigestKind::CRC32)) Crc32UpdateBulk(data, length, contexts_->crc);
}

void DigestSet::Final(DigestResults& results) {
    for (const DigestRow& row : kDigestTable) {
        EVP_MD_CTX* context = contexts_->evp[DigestIndex(row.kind)];
        if (!context) continue;
        unsigned int size = 0;
        Check(EVP_DigestFinal_ex(context, results.Value(row.kind).data(), &size), "digest final");
    }
    if (choice_.Has(DigestKind::CRC32)) results.SetCrc32(~contexts_->crc);
}

DigestResults DigestSet::Final() {
    DigestResults results;
    Final(results);
    return results;
}

}  // namespace quorva
