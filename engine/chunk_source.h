#pragma once
// The chunks of a run's files, each read before the worker needs it.
//
// Within a file chunk k + 1 is read while chunk k is hashed (ChunkReader,
// driven by HashChunks). Once a file's last chunk has been read and hashed, the next file is
// opened, its first chunk read and, when that chunk is the whole file, hashed
// on a spare lane (StartNextFile) while the worker waits in the hand-offs that
// end the file before. That is all that is ever done ahead: one file, or one
// chunk of a larger one. The worker takes it over only where it would have done
// the same itself (OpenFile, then NextChunk after its stop check); otherwise it
// is dropped, and nothing of it is counted or shown. A file's report lines
// (Describe) are made wherever it is opened, and a file that has been read to
// its end is closed on the lane too, so the worker's turn between two files is
// short.
//
// The two read buffers (reader_) live as long as the source, one run.

#include "engine/chunk_reader.h"
#include "engine/digests.h"
#include "engine/file_batches.h"
#include "engine/open_step.h"
#include "platform/file_reader.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <span>

namespace quorva {

class HashLane;

class ChunkSource {
public:
    using Describe = DescribeFile;

    // chunkSize: the size of every read; choice: what a file read ahead whole
    // is hashed with; describe: what every file that opens and has a size gets.
    ChunkSource(std::size_t chunkSize, DigestChoice choice, Describe describe);
    ~ChunkSource();  // waits for work still running ahead
    ChunkSource(const ChunkSource&) = delete;
    ChunkSource& operator=(const ChunkSource&) = delete;

    // Makes the file at index the current one: the one opened ahead, or opened
    // now. A file opened now that will be hashed has its first chunk read
    // before it is described, so its lines need no read of their own.
    ReadableFile& OpenFile(int index, const QString& path);
    const ReadableFile& File() const { return open_.file; }
    // The current file's size as read right after its open; -1 with error() set.
    qint64 FileSize() const { return open_.size; }
    // The current file's lines, when it opened and has a size.
    const QString& Lines() const { return open_.lines; }

    // The current file as begun, and the reader of its chunks (HashChunks).
    OpenedFile& Current() { return open_; }
    ChunkReader& Reader() { return reader_; }

    // After the current file's last chunk has been hashed: closes it, opens
    // the file at index on lane, describes it, reads its first chunk and, if
    // hash and that chunk is the whole file, hashes it, until OpenFile(index)
    // takes it over. The current file's error() stays readable.
    void StartNextFile(int index, const QString& path, HashLane& lane, bool hash);
    // Whether the file OpenFile took over last was ready when it came.
    bool AheadWasReady() const { return aheadWasReady_; }
    // From now on small files are taken ahead in batches (file_batches.h),
    // for a host whose hand-offs leave the worker no wait to fill; then
    // StartNextFile is not used. skip(index): a file not to be opened ahead.
    void TakeFilesInBatches(const QStringList& files, std::function<bool(int)> skip, HashLane& lane,
                            const StopToken& stop);
    // Waits for work running ahead and forgets it. Never throws.
    void DropAhead() noexcept;

private:
    std::span<std::byte> FirstReadBuffer();
    void WaitAhead();

    DigestChoice choice_;
    DigestSet aheadDigests_;
    Describe describe_;
    ChunkReader reader_;

    OpenedFile open_;  // the current file

    // Work ahead: the file at aheadIndex_, running or done on aheadLane_.
    HashLane* aheadLane_ = nullptr;
    int aheadIndex_ = -1;
    OpenedFile ahead_;
    ReadableFile doneFile_;  // the file before, closed on the lane
    bool aheadWasReady_ = true;

    std::unique_ptr<FileBatches> batches_;
};

}  // namespace quorva
