/*
 * Puts each UTF-16 code unit out as two bytes, low byte first, whatever the host's byte order.
 */
#include "platform/text_codec.h"

namespace quorva {

QByteArray ToUtf16Le(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

}  // namespace quorva
