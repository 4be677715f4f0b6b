#pragma once
// Opening and reading one listed file: read-only, close-on-exec, never blocking
// in the open. A small file costs three system calls besides its close: open,
// fstat and one read.
//
// A block run reads only regular files and block devices: a FIFO could hold
// it, a character device feed it forever. The checksum modes read streams too
// (FIFOs, pipes, character devices, terminals, standard input), as coreutils'
// checksum tools do; a stream is read only when poll says it has something,
// so that a Ctrl-C (CancelBlockingIo) ends the wait for a writer that never
// comes.

#include <QString>
#include <QtGlobal>

#include <cstddef>

#include <sys/types.h>

namespace quorva {

enum class OpenFor { Contents, ContentsAndStreams };

// 0 when a file of this type (st_mode) is read for what; else the errno
// Open reports for it (EISDIR, or kIsFifo, kIsSocket, kIsCharDevice of
// platform/error_text.h).
int ErrorForFileType(mode_t mode, OpenFor what);

// The errno to report for an open of path that failed with error. A Unix
// socket cannot be opened at all: open() answers ENXIO, which names no reason
// the user would recognise, before the type could be looked at; it gets
// kIsSocket.
int OpenErrorFor(const QString& path, int error);

class ReadableFile {
public:
    ReadableFile() = default;
    ~ReadableFile();
    ReadableFile(ReadableFile&& other) noexcept;
    ReadableFile& operator=(ReadableFile&& other) noexcept;
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    // On failure the result is not open and error() holds the errno to report
    // (kIsFifo, kIsSocket or kIsCharDevice of platform/error_text.h for what
    // Contents refuses).
    static ReadableFile Open(const QString& path, OpenFor what = OpenFor::Contents);
    // Standard input, read from where it stands and left open at the end.
    static ReadableFile StandardInput();
    // A regular file read whole elsewhere (a batch read, platform/batch_reader.h):
    // open and finished, with the size and time its open saw; error, when not
    // 0, is a read's that failed after the open.
    static ReadableFile ReadElsewhere(qint64 size, qint64 modifiedSeconds, int error = 0);
    // A file whose open failed elsewhere, with its reason.
    static ReadableFile FailedElsewhere(int error);
    // Standard input was closed when the program started (and /dev/null now
    // fills its place): StandardInput() fails with EBADF, as it would have.
    static void MarkStandardInputClosed();
    static bool StandardInputWasClosed();

    // True once the open succeeded, until Close; a finished file included.
    bool IsOpen() const { return fd_ >= 0 || finished_; }
    int fd() const { return fd_; }
    int error() const { return error_; }
    bool IsBlockDevice() const { return blockDevice_; }
    bool IsStream() const { return stream_; }
    // The modification time in whole seconds since the epoch (UTC), from the
    // open's fstat.
    qint64 ModifiedSeconds() const { return modifiedSeconds_; }
    // Bytes read so far, and for a regular file the size its open saw (-1
    // otherwise).
    qint64 BytesRead() const { return offset_; }
    // The file was read to offset another way (from a mapping of it):
    // BytesRead() says so.
    void NoteReadTo(qint64 offset) { offset_ = offset; }
    qint64 SizeAtOpen() const { return regularSize_; }
    // A regular file still open, looked at again (one fresh fstat): its size
    // now (-1: not known) and whether its size or modification time is no
    // longer what its open saw.
    struct Now {
        qint64 size = -1;
        bool moved = false;
    };
    Now LookAgain() const;

    // The size in bytes; -1 with error() set when it cannot be read. A regular
    // file's is the one its open saw.
    qint64 Size();

    // Fills buffer unless the file ends first (retries on EINTR and partial
    // reads); returns the bytes read, or -1 with error() set. A regular file
    // ends where a read stops short exactly at the size its open saw: a file
    // that grew since would have given more, so no read is spent to see 0.
    qint64 ReadFull(void* buffer, std::size_t size);

    // Asks the kernel to start reading the bytes after the next `skip` ahead
    // (`bytes` of them) without waiting for them, so a disk is kept busy while
    // the caller hashes. Only advice: a failure changes nothing.
    void AdviseAhead(std::size_t skip, std::size_t bytes);

    // A read of the file made another way (from a mapping of it) failed
    // with error: error() says it from now on.
    void FailRead(int error) { error_ = error; }

    // For a file read to its end: gives its descriptor back at once. It still
    // counts as open, keeps its size, time and error, and reads as ended; so a
    // run can hold many such files without holding their descriptors.
    void Finish();

    void Close();

private:
    void Release();

    int fd_ = -1;
    bool ownsFd_ = true;    // false for standard input
    bool stream_ = false;   // read only when poll says so
    int error_ = 0;
    bool blockDevice_ = false;
    qint64 regularSize_ = -1;  // from the open's fstat; -1 for a block device
    qint64 modifiedSeconds_ = 0;
    long modifiedNanos_ = 0;  // the rest of the open's modification time
    qint64 offset_ = 0;      // bytes read so far
    bool nonBlocking_ = true;  // O_NONBLOCK is still set from the open
    bool finished_ = false;
};

}  // namespace quorva
