// Keys typed back to back against the real window on an X server (run by
// window_keys.sh under Xvfb), with the real X clipboard: each key acts at once
// and in the order typed, so a later key never meets a control in the state
// from before an earlier one, and an action never runs on a control that an
// earlier key has disabled. The keys go through Qt's window-system layer, as
// the X server's would: shortcuts, modal dialogs and the focus all apply.

#include "tests/support/window_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFileDialog>
#include <QProcess>
#include <QTimer>
#include <QWindow>

using namespace quorva;
using namespace quorva::windowtest;

namespace {

const QString kUserText = QStringLiteral("what the user had on the clipboard");

// Puts text on the clipboard from another program, as the user would have.
bool SetClipboardElsewhere(const QString& text) {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard")});
    if (!xclip.waitForStarted()) return false;
    xclip.write(text.toUtf8());
    xclip.closeWriteChannel();
    // xclip forks to serve the selection; the parent ends once it is owned.
    if (!xclip.waitForFinished(5000)) return false;
    return QTest::qWaitFor([&] { return QGuiApplication::clipboard()->text() == text; }, 5000);
}

// Notes that the pointer moved over a window of the program: an X event,
// with the X server's time, has come in.
class PointerMoves : public QObject {
public:
    bool seen = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseMove && watched->isWindowType()) seen = true;
        return false;
    }
};

// Moves the pointer over window and waits until the program has seen it
// move. Qt passes on no move to where the pointer already was (a window
// before may have stood at the same place), so the point is a new one.
bool PointerMovedOver(const QWidget& window) {
    PointerMoves moves;
    qApp->installEventFilter(&moves);
    const int at = window.mapFromGlobal(QCursor::pos()) == QPoint(3, 3) ? 4 : 3;
    const bool moved = QProcess::execute(QStringLiteral("xdotool"),
                                         {QStringLiteral("mousemove"), QStringLiteral("--window"),
                                          QString::number(window.winId()), QString::number(at), QString::number(at)}) == 0 &&
                       QTest::qWaitFor([&] { return moves.seen; }, 30000);
    qApp->removeEventFilter(&moves);
    return moved;
}

// The block of a run with the size line left out.
QString WithoutSizeLines(const QString& text) {
    QStringList lines = text.split(QStringLiteral("\r\n"));
    lines.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("文件大小：")); });
    return lines.join(QStringLiteral("\r\n"));
}

}  // namespace

class WindowKeysTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void keysActInTheOrderTyped_data();
    void keysActInTheOrderTyped();

private:
    void RunSteps(TFormMain& form, const QStringList& steps, qsizetype from = 0);
    void Perform(TFormMain& form, const QString& step);
    static void Key(TFormMain& form, Qt::Key key, Qt::KeyboardModifiers modifiers);

    bool saveDialogWasOpen_ = false;
    QString files_[2];
};

