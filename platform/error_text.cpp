#include "platform/error_text.h"

#include <clocale>
#include <cstring>
#include <locale.h>

namespace quorva {
namespace {

// The user's locale, made once: error texts follow LC_MESSAGES of the environment.
locale_t UserLocale() {
    static const locale_t kLocale = [] {
        locale_t made = newlocale(LC_ALL_MASK, "", locale_t(0));
        return made ? made : newlocale(LC_ALL_MASK, "C", locale_t(0));
    }();
    return kLocale;
}

}  // namespace

QString TrimReason(QString text) {
    qsizetype end = text.size();
    while (end > 0 && (text.at(end - 1).unicode() < 0x21 || text.at(end - 1) == u'.')) --end;
    text.truncate(end);
    return text;
}

QString ReasonText(int errorNumber) {
    // Worded as the system words EISDIR ("Is a directory").
    switch (errorNumber) {
    case kIsFifo: return QStringLiteral("Is a FIFO");
    case kIsSocket: return QStringLiteral("Is a socket");
    case kIsCharDevice: return QStringLiteral("Is a character device");
    case kChangedWhileRead: return QStringLiteral("changed as we read it");
    default: break;
    }
    return TrimReason(QString::fromLocal8Bit(strerror_l(errorNumber, UserLocale())));
}

}  // namespace quorva
