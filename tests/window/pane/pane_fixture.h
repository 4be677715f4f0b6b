#pragma once
// Shared fixtures of the results pane tests: a probe that answers the next
// modal dialogs from inside their exec(), and report blocks as a run makes them.

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

namespace panetest {

// While it lives, answers every modal dialog that opens: a file dialog gets
// FileAction (by default: cancel); the file dialog's overwrite question is
// answered Yes; any other message box is recorded and closed.
class TModalProbe {
public:
    std::function<void(QFileDialog*)> FileAction = [](QFileDialog* dialog) { dialog->reject(); };
    int Boxes = 0;
    QString Title, Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;

    TModalProbe() {
        FTimer.setInterval(10);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start();
    }

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) FHandled = nullptr;
        if (!modal || modal == FHandled) return;
        FHandled = modal;
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) return FileAction(dialog);
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) return;
        if (QAbstractButton* yes = box->button(QMessageBox::Yes)) return yes->click();
        ++Boxes;
        Title = box->windowTitle();
        Text = box->text();
        Icon = box->icon();
        box->done(QMessageBox::Ok);
    }

    QTimer FTimer;
    QPointer<QWidget> FHandled;
};

// A file dialog action: type path into the dialog and confirm it, as a user
// would with Enter.
inline std::function<void(QFileDialog*)> ChooseFile(const QString& path) {
    return [path](QFileDialog* dialog) {
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
    };
}

// A report block as a run hands it over: every line ends in CR LF.
inline QString Block(const QString& name, const QString& md5) {
    return QStringLiteral("文件名称：") + name + QStringLiteral("\r\n文件大小：1.30 KB (1340 字节)\r\n") +
           QStringLiteral("MD5     ：") + md5 + QStringLiteral("\r\n");
}

}  // namespace panetest
