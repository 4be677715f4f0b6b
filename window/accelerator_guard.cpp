/*
 * Drops Alt+character key presses through an event filter, which Qt runs before the watched
 * widget's own handling; other events pass on.
 */
#include "window/accelerator_guard.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

namespace quorva {

namespace {

bool IsAcceleratorKey(const QKeyEvent& key) {
    const Qt::KeyboardModifiers modifiers = key.modifiers();
    // The typed text decides, not the key code: Alt+C carries "c" and is dropped, while Alt+Left
    // carries no text and still reaches the field.
    const QString text = key.text();
    return modifiers.testFlag(Qt::AltModifier) && !modifiers.testFlag(Qt::ControlModifier) &&
           !text.isEmpty() && text.front().isPrint();
}

class AcceleratorGuard : public QObject {
public:
    using QObject::QObject;

protected:
    // Only key presses that no shortcut has taken get this far.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && IsAcceleratorKey(*static_cast<QKeyEvent*>(event))) return true;
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void IgnoreUnclaimedAccelerators(QWidget* field) { field->installEventFilter(new AcceleratorGuard(field)); }

}  // namespace quorva
