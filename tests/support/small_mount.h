#pragma once
// A tmpfs of a few KiB on a folder of its own, for what a full disk or a
// read-only file system does to a write. Mounting needs root (CAP_SYS_ADMIN);
// Mounted() says whether it worked, so a test can skip without it.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sys/mount.h>

namespace quorva::test {

class SmallMount {
public:
    explicit SmallMount(int kib) {
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0777";
        mounted_ = dir_.isValid() && ::mount("tmpfs", Bytes().constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
    }
    ~SmallMount() {
        if (mounted_) ::umount2(Bytes().constData(), MNT_DETACH);
    }
    SmallMount(const SmallMount&) = delete;
    SmallMount& operator=(const SmallMount&) = delete;

    bool Mounted() const { return mounted_; }
    QString Path() const { return dir_.path(); }
    // From now on nothing on it may be changed, by root neither.
    bool MakeReadOnly() {
        return ::mount(nullptr, Bytes().constData(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
    }

private:
    QByteArray Bytes() const { return QFile::encodeName(dir_.path()); }

    QTemporaryDir dir_;
    bool mounted_ = false;
};

}  // namespace quorva::test
