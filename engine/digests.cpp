/*
 * Carries a choice of digests from a name to finished bytes. DigestChoice records which rows are
 * wanted and at what length; DigestSet starts a context for each of them from its row's engine and
 * passes the file's bytes to them all. Final then has each context write into its own slot of
 * DigestResults, from which the values are read as bytes, a number or text. The slots are indexed
 * by kind, so several sets can fill one result.
 */
#include "engine/digests.h"

#include "engine/digest_text.h"

#include <algorithm>
#include <new>
#include <string>

namespace quorva {

const DigestRow* FindDigestByName(std::string_view name) {
    // Folds only A to Z, whatever the locale. The sizes are compared first because std::equal
    // trusts b to be as long as a.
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

DigestChoice DigestChoice::Only(DigestKind kind, std::size_t bytes) {
    DigestChoice choice;
    choice.Add(kind, bytes);
    return choice;
}

// The full length is stored as 0, as Set stores it, so choices made either way compare equal:
// blake2b at 64 bytes stores 0, at 32 it stores 32.
void DigestChoice::Add(DigestKind kind, std::size_t bytes) {
    Set(kind, true);
    bytes_[DigestIndex(kind)] = bytes == DigestRowOf(kind).size ? 0 : std::uint8_t(bytes);
}

std::size_t DigestChoice::Bytes(DigestKind kind) const {
    const std::uint8_t bytes = bytes_[DigestIndex(kind)];
    return bytes ? bytes : DigestRowOf(kind).size;
}

// A row counts as covered only at the same length: blake2b at 32 bytes stays when other holds it
// at 64.
DigestChoice DigestChoice::Without(const DigestChoice& other) const {
    DigestChoice rest;
    for (const DigestRow& row : kDigestTable)
        if (Has(row.kind) && !(other.Has(row.kind) && other.Bytes(row.kind) == Bytes(row.kind))) rest.Add(row.kind, Bytes(row.kind));
    return rest;
}

QString DigestDisplayName(DigestKind kind, std::size_t bytes) {
    const DigestRow& row = DigestRowOf(kind);
    if (bytes == row.size) return QLatin1String(row.name);
    return QStringLiteral("%1-%2").arg(QLatin1String(row.name)).arg(bytes * 8);
}

DigestChoice DigestChoice::All() {
    DigestChoice all;
    for (const DigestRow& row : kDigestTable) all.Set(row.kind, true);
    return all;
}

std::span<const std::uint8_t> DigestResults::View(DigestKind kind) const {
    const std::uint8_t bytes = bytes_[DigestIndex(kind)];
    return {values_[DigestIndex(kind)].data(), bytes ? bytes : DigestRowOf(kind).size};
}

// Records the length at once, before the caller fills the span. bytes must not exceed
// kMaxDigestBytes, the size of a slot.
std::span<std::uint8_t> DigestResults::Value(DigestKind kind, std::size_t bytes) {
    bytes_[DigestIndex(kind)] = std::uint8_t(bytes);
    return {values_[DigestIndex(kind)].data(), bytes};
}

QByteArray DigestResults::Bytes(DigestKind kind) const {
    const std::span<const std::uint8_t> value = View(kind);
    return QByteArray(reinterpret_cast<const char*>(value.data()), qsizetype(value.size()));
}

std::uint32_t DigestResults::Crc32() const {
    const std::span<const std::uint8_t> v = View(DigestKind::CRC32);
    return std::uint32_t(v[0]) << 24 | std::uint32_t(v[1]) << 16 | std::uint32_t(v[2]) << 8 | v[3];
}

// Stores the same byte order as the CRC-32 engine's Final, so Crc32() reads either: 0x12345678
// becomes 12 34 56 78.
void DigestResults::SetCrc32(std::uint32_t finalValue) {
    const std::span<std::uint8_t> v = Value(DigestKind::CRC32);
    for (int i = 0; i < 4; ++i) v[std::size_t(i)] = std::uint8_t(finalValue >> (24 - 8 * i));
}

// CRC-32 loses up to two leading zeros here: 0x00001234 shows as 001234, while other digests keep
// their full width.
QString DigestResults::LineText(DigestKind kind) const {
    if (kind == DigestKind::CRC32) return Crc32Text(Crc32());
    const std::span<const std::uint8_t> value = View(kind);
    return UpperHexText(value.data(), value.size());
}

DigestUnavailable::DigestUnavailable(DigestKind kind)
    : std::runtime_error(std::string(DigestRowOf(kind).title) + " is not available from " +
                         DigestRowOf(kind).engine().Library()),
      kind_(kind) {}

std::optional<DigestKind> FirstUnavailable(DigestChoice choice) {
    for (const DigestRow& row : kDigestTable)
        if (choice.Has(row.kind) && !row.engine().Gives(row)) return row.kind;
    return std::nullopt;
}

// Rows not chosen leave a null context, which Reset, Update and Final skip.
DigestSet::DigestSet(DigestChoice choice, std::span<const DigestRow, kDigestKindCount> rows) : choice_(choice) {
    for (const DigestRow& row : rows)
        if (choice_.Has(row.kind)) contexts_[DigestIndex(row.kind)] = row.engine().Start(row, choice_.Bytes(row.kind));
}

DigestSet::~DigestSet() = default;

void DigestSet::Reset() {
    for (const std::unique_ptr<DigestContext>& context : contexts_)
        if (context) context->Reset();
}

void DigestSet::Update(const void* data, std::size_t length) {
    for (const std::unique_ptr<DigestContext>& context : contexts_)
        if (context) context->Update(data, length);
}

// Each slot is sized by the same choice_.Bytes its context was started with, so the context writes
// exactly the span's length. Reset must come before the set is fed another file.
void DigestSet::Final(DigestResults& results) {
    for (const DigestRow& row : kDigestTable)
        if (const std::unique_ptr<DigestContext>& context = contexts_[DigestIndex(row.kind)])
            context->Final(results.Value(row.kind, choice_.Bytes(row.kind)).data());
}

DigestResults DigestSet::Final() {
    DigestResults results;
    Final(results);
    return results;
}

}  // namespace quorva
