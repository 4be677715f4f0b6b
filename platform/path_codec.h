#pragma once
// File names are bytes on Linux. Valid UTF-8 becomes ordinary UTF-16; every byte
// that is not part of valid UTF-8 is carried as the lone surrogate U+DC00 + byte (U+DC80..U+DCFF), so that any name
// survives the round trip from the directory to open().

#include <QByteArray>
#include <QString>

namespace quorva {

QString PathFromBytes(const QByteArray& bytes);
QByteArray PathToBytes(const QString& path);

}  // namespace quorva
