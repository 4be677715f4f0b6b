#include "window/window_icon.h"

#include <QDir>

namespace quorva {

QIcon WindowIcon() {
    // The pictures are rendered into the resource by window/icon/render_icon.cpp.
    QIcon icon;
    const QDir pictures(QStringLiteral(":/quorva/icon"));
    for (const QString& name : pictures.entryList(QDir::Files)) icon.addFile(pictures.filePath(name));
    return icon;
}

}  // namespace quorva
