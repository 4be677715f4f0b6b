#include "platform/batch_reader.h"

#include "platform/file_reader.h"
#include "platform/path_codec.h"
#include "platform/posix_io.h"

#include <QByteArray>

#include <liburing.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Newer than some headers: completions run only when the program asks for
// them, on its own thread, which saves an interrupt per request.
#ifndef IORING_SETUP_DEFER_TASKRUN
#define IORING_SETUP_DEFER_TASKRUN (1U << 13)
#endif

namespace quorva {
namespace {

// A read request's length is 32 bits; a larger buffer is filled by several.
constexpr std::size_t kMostInOneRead = std::size_t(1) << 30;

// Whether the file's size leaves it room in the buffer: one that would fill
// it is left to the caller unread, so its first bytes are not read twice.
bool FitsBuffer(const BatchFile& file) { return file.size < qint64(file.capacity); }

}  // namespace

void ReadPlainly(BatchFile& file, bool regularOnly) {
    if (regularOnly) {
        struct stat info {};
        file.notRegular = StatPath(file.path, info) && !S_ISREG(info.st_mode);
        if (file.notRegular) return;
    }
    ReadableFile opened = ReadableFile::Open(file.path);
    file.error = opened.error();
    if (!opened.IsOpen()) return;
    if (opened.IsBlockDevice()) return;  // left to the caller, as a large file is
    file.size = opened.Size();
    file.modifiedSeconds = opened.ModifiedSeconds();
    if (!FitsBuffer(file)) return;
    const qint64 got = opened.ReadFull(file.buffer, file.capacity);
    if (got < 0) {
        file.error = opened.error();
        return;
    }
    file.bytes = got;
    file.whole = std::size_t(got) < file.capacity;
}

// Each file in flight holds a slot; a slot has one request in the kernel at a
// time, which the slot's index names, and moves on when it completes:
// [statx of the name, for regularOnly ->] open -> statx -> read (again while
// a read stops short of the size) -> close.
struct BatchReader::Ring {
    enum class Step { Free, Look, Open, Stat, Read, Close };
    struct Slot {
        BatchFile* file = nullptr;
        Step step = Step::Free;
        QByteArray pathBytes;  // the kernel reads it when the open starts
        int fd = -1;
        bool blocking = false;  // O_NONBLOCK cleared after a read said EAGAIN
        int interrupted = 0;    // EINTR answers so far (RetryAfter)
        struct statx info {};
    };

    io_uring ring{};
    std::vector<Slot> table;
    std::vector<std::size_t> free;
    std::size_t inKernel = 0;  // requests sent or queued, not yet completed
    bool initialised = true;
    bool enabled = false;
    bool workersSet = false;
    std::vector<std::size_t> finished;  // slots whose files are done, for Reap

    bool regularOnly = false;

    static std::unique_ptr<Ring> Make(std::size_t depth, bool regularOnly);
    ~Ring() {
        if (initialised) io_uring_queue_exit(&ring);
    }

