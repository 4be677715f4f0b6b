#pragma once
// Profile (INI) files: "[Section]" lines followed by "Key=Value" lines.
// Section and key names match without regard to case; the first matching
// section and the first matching key in it win. A write changes or adds one
// line and keeps every other byte of the file, including its line-end style.
// The file is taken as 8-bit text (UTF-8 or a legacy code page) and never
// converted.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <stdexcept>

namespace quorva {

struct ProfileWriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The value of key in section, with blanks around it and one pair of matching
// quotes removed; nothing when the section or key is missing.
std::optional<QByteArray> FindProfileValue(QByteArrayView text, const QString& section,
                                           const QString& key);

// text with key in section set to value: the key's line is rewritten (unless it
// already holds that value), or a line is added at the end of the section, or
// the section is appended.
QByteArray SetProfileValue(QByteArrayView text, const QString& section, const QString& key,
                           QByteArrayView value);

// A 32-bit integer: optional leading blanks and sign, then decimal digits or
// hexadecimal digits after "0x", "0X" or "$", and nothing after them.
// Nothing for any other text or a number that does not fit in 32 bits.
std::optional<qint32> ParseProfileInteger(QByteArrayView text);

// One profile file on disk. Creating it touches nothing; each read and each
// write goes to the file afresh, one key at a time.
class ProfileFile {
public:
    explicit ProfileFile(QString path);

    // A file that cannot be read gives no values, so every key reads as def.
    bool ReadBool(const QString& section, const QString& key, bool def) const;

    // Writes "1" or "0"; throws ProfileWriteError when the file cannot be
    // read back or written.
    void WriteBool(const QString& section, const QString& key, bool value);

private:
    QString path_;
};

}  // namespace quorva
