#pragma once
// Where the session bus is, and keeping the program from starting one.
// libdbus, asked for the session bus when none is named, falls back to
// "autolaunch:": with an X display that runs dbus-launch, which leaves a
// dbus-daemon running after the program has ended and writes ~/.dbus/. Qt
// asks for the session bus by itself (the accessibility bridge, the platform
// theme), so the program settles the question before Qt starts.

#include <QString>

namespace quorva {

// The session bus the program may use: DBUS_SESSION_BUS_ADDRESS, else the
// user bus socket in XDG_RUNTIME_DIR when it exists; empty when neither names
// one, and empty once NeverAutolaunchSessionBus has found none.
QString SessionBusAddress();

// Call before the application object is created. When no session bus is
// named, names one that no transport serves, so that every connection to the
// session bus (Qt's included) fails at once and quietly instead of launching
// a bus; a bus that is named is left as it is.
void NeverAutolaunchSessionBus();

}  // namespace quorva
