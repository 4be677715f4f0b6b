// The storage probe: which devices rotate, read from a sysfs tree laid out as
// the kernel lays it out (dev/block/MAJ:MIN links into devices/), and which
// file systems are remote.

#include "platform/storage_probe.h"
#include "tests/support/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace quorva;
using namespace quorva::test;

namespace {

// devices/<name> folders with their flags, dev/block links to them, and the
// slaves/ links of stacked devices.
class FakeSysfs {
public:
    void Device(const QString& path, const char* rotational) {
        folder_.MakeFolder("devices/" + path);
        if (rotational != nullptr) folder_.Write("devices/" + path + "/queue/rotational", QByteArray(rotational) + "\n");
    }
    void Partition(const QString& path) { folder_.Write("devices/" + path + "/partition", "1\n"); }
    void Number(int majorNumber, int minorNumber, const QString& path) {
        folder_.MakeFolder("dev/block");
        Link(QStringLiteral("dev/block/%1:%2").arg(majorNumber).arg(minorNumber), "../../devices/" + path);
    }
    void Below(const QString& upper, const QString& lower) {
        folder_.MakeFolder("devices/" + upper + "/slaves");
        const QString name = lower.section('/', -1);
        Link("devices/" + upper + "/slaves/" + name, "../../" + lower);
    }
    const QString& Root() const { return folder_.Path(); }

private:
    void Link(const QString& at, const QString& target) {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                            QFile::encodeName(folder_.Path() + '/' + at).constData()), 0);
    }
    TempFolder folder_;
};

}  // namespace

TEST(StorageProbe, RotationFollowsPartitionsAndStackedDevicesDownToTheDisk) {
    FakeSysfs sysfs;
    sysfs.Device("sda", "1");
    sysfs.Device("sda/sda1", nullptr);
    sysfs.Partition("sda/sda1");
    sysfs.Device("nvme0n1", "0");
    sysfs.Device("nvme0n1/nvme0n1p1", nullptr);
    sysfs.Partition("nvme0n1/nvme0n1p1");
    sysfs.Device("dm-0", "0");  // over a partition of the spinning disk
    sysfs.Below("dm-0", "sda/sda1");
    sysfs.Device("dm-1", "0");  // over the solid-state one
    sysfs.Below("dm-1", "nvme0n1/nvme0n1p1");
    sysfs.Device("dm-2", "0");  // two levels: over dm-0
    sysfs.Below("dm-2", "dm-0");
    sysfs.Device("md0", "0");   // a mirror of both kinds
    sysfs.Below("md0", "nvme0n1");
    sysfs.Below("md0", "sda");
    sysfs.Device("dm-3", "0");  // a broken tree that names itself
    sysfs.Below("dm-3", "dm-3");
    sysfs.Device("loop0", "1");  // marked by hand
    sysfs.Device("loop1", "0");
    sysfs.Device("sdb", nullptr);  // no queue/ to read
    sysfs.Device("sdc", "garbage");
    sysfs.Device("sdd", "1");
    sysfs.Device("sdd/sdd1", "0");  // a partition's own flag does not count
    sysfs.Partition("sdd/sdd1");
    const struct Case {
        int majorNumber, minorNumber;
        const char* path;  // nullptr: no dev/block link
        bool rotating;
    } cases[] = {
        {8, 0, "sda", true},
        {8, 1, "sda/sda1", true},
        {259, 0, "nvme0n1", false},
        {259, 1, "nvme0n1/nvme0n1p1", false},
        {253, 0, "dm-0", true},
        {253, 1, "dm-1", false},
        {253, 2, "dm-2", true},
        {9, 0, "md0", true},
        {253, 3, "dm-3", false},
        {7, 0, "loop0", true},
        {7, 1, "loop1", false},
        {8, 16, "sdb", false},
        {8, 32, "sdc", false},
        {8, 49, "sdd/sdd1", true},
        {8, 64, nullptr, false},  // no such device
        {0, 42, nullptr, false},  // no block device at all (tmpfs, NFS, FUSE)
    };
    for (const Case& c : cases)
        if (c.path != nullptr) sysfs.Number(c.majorNumber, c.minorNumber, c.path);
    StorageProbe probe(sysfs.Root());
    for (const Case& c : cases)
        EXPECT_EQ(probe.DeviceRotates(makedev(c.majorNumber, c.minorNumber)), c.rotating)
            << c.majorNumber << ':' << c.minorNumber << ' ' << (c.path ? c.path : "-");
}

TEST(StorageProbe, RemembersEachDevicesAnswer) {
    FakeSysfs sysfs;
    sysfs.Device("sda", "1");
    sysfs.Number(8, 0, "sda");
    StorageProbe probe(sysfs.Root());
    EXPECT_TRUE(probe.DeviceRotates(makedev(8, 0)));
    QFile::remove(sysfs.Root() + "/devices/sda/queue/rotational");
    EXPECT_TRUE(probe.DeviceRotates(makedev(8, 0)));
    EXPECT_FALSE(StorageProbe(sysfs.Root()).DeviceRotates(makedev(8, 0)));
}

TEST(StorageProbe, RemoteFileSystemTypes) {
    const struct Case {
        long type;
        bool remote;
    } cases[] = {
        {0x6969, true},                     // NFS
        {0x65735546, true},                 // FUSE
        {0xFF534D42, true},                 // CIFS
        {long(qint32(0xFE534D42)), true},   // SMB2, sign-extended
        {0x01021997, true},                 // 9p
        {0x00C36400, true},                 // Ceph
        {0xEF53, false},                    // ext4
        {0x01021994, false},                // tmpfs
        {0x9123683E, false},                // btrfs
        {0x58465342, false},                // XFS
        {0x794C7630, false},                // overlay
    };
    for (const Case& c : cases) EXPECT_EQ(IsRemoteFileSystemType(c.type), c.remote) << std::hex << c.type;
}

TEST(StorageProbe, LocalFileAndMissingPath) {
    TempFolder folder;
    const QString path = folder.Write("local", "x");
    const StorageTraits none{};
    // The temporary folder is on local storage here; no remote mount is assumed.
    EXPECT_FALSE(SystemStorage().OfPath(path).remote);
    EXPECT_EQ(SystemStorage().OfPath(folder.Path() + "/missing"), none);
}

// A file just written is in the page cache, an empty one trivially; one the
// kernel was asked to drop is not, where the file system lets it go (tmpfs
// keeps it); a descriptor that cannot be mapped (a pipe) is never taken for
// cached.
TEST(StorageProbe, PageCacheResidence) {
    TempFolder folder;
    const QString path = folder.Write("written", QByteArray(3 * 1024 * 1024 + 5, 'q'));
    const int fd = open(path.toUtf8().constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const qint64 size = 3 * 1024 * 1024 + 5;
    EXPECT_TRUE(InPageCache(fd, size));
    EXPECT_TRUE(InPageCache(fd, 0));
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    const bool dropped = !InPageCache(fd, size);
    close(fd);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    EXPECT_FALSE(InPageCache(pipeEnds[0], 4096));
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    if (!dropped) GTEST_SKIP() << "this file system keeps the pages";
}
