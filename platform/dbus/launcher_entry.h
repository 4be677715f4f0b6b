#pragma once
// The window's taskbar button progress, through the launcher-entry protocol that
// docks and task managers (Plasma, Ubuntu's dock, Plank) read from the session bus.

#include "platform/dbus/progress_pacer.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QtGlobal>

#include <memory>

namespace quorva {

class LauncherEntry {
public:
    // The entry on the session bus named by DBUS_SESSION_BUS_ADDRESS (else the
    // user bus socket in XDG_RUNTIME_DIR); null, quietly and at once, when no
    // session bus can be reached. Never starts a bus of its own.
    static std::unique_ptr<LauncherEntry> Connect();

    ~LauncherEntry();
    LauncherEntry(const LauncherEntry&) = delete;
    LauncherEntry& operator=(const LauncherEntry&) = delete;

    // Shows completed / total on the button. Takes every value; an Update
    // signal goes out only when the bar changes, at most one per kIntervalMs,
    // and a value that comes too soon follows from the event loop of this
    // thread once the interval is over (or when the entry goes). A total of 0
    // or less shows an empty bar.
    void SetProgressValue(qint64 completed, qint64 total);

    // Two frames at 60 Hz: a dock that follows every signal still draws a
    // bar that moves smoothly, and a run over thousands of small files sends
    // at most one signal per change of the whole-percent bar.
    static constexpr qint64 kIntervalMs = 33;

private:
    explicit LauncherEntry(const QDBusConnection& bus);
    void SendHeld();
    void Send(double progress);

    QDBusConnection bus_;
    ProgressPacer pacer_{kIntervalMs};
    QElapsedTimer clock_;
    QTimer heldTimer_;
};

}  // namespace quorva
