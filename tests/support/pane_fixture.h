#pragma once
// Shared fixtures of the results pane tests: a probe that answers the next
// modal dialogs from inside their exec(), and report blocks as a run makes them.

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <functional>

namespace panetest {

// While it lives, answers every dialog as it is shown: a file dialog gets
// FileAction (by default: cancel); the file dialog's overwrite question is
// answered Yes; any other message box is recorded and closed.
class ModalProbe : public QObject {
public:
    std::function<void(QFileDialog*)> FileAction = [](QFileDialog* dialog) { dialog->reject(); };
    int Boxes = 0;
    int Questions = 0;  // overwrite questions answered Yes
    QString Title, Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;

    ModalProbe() { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<QDialog*>(watched)) {
            // Answered from the dialog's own event loop, once it runs.
            QPointer<QDialog> dialog = static_cast<QDialog*>(watched);
            QTimer::singleShot(0, this, [this, dialog] {
                if (dialog && dialog->isVisible()) Answer(dialog);
            });
        }
        return false;
    }

private:
    void Answer(QDialog* dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(dialog)) return FileAction(files);
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (!box) return;
        if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
            ++Questions;
            return yes->click();
        }
        ++Boxes;
        Title = box->windowTitle();
        Text = box->text();
        Icon = box->icon();
        box->done(QMessageBox::Ok);
    }
};

// A file dialog action: type path into the name field and press Enter, as
// a user would.
inline std::function<void(QFileDialog*)> ChooseFile(const QString& path) {
    return [path](QFileDialog* dialog) {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name) return dialog->reject();
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
    };
}

// A report block as a run hands it over: every line ends in CR LF.
inline QString Block(const QString& name, const QString& md5) {
    return QStringLiteral("文件名称：") + name + QStringLiteral("\r\n文件大小：1.30 KB (1340 字节)\r\n") +
           QStringLiteral("MD5     ：") + md5 + QStringLiteral("\r\n");
}

}  // namespace panetest
