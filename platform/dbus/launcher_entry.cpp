/*
 * Publishes a progress fraction as a D-Bus signal on a connection of its own. Each value passes
 * through the pacer, which lets it go at once, drops it or holds it; a held one leaves when the
 * single-shot timer fires or the entry is destroyed. Both paths end in the same send.
 */
#include "platform/dbus/launcher_entry.h"
#include "platform/dbus/session_bus.h"

#include <QAtomicInt>
#include <QDBusMessage>
#include <QVariantMap>

namespace quorva {
namespace {

const QString kAppUri = QStringLiteral("application://quorva.desktop");
// Docks match entries by the app URI; the path only has to stay the same for
// the whole life of the program.
const QString kObjectPath = QStringLiteral("/com/canonical/unity/launcherentry/quorva");
const QString kInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");
const QString kMember = QStringLiteral("Update");

QString NextConnectionName() {
    static QAtomicInt counter;
    return QStringLiteral("quorva-launcher-entry-%1").arg(counter.fetchAndAddRelaxed(1));
}

}  // namespace

std::unique_ptr<LauncherEntry> LauncherEntry::Connect() {
    const QString address = SessionBusAddress();
    if (address.isEmpty()) return nullptr;
    // connectToBus returns the existing connection for a name already in use, so a shared name
    // would let one entry's destructor cut off another.
    const QString name = NextConnectionName();
    QDBusConnection bus = QDBusConnection::connectToBus(address, name);
    if (!bus.isConnected()) {
        QDBusConnection::disconnectFromBus(name);
        return nullptr;
    }
    return std::unique_ptr<LauncherEntry>(new LauncherEntry(bus));
}

LauncherEntry::LauncherEntry(const QDBusConnection& bus) : bus_(bus) {
    clock_.start();
    heldTimer_.setSingleShot(true);
    QObject::connect(&heldTimer_, &QTimer::timeout, [this] { SendHeld(); });
}

LauncherEntry::~LauncherEntry() {
    // The button keeps the last value it was given, even one still held.
    SendHeld();
    const QString name = bus_.name();
    // Drops this reference first, because Qt closes the connection only once no QDBusConnection
    // object refers to it.
    bus_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
}

void LauncherEntry::SetProgressValue(qint64 completed, qint64 total) {
    const double progress = total > 0 ? double(completed) / double(total) : 0.0;
    const qint64 now = clock_.elapsed();
    if (const auto value = pacer_.Offer(progress, now)) {
        heldTimer_.stop();
        Send(*value);
    } else if (const auto due = pacer_.DueAt(); due && !heldTimer_.isActive()) {
        // Last sent at 100, a value offered at 110 is due at 133, so the timer runs 23 ms; one
        // offered at 120 replaces the held value and keeps that deadline.
        heldTimer_.start(int(qMax<qint64>(0, *due - now)));
    }
}

void LauncherEntry::SendHeld() {
    // Finds nothing if the bar has since returned to the value last sent.
    if (const auto value = pacer_.TakeHeld(clock_.elapsed())) Send(*value);
}

void LauncherEntry::Send(double progress) {
    const QVariantMap properties{
        {QStringLiteral("progress"), progress},
        {QStringLiteral("progress-visible"), true},
    };
    QDBusMessage update = QDBusMessage::createSignal(kObjectPath, kInterface, kMember);
    update << kAppUri << properties;
    bus_.send(update);
}

}  // namespace quorva