void WindowKeysTest::initTestCase() {
    static QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

// A key goes to the window that has the keyboard, else to the form, as the
// X server sends it; press and release come straight after each other, with
// no turn of the event loop, so nothing queued or timed runs in between.
void WindowKeysTest::Key(TFormMain& form, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QWindow* window = QGuiApplication::focusWindow() ? QGuiApplication::focusWindow() : form.windowHandle();
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QString();
    qt_handleKeyEvent(window, QEvent::KeyPress, key, modifiers, text);
    qt_handleKeyEvent(window, QEvent::KeyRelease, key, modifiers, text);
}

void WindowKeysTest::Perform(TFormMain& form, const QString& step) {
    if (step == QLatin1String("space")) return Key(form, Qt::Key_Space, Qt::NoModifier);
    if (step.startsWith(QLatin1String("alt+")))
        return Key(form, Qt::Key(Qt::Key_A + (step.back().unicode() - u'a')), Qt::AltModifier);
    if (step == QLatin1String("click start")) {
        QTest::mouseClick(form.Btn_Stop, Qt::LeftButton);
        return;
    }
    if (step == QLatin1String("end dialog")) {
        saveDialogWasOpen_ = form.SaveDialog1->isVisible();
        form.SaveDialog1->reject();
        return;
    }
    QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
}

// The steps run one after another with nothing in between; one that opens a
// modal dialog hands the rest to the dialog's event loop, where the next
// typed key would land too.
void WindowKeysTest::RunSteps(TFormMain& form, const QStringList& steps, qsizetype from) {
    for (qsizetype i = from; i < steps.size(); ++i) {
        bool handedOver = false;
        QTimer rest;
        rest.setSingleShot(true);
        connect(&rest, &QTimer::timeout, this, [&, i] {
            handedOver = true;
            RunSteps(form, steps, i + 1);
        });
        rest.start(0);
        Perform(form, steps[i]);
        if (handedOver) return;
        rest.stop();
    }
}

void WindowKeysTest::keysActInTheOrderTyped_data() {
    QTest::addColumn<QString>("focus");       // the control with the focus before the keys
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("pane");        // empty, first run, or first run then one without sizes
    QTest::addColumn<bool>("copied");         // the clipboard holds the pane's text, else the user's
    QTest::addColumn<QString>("states");
    QTest::addColumn<bool>("sizeChecked");
    QTest::addColumn<bool>("saveDialog");

    // Clear disables Copy: the Copy typed after it does nothing.
    QTest::newRow("Alt+E, Alt+C") << "RichEdit1" << QStringList{"alt+e", "alt+c"} << "empty" << false
                                  << AfterClear << true << false;
    QTest::newRow("Alt+C, Alt+E") << "RichEdit1" << QStringList{"alt+c", "alt+e"} << "empty" << true
                                  << AfterClear << true << false;
    // The new run's blocks come after the Clear and stay.
    QTest::newRow("Alt+E, Space on Start") << "Btn_Stop" << QStringList{"alt+e", "space"} << "first run" << false
                                           << AfterRun << true << false;
    // The Save dialog is open before Space: Space goes to it, no run starts.
    QTest::newRow("Alt+S, Space on Start") << "Btn_Stop" << QStringList{"alt+s", "space", "end dialog"}
                                           << "first run" << false << AfterRun << true << true;
    // The box is toggled before Start is clicked: the run goes without sizes.
    QTest::newRow("Alt+Z, click on Start") << "Ed_ComText" << QStringList{"alt+z", "click start"}
                                           << "without size" << false << AfterRun << false << false;
    // Typed before the run has disabled the boxes: toggled in time for the run.
    QTest::newRow("click on Start, Alt+Z") << "Ed_ComText" << QStringList{"click start", "alt+z"}
                                           << "without size" << false << AfterRun << false << false;
}

void WindowKeysTest::keysActInTheOrderTyped() {
    QFETCH(QString, focus);
    QFETCH(QStringList, steps);
    QFETCH(QString, pane);
    QFETCH(bool, copied);
    QFETCH(QString, states);
    QFETCH(bool, sizeChecked);
    QFETCH(bool, saveDialog);

    Folder folder;
    ProbeForm form({folder.Write("one.txt", "first file\n"), folder.Write("two.txt", "second file\n")});
    QVERIFY(WaitForRunEnd(form));
    const QString firstRun = form.RichEdit1->CopyText();
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QWidget* focused = form.findChild<QWidget*>(focus);
    QVERIFY(focused);
    focused->setFocus(Qt::OtherFocusReason);
    QVERIFY(SetClipboardElsewhere(kUserText));
    // The keys below are made in this process and carry no X time; the X
    // server takes the clipboard from its owner only for a time after the
    // owner's, so the program first sees a real event, as the user's keys are.
    QVERIFY(PointerMovedOver(form));

    saveDialogWasOpen_ = false;
    RunSteps(form, steps);
    QVERIFY(WaitForRunEnd(form));

    const QString expectedPane = pane == QLatin1String("empty")         ? QString()
                                 : pane == QLatin1String("first run")    ? firstRun
                                 : pane == QLatin1String("without size") ? firstRun + WithoutSizeLines(firstRun)
                                                                         : QStringLiteral("?");
    QCOMPARE(form.RichEdit1->CopyText(), expectedPane);
    QCOMPARE(QGuiApplication::clipboard()->text(), copied ? firstRun : kUserText);
    QCOMPARE(States(form), states);
    for (QCheckBox* box : form.OptionBoxes())
        QCOMPARE(box->isChecked(), box == form.CB_Size ? sizeChecked : true);
    QCOMPARE(saveDialogWasOpen_, saveDialog);
}

QTEST_MAIN(WindowKeysTest)
#include "window_keys_test.moc"
