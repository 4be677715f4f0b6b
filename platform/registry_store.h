#pragma once
// The registry stand-in: one per-user hive file in the registry-export text
// format (registry_format.h), opened one key at a time as the registry object
// of the form library does.

#include "platform/registry_format.h"

#include <QString>
#include <optional>
#include <stdexcept>

namespace quorva {

struct RegistryError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// $XDG_CONFIG_HOME/Quorva/registry.reg, with ~/.config standing in for an
// unset or relative XDG_CONFIG_HOME. Both variables are taken through the
// program's path rule, so a home whose name is not UTF-8 still works.
QString DefaultHivePath();

// Reads see the file as it was when the key was opened; each write replaces
// the file through a temporary file renamed into place.
class TRegistry {
public:
    TRegistry(QString hivePath, QString rootKey);

    // False when the file is missing, unreadable or not a hive, or lacks the key.
    bool OpenKeyReadOnly(const QString& key);
    // Creates the key, and the file and its folders, when they are missing. A
    // file that cannot be parsed is replaced by a fresh hive.
    bool OpenKey(const QString& key, bool canCreate);
    void CloseKey();

    bool ValueExists(const QString& name) const;
    // Throws RegistryError unless the value is a REG_DWORD of at most four bytes.
    qint32 ReadInteger(const QString& name) const;
    // Throws RegistryError when no key is open for writing or the file cannot be written.
    void WriteInteger(const QString& name, qint32 value);

private:
    const RegistryKey* OpenedKey() const;
    void Store() const;

    QString hivePath_;
    QString rootKey_;
    std::optional<RegistryHive> hive_;
    QString keyPath_;
    bool writable_ = false;
};

}  // namespace quorva
