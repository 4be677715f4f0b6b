#include "platform/mapped_file.h"

#include <sys/mman.h>

#include <cerrno>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace quorva {

MappedFile::~MappedFile() {
    if (data_) munmap(data_, size_);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        if (data_) munmap(data_, size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

MappedFile MappedFile::Map(int fd, qint64 size) {
    MappedFile mapped;
    if (fd < 0 || size <= 0) return mapped;
    void* data = mmap(nullptr, std::size_t(size), PROT_READ, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) return mapped;
    mapped.data_ = static_cast<std::byte*>(data);
    mapped.size_ = std::size_t(size);
    return mapped;
}

bool MappedFile::Resident(std::size_t offset, std::size_t length) const {
    if (!data_ || offset >= size_) return false;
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

int MappedFile::Populate(std::size_t offset, std::size_t length) const {
    if (!data_ || offset >= size_) return 0;
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    const std::size_t first = offset / page * page;
    const std::size_t end = std::min(size_, offset + length);
    if (offset == 0) madvise(data_, size_, MADV_SEQUENTIAL);
    // EINVAL: a kernel before 5.14, which has no MADV_POPULATE_READ.
    if (madvise(data_ + first, end - first, MADV_POPULATE_READ) == 0) return 0;
    return errno == EFAULT ? EIO : errno;
}

}  // namespace quorva
