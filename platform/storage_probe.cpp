#include "platform/storage_probe.h"

#include "platform/path_codec.h"
#include "platform/posix_io.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace quorva {
namespace {

// Stacked devices rarely go more than a few levels deep (dm-crypt on LVM on
// md on partitions); the bound only stops a broken tree from looping.
constexpr int kMaxStackDepth = 16;

// File system magic numbers (statfs(2), linux/magic.h), a few of which the
// C library's headers lack.
constexpr long kRemoteTypes[] = {
    0x6969,      // NFS
    0x517B,      // SMB (old)
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x65735546,  // FUSE (sshfs, rclone, s3fs, glusterfs, ...)
    0x01021997,  // 9p (v9fs)
    0x00C36400,  // Ceph
    0x5346414F,  // AFS (OpenAFS)
    0x6B414653,  // AFS (kernel)
    0x73757245,  // Coda
    0x0BD00BD0,  // Lustre
    0x19830326,  // FhGFS / BeeGFS
    0x47504653,  // GPFS
    0x013111A8,  // IBRIX
    0x19920911,  // OrangeFS
    0x564C,      // NCP
};

// The real path of a sysfs entry (links resolved); empty when there is none.
QByteArray RealPath(const QByteArray& path) {
    char* real = ::realpath(path.constData(), nullptr);
    if (real == nullptr) return {};
    QByteArray result(real);
    ::free(real);
    return result;
}

bool ReadsOne(const QByteArray& file) {
    const UniqueFd fd(::open(file.constData(), O_RDONLY | O_CLOEXEC));
    char text[8] = {};
    return fd.IsOpen() && ReadFull(fd.Get(), text, sizeof text - 1) > 0 && QByteArray(text).trimmed() == "1";
}

// The device folder's own flag or that of any device below it.
bool FolderRotates(const QByteArray& folder, int depth) {
    if (depth > kMaxStackDepth) return false;
    // A partition has no queue of its own: its disk is the folder above.
    const QByteArray device =
        ::access((folder + "/partition").constData(), F_OK) == 0 ? folder.left(folder.lastIndexOf('/')) : folder;
    if (ReadsOne(device + "/queue/rotational")) return true;
    const QByteArray below = device + "/slaves";
    DIR* list = ::opendir(below.constData());
    if (list == nullptr) return false;
    std::vector<QByteArray> lower;
    while (const dirent* entry = ::readdir(list))
        if (entry->d_name[0] != '.') lower.push_back(RealPath(below + '/' + entry->d_name));
    ::closedir(list);
    for (const QByteArray& target : lower)
        if (!target.isEmpty() && FolderRotates(target, depth + 1)) return true;
    return false;
}

}  // namespace

bool IsRemoteFileSystemType(long fileSystemType) {
    // f_type is a signed long: a magic number with its top bit set may come
    // sign-extended, so only the low 32 bits are compared.
    const auto low = quint32(fileSystemType);
    for (const long type : kRemoteTypes)
        if (quint32(type) == low) return true;
    return false;
}

StorageProbe::StorageProbe(const QString& sysfsRoot) : sysfsRoot_(PathToBytes(sysfsRoot)) {}

bool StorageProbe::ProbeRotating(dev_t device) const {
    if (major(device) == 0) return false;  // no block device: tmpfs, overlay, NFS, FUSE, btrfs' own numbers
    const QByteArray link = sysfsRoot_ + "/dev/block/" + QByteArray::number(major(device)) + ':' +
                            QByteArray::number(minor(device));
    const QByteArray folder = RealPath(link);
    return !folder.isEmpty() && FolderRotates(folder, 0);
}

bool StorageProbe::DeviceRotates(dev_t device) {
    {
        const std::lock_guard hold(lock_);
        if (const auto known = rotating_.find(device); known != rotating_.end()) return known->second;
    }
    // Probed outside the lock: two threads may both probe a new device once,
    // and both get the same answer.
    const bool rotating = ProbeRotating(device);
    const std::lock_guard hold(lock_);
    rotating_.emplace(device, rotating);
    return rotating;
}

StorageTraits StorageProbe::OfFile(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return {};
    const dev_t device = S_ISBLK(info.st_mode) ? info.st_rdev : info.st_dev;
    StorageTraits traits{.rotating = DeviceRotates(device)};
    if (S_ISBLK(info.st_mode)) return traits;  // the device itself: no file system between
    {
        const std::lock_guard hold(lock_);
        if (const auto known = remote_.find(info.st_dev); known != remote_.end()) {
            traits.remote = known->second;
            return traits;
        }
    }
    struct statfs system {};
    if (::fstatfs(fd, &system) != 0) return traits;
    traits.remote = IsRemoteFileSystemType(long(system.f_type));
    const std::lock_guard hold(lock_);
    remote_.emplace(info.st_dev, traits.remote);
    return traits;
}

StorageTraits StorageProbe::OfPath(const QString& path) {
    // O_PATH opens nothing for reading: no FIFO waits, no device wakes up.
    const UniqueFd fd = OpenPath(path, O_PATH);
    return fd.IsOpen() ? OfFile(fd.Get()) : StorageTraits{};
}

StorageProbe& SystemStorage() {
    static StorageProbe probe;
    return probe;
}

bool InPageCache(int fd, qint64 size) {
    if (size <= 0) return true;
    if (std::uint64_t(size) > std::numeric_limits<std::size_t>::max()) return false;
    void* mapped = mmap(nullptr, std::size_t(size), PROT_READ, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) return false;
    const long page = sysconf(_SC_PAGESIZE);
    const std::size_t pages = (std::size_t(size) + std::size_t(page) - 1) / std::size_t(page);
    // The answer a page at a time, in pieces, so a huge file needs no huge vector.
    constexpr std::size_t kPagesAtOnce = 4096;
    unsigned char resident[kPagesAtOnce];
    bool all = true;
    for (std::size_t first = 0; all && first < pages; first += kPagesAtOnce) {
        const std::size_t count = std::min(kPagesAtOnce, pages - first);
        if (mincore(static_cast<char*>(mapped) + first * std::size_t(page), count * std::size_t(page), resident) != 0) {
            all = false;
            break;
        }
        for (std::size_t i = 0; i < count; ++i)
            if (!(resident[i] & 1)) {
                all = false;
                break;
            }
    }
    munmap(mapped, std::size_t(size));
    return all;
}

}  // namespace quorva