    io_uring_sqe* Next(std::size_t slot) {
        io_uring_sqe* sqe = io_uring_get_sqe(&ring);  // never null: one request per slot
        io_uring_sqe_set_data64(sqe, slot);
        ++inKernel;
        return sqe;
    }
    void StartLook(std::size_t index);
    void StartOpen(std::size_t index);
    void StartStat(std::size_t index);
    void StartRead(std::size_t index);
    void StartClose(std::size_t index);
    // Moves the slot on; true when its file is done.
    bool Complete(std::size_t index, int result);
    void AfterStat(std::size_t index);
    void AfterRead(std::size_t index, int result);
};

std::unique_ptr<BatchReader::Ring> BatchReader::Ring::Make(std::size_t depth, bool regularOnly) {
    auto made = std::make_unique<Ring>();
    made->regularOnly = regularOnly;
    const unsigned entries = unsigned(depth);
    io_uring_params params{};
    // Started disabled: the one thread that may submit is the one that
    // enables the ring at its first use, not the one that made it.
    params.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN | IORING_SETUP_R_DISABLED;
    if (io_uring_queue_init_params(entries, &made->ring, &params) != 0) {
        // Older kernels know none of these flags.
        params = {};
        if (io_uring_queue_init_params(entries, &made->ring, &params) != 0) {
            made->initialised = false;  // nothing to tear down
            return nullptr;
        }
    }
    made->enabled = (params.flags & IORING_SETUP_R_DISABLED) == 0;
    io_uring_probe* probe = io_uring_get_probe_ring(&made->ring);
    bool supported = probe != nullptr;
    for (const int op : {IORING_OP_OPENAT, IORING_OP_STATX, IORING_OP_READ, IORING_OP_CLOSE})
        supported = supported && io_uring_opcode_supported(probe, op);
    if (probe != nullptr) io_uring_free_probe(probe);
    if (!supported) return nullptr;
    made->table.resize(depth);
    for (std::size_t i = depth; i > 0; --i) made->free.push_back(i - 1);
    return made;
}

void BatchReader::Ring::StartLook(std::size_t index) {
    Slot& slot = table[index];
    slot.step = Step::Look;
    slot.pathBytes = PathToBytes(slot.file->path);
    io_uring_prep_statx(Next(index), AT_FDCWD, slot.pathBytes.constData(), 0, STATX_TYPE, &slot.info);
}

void BatchReader::Ring::StartOpen(std::size_t index) {
    Slot& slot = table[index];
    slot.step = Step::Open;
    if (slot.pathBytes.isEmpty()) slot.pathBytes = PathToBytes(slot.file->path);
    // Non-blocking, as ReadableFile opens: a FIFO without a writer opens at once.
    io_uring_prep_openat(Next(index), AT_FDCWD, slot.pathBytes.constData(),
                         O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
}

void BatchReader::Ring::StartStat(std::size_t index) {
    Slot& slot = table[index];
    slot.step = Step::Stat;
    io_uring_prep_statx(Next(index), slot.fd, "", AT_EMPTY_PATH,
                        STATX_TYPE | STATX_SIZE | STATX_MTIME, &slot.info);
}

void BatchReader::Ring::StartRead(std::size_t index) {
    Slot& slot = table[index];
    BatchFile& file = *slot.file;
    slot.step = Step::Read;
    const std::size_t room = std::min(file.capacity - std::size_t(file.bytes), kMostInOneRead);
    io_uring_prep_read(Next(index), slot.fd, file.buffer + file.bytes, unsigned(room), quint64(file.bytes));
}

void BatchReader::Ring::StartClose(std::size_t index) {
    Slot& slot = table[index];
    slot.step = Step::Close;
    io_uring_prep_close(Next(index), slot.fd);
    slot.fd = -1;
}

void BatchReader::Ring::AfterStat(std::size_t index) {
    Slot& slot = table[index];
    BatchFile& file = *slot.file;
    const mode_t mode = slot.info.stx_mode;
    file.error = ErrorForFileType(mode, OpenFor::Contents);
    if (file.error != 0 || S_ISBLK(mode)) return StartClose(index);
    file.size = qint64(slot.info.stx_size);
    file.modifiedSeconds = qint64(slot.info.stx_mtime.tv_sec);
    if (!FitsBuffer(file)) return StartClose(index);
    StartRead(index);
}

// As ReadableFile::ReadFull: the read ends when the buffer is full, at a read
// of nothing, or short exactly at the size the stat saw.
void BatchReader::Ring::AfterRead(std::size_t index, int result) {
    Slot& slot = table[index];
    BatchFile& file = *slot.file;
    if (result == -EAGAIN && !slot.blocking) {
        // A file system that cannot read without waiting honours O_NONBLOCK:
        // clear it, as ReadableFile does, and let the ring wait in its stead.
        slot.blocking = true;
        if (::fcntl(slot.fd, F_SETFL, 0) == 0) return StartRead(index);
        result = -errno;
    }
    if (result < 0 && RetryAfter(-result, slot.interrupted)) return StartRead(index);
    if (result < 0) {
        file.error = -result;
        file.bytes = 0;
        return StartClose(index);
    }
    file.bytes += result;
    const bool ended = result == 0 || std::size_t(file.bytes) == file.capacity || file.bytes == file.size;
    if (!ended) return StartRead(index);
    file.whole = std::size_t(file.bytes) < file.capacity;
    StartClose(index);
}

bool BatchReader::Ring::Complete(std::size_t index, int result) {
    Slot& slot = table[index];
    switch (slot.step) {
    case Step::Look:
        // A name that cannot be looked at is opened all the same: the open
        // gives the reason, as a plain open would.
        slot.file->notRegular = result >= 0 && !S_ISREG(slot.info.stx_mode);
        if (slot.file->notRegular) return true;
        StartOpen(index);
        return false;
    case Step::Open:
        if (result >= 0) {
            slot.fd = result;
            StartStat(index);
        } else if (RetryAfter(-result, slot.interrupted)) {
            StartOpen(index);
        } else if (result == -ENAMETOOLONG) {
            ReadPlainly(*slot.file, regularOnly);  // opened one folder at a time
            return true;
        } else {
            slot.file->error = OpenErrorFor(slot.file->path, -result);
            return true;
        }
        return false;
    case Step::Stat:
        if (result < 0) {
            slot.file->error = -result;
            StartClose(index);
        } else {
            AfterStat(index);
        }
        return false;
    case Step::Read:
        AfterRead(index, result);
        return false;
    case Step::Close:
    case Step::Free:
        break;
    }
    return true;
}

BatchReader::BatchReader(BatchReaderOptions options)
    : depth_(options.depth > 0 ? options.depth : 1),
      regularOnly_(options.regularOnly),
      ring_(options.useRing ? Ring::Make(depth_, regularOnly_) : nullptr) {}

BatchReader::~BatchReader() {
    // The kernel may still write into buffers and hold descriptors: let every
    // file finish before the ring goes.
    while (Reap([](BatchFile&) {}) > 0) {}
}

bool BatchReader::UsesRing() const { return ring_ != nullptr; }

std::size_t BatchReader::InFlight() const {
    return ring_ ? ring_->table.size() - ring_->free.size() : plain_.size();
}

bool BatchReader::Add(BatchFile& file) {
    file.error = 0;
    file.size = -1;
    file.modifiedSeconds = 0;
    file.bytes = 0;
    file.whole = false;
    file.notRegular = false;
    if (!ring_) {
        if (plain_.size() >= depth_) return false;
        plain_.push_back(&file);
        return true;
    }
    if (ring_->free.empty()) return false;
    const std::size_t index = ring_->free.back();
    ring_->free.pop_back();
    ring_->table[index].file = &file;
    ring_->table[index].interrupted = 0;
    if (regularOnly_)
        ring_->StartLook(index);
    else
        ring_->StartOpen(index);
    return true;
}

std::size_t BatchReader::Reap(const std::function<void(BatchFile&)>& done) {
    if (!ring_) {
        const std::size_t count = plain_.size();
        while (!plain_.empty()) {
            BatchFile& file = *plain_.front();
            plain_.pop_front();
            ReadPlainly(file, regularOnly_);
            done(file);
        }
        return count;
    }
    Ring& ring = *ring_;
    if (!ring.enabled && ring.inKernel > 0) {
        // Fails only where the ring was refused after all: nothing was sent,
        // so the files go through plain calls, and so does all that follows.
        // (Debian 12's liburing declares io_uring_enable_rings but lacks it.)
        if (io_uring_register(unsigned(ring.ring.ring_fd), IORING_REGISTER_ENABLE_RINGS, nullptr, 0) < 0)
            return ReapWithoutRing(done);
        ring.enabled = true;
    }
    if (!ring.workersSet) {
        // Requests that must wait (a FUSE or network open, a read of what is
        // not cached yet) go to kernel workers of the submitting thread, by
        // default a few per core: as many as the depth keep a slow store busy.
        unsigned limits[2] = {unsigned(depth_), unsigned(depth_)};
        io_uring_register_iowq_max_workers(&ring.ring, limits);
        ring.workersSet = true;
    }
    std::size_t handed = 0;
    while (handed == 0 && ring.inKernel > 0) {
        // Waiting for half of what is in the kernel lets a batch of fast
        // requests complete together (one crossing for many), while on a slow
        // store the other half keeps it busy.
        const unsigned wait = unsigned(std::max<std::size_t>(1, ring.inKernel / 2));
        const int sent = io_uring_submit_and_wait(&ring.ring, wait);
        if (sent < 0 && sent != -EINTR && sent != -EBUSY && sent != -EAGAIN) break;
        io_uring_cqe* cqe = nullptr;
        unsigned head = 0;
        unsigned seen = 0;
        std::vector<std::size_t>& finished = ring.finished;
        finished.clear();
        io_uring_for_each_cqe(&ring.ring, head, cqe) {
            ++seen;
            --ring.inKernel;
            const auto index = std::size_t(io_uring_cqe_get_data64(cqe));
            if (ring.Complete(index, cqe->res)) finished.push_back(index);
        }
        io_uring_cq_advance(&ring.ring, seen);
        for (const std::size_t index : finished) {
            Ring::Slot& slot = ring.table[index];
            BatchFile& file = *slot.file;
            slot = {};
            ring.free.push_back(index);
            ++handed;
            done(file);
        }
    }
    return handed;
}

std::size_t BatchReader::ReapWithoutRing(const std::function<void(BatchFile&)>& done) {
    for (Ring::Slot& slot : ring_->table)
        if (slot.file != nullptr) plain_.push_back(slot.file);
    ring_.reset();
    return Reap(done);
}

void BatchReader::ReadAll(std::span<BatchFile> files, const std::function<void(BatchFile&)>& done) {
    const auto hand = [&](BatchFile& file) {
        if (done) done(file);
    };
    std::size_t next = 0;
    while (next < files.size() || InFlight() > 0) {
        while (next < files.size() && Add(files[next])) ++next;
        Reap(hand);
    }
}

}  // namespace quorva
