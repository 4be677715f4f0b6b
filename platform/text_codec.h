#pragma once
// The program's own text conventions on their way to bytes: every line it
// writes (report blocks, Copy, Save, the registry hive) ends in CR LF, and the
// hive holds its text as UTF-16LE.

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace quorva {

inline const QString kLineEnd = QStringLiteral("\r\n");

// The UTF-16 code units of text as little-endian bytes, with no byte order
// mark and no terminator; unpaired surrogates are kept as they are.
QByteArray ToUtf16Le(QStringView text);

}  // namespace quorva
