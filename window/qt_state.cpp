#include "window/qt_state.h"

#include <QSettings>
#include <QString>

namespace quorva {

// Qt's widgets open their state as QSettings(UserScope, "QtProject"), which on
// Linux is a native-format file below the folder set here (Qt 6.4 takes the
// native format whatever the default; later versions take the default format,
// which is native). The program's own stores do not use QSettings, so homing
// the native format where no file can be exactly reaches Qt's state and
// nothing else. /dev/null is never a folder: QSettings finds no file below it,
// and gives up a write when it cannot make the folder, before it creates a
// lock file, a temporary file or any folder on the way. Values set stay in
// the QSettings object, and the dialogs keep their own state while they live.
void KeepQtStateInMemory() {
    const QString noFolder = QStringLiteral("/dev/null");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, noFolder);
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, noFolder);
}

}  // namespace quorva
