#pragma once
// Reading many small files whole with few kernel crossings, and with many
// requests in flight where the storage answers slowly.
//
// Through io_uring, each file is opened, stat'ed, read and closed by requests
// that one system call submits for many files at once; on the page cache a
// small file costs a fraction of one crossing, and on a network or FUSE mount
// as many files as the reader's depth wait on the store together. Where the
// kernel or a sandbox refuses io_uring, the same results come from plain calls
// (ReadableFile), one file at a time.
//
// Per file the result is what ReadableFile::Open (OpenFor::Contents), Size and
// one ReadFull of the buffer give: the same errno on failure (a FIFO, socket
// or character device is refused without a read, never waited on), the size,
// the modification time and the bytes. A file that does not fit in its buffer
// (its size says so before any read, or its read fills the buffer) and a block
// device are left to the caller, who opens it with ReadableFile and reads it in
// chunks: the reader never reads what the caller would read again.

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <span>

namespace quorva {

struct BatchFile {
    // In: the file, and where its contents go; both must stay valid until the
    // reader hands the file back.
    QString path;
    char* buffer = nullptr;
    std::size_t capacity = 0;

    // Out.
    int error = 0;               // errno, or kIsFifo / kIsSocket / kIsCharDevice
    qint64 size = -1;            // from the open's stat; -1 for a block device
    qint64 modifiedSeconds = 0;  // whole seconds since the epoch (UTC)
    qint64 bytes = 0;            // bytes in buffer
    bool whole = false;          // buffer holds the entire file: it ended short of capacity
    bool notRegular = false;     // regularOnly: looked at and found no regular file, never opened
};

struct BatchReaderOptions {
    // Files in flight at once: their buffers are the caller's, so this bounds
    // nothing but descriptors and the ring (32-64 keeps a slow store busy).
    std::size_t depth = 32;
    // false: plain calls, one file at a time, as where io_uring is refused.
    bool useRing = true;
    // true: each name is looked at before it is opened, and anything but a
    // regular file (a FIFO, socket, device or folder) is handed back unopened
    // (notRegular), so that opening a FIFO never lets its writer in early.
    // A name that cannot be looked at is opened, for the open's reason.
    bool regularOnly = false;
};

// One thread uses a reader: the one that first reaps, which need not be the
// one that made it.
class BatchReader {
public:
    explicit BatchReader(BatchReaderOptions options = {});
    ~BatchReader();
    BatchReader(const BatchReader&) = delete;
    BatchReader& operator=(const BatchReader&) = delete;

    // Whether io_uring carries the reads (false where it is refused).
    bool UsesRing() const;
    std::size_t Depth() const { return depth_; }
    std::size_t InFlight() const;

    // Starts reading file; false (and nothing done) when Depth files are in
    // flight already. The file must stay where it is until Reap hands it back.
    bool Add(BatchFile& file);

    // Sends what was added to the kernel, sleeps until at least one file is
    // done, and hands every finished file to done (in no set order). Returns
    // how many it handed over: 0 only when nothing is in flight.
    std::size_t Reap(const std::function<void(BatchFile&)>& done);

    // Every file, at most Depth of them in flight at once.
    void ReadAll(std::span<BatchFile> files, const std::function<void(BatchFile&)>& done = {});

private:
    struct Ring;

    std::size_t ReapWithoutRing(const std::function<void(BatchFile&)>& done);

    std::size_t depth_;
    bool regularOnly_;
    std::unique_ptr<Ring> ring_;     // null when plain calls carry the reads
    std::deque<BatchFile*> plain_;   // added, waiting for plain calls
};

// One file through plain calls: what the reader gives when io_uring is refused.
void ReadPlainly(BatchFile& file, bool regularOnly = false);

}  // namespace quorva
