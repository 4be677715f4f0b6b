#include "platform/dbus/session_bus.h"

#include "platform/path_codec.h"
#include "platform/posix_io.h"

#include <QByteArray>
#include <QtGlobal>

#include <sys/stat.h>

namespace quorva {
namespace {

constexpr char kVariable[] = "DBUS_SESSION_BUS_ADDRESS";
// libdbus knows no "disabled" transport, so it refuses the address at once
// ("Unknown address type"), without a word on the terminal.
constexpr char kNoBus[] = "disabled:";

// A value in a D-Bus address: the bytes it may hold bare as themselves, every
// other byte (a ',' or ';' that would end the value, a byte that is not
// UTF-8) as %XX, so that any socket path reaches libdbus byte for byte.
QString AddressValue(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toPercentEncoding("/.\\*", "~"));
}

}  // namespace

QString SessionBusAddress() {
    const QString named = qEnvironmentVariable(kVariable);
    if (named == QLatin1String(kNoBus)) return {};
    if (!named.isEmpty()) return named;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) return {};
    const QByteArray socket = runtime + "/bus";
    struct stat info {};
    if (!StatPath(PathFromBytes(socket), info)) return {};
    return QStringLiteral("unix:path=") + AddressValue(socket);
}

void NeverAutolaunchSessionBus() {
    if (SessionBusAddress().isEmpty()) qputenv(kVariable, QByteArray(kNoBus));
}

}  // namespace quorva
