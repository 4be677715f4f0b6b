#pragma once
// The files of a block run and their chunks, each begun before the worker
// needs it where that pays.
//
// Within a file chunk k + 1 is read while chunk k is hashed (ChunkReader,
// driven by HashChunks). Between files the work ahead runs through
// OrderedFiles, in one of two settings:
// - one file ahead (StartNextFile), for the window, whose hand-offs make the
//   worker wait: once a file's last chunk has been read and hashed, the next
//   file is opened, described, its first chunk read and, when that chunk is
//   the whole file, hashed on a helper while the hand-offs that end the file
//   before run. That is all that is ever done ahead: one file, or one chunk of
//   a larger one. The file before is closed on the helper too, so the
//   worker's turn between two files is short.
// - a window of small files ahead (TakeFilesInBatches), for the console, whose
//   hand-offs run on the worker and leave it no wait to fill: a helper and the
//   worker begin the next files together, 32 at a time (OrderedFiles's older
//   half), each one that one read of kWholeFileBytes holds whole, with its
//   failure if it has one; any other is left to the worker.
// Either way the worker takes a file over (OpenFile) only where it would have
// done the same itself, and its stop checks and hand-offs are unchanged; a
// stop drops the rest, and nothing of it is counted or shown.
//
// The two read buffers (ChunkReader) live as long as the source, one run.

#include "engine/chunk_reader.h"
#include "engine/digests.h"
#include "engine/open_step.h"
#include "engine/ordered_files.h"
#include "engine/stop_token.h"
#include "platform/file_reader.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace quorva {

class ChunkSource {
public:
    using Describe = DescribeFile;

    // The bound of a file begun ahead in a window of small files: one read of
    // the kernel's first read-ahead.
    static constexpr std::size_t kWholeFileBytes = 128 * 1024;
    // The window of small files ahead; its older half is what the worker
    // begins along with the helper when it finds the oldest not done.
    static constexpr std::size_t kAheadWindow = 64;

    // chunkSize: the size of every read; choice: what a file begun ahead
    // whole is hashed with; describe: what every file that opens and has a
    // size gets; stop: the run's, after which nothing more is begun ahead.
    ChunkSource(std::size_t chunkSize, DigestChoice choice, Describe describe, const StopToken& stop);
    ~ChunkSource();  // waits for work still running ahead
    ChunkSource(const ChunkSource&) = delete;
    ChunkSource& operator=(const ChunkSource&) = delete;

    // Makes the file at index the current one: the one begun ahead, or begun
    // now (its first chunk read before it is described when it will be hashed,
    // so its lines need no read of their own).
    ReadableFile& OpenFile(int index, const QString& path);
    const ReadableFile& File() const { return open_.file; }
    // The current file's size as read right after its open; -1 with error() set.
    qint64 FileSize() const { return open_.size; }
    // The current file's lines, when it opened and has a size.
    const QString& Lines() const { return open_.lines; }
    // The current file as begun, and the reader of its chunks (HashChunks).
    OpenedFile& Current() { return open_; }
    ChunkReader& Reader() { return reader_; }

    // One file ahead: after the current file's last chunk has been hashed,
    // closes it and begins the file at index on the helper (hashing it, if
    // hash, when its first chunk is the whole file) until OpenFile(index)
    // takes it over. The current file's error() stays readable.
    void StartNextFile(int index, const QString& path, bool hash);
    // Whether the file OpenFile took over last was ready when it came.
    bool AheadWasReady() const { return aheadWasReady_; }
    // A window of small files ahead, from the first file of files on; then
    // StartNextFile is not used. skip(index): a file not to be begun ahead.
    // files must outlive the source.
    void TakeFilesInBatches(const QStringList& files, std::function<bool(int)> skip);
    // Waits for work running ahead and forgets it. Never throws.
    void DropAhead() noexcept;

private:
    // What one file ahead is given and gives back.
    struct AheadSlot {
        int index = -1;
        QString path;
        bool skip = false;
        bool hash = false;
        std::span<std::byte> buffer;  // one file ahead: the reader's; else the thread's own
        ReadableFile done;            // the file before, closed on the helper
        OpenedFile opened;
    };
    // What one thread keeps to begin files ahead: 0 the worker, 1 the helper.
    struct Scratch {
        explicit Scratch(DigestChoice choice) : digests(choice) {}
        DigestSet digests;
        std::unique_ptr<std::byte[]> buffer;
    };

    std::span<std::byte> FirstReadBuffer();
    void StartAhead(std::size_t window);
    void Begin(std::size_t item, int thread);
    void AddFilesAhead();
    AheadSlot& SlotOf(std::size_t item) { return slots_[item % slots_.size()]; }

    DigestChoice choice_;
    Describe describe_;
    const StopToken& stop_;
    ChunkReader reader_;
    OpenedFile open_;  // the current file

    bool wholeOnly_ = false;  // a window of small files ahead
    const QStringList* files_ = nullptr;
    std::function<bool(int)> skip_;
    int nextAhead_ = 0;  // the next file to add to the window
    std::size_t added_ = 0;
    std::size_t taken_ = 0;
    bool aheadWasReady_ = true;
    std::vector<AheadSlot> slots_;
    std::array<std::optional<Scratch>, 2> scratch_;
    std::unique_ptr<OrderedFiles> ahead_;  // last: its helper uses all of the above
};

}  // namespace quorva
