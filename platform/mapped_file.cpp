#include "platform/mapped_file.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace quorva {
namespace {

// A mapped file cut shorter by another program, or whose page the disk
// could not read again, faults with SIGBUS on the lost pages. The handler
// puts a page of zeros where such a page of a mapping of ours was, marks the
// mapping torn and lets the read go on; the owner then reports the file as
// not read instead of a digest of what was there. A fault anywhere else goes
// to the handler there was before, or ends the process as it would have.
struct Registered {
    std::atomic<std::uintptr_t> start{0};  // 0: a free place; 1: one being taken
    std::atomic<std::size_t> size{0};
    std::atomic<bool> torn{false};
};
constexpr std::size_t kMostMappings = 256;
Registered registered[kMostMappings];
struct sigaction before {};

void OnBusError(int signal, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Registered& mapping : registered) {
        const std::uintptr_t start = mapping.start.load(std::memory_order_acquire);
        if (start <= 1 || address < start || address - start >= mapping.size.load(std::memory_order_acquire))
            continue;
        const std::uintptr_t page = address & ~(std::uintptr_t(sysconf(_SC_PAGESIZE)) - 1);
        if (mmap(reinterpret_cast<void*>(page), std::size_t(sysconf(_SC_PAGESIZE)), PROT_READ,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
            break;
        mapping.torn.store(true, std::memory_order_release);
        return;
    }
    if (before.sa_flags & SA_SIGINFO) {
        before.sa_sigaction(signal, info, context);
    } else if (before.sa_handler != SIG_IGN && before.sa_handler != SIG_DFL) {
        before.sa_handler(signal);
    } else {
        ::signal(SIGBUS, SIG_DFL);  // the fault comes again on return, and ends the process
    }
}

void CatchBusErrors() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &before);
    });
}

Registered* Register(const std::byte* data, std::size_t size) {
    CatchBusErrors();
    constexpr std::uintptr_t kTaking = 1;  // a place being filled: the handler passes over it
    for (Registered& mapping : registered) {
        std::uintptr_t free = 0;
        if (!mapping.start.compare_exchange_strong(free, kTaking, std::memory_order_acq_rel)) continue;
        mapping.size.store(size, std::memory_order_relaxed);
        mapping.torn.store(false, std::memory_order_relaxed);
        mapping.start.store(reinterpret_cast<std::uintptr_t>(data), std::memory_order_release);
        return &mapping;
    }
    return nullptr;
}

// cachestat(2), which Debian 12's headers do not know yet: its number is the
// same on every architecture.
#ifdef __NR_cachestat
constexpr long kCachestat = __NR_cachestat;
#else
constexpr long kCachestat = 451;
#endif
struct CachestatRange {
    std::uint64_t offset;
    std::uint64_t length;
};
struct Cachestat {
    std::uint64_t cached, dirty, writeback, evicted, recentlyEvicted;
};

}  // namespace

std::optional<bool> CacheHolds(int fd, qint64 offset, qint64 length) {
    static std::atomic<bool> unknown{false};  // the kernel said it cannot tell
    if (fd < 0 || offset < 0 || length <= 0 || unknown.load(std::memory_order_relaxed)) return std::nullopt;
    const auto page = std::uint64_t(sysconf(_SC_PAGESIZE));
    const std::uint64_t first = std::uint64_t(offset) / page;
    const std::uint64_t pages = (std::uint64_t(offset) + std::uint64_t(length) + page - 1) / page - first;
    const CachestatRange range{.offset = first * page, .length = pages * page};
    Cachestat counts{};
    if (syscall(kCachestat, fd, &range, &counts, 0) != 0) {
        // No such call, or none for this file's system (or a filter that
        // forbids it); any other error is this look's alone.
        if (errno == ENOSYS || errno == EPERM) unknown.store(true, std::memory_order_relaxed);
        return std::nullopt;
    }
    return counts.cached >= pages;
}

MappedFile::~MappedFile() { Unmap(); }

