#pragma once
// The registry stand-in: a per-user hive file in the registry-export text
// format ("Windows Registry Editor Version 5.00", "[KEY\PATH]" lines, then
// "name"=value lines). Key paths and value names match without regard to case.
// Every value keeps its type and its data byte for byte across a rewrite.
//
// The file is written as UTF-16LE with a byte order mark and CR LF line ends,
// as registry exports are, so that it can be carried to and from the platform
// the format comes from. Reading also accepts UTF-8, with or without a byte
// order mark, and LF line ends.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

namespace quorva {

enum RegistryType : quint32 {
    RegNone = 0,
    RegSz = 1,
    RegExpandSz = 2,
    RegBinary = 3,
    RegDword = 4,
    RegDwordBigEndian = 5,
    RegLink = 6,
    RegMultiSz = 7,
    RegQword = 11,
};

struct TRegistryValue {
    QString name;  // empty for the key's default value, "@" in the file
    quint32 type = RegNone;
    QByteArray data;  // as the registry holds it: REG_SZ is UTF-16LE with its NUL
};

struct TRegistryKey {
    QString path;  // such as "HKEY_LOCAL_MACHINE\SOFTWARE\Quorva"
    QList<TRegistryValue> values;

    TRegistryValue* FindValue(const QString& name);
    const TRegistryValue* FindValue(const QString& name) const;
};

class TRegistryHive {
public:
    // Nothing when the bytes are not a hive in the export format.
    static std::optional<TRegistryHive> Parse(QByteArrayView bytes);
    QByteArray Serialize() const;

    TRegistryKey* FindKey(const QString& path);
    TRegistryKey& AddKey(const QString& path);
    const QList<TRegistryKey>& keys() const { return keys_; }

private:
    QList<TRegistryKey> keys_;
};

struct RegistryError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// $XDG_CONFIG_HOME/Quorva/registry.reg, with ~/.config standing in for an
// unset or relative XDG_CONFIG_HOME.
QString DefaultHivePath();

// Opens one key of a hive file at a time, as the registry object of the
// form library does. Reads see the file as it was when the key was opened;
// each write replaces the file through a temporary file renamed into place.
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
    const TRegistryKey* OpenedKey() const;
    void Store() const;

    QString hivePath_;
    QString rootKey_;
    std::optional<TRegistryHive> hive_;
    QString keyPath_;
    bool writable_ = false;
};

}  // namespace quorva
