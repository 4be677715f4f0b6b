#pragma once
// The registry-export text format and the values it carries: a hive is a list
// of keys ("[KEY\PATH]" lines), each with its typed values ("name"=value
// lines), after the line "Windows Registry Editor Version 5.00". Key paths and
// value names match without regard to case. Every value keeps its type and its
// data byte for byte across a parse and a serialise.
//
// Serialise writes UTF-16LE with a byte order mark and CR LF line ends, as
// registry exports are, so that a hive can be carried to and from the platform
// the format comes from. Parse also accepts UTF-8, with or without a byte
// order mark, and LF line ends. Nothing here touches a file: the store
// (registry_store.h) reads and writes the hive file.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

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

struct RegistryValue {
    QString name;  // empty for the key's default value, "@" in the file
    quint32 type = RegNone;
    QByteArray data;  // as the registry holds it: REG_SZ is UTF-16LE with its NUL
};

struct RegistryKey {
    QString path;  // such as "HKEY_LOCAL_MACHINE\SOFTWARE\Quorva"
    QList<RegistryValue> values;

    RegistryValue* FindValue(const QString& name);
    const RegistryValue* FindValue(const QString& name) const;
    // Sets a value: one of the same name takes the new type and data and keeps
    // its spelling and place, as a later line for the same name does on import.
    void PutValue(RegistryValue value);
};

class RegistryHive {
public:
    // Nothing when the bytes are not a hive in the export format.
    static std::optional<RegistryHive> Parse(QByteArrayView bytes);
    QByteArray Serialize() const;

    RegistryKey* FindKey(const QString& path);
    RegistryKey& AddKey(const QString& path);
    const QList<RegistryKey>& keys() const { return keys_; }

private:
    QList<RegistryKey> keys_;
};

}  // namespace quorva
