#pragma once
// Hive files for the registry tests: the bytes of a hive as exports are
// written, and an export with every kind of line the format has.

#include "platform/text_codec.h"

#include <QByteArray>
#include <QString>

namespace quorva::test {

// A hive file's bytes for text: UTF-16LE after a byte order mark.
inline QByteArray HiveBytes(const QString& text) { return "\xFF\xFE" + ToUtf16Le(text); }

// An export with every kind of line the format has; Hex values are written
// the way exports wrap them.
inline const QString kExport = QStringLiteral(
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorva]\r\n"
    "\"Ver\"=dword:00000001\r\n"
    "\"Name\"=\"C:\\\\x \\\"y\\\" 校验\"\r\n"
    "@=\"default\"\r\n"
    "\"Bin\"=hex:01,02,ff\r\n"
    "\"Big\"=hex(b):00,01,00,00,00,00,00,00\r\n"
    "\"Long\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
    "  16,17,18,19\r\n"
    "\"Empty\"=hex(0):\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n"
    "\"Path\"=hex(2):25,00,00,00\r\n"
    "\r\n");

}  // namespace quorva::test
