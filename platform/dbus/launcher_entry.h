#pragma once
// The window's taskbar button progress, through the launcher-entry protocol that
// docks and task managers (Plasma, Ubuntu's dock, Plank) read from the session bus.

#include <QDBusConnection>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace quorva {

class TLauncherEntry {
public:
    // The entry on the session bus named by DBUS_SESSION_BUS_ADDRESS (else the
    // user bus socket in XDG_RUNTIME_DIR); null, quietly and at once, when no
    // session bus can be reached. Never starts a bus of its own.
    static std::unique_ptr<TLauncherEntry> Connect();

    ~TLauncherEntry();
    TLauncherEntry(const TLauncherEntry&) = delete;
    TLauncherEntry& operator=(const TLauncherEntry&) = delete;

    // Shows completed / total on the button: exactly one Update signal per call,
    // whatever was shown before. A total of 0 or less shows an empty bar.
    void SetProgressValue(qint64 completed, qint64 total);

private:
    explicit TLauncherEntry(const QDBusConnection& bus);

    QDBusConnection bus_;
};

}  // namespace quorva
