#pragma once
// Shared fixtures of the window tests: real files in a temporary folder, a form
// that lets a test act inside a hand-off, and the controls' states as one text.

#include "window/form_main.h"
#include "window/results_pane.h"

#include "engine/hash_thread.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QLineEdit>

#include <functional>

namespace quorva::windowtest {

class Folder {
public:
    Folder() { QVERIFY2(dir_.isValid(), "no temporary folder"); }
    QString Path(const QString& relative = {}) const {
        return relative.isEmpty() ? dir_.path() : dir_.path() + u'/' + relative;
    }
    QString Write(const QString& relative, const QByteArray& bytes) const {
        const QString path = Path(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(bytes);
        return path;
    }
    QString MakeFolder(const QString& relative) const {
        QDir().mkpath(Path(relative));
        return Path(relative);
    }

private:
    QTemporaryDir dir_;
};

// A form whose hand-offs let the test look or act while the worker waits.
class ProbeForm : public TFormMain {
public:
    using TFormMain::TFormMain;
    std::function<void(THashThread&)> onAppend;
    std::function<void(THashThread&)> onRunEnd;
    int appends = 0;

    void SyncAppendText(THashThread& thread) override {
        TFormMain::SyncAppendText(thread);
        ++appends;
        if (onAppend) onAppend(thread);
    }
    void SyncRunEnd(THashThread& thread) override {
        if (onRunEnd) onRunEnd(thread);
        TFormMain::SyncRunEnd(thread);
    }
};

inline QString Flag(const QWidget* widget) { return widget->isEnabled() ? QStringLiteral("1") : QStringLiteral("0"); }

// The enabled states of the controls that a run changes, in the order of the
// state table: pane, the seven boxes, compare field, Find, Browse, Clear, Copy,
// Save, Stop with its caption and tag, Exit.
inline QString States(const TFormMain& form) {
    QString boxes;
    for (const QCheckBox* box : form.OptionBoxes()) boxes += Flag(box);
    return QStringLiteral("pane=") + Flag(form.RichEdit1) + QStringLiteral(" boxes=") + boxes +
           QStringLiteral(" edit=") + Flag(form.Ed_ComText) + QStringLiteral(" find=") + Flag(form.Btn_ComText) +
           QStringLiteral(" browse=") + Flag(form.Btn_Browse) + QStringLiteral(" clear=") + Flag(form.Btn_Clear) +
           QStringLiteral(" copy=") + Flag(form.Btn_Copy) + QStringLiteral(" save=") + Flag(form.Btn_Save) +
           QStringLiteral(" stop=") + Flag(form.Btn_Stop) + u':' + form.Btn_Stop->text() + u':' +
           QString::number(form.StopButtonTag()) + QStringLiteral(" exit=") + Flag(form.Btn_Exit);
}

inline const QString NoRunYet = QStringLiteral(
    "pane=0 boxes=1111111 edit=1 find=0 browse=1 clear=0 copy=0 save=0 stop=0:停止(&A):0 exit=1");
inline const QString RunActive = QStringLiteral(
    "pane=1 boxes=0000000 edit=1 find=1 browse=1 clear=0 copy=0 save=0 stop=1:停止(&A):0 exit=1");
inline const QString AfterRun = QStringLiteral(
    "pane=1 boxes=1111111 edit=1 find=1 browse=1 clear=1 copy=1 save=1 stop=1:开始(&R):1 exit=1");
inline const QString AfterClear = QStringLiteral(
    "pane=1 boxes=1111111 edit=1 find=1 browse=1 clear=0 copy=0 save=0 stop=1:开始(&R):1 exit=1");

// Every run ends with its SyncRunEnd and then its worker's end.
inline bool WaitForRunEnd(const TFormMain& form, int timeoutMs = 20000) {
    return QTest::qWaitFor([&] { return !form.WorkerRunning() && form.StopButtonTag() == 1; }, timeoutMs);
}

inline const QString StopLine = QStringLiteral("取消操作！\r\n");

}  // namespace quorva::windowtest
