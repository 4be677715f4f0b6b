#include "platform/replace_file.h"

#include "platform/path_codec.h"
#include "platform/posix_io.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorva {
namespace {

// As the kernel's own limit on links followed in one path.
constexpr int kMaxLinks = 40;
// A new file's name keeps this much of the target's name, so that it stays
// within the folder's name length.
constexpr qsizetype kNameKept = 200;
constexpr int kNameTries = 100;

QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return ".";
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

// The file a chain of symbolic links at path leads to; path itself when it is
// no link. Nothing, with errno ELOOP, for a chain that does not end.
std::optional<QByteArray> FollowLinks(QByteArray path) {
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        const std::optional<QString> target = ReadLink(PathFromBytes(path));
        if (!target) return path;
        const QByteArray bytes = PathToBytes(*target);
        // A relative link is taken from the folder that holds it.
        path = bytes.startsWith('/') ? bytes : FolderOf(path) + '/' + bytes;
    }
    errno = ELOOP;
    return std::nullopt;
}

// A new file beside target, named after it with a leading dot and a random
// ending; mode is the new file's before the umask.
QByteArray NameBeside(const QByteArray& target) {
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : target.left(slash + 1);
    const QByteArray name = target.mid(slash + 1).left(kNameKept);
    const quint32 ending = QRandomGenerator::global()->generate();
    return folder + '.' + name + '.' + QByteArray::number(ending, 36);
}

UniqueFd CreateBeside(const QByteArray& target, mode_t mode, QByteArray& created) {
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        created = NameBeside(target);
        UniqueFd fd = OpenPath(PathFromBytes(created), O_WRONLY | O_CREAT | O_EXCL, mode);
        if (fd.IsOpen() || errno != EEXIST) return fd;
    }
    return UniqueFd();
}

// A new file without a name in target's folder (O_TMPFILE): nothing is there
// to be left behind, whatever ends the program while it is written. Not open
// (errno set) where the file system has no such files.
UniqueFd CreateUnnamedBeside(const QByteArray& target, mode_t mode) {
    return OpenPath(PathFromBytes(FolderOf(target)), O_TMPFILE | O_WRONLY, mode);
}

// Gives an unnamed file its place: a name beside target, at once renamed
// over it. The calling thread holds the signals that end the program until
// both are done, so the name is left behind only should another of the
// program's threads take such a signal between those two system calls.
// Through /proc: linkat's AT_EMPTY_PATH would need a capability.
bool PlaceUnnamed(int fd, const QByteArray& target) {
    sigset_t ending, saved;
    sigemptyset(&ending);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&ending, signal);
    pthread_sigmask(SIG_BLOCK, &ending, &saved);
    const QByteArray procPath = "/proc/thread-self/fd/" + QByteArray::number(fd);
    QByteArray created;
    bool placed = false;
    int error = 0;
    for (int attempt = 0; attempt < kNameTries && !placed; ++attempt) {
        created = NameBeside(target);
        if (::linkat(AT_FDCWD, procPath.constData(), AT_FDCWD, created.constData(), AT_SYMLINK_FOLLOW) == 0) {
            placed = ::rename(created.constData(), target.constData()) == 0;
            error = errno;
            if (!placed) ::unlink(created.constData());
            break;
        }
        error = errno;
        if (error != EEXIST) break;
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    errno = error;
    return placed;
}

// The old file's owner and mode on the new one. The owner first: a change of
// owner clears the set-id bits that the mode then sets again. Only root may
// give a file away; a user's own new file keeps the user as owner.
bool TakeOwnerAndMode(int fd, const struct stat& old) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)::fchown(fd, geteuid(), old.st_gid);
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

ReplaceFailure Failed(ReplaceStep step, bool replacing) { return {.step = step, .error = errno, .replacing = replacing}; }

// Writing into the file itself: for what cannot be renamed over.
std::optional<ReplaceFailure> WriteInPlace(const QByteArray& target, const ContentWriter& write) {
    UniqueFd fd = OpenPath(PathFromBytes(target), O_WRONLY | O_TRUNC);
    if (!fd.IsOpen()) return Failed(ReplaceStep::NewFile, true);
    if (!write(fd.Get()) || !fd.Close()) return Failed(ReplaceStep::Write, true);
    return std::nullopt;
}

// The new name in the folder is on the disk once the folder is synced too;
// a folder that cannot be synced has still taken the rename.
void SyncFolder(const QByteArray& target) {
    const UniqueFd folder = OpenPath(PathFromBytes(FolderOf(target)), O_RDONLY | O_DIRECTORY);
    if (folder.IsOpen()) (void)::fsync(folder.Get());
}

}  // namespace

std::optional<ReplaceFailure> ReplaceFile(const QString& path, const ContentWriter& write) {
    const std::optional<QByteArray> target = FollowLinks(PathToBytes(path));
    if (!target) return Failed(ReplaceStep::NewFile, false);
    struct stat old {};
    const bool replacing = ::stat(target->constData(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode)) return WriteInPlace(*target, write);

    const mode_t mode = replacing ? 0600 : 0666;
    UniqueFd unnamed = CreateUnnamedBeside(*target, mode);
    if (unnamed.IsOpen()) {
        if (replacing && !TakeOwnerAndMode(unnamed.Get(), old)) return Failed(ReplaceStep::Write, replacing);
        if (!write(unnamed.Get()) || ::fsync(unnamed.Get()) != 0) return Failed(ReplaceStep::Write, replacing);
        if (!PlaceUnnamed(unnamed.Get(), *target)) return Failed(ReplaceStep::Rename, replacing);
        SyncFolder(*target);
        return std::nullopt;
    }
    // A folder that takes no new file says so at once; other file systems
    // (without O_TMPFILE) get a named new file.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Failed(ReplaceStep::NewFile, replacing);
    QByteArray created;
    UniqueFd fd = CreateBeside(*target, mode, created);
    if (!fd.IsOpen()) return Failed(ReplaceStep::NewFile, replacing);
    // errno is the failure's; Reset keeps it.
    const auto discard = [&](ReplaceStep step) {
        const ReplaceFailure failure = Failed(step, replacing);
        fd.Reset();
        ::unlink(created.constData());
        return failure;
    };
    if (replacing && !TakeOwnerAndMode(fd.Get(), old)) return discard(ReplaceStep::Write);
    if (!write(fd.Get()) || ::fsync(fd.Get()) != 0) return discard(ReplaceStep::Write);
    if (!fd.Close()) return discard(ReplaceStep::Write);
    if (::rename(created.constData(), target->constData()) != 0) return discard(ReplaceStep::Rename);
    SyncFolder(*target);
    return std::nullopt;
}

}  // namespace quorva
