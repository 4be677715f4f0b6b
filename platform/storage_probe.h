#pragma once
// What kind of storage a file lives on, so that a run can choose how to read
// it: one stream on a rotating disk (two files read at once make its head
// seek between them), many requests in flight on a network or FUSE file
// system (each request waits for a round trip, and the store answers many at
// once).
//
// A block device's kind comes from sysfs: `dev/block/MAJ:MIN` names it, a
// partition is looked up on its disk, and a stacked device (device mapper,
// md RAID) counts as rotating when it says so itself or when any device below
// it (its `slaves/`, followed down) rotates. A loop device is taken at its
// own word: the kernel sets its flag from the device that holds its backing
// file, and an administrator may set it by hand. A file system without a
// block device (tmpfs, overlay, a network or FUSE mount) never rotates.
// Unreadable or missing sysfs entries count as not rotating.

#include <QByteArray>
#include <QtGlobal>
#include <QString>

#include <mutex>
#include <unordered_map>

#include <sys/types.h>

namespace quorva {

struct StorageTraits {
    bool rotating = false;  // a spinning disk lies below: read one file at a time
    bool remote = false;    // network or FUSE: many requests in flight pay
    bool operator==(const StorageTraits&) const = default;
};

// True for the statfs f_type of a file system whose every request crosses to
// another machine or process: NFS, SMB/CIFS, FUSE, 9p, Ceph, AFS and the like.
bool IsRemoteFileSystemType(long fileSystemType);

// Answers per device, remembered for the life of the probe; safe to use from
// many threads at once.
class StorageProbe {
public:
    // sysfsRoot: where sysfs is mounted; tests hand in a folder of their own.
    explicit StorageProbe(const QString& sysfsRoot = QStringLiteral("/sys"));

    // Whether the block device rotates (or any device it is built on does).
    bool DeviceRotates(dev_t device);

    // The storage of an open file: the device it is on, or the block device it
    // is. Nothing is known (all false) when fstat fails.
    StorageTraits OfFile(int fd);
    StorageTraits OfPath(const QString& path);

private:
    bool ProbeRotating(dev_t device) const;

    QByteArray sysfsRoot_;
    std::mutex lock_;
    std::unordered_map<dev_t, bool> rotating_;
    std::unordered_map<dev_t, bool> remote_;
};

// True when every page of the open file's first size bytes is in the page
// cache, so that reading it costs the storage nothing (a rotating disk's head
// stays where it is). False when that cannot be told (the file cannot be
// mapped, as a FIFO or some FUSE files): such a file is read as from the disk.
bool InPageCache(int fd, qint64 size);

// The probe of the running system's /sys, shared by the whole program.
StorageProbe& SystemStorage();

}  // namespace quorva
