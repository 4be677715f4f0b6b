#pragma once
// A regular file's bytes mapped read-only into memory: a file in the page
// cache is then hashed where it lies, by any number of threads, without the
// copy a read makes.
//
// The mapping shows the file as it is. A page that cannot be read any more
// (the file was cut shorter while mapped, or the disk failed to read it
// again) reads as zeros instead of ending the process with SIGBUS, and the
// mapping is torn: its reader must then throw away what it read.

#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <optional>

namespace quorva {

// Whether the page cache holds every page of bytes [offset, offset + length)
// of the open file fd, at one look of the kernel's (cachestat, Linux 6.5 and
// later): no mapping, no lock on the process's memory, and a big file's look
// costs a fraction of a millisecond. Empty when the kernel cannot say (an
// older kernel, a file system without it): ask mincore on a mapping instead.
std::optional<bool> CacheHolds(int fd, qint64 offset, qint64 length);

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // The first `size` bytes of the open regular file fd (size > 0); not
    // mapped when the system refuses. fd stays open while the mapping is
    // used (Resident asks the kernel about it).
    static MappedFile Map(int fd, qint64 size);

    bool IsMapped() const { return data_ != nullptr; }
    // A page was lost while mapped (see above): what was read is not the file.
    bool Torn() const;
    const std::byte* data() const { return data_; }
    std::size_t size() const { return size_; }

    // Whether every page of bytes [offset, offset + length) is in the page
    // cache now: reading them then asks nothing of the disk, in whatever
    // order threads touch them. Parts may be asked on several threads at
    // once. Asked of CacheHolds until Populate has read anything in, of
    // mincore after: CacheHolds counts a page still on its way in, as the
    // read-ahead of our own reads leaves them, and threads touching those
    // would start read-aheads of their own, at several places.
    bool Resident(std::size_t offset, std::size_t length) const;
    // How many bytes from offset, at most `most`, the page cache holds now
    // without a gap: most, or a multiple of a MiB below the first page it
    // lacks.
    std::size_t CachedFrom(std::size_t offset, std::size_t most) const;

    // Reads bytes [offset, offset + length) into the page cache and the
    // mapping on the calling thread, in order, waiting for them: one stream
    // for the disk, so that threads that read them after ask nothing of it.
    // The rest of the mapping is first marked as read front to back (big
    // read-ahead).
    // 0, or the errno of a read that failed (the bytes may not be touched).
    int Populate(std::size_t offset, std::size_t length) const;

    // Lets go of the process's view of bytes [offset, offset + length): its
    // page tables, which the unmapping would otherwise undo a page at a time
    // on one thread (a file cached in 4 KiB pages: 17 ms for 2 GiB). The
    // pages stay in the page cache; reading them again maps them again.
    // Parts may be let go on several threads at once.
    void Release(std::size_t offset, std::size_t length) const;

private:
    void Unmap();

    std::byte* data_ = nullptr;
    std::size_t size_ = 0;
    int fd_ = -1;  // the file's, not owned
    mutable std::atomic<bool> populated_{false};  // Populate was called
    void* registration_ = nullptr;  // its place among the mappings the SIGBUS handler knows
};

}  // namespace quorva