void MappedFile::Unmap() {
    if (!data_) return;
    static_cast<Registered*>(registration_)->start.store(0, std::memory_order_release);
    munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
    fd_ = -1;
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      fd_(std::exchange(other.fd_, -1)), populated_(other.populated_.exchange(false)),
      registration_(std::exchange(other.registration_, nullptr)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        Unmap();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        fd_ = std::exchange(other.fd_, -1);
        populated_.store(other.populated_.exchange(false));
        registration_ = std::exchange(other.registration_, nullptr);
    }
    return *this;
}

MappedFile MappedFile::Map(int fd, qint64 size) {
    MappedFile mapped;
    if (fd < 0 || size <= 0) return mapped;
    void* data = mmap(nullptr, std::size_t(size), PROT_READ, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) return mapped;
    Registered* registration = Register(static_cast<std::byte*>(data), std::size_t(size));
    if (!registration) {  // too many at once: the file is read instead
        munmap(data, std::size_t(size));
        return mapped;
    }
    mapped.data_ = static_cast<std::byte*>(data);
    mapped.size_ = std::size_t(size);
    mapped.fd_ = fd;
    mapped.registration_ = registration;
    return mapped;
}

bool MappedFile::Torn() const {
    return data_ && static_cast<const Registered*>(registration_)->torn.load(std::memory_order_acquire);
}

bool MappedFile::Resident(std::size_t offset, std::size_t length) const {
    if (!data_ || offset >= size_) return false;
    if (!populated_.load(std::memory_order_relaxed)) {
        if (const std::optional<bool> held = CacheHolds(fd_, qint64(offset), qint64(std::min(length, size_ - offset))))
            return *held;
    }
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    const std::size_t firstPage = offset / page;
    const std::size_t pages = (std::min(size_, offset + length) + page - 1) / page - firstPage;
    // In steps, so that a big part's answer needs little memory and a page
    // out early ends the look.
    constexpr std::size_t kStepPages = 4096;
    unsigned char states[kStepPages];
    for (std::size_t done = 0; done < pages; done += kStepPages) {
        const std::size_t count = std::min(kStepPages, pages - done);
        if (mincore(data_ + (firstPage + done) * page, count * page, states) != 0) return false;
        for (std::size_t i = 0; i < count; ++i)
            if ((states[i] & 1) == 0) return false;
    }
    return true;
}

std::size_t MappedFile::CachedFrom(std::size_t offset, std::size_t most) const {
    if (!data_ || offset >= size_) return 0;
    most = std::min(most, size_ - offset);
    if (Resident(offset, most)) return most;
    // Halved until the gap is found to a MiB: a look of about `most` bytes in
    // all, each part looked at once.
    constexpr std::size_t kGrain = 1024 * 1024;
    std::size_t held = 0;    // [offset, offset + held) is in the cache
    std::size_t gap = most;  // [offset, offset + gap) is not all in it
    while (gap - held > kGrain) {
        const std::size_t middle = held + (gap - held) / 2 / kGrain * kGrain;
        if (middle == held) break;
        if (Resident(offset + held, middle - held))
            held = middle;
        else
            gap = middle;
    }
    return held;
}

void MappedFile::Release(std::size_t offset, std::size_t length) const {
    if (!data_ || offset >= size_) return;
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    const std::size_t first = offset / page * page;
    madvise(data_ + first, std::min(size_, offset + length) - first, MADV_DONTNEED);
}

int MappedFile::Populate(std::size_t offset, std::size_t length) const {
    if (!data_ || offset >= size_) return 0;
    populated_.store(true, std::memory_order_relaxed);
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    const std::size_t first = offset / page * page;
    const std::size_t end = std::min(size_, offset + length);
    madvise(data_ + first, size_ - first, MADV_SEQUENTIAL);
    if (madvise(data_ + first, end - first, MADV_POPULATE_READ) == 0) return 0;
    if (errno != EINVAL) return errno == EFAULT ? EIO : errno;
    // A kernel before 5.14 has no MADV_POPULATE_READ: the pages are touched
    // in order instead; one that cannot be read tears the mapping (above).
    for (std::size_t at = first; at < end; at += page) (void)*static_cast<volatile const std::byte*>(data_ + at);
    return Torn() ? EIO : 0;
}

}  // namespace quorva
