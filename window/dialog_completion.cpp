#include "window/dialog_completion.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QFileDialog>

namespace quorva {

namespace {

// Watches one completion list; owned by the dialog.
class CompletionGuard : public QObject {
public:
    CompletionGuard(QFileDialog* dialog, QWidget* popup) : QObject(dialog), dialog_(dialog), popup_(popup) {
        popup->installEventFilter(this);
        connect(dialog, &QDialog::finished, popup, &QWidget::hide);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The list is already on its way to the screen when it is told of its
        // showing, so it is hidden right after, from the event loop.
        if (watched == popup_ && event->type() == QEvent::Show && !dialog_->isVisible())
            QMetaObject::invokeMethod(popup_, &QWidget::hide, Qt::QueuedConnection);
        return false;
    }

private:
    QFileDialog* dialog_;
    QWidget* popup_;
};

}  // namespace

void CloseCompletionWithDialog(QFileDialog* dialog) {
    for (QCompleter* completer : dialog->findChildren<QCompleter*>()) {
        if (QAbstractItemView* popup = completer->popup()) new CompletionGuard(dialog, popup);
    }
}

}  // namespace quorva
