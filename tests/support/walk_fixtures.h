#pragma once
// Trees that a walk can fail on, shared by the engine, console and window tests
// (header-only, since the window tests do not link the test support library):
// an ordinary user's rights for the scope of a test, so a folder without rights
// really cannot be read, and a tree deeper than a path can name.

#include <QByteArray>
#include <QString>

#include <exception>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorva::test {

inline constexpr uid_t kNobody = 65534;

// Root passes every permission check, so as root the scope runs with nobody's
// effective ids (glibc changes them in every thread, and threads started in
// the scope inherit them). A process that is not root is ordinary already and
// is left as it is. Folders the test makes must be open to others (0755).
class UnprivilegedScope {
public:
    UnprivilegedScope() {
        if (geteuid() != 0) return;
        if (setegid(kNobody) != 0 || seteuid(kNobody) != 0) throw std::runtime_error("cannot become nobody");
        dropped_ = true;
    }
    ~UnprivilegedScope() {
        if (dropped_ && (seteuid(0) != 0 || setegid(0) != 0)) std::terminate();
    }
    UnprivilegedScope(const UnprivilegedScope&) = delete;
    UnprivilegedScope& operator=(const UnprivilegedScope&) = delete;

private:
    bool dropped_ = false;
};

// kDepth nested folders of kNameLength-byte names below root, each holding a
// file "f" whose content names its level ("level 1" at the top). The deep files'
// paths are far longer than PATH_MAX (4096), so the tree is made, and removed,
// through folder descriptors.
class DeepTree {
public:
    static constexpr int kDepth = 30;
    static constexpr int kNameLength = 200;

    explicit DeepTree(const QString& root) {
        int at = Open(root.toUtf8().constData(), AT_FDCWD);
        for (int level = 1; level <= kDepth; ++level) {
            const QByteArray name = Name(level);
            if (mkdirat(at, name.constData(), 0755) != 0) throw std::runtime_error("mkdirat");
            at = Open(name.constData(), at);
            const int file = openat(at, "f", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            const QByteArray content = Content(level);
            if (file < 0 || write(file, content.constData(), size_t(content.size())) != content.size())
                throw std::runtime_error("cannot write f");
            close(file);
        }
    }
    ~DeepTree() {
        // Deepest first: the file, then the folder through its parent.
        for (int level = int(fds_.size()) - 1; level >= 1; --level) {
            unlinkat(fds_[std::size_t(level)], "f", 0);
            unlinkat(fds_[std::size_t(level) - 1], Name(level).constData(), AT_REMOVEDIR);
        }
        for (int fd : fds_) close(fd);
    }
    DeepTree(const DeepTree&) = delete;
    DeepTree& operator=(const DeepTree&) = delete;

    static QByteArray Name(int level) {
        return QByteArray::number(level).rightJustified(3, '0') + QByteArray(kNameLength - 3, 'd');
    }
    static QByteArray Content(int level) { return "level " + QByteArray::number(level); }

private:
    int Open(const char* name, int at) {
        const int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) throw std::runtime_error("cannot open a folder of the deep tree");
        fds_.push_back(fd);
        return fd;
    }

    std::vector<int> fds_;  // root, then each level
};

}  // namespace quorva::test
