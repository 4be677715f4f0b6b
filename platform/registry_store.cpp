#include "platform/registry_store.h"

#include "platform/path_codec.h"
#include "platform/posix_io.h"
#include "platform/replace_file.h"

#include <QtEndian>
#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quorva {
namespace {

enum class ReadResult { Missing, Unreadable, Read };

ReadResult ReadHiveFile(const QString& path, QByteArray& bytes) {
    struct stat info {};
    if (!StatPath(path, info)) return ReadResult::Missing;
    if (!S_ISREG(info.st_mode)) return ReadResult::Unreadable;
    // Non-blocking, so that a FIFO put in the file's place meanwhile cannot
    // hold the program up; a regular file reads the same either way.
    const UniqueFd fd = OpenPath(path, O_RDONLY | O_NONBLOCK);
    if (!fd.IsOpen()) return ReadResult::Unreadable;
    std::optional<QByteArray> content = ReadToEnd(fd.Get());
    if (!content) return ReadResult::Unreadable;
    bytes = std::move(*content);
    return ReadResult::Read;
}

// The folder that holds path: "/" for a file at the root, "." for a bare name.
QString FolderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// The hive is replaced whole (platform/replace_file.h), so that the file is
// always either the old hive or the new one, never half.
bool StoreHiveFile(const QString& path, const QByteArray& bytes) {
    if (!MakeFolders(FolderOf(path))) return false;
    return !ReplaceFile(path, [&bytes](int fd) { return WriteAll(fd, bytes); });
}

// $HOME as the program's path rule reads it, without its trailing slashes:
// empty for the root, so that a name joined to it with a slash is absolute.
QString HomeFolder() {
    QString home = PathFromBytes(qgetenv("HOME"));
    while (home.endsWith(u'/')) home.chop(1);
    return home;
}

}  // namespace

QString DefaultHivePath() {
    QString base = PathFromBytes(qgetenv("XDG_CONFIG_HOME"));
    if (!base.startsWith(u'/')) base = HomeFolder() + QStringLiteral("/.config");
    return base + QStringLiteral("/Quorva/registry.reg");
}

TRegistry::TRegistry(QString hivePath, QString rootKey)
    : hivePath_(std::move(hivePath)), rootKey_(std::move(rootKey)) {}

bool TRegistry::OpenKeyReadOnly(const QString& key) {
    CloseKey();
    QByteArray bytes;
    if (ReadHiveFile(hivePath_, bytes) != ReadResult::Read) return false;
    std::optional<RegistryHive> hive = RegistryHive::Parse(bytes);
    const QString path = rootKey_ + u'\\' + key;
    if (!hive || hive->FindKey(path) == nullptr) return false;
    hive_ = std::move(hive);
    keyPath_ = path;
    return true;
}

bool TRegistry::OpenKey(const QString& key, bool canCreate) {
    CloseKey();
    QByteArray bytes;
    const ReadResult read = ReadHiveFile(hivePath_, bytes);
    if (read == ReadResult::Unreadable) return false;
    std::optional<RegistryHive> hive;
    if (read == ReadResult::Read) hive = RegistryHive::Parse(bytes);
    // A file that is not a hive holds nothing that could be kept.
    if (!hive) hive.emplace();
    const QString path = rootKey_ + u'\\' + key;
    const bool create = hive->FindKey(path) == nullptr;
    if (create) {
        if (!canCreate) return false;
        hive->AddKey(path);
    }
    hive_ = std::move(hive);
    keyPath_ = path;
    writable_ = true;
    if (create) {
        try {
            Store();
        } catch (const RegistryError&) {
            CloseKey();
            return false;
        }
    }
    return true;
}

void TRegistry::CloseKey() {
    hive_.reset();
    keyPath_.clear();
    writable_ = false;
}

const RegistryKey* TRegistry::OpenedKey() const {
    if (!hive_) return nullptr;
    return const_cast<RegistryHive&>(*hive_).FindKey(keyPath_);
}

bool TRegistry::ValueExists(const QString& name) const {
    const RegistryKey* key = OpenedKey();
    return key != nullptr && key->FindValue(name) != nullptr;
}

qint32 TRegistry::ReadInteger(const QString& name) const {
    const RegistryKey* key = OpenedKey();
    const RegistryValue* value = key ? key->FindValue(name) : nullptr;
    if (value == nullptr) throw RegistryError("no such value");
    if (value->type != RegDword || value->data.size() > 4) throw RegistryError("not a REG_DWORD");
    char bytes[4] = {};
    std::copy(value->data.begin(), value->data.end(), bytes);
    return qint32(qFromLittleEndian<quint32>(bytes));
}

void TRegistry::WriteInteger(const QString& name, qint32 number) {
    if (!writable_ || !hive_) throw RegistryError("no key is open for writing");
    RegistryKey* key = hive_->FindKey(keyPath_);
    RegistryValue value{.name = name, .type = RegDword, .data = QByteArray(4, '\0')};
    qToLittleEndian<quint32>(quint32(number), value.data.data());
    key->PutValue(std::move(value));
    Store();
}

void TRegistry::Store() const {
    // A link is followed so that a hive kept elsewhere stays a link.
    QString target = hivePath_;
    if (const std::optional<QString> link = ReadLink(hivePath_))
        target = link->startsWith(u'/') ? *link : FolderOf(hivePath_) + u'/' + *link;
    if (!StoreHiveFile(target, hive_->Serialize())) throw RegistryError("cannot write the hive");
}

}  // namespace quorva
