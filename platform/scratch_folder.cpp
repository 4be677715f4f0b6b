#include "platform/scratch_folder.h"

#include "platform/path_codec.h"
#include "platform/posix_io.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

namespace quorva {
namespace {

int RemoveEntry(const char* path, const struct stat*, int kind, struct FTW*) {
    // Depth first: a folder's entries are gone before the folder. The walk
    // goes on whatever one removal says, so that as much as can go goes.
    if (kind == FTW_DP)
        (void)rmdir(path);
    else
        (void)unlink(path);
    return 0;
}

}  // namespace

ScratchFolder::ScratchFolder() {
    const QByteArray base = qEnvironmentVariableIsEmpty("TMPDIR") ? QByteArray("/tmp") : qgetenv("TMPDIR");
    QByteArray pattern = base + "/quorva-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {  // 0700: only this user may look inside
        error_ = errno;
        return;
    }
    path_ = PathFromBytes(pattern);
}

ScratchFolder::~ScratchFolder() {
    if (path_.isEmpty()) return;
    // FTW_PHYS: a link is removed, never followed.
    (void)nftw(PathToBytes(path_).constData(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool ScratchFolder::WriteFile(const QString& name, const QByteArray& bytes) const {
    UniqueFd file = OpenPath(path_ + u'/' + name, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (!file.IsOpen()) return false;
    return WriteAll(file.Get(), bytes) && file.Close();
}

bool ScratchFolder::Link(const QString& name, const QString& target) const {
    return symlink(PathToBytes(target).constData(), PathToBytes(path_ + u'/' + name).constData()) == 0;
}

}  // namespace quorva
