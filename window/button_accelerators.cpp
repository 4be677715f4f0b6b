#include "window/button_accelerators.h"

#include <QAbstractButton>
#include <QEvent>
#include <QObject>
#include <QShortcutEvent>

namespace quorva {

namespace {

class ImmediateAccelerator : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Shortcut) return QObject::eventFilter(watched, event);
        auto* button = static_cast<QAbstractButton*>(watched);
        const auto* shortcut = static_cast<QShortcutEvent*>(event);
        // A shared letter moves the focus (Qt's own handling); anything but
        // the button's own accelerator is left to Qt too.
        if (shortcut->isAmbiguous() || shortcut->key() != button->shortcut()) return false;
        if (!button->isEnabled()) return true;
        if (button->isCheckable() && (button->focusPolicy() & Qt::ClickFocus)) button->setFocus();
        button->click();
        return true;
    }
};

}  // namespace

void ClickAcceleratorAtOnce(QAbstractButton* button) { button->installEventFilter(new ImmediateAccelerator(button)); }

}  // namespace quorva
