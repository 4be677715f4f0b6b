#pragma once
// The lines of a file's report block and the texts that take a block's place.
// Every line ends in CR LF.

#include "engine/digests.h"
#include "platform/text_codec.h"

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <span>

namespace quorva {

// A name or path as the report shows it. Each character that would start a new
// line or is a control character (C0, DEL, U+0085, U+2028, U+2029) becomes a
// visible stand-in, its control picture: U+2400 + code for C0, U+2421 for DEL,
// U+2424 for the other three. So a name can never add a line to a block (a
// forged checksum line, say) nor steer a terminal. Everything else stays, the
// stand-ins for bytes that are not UTF-8 (path_codec.h) included.
QString ShownText(QString text);

// Line 1: the path whole, or the part after its last "/"; shown by ShownText.
QString GetFileNameText(const QString& path, bool fullPath);

// Line 2: "文件大小：<short size> (<bytes> 字节)".
QString GetFileSizeText(qint64 size);

// Line 3 from the PE version resource of the open file, or empty. head holds
// the file's first bytes when they have been read already (all of them for a
// small file); only what lies beyond it is read from fd.
QString GetFileVersionText(int fd, std::span<const std::byte> head = {});

// Line 4 from a file's modification time (seconds since the epoch, UTC),
// shifted by the UTC offset in force now; empty when it lies outside years 1
// to 9999.
QString GetFileTimeText(qint64 modifiedUtcSeconds);

// The short size text: base 2, truncated, "N 字节" below 1024.
QString FormatShortSize(qint64 size);

// The time text for a moment given as seconds since the epoch, already local.
QString FormatLocalTime(qint64 localSeconds);

// The failure texts show path and reason by ShownText.
QString OpenFailureText(const QString& path, const QString& reason);
QString SizeFailureText(const QString& path, const QString& reason);
QString ReadFailureText(const QString& path, const QString& reason);
QString StopText();  // "取消操作！" and CR LF, appended to the block so far

// A checksum line: the digest's label from kDigestTable, then valueText.
QString DigestLine(DigestKind kind, const QString& valueText);
// The checksum lines of every digest chosen, in the table's order.
QString DigestLines(DigestChoice choice, const DigestResults& results);

}  // namespace quorva
