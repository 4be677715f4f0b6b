#include "platform/dbus/session_bus.h"

#include <QByteArray>
#include <QFileInfo>
#include <QtGlobal>

namespace quorva {
namespace {

constexpr char kVariable[] = "DBUS_SESSION_BUS_ADDRESS";
// libdbus knows no "disabled" transport, so it refuses the address at once
// ("Unknown address type"), without a word on the terminal.
constexpr char kNoBus[] = "disabled:";

}  // namespace

QString SessionBusAddress() {
    const QString named = qEnvironmentVariable(kVariable);
    if (named == QLatin1String(kNoBus)) return {};
    if (!named.isEmpty()) return named;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) return {};
    const QString socket = runtime + QStringLiteral("/bus");
    return QFileInfo::exists(socket) ? QStringLiteral("unix:path=") + socket : QString();
}

void NeverAutolaunchSessionBus() {
    if (SessionBusAddress().isEmpty()) qputenv(kVariable, QByteArray(kNoBus));
}

}  // namespace quorva
