#pragma once
// The program's icon for the window manager: the shipped SVG, drawn at build
// time at the sizes task bars and window switchers ask for, so that the
// window shows it without the desktop entry being installed.

#include <QIcon>

namespace quorva {

QIcon WindowIcon();

}  // namespace quorva
