#pragma once
// The step that begins every file a run hashes: open it, read its size, read
// its first chunk, describe it (the block's first lines) and, when that chunk
// is the whole file, hash it. The block run's worker, its lane working a file
// ahead, the console's batches and the checksum modes all begin a file here,
// so a file fails, is described and is counted the same way on every road.
//
// A file that fails keeps its reason in file.error(): size < 0 when the open
// or the size failed, got < 0 when the first read failed.

#include "engine/digests.h"
#include "engine/read_change.h"
#include "platform/file_reader.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <functional>
#include <optional>
#include <span>

namespace quorva {

// The name that stands for standard input, as coreutils' tools take it.
inline constexpr char16_t kStandardInputName[] = u"-";

// The lines that head a file's block, from the open file, its size and its
// first bytes when they have been read (head; may be empty); may run on a
// lane, and may throw.
using DescribeFile = std::function<QString(const QString& path, const ReadableFile& file, qint64 size,
                                           std::span<const std::byte> head)>;

struct OpenPlan {
    const DescribeFile* describe = nullptr;  // null: no lines (the checksum modes)
    bool read = true;                        // false: no checksums, so no read either
    // Hashes a file the first read holds whole (a read shorter than the buffer).
    DigestSet* hash = nullptr;
    // Only for work ahead of the thread that will take the file over: a file
    // that one read does not hold whole (or a block device), or an open that
    // finds no descriptor free, is left to that thread (OpenedFile::left); a
    // file taken is given its descriptor back at once (ReadableFile::Finish),
    // so work ahead never holds descriptors however many files it holds.
    bool wholeOnly = false;
    // The checksum modes: "-" is standard input, and FIFOs, character devices
    // and process substitutions are opened as streams. A stream is only
    // opened here, never read: its owner may have to wait its turn first (the
    // chunk reader then makes its first read).
    bool streams = false;
};

struct OpenedFile {
    bool left = false;     // wholeOnly: not begun here, the caller begins it itself
    ReadableFile file;     // open unless its open failed
    qint64 size = -1;      // -1: the open or the size failed (file.error())
    bool read = false;     // the first chunk was read: got
    qint64 got = 0;        // bytes of the first read; -1: it failed (file.error())
    QString lines;         // when described
    bool hashed = false;   // the first read was the whole file: results
    DigestResults results;
    // Its checksum lines, made on the thread that hashed it ahead (a block
    // run): empty when it was not.
    QString digestLines;
    // Whether it held still while it was read, looked at before work ahead gave
    // its descriptor back (the thread that takes it over can no longer look).
    std::optional<ReadChange> change;

    bool Failed() const { return size < 0 || got < 0; }
};

// Begins path with buffer as the first read's target (its size is the chunk).
OpenedFile OpenStep(const QString& path, std::span<std::byte> buffer, const OpenPlan& plan);

}  // namespace quorva
