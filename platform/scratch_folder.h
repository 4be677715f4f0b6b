#pragma once
// A private folder for a helper program's own files (GnuPG's home while a
// list's signature is checked): made anew with mode 0700 under $TMPDIR (else
// /tmp), and removed with everything in it when it goes, links as links
// (nothing they point to is touched).

#include <QByteArray>
#include <QString>

namespace quorva {

class ScratchFolder {
public:
    // Made at once; check IsMade().
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // False, with errno kept in Error(), when the folder could not be made.
    bool IsMade() const { return !path_.isEmpty(); }
    int Error() const { return error_; }
    const QString& Path() const { return path_; }

    // A file of bytes in the folder (mode 0600); false with errno set.
    bool WriteFile(const QString& name, const QByteArray& bytes) const;
    // A symbolic link in the folder to target; false with errno set.
    bool Link(const QString& name, const QString& target) const;

private:
    QString path_;
    int error_ = 0;
};

}  // namespace quorva
