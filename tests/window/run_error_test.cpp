// A window run that an error ends says why: under an OpenSSL that gives no
// digest (its configuration loads the base provider only), a run with MD5
// chosen ends at once, and once its clean-ups are done the standard error box
// names the reason.
#include "tests/support/window_fixture.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

using namespace quorva;
using namespace quorva::windowtest;

namespace {

// Records each message box as it is shown, with the form's controls at that
// moment, and closes it.
class BoxRecorder : public QObject {
public:
    explicit BoxRecorder(const TFormMain& form) : form_(form) { qApp->installEventFilter(this); }
    int boxes = 0;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString statesThen;
    bool workerRunningThen = true;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (event->type() != QEvent::Show || !box) return false;
        ++boxes;
        text = box->text();
        icon = box->icon();
        statesThen = States(form_);
        workerRunningThen = form_.WorkerRunning();
        QPointer<QMessageBox> shown = box;
        QTimer::singleShot(0, this, [shown] {
            if (shown) shown->done(QMessageBox::Ok);
        });
        return false;
    }

private:
    const TFormMain& form_;
};

}  // namespace

class RunErrorTest : public QObject {
    Q_OBJECT
private slots:
    void anErrorThatEndsTheRunIsShown() {
        Folder folder;
        const QString file = folder.Write("a.txt", "abc");
        // The command line starts the run, MD5 among the chosen digests; its
        // end, and so the box, can only come once the event loop runs.
        ProbeForm form({file});
        BoxRecorder recorder(form);
        QVERIFY(WaitForRunEnd(form));
        QVERIFY(QTest::qWaitFor([&] { return recorder.boxes > 0; }, 5000));
        QCOMPARE(recorder.boxes, 1);
        QCOMPARE(recorder.icon, QMessageBox::Critical);
        QCOMPARE(recorder.text, QStringLiteral("MD5 is not available from OpenSSL"));
        // The run had ended, its controls back in their after-run states.
        QCOMPARE(recorder.statesThen, AfterRun);
        QVERIFY(!recorder.workerRunningThen);
        QVERIFY(!form.RichEdit1->CopyText().contains(QStringLiteral("文件名称")));
    }
};

int main(int argc, char** argv) {
    // Before anything asks OpenSSL for a digest: its configuration is read once.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("base-only.cnf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write("openssl_conf = init\n[init]\nproviders = providers\n[providers]\nbase = base\n[base]\nactivate = 1\n") < 0)
        return 1;
    file.close();
    qputenv("OPENSSL_CONF", QFile::encodeName(config));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    QApplication application(argc, argv);
    RunErrorTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "run_error_test.moc"
