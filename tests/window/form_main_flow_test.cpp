// The window's control flow with real runs over real files: control states in
// every state, Stop and Start, drops, Browse, the command line and closing.

#include "tests/support/socket_file.h"
#include "tests/support/walk_fixtures.h"
#include "tests/support/window_fixture.h"

#include "engine/hash_thread.h"
#include "platform/path_codec.h"
#include "platform/posix_io.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorva;
using namespace quorva::windowtest;

namespace {

// With every option box checked the name line shows the whole path.
QString NameLine(const QString& path) { return QStringLiteral("文件名称：") + path + QStringLiteral("\r\n"); }

qsizetype Count(const QString& text, const QString& part) { return text.count(part); }

}  // namespace

class FormMainFlowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void statesBeforeDuringAndAfterRun();
    void stoppedRunThenStartRunsWholeListAgain();
    void commandLineStartsRunDuringCreation();
    void dropReplacesListAndRestartsRun();
    void dropDuringRunEndsItWithStopText();
    void requestsDuringWaitAreIgnored();
    void browseCancelledLeavesRunAndList();
    void browseConfirmedReplacesList();
    void browseTakesTypedNamesThatNameNothing();
    void closeWhileBrowseDialogIsOpen();
    void browseCompletionClosesWithTheDialog();
    void closeDuringRunEndsRunBeforeListIsReleased();
    void closeDuringWalkEndsWalkAndStartsNoRun();
    void progressBarsFollowRun();
    void unreadableAndDeepFoldersAreAccountedFor();
    void streamsAndSocketsAreNamedForWhatTheyAre();
    void stopAndExitEndReadsThatNeverEnd_data();
    void stopAndExitEndReadsThatNeverEnd();

private:
    QByteArray small_ = QByteArray("quorva window test\n");
};

void FormMainFlowTest::initTestCase() {
    static QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
}

// The state table's columns, seen from inside the run's own hand-offs.
void FormMainFlowTest::statesBeforeDuringAndAfterRun() {
    Folder folder;
    const QString a = folder.Write("a.txt", small_);
    const QString b = folder.Write("b.txt", small_);
    ProbeForm form;
    QCOMPARE(States(form), NoRunYet);

    QStringList during;
    form.onAppend = [&](THashThread&) { during << States(form); };
    form.WMDropFiles({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    QVERIFY(WaitForRunEnd(form));
    QCOMPARE(during, QStringList({RunActive, RunActive}));
    QCOMPARE(States(form), AfterRun);
    const QString text = form.RichEdit1->CopyText();
    QVERIFY(!text.contains(QStringLiteral("请拖拽")));
    QVERIFY(text.startsWith(NameLine(a)));
    QVERIFY(text.indexOf(NameLine(b)) > 0);

    form.Btn_Clear->click();
    QCOMPARE(States(form), AfterClear);
    QVERIFY(form.RichEdit1->CopyText().isEmpty());

    // Start after Clear: the same list into the empty pane.
    during.clear();
    form.Btn_Stop->click();
    QVERIFY(WaitForRunEnd(form));
    QCOMPARE(during, QStringList({RunActive, RunActive}));
    QCOMPARE(States(form), AfterRun);
    QCOMPARE(form.RichEdit1->CopyText(), text);
}

// Stop is seen before the next read: the file being read ends with the stop
// line, later files get nothing, and Start runs the whole list again below.
void FormMainFlowTest::stoppedRunThenStartRunsWholeListAgain() {
    Folder folder;
    const QStringList files = {folder.Write("1.bin", small_), folder.Write("2.bin", small_),
                               folder.Write("3.bin", small_)};
    ProbeForm form;
    form.onAppend = [&](THashThread& thread) {
        if (thread.FileIndex() == 0 && form.appends == 1) {
            QCOMPARE(form.StopButtonTag(), 0);
            form.Btn_StopClick();  // Stop: only asks, never waits inside a hand-off
            form.Btn_StopClick();  // a second press changes nothing
        }
    };
    form.WMDropFiles({QUrl::fromLocalFile(files[0]), QUrl::fromLocalFile(files[1]), QUrl::fromLocalFile(files[2])});
    QVERIFY(WaitForRunEnd(form));
    QCOMPARE(States(form), AfterRun);
    const QString stopped = form.RichEdit1->CopyText();
    QCOMPARE(Count(stopped, QStringLiteral("MD5     ：")), 1);
    QVERIFY(stopped.contains(NameLine(files[1])));
    QVERIFY(stopped.endsWith(StopLine + QStringLiteral("\r\n")));
    QVERIFY(!stopped.contains(NameLine(files[2])));
    QCOMPARE(form.FileList(), files);

    form.onAppend = nullptr;
    form.Btn_Stop->click();
    QVERIFY(WaitForRunEnd(form));
    const QString again = form.RichEdit1->CopyText();
    QVERIFY(again.startsWith(stopped));
    const QString rerun = again.mid(stopped.size());
    QVERIFY(rerun.startsWith(NameLine(files[0])));
    QCOMPARE(Count(rerun, QStringLiteral("MD5     ：")), 3);
    QVERIFY(!rerun.contains(StopLine));
}

// Files and folders in argument order, folders walked in place; a missing path
// stays as given and is reported; the run is under way before the window shows.
void FormMainFlowTest::commandLineStartsRunDuringCreation() {
    Folder folder;
    const QString first = folder.Write("first.txt", small_);
    folder.Write("dir/sub/deep.txt", small_);
    folder.Write("dir/own.txt", small_);
    const QString missing = folder.Path("missing.txt");
    ProbeForm form({first, folder.Path("dir"), missing});
    QVERIFY(form.RichEdit1->isEnabled());
    QVERIFY(!form.RichEdit1->CopyText().contains(QStringLiteral("请拖拽")));
    QVERIFY(form.WorkerRunning());
    QCOMPARE(form.FileList(), QStringList({first, folder.Path("dir/sub/deep.txt"), folder.Path("dir/own.txt"), missing}));

    QVERIFY(WaitForRunEnd(form));
    const QString text = form.RichEdit1->CopyText();
    const qsizetype deep = text.indexOf(NameLine(folder.Path("dir/sub/deep.txt")));
    QVERIFY(text.startsWith(NameLine(first)));
    QVERIFY(deep > 0 && deep < text.indexOf(NameLine(folder.Path("dir/own.txt"))));
    QVERIFY(text.contains(QStringLiteral("打开失败：") + missing + QStringLiteral("\r\n错误原因：")));
}

void FormMainFlowTest::dropReplacesListAndRestartsRun() {
    Folder folder;
    const QString a = folder.Write("a.txt", small_);
    const QString b = folder.Write("b.txt", small_);
    folder.Write("dir/c.txt", small_);
    folder.MakeFolder("empty");
    ProbeForm form({a});
    QVERIFY(WaitForRunEnd(form));

    // Files in drop order, the same file twice, a folder expanded in place.
    form.WMDropFiles({QUrl::fromLocalFile(b), QUrl::fromLocalFile(folder.Path("dir")), QUrl::fromLocalFile(b)});
    QCOMPARE(form.FileList(), QStringList({b, folder.Path("dir/c.txt"), b}));
    QVERIFY(WaitForRunEnd(form));
    QCOMPARE(Count(form.RichEdit1->CopyText(), QStringLiteral("MD5     ：")), 4);

    // An empty folder still runs: the list is empty and the run ends at once.
    const QString before = form.RichEdit1->CopyText();
    form.WMDropFiles({QUrl::fromLocalFile(folder.Path("empty"))});
    QVERIFY(form.FileList().isEmpty());
    QVERIFY(WaitForRunEnd(form));
    QCOMPARE(States(form), AfterRun);
    QCOMPARE(form.RichEdit1->CopyText(), before);

    // A real drop event, with a name whose bytes are not UTF-8.
    const QString odd = quorva::PathFromBytes(QFile::encodeName(folder.Path()) + QByteArray("/bad\xff.txt"));
    {
        const QByteArray raw = quorva::PathToBytes(odd);
        FILE* out = fopen(raw.constData(), "wb");
        QVERIFY(out);
        fwrite(small_.constData(), 1, size_t(small_.size()), out);
        fclose(out);
    }
    QMimeData mime;
    mime.setUrls({QUrl(QStringLiteral("file://") +
                       QString::fromLatin1(quorva::PathToBytes(odd).toPercentEncoding("/")))});
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    QVERIFY(QTest::qWaitFor([&] { return form.FileList() == QStringList{odd}; }));
    QVERIFY(WaitForRunEnd(form));
    QVERIFY(form.RichEdit1->CopyText().endsWith(QStringLiteral("\r\n\r\n")));
    QVERIFY(!form.RichEdit1->CopyText().contains(QStringLiteral("打开失败")));
    ::unlink(quorva::PathToBytes(odd).constData());  // QTemporaryDir cannot name it
}

// The drop stops the old run and waits for it: its last block ends with the
// stop line, and the new run's blocks follow below it.
void FormMainFlowTest::dropDuringRunEndsItWithStopText() {
    Folder folder;
    // Files of two chunks, so the run lasts longer than the UI thread ever
    // takes to see a queued drop.
    const QByteArray twoChunks(qsizetype(ReadChunkSize) * 2, 'q');
    const QStringList old = {folder.Write("old1", twoChunks), folder.Write("old2", twoChunks),
                             folder.Write("old3", twoChunks), folder.Write("old4", twoChunks)};
    const QString fresh = folder.Write("fresh", small_);
    ProbeForm form(old);
    form.onAppend = [&](THashThread& thread) {
        if (thread.FileIndex() != 0 || form.FileList() != old) return;
        QMetaObject::invokeMethod(&form, [&] { form.WMDropFiles({QUrl::fromLocalFile(fresh)}); }, Qt::QueuedConnection);
    };
    QVERIFY(QTest::qWaitFor([&] { return form.FileList() == QStringList{fresh}; }));
    QVERIFY(WaitForRunEnd(form));
    const QString text = form.RichEdit1->CopyText();
    const qsizetype stop = text.indexOf(StopLine);
    QVERIFY(stop > 0);
    QVERIFY(!text.contains(NameLine(old[3])));
    QCOMPARE(text.mid(stop + StopLine.size() + 2).left(NameLine(fresh).size()), NameLine(fresh));
    QCOMPARE(Count(text, StopLine), 1);
}

// While a drop waits for the old run, a second drop and a press of Start that
// arrive are ignored: one new run over the first drop's list.
void FormMainFlowTest::requestsDuringWaitAreIgnored() {
    Folder folder;
    // Files of two chunks, so the drop still has a run to wait for when the UI
    // thread gets to it.
    const QByteArray twoChunks(qsizetype(ReadChunkSize) * 2, 'q');
    const QStringList old = {folder.Write("w1", twoChunks), folder.Write("w2", twoChunks),
                             folder.Write("w3", twoChunks)};
    const QString first = folder.Write("first", small_);
    const QString second = folder.Write("second", small_);
    ProbeForm form(old);
    int runs = 0;
    form.onRunEnd = [&](THashThread&) { ++runs; };
    form.onAppend = [&](THashThread& thread) {
        if (thread.FileIndex() != 0 || form.FileList() != old) return;
        const auto post = [&](std::function<void()> request) {
            QMetaObject::invokeMethod(&form, request, Qt::QueuedConnection);
        };
        post([&] { form.WMDropFiles({QUrl::fromLocalFile(first)}); });
        post([&] { form.WMDropFiles({QUrl::fromLocalFile(second)}); });
        post([&] { form.Btn_StopClick(); });
    };
    QVERIFY(QTest::qWaitFor([&] { return form.FileList() == QStringList{first}; }));
    QVERIFY(WaitForRunEnd(form));
    QTest::qWait(50);
    QCOMPARE(form.FileList(), QStringList{first});
    QCOMPARE(runs, 2);
    const QString text = form.RichEdit1->CopyText();
    QCOMPARE(Count(text, NameLine(first)), 1);
    QVERIFY(!text.contains(NameLine(second)));
}

// The dialog is open while the run goes on; cancelling changes nothing.
void FormMainFlowTest::browseCancelledLeavesRunAndList() {
    Folder folder;
    const QStringList files = {folder.Write("x1", small_), folder.Write("x2", small_), folder.Write("x3", small_)};
    ProbeForm form(files);
    bool sawDialog = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!form.OpenDialog1->isVisible() || form.StopButtonTag() != 1) return;
        sawDialog = true;
        form.OpenDialog1->reject();
    });
    poll.start(10);
    form.Btn_BrowseClick();
    QVERIFY(sawDialog);
    QVERIFY(WaitForRunEnd(form));
    QCOMPARE(form.FileList(), files);
    QCOMPARE(Count(form.RichEdit1->CopyText(), QStringLiteral("MD5     ：")), 3);
    QVERIFY(!form.RichEdit1->CopyText().contains(StopLine));
    QCOMPARE(States(form), AfterRun);
}

// Several files picked in the dialog replace the list, in the dialog's order.
void FormMainFlowTest::browseConfirmedReplacesList() {
    Folder folder;
    const QString earlier = folder.Write("earlier", small_);
    const QString p = folder.Write("pick/p.txt", small_);
    const QString q = folder.Write("pick/q.txt", small_);
    ProbeForm form({earlier});
    QVERIFY(WaitForRunEnd(form));
    QTimer::singleShot(0, &form, [&] {
        QFileDialog* dialog = form.OpenDialog1;
        QVERIFY(dialog->isVisible());
        dialog->setDirectory(folder.Path("pick"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(QStringLiteral("\"q.txt\" \"p.txt\""));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    form.Btn_Browse->click();
    QCOMPARE(form.FileList(), QStringList({q, p}));
    QVERIFY(WaitForRunEnd(form));
    const QString text = form.RichEdit1->CopyText();
    QVERIFY(text.indexOf(NameLine(q)) < text.indexOf(NameLine(p)));
}

// A typed name that names nothing goes to the run as it is, alone or beside a
// picked file, with Enter or the Open button (kept enabled while a name is
// typed); the run reports it as it reports a missing command-line path.
void FormMainFlowTest::browseTakesTypedNamesThatNameNothing() {
    Folder folder;
    const QString existing = folder.Write("pick/a.txt", small_);
    const QString missing = folder.Path("pick/a");
    const struct {
        QString typed;
        bool withButton;
        QStringList list;
    } cases[] = {{QStringLiteral("a"), false, {missing}},
                 {QStringLiteral("\"a\" \"a.txt\""), true, {missing, existing}}};
    for (const auto& c : cases) {
        ProbeForm form;
        bool openEnabled = false;
        QTimer::singleShot(0, &form, [&] {
            QFileDialog* dialog = form.OpenDialog1;
            dialog->setDirectory(folder.Path("pick"));
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            QVERIFY(name && buttons);
            // Typed with the focus in the field: Qt then leaves the text alone
            // when it selects the names it finds in its list.
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            name->setFocus();
            QVERIFY(name->hasFocus());
            name->setText(c.typed);
            QPushButton* open = buttons->button(QDialogButtonBox::Open);
            openEnabled = open->isEnabled();
            if (c.withButton) open->click();
            else QTest::keyClick(name, Qt::Key_Return);
            if (dialog->isVisible()) dialog->reject();  // refused: the test fails below
        });
        form.Btn_Browse->click();
        QVERIFY(openEnabled);
        QCOMPARE(form.FileList(), c.list);
        QVERIFY(WaitForRunEnd(form));
        const QString text = form.RichEdit1->CopyText();
        QVERIFY(text.startsWith(QStringLiteral("打开失败：") + missing +
                                QStringLiteral("\r\n错误原因：No such file or directory\r\n")));
        QCOMPARE(text.contains(NameLine(existing)), c.list.size() == 2);
    }
}

// A path typed into Browse's name field and confirmed: Qt's file model may
// answer the field's folder only afterwards, and completes the field again
// (complete() here stands for that); its list must not pop up over the
// window once the dialog is gone. Nor does a list still up outlive the dialog.
void FormMainFlowTest::browseCompletionClosesWithTheDialog() {
    Folder folder;
    const QString picked = folder.Write("pick/alpha.txt", small_);
    ProbeForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* name = form.OpenDialog1->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name && name->completer());
    QWidget* popup = name->completer()->popup();
    bool shownWithDialog = false;
    QTimer::singleShot(0, &form, [&] {
        name->completer()->complete();
        shownWithDialog = popup->isVisible();
        name->setText(picked);
        QMetaObject::invokeMethod(form.OpenDialog1, "accept");
    });
    form.Btn_Browse->click();
    QCOMPARE(form.FileList(), QStringList{picked});
    QVERIFY(shownWithDialog);
    QVERIFY(!popup->isVisible());

    name->completer()->complete();
    QVERIFY(QTest::qWaitFor([&] { return !popup->isVisible(); }));
    QVERIFY(WaitForRunEnd(form));
    QVERIFY(!popup->isVisible());
}

// A close request while the dialog is open cancels the dialog, leaves the list
// alone and is carried out once the handler has returned.
void FormMainFlowTest::closeWhileBrowseDialogIsOpen() {
    Folder folder;
    const QString earlier = folder.Write("earlier", small_);
    ProbeForm form({earlier});
    QVERIFY(WaitForRunEnd(form));
    form.show();
    QTimer::singleShot(0, &form, [&] {
        QVERIFY(form.OpenDialog1->isVisible());
        form.close();
        QVERIFY(form.isVisible());  // held until the handler is done
    });
    form.Btn_Browse->click();
    QVERIFY(!form.OpenDialog1->isVisible());
    QCOMPARE(form.FileList(), QStringList{earlier});
    QVERIFY(QTest::qWaitFor([&] { return !form.isVisible(); }));
    QVERIFY(form.FileList().isEmpty());
}

// Closing waits for the run, which ends with its stop line while the list is
// still there; a second close request during the wait is held, not repeated.
void FormMainFlowTest::closeDuringRunEndsRunBeforeListIsReleased() {
    Folder folder;
    // Files of two chunks, so the run lasts longer than the UI thread ever
    // takes to see a queued close.
    const QByteArray twoChunks(qsizetype(ReadChunkSize) * 2, 'q');
    const QStringList files = {folder.Write("c1", twoChunks), folder.Write("c2", twoChunks),
                               folder.Write("c3", twoChunks), folder.Write("c4", twoChunks)};
    ProbeForm form(files);
    form.show();
    qsizetype listAtRunEnd = -1;
    form.onRunEnd = [&](THashThread&) { listAtRunEnd = form.FileList().size(); };
    form.onAppend = [&](THashThread& thread) {
        if (thread.FileIndex() != 0) return;
        QMetaObject::invokeMethod(&form, &QWidget::close, Qt::QueuedConnection);
        QMetaObject::invokeMethod(&form, &QWidget::close, Qt::QueuedConnection);
    };
    QVERIFY(QTest::qWaitFor([&] { return !form.isVisible(); }));
    QCOMPARE(listAtRunEnd, files.size());
    QVERIFY(!form.WorkerRunning());
    QVERIFY(form.FileList().isEmpty());
    const QString text = form.RichEdit1->CopyText();
    QVERIFY(text.endsWith(StopLine + QStringLiteral("\r\n")));
    // The stop is seen before the next read: in the second file or the third.
    QVERIFY(!text.contains(NameLine(files[3])));
    QTest::qWait(50);
    QVERIFY(!form.isVisible());
}

// A close request that arrives during a drop's walk ends the walk at its next
// entry; no run starts and the close is carried out afterwards.
void FormMainFlowTest::closeDuringWalkEndsWalkAndStartsNoRun() {
    Folder folder;
    for (int i = 0; i < 200; ++i) folder.Write(QStringLiteral("many/f%1").arg(i), small_);
    ProbeForm form;
    form.show();
    QMetaObject::invokeMethod(&form, &QWidget::close, Qt::QueuedConnection);
    form.WMDropFiles({QUrl::fromLocalFile(folder.Path("many"))});
    QVERIFY(form.FileList().size() < 200);
    QVERIFY(!form.WorkerRunning());
    QVERIFY(!form.RichEdit1->isEnabled());
    QVERIFY(QTest::qWaitFor([&] { return !form.isVisible(); }));
    QVERIFY(form.FileList().isEmpty());
}

// The bars as the hand-offs set them: a file that cannot be opened counts as
// done, and an empty file makes no progress hand-off.
void FormMainFlowTest::progressBarsFollowRun() {
    Folder folder;
    const QString data = folder.Write("data", small_);
    const QString empty = folder.Write("empty", {});
    ProbeForm form({data, folder.Path("nothing"), empty});
    QVERIFY(WaitForRunEnd(form));
    QCOMPARE(form.PrBar_Cur->value(), 100);
    QCOMPARE(form.PrBar_Total->value(), 67);  // Round(100 / 3 * 1 + 100 / 3)
}

// As an ordinary user: a sub-folder without rights is reported in its place
// with the system's reason, and a tree deeper than a path can name is hashed
// whole, deepest folder first.
void FormMainFlowTest::unreadableAndDeepFoldersAreAccountedFor() {
    Folder folder;
    chmod(QFile::encodeName(folder.Path()).constData(), 0755);
    const QString a1 = folder.Write("a/a1", small_);
    folder.Write("b/b1", small_);
    const QString locked = folder.Path("b");
    QCOMPARE(chmod(QFile::encodeName(locked).constData(), 0), 0);
    const quorva::test::DeepTree tree(folder.MakeFolder("deep"));
    ProbeForm form;
    {
        const quorva::test::UnprivilegedScope nobody;
        form.WMDropFiles({QUrl::fromLocalFile(folder.Path())});
        QVERIFY(WaitForRunEnd(form));
    }
    const QString text = form.RichEdit1->CopyText();
    QVERIFY(text.startsWith(NameLine(a1)));
    qsizetype at = text.indexOf(QStringLiteral("打开失败：") + locked + QStringLiteral("\r\n错误原因：Permission denied\r\n"));
    QVERIFY(at > 0);
    QString path = folder.Path("deep");
    QStringList paths;
    for (int level = 1; level <= quorva::test::DeepTree::kDepth; ++level) {
        path += u'/' + QString::fromLatin1(quorva::test::DeepTree::Name(level));
        paths.prepend(path + QStringLiteral("/f"));
    }
    for (int level = quorva::test::DeepTree::kDepth; level >= 1; --level) {
        const qsizetype block = text.indexOf(NameLine(paths.takeFirst()), at);
        QVERIFY2(block > at, qPrintable(QString::number(level)));
        const QByteArray md5 = QCryptographicHash::hash(quorva::test::DeepTree::Content(level),
                                                        QCryptographicHash::Md5).toHex().toUpper();
        const qsizetype next = text.indexOf(QStringLiteral("文件名称："), block + 1);
        at = text.indexOf(QStringLiteral("MD5     ：") + QString::fromLatin1(md5), block);
        QVERIFY2(at > block && (next < 0 || at < next), qPrintable(QString::number(level)));
    }
    QCOMPARE(Count(text, QStringLiteral("打开失败")), 1);
}

// A FIFO, a socket and a device, met in a dropped folder or dropped
// themselves, each get the open-failure block naming what it is; the run goes
// on to the file after them.
void FormMainFlowTest::streamsAndSocketsAreNamedForWhatTheyAre() {
    Folder folder;
    const QString fifo = folder.Path("in/fifo");
    const QString socket = folder.Path("in/socket");
    const QString last = folder.Write("in/z.txt", small_);
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(quorva::test::MakeUnixSocket(socket));
    const QString droppedSocket = folder.Path("dropped-socket");
    QVERIFY(quorva::test::MakeUnixSocket(droppedSocket));
    ProbeForm form;
    form.WMDropFiles({QUrl::fromLocalFile(folder.Path("in")), QUrl::fromLocalFile(droppedSocket),
                      QUrl::fromLocalFile(QStringLiteral("/dev/null"))});
    QVERIFY(WaitForRunEnd(form));
    const QString text = form.RichEdit1->CopyText();
    const auto failure = [](const QString& path, const char* reason) {
        return QStringLiteral("打开失败：") + path + QStringLiteral("\r\n错误原因：") + QString::fromLatin1(reason) +
               QStringLiteral("\r\n");
    };
    for (const QString& expected : {failure(fifo, "Is a FIFO"), failure(socket, "Is a socket"),
                                    failure(droppedSocket, "Is a socket"),
                                    failure(QStringLiteral("/dev/null"), "Is a character device")})
        QVERIFY2(text.contains(expected), qPrintable(expected));
    QVERIFY(text.contains(NameLine(last)));
    QVERIFY(!text.contains(QStringLiteral("No such device or address")));
}

namespace {

// The FUSE store of bench/ over a folder, every read answered with EINTR (a
// network store's fault): a read of it retries for ever unless cancelled.
class InterruptingStore {
public:
    explicit InterruptingStore(const QString& source, const QString& mountPoint) : mountPoint_(mountPoint) {
        const QString store = QCoreApplication::applicationDirPath() + QStringLiteral("/slow_store");
        if (!QFileInfo::exists(store) || !QFileInfo::exists(QStringLiteral("/dev/fuse"))) return;
        process_.start(store, {QStringLiteral("--delay-ms"), QStringLiteral("20"), QStringLiteral("--reads-interrupted"),
                               source, mountPoint});
        mounted_ = process_.waitForStarted() && QTest::qWaitFor([&] { return IsMounted(); }, 10000);
    }
    ~InterruptingStore() {
        if (process_.state() == QProcess::NotRunning) return;
        QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), mountPoint_});
        if (!process_.waitForFinished(10000)) process_.kill();
        process_.waitForFinished();
    }
    bool Mounted() const { return mounted_; }

private:
    bool IsMounted() const {
        QFile mounts(QStringLiteral("/proc/self/mounts"));
        return mounts.open(QIODevice::ReadOnly) && mounts.readAll().contains(" " + QFile::encodeName(mountPoint_) + " ");
    }

    QString mountPoint_;
    QProcess process_;
    bool mounted_ = false;
};

}  // namespace

// A file whose reads keep failing with EINTR holds the run in its read loop,
// where the stop request is not looked at: Stop, and closing the window, end
// the run all the same, and the next run reads as usual.
void FormMainFlowTest::stopAndExitEndReadsThatNeverEnd_data() {
    QTest::addColumn<bool>("close");
    QTest::newRow("Stop") << false;
    QTest::newRow("Exit") << true;
}

void FormMainFlowTest::stopAndExitEndReadsThatNeverEnd() {
    QFETCH(bool, close);
    Folder folder;
    folder.Write("source/stuck.bin", QByteArray(200000, 'x'));
    const QString good = folder.Write("good.txt", small_);
    QDir().mkpath(folder.Path("mount"));
    InterruptingStore store(folder.Path("source"), folder.Path("mount"));
    if (!store.Mounted()) QSKIP("the FUSE store cannot be mounted here");
    ProbeForm form;
    form.show();
    form.WMDropFiles({QUrl::fromLocalFile(folder.Path("mount/stuck.bin"))});
    QVERIFY(QTest::qWaitFor([&] { return form.WorkerRunning() && form.Btn_Stop->isEnabled(); }, 10000));
    if (close) {
        QVERIFY(form.close());
        QVERIFY(!form.WorkerRunning());
        return;
    }
    form.Btn_Stop->click();
    QVERIFY(WaitForRunEnd(form));
    // The stuck file's block ends as any stopped file's does, with no checksums;
    // or, where its reads' own bound of interrupted tries ran out before the
    // Stop was seen, with the read failure that bound gives. Either way the run
    // ended without waiting for reads that never succeed.
    const QString stopped = form.RichEdit1->CopyText();
    const bool endedByStop = stopped.endsWith(StopLine + QStringLiteral("\r\n"));
    const bool endedByBound = stopped.contains(QStringLiteral("读取失败：")) &&
                              stopped.endsWith(QStringLiteral("错误原因：Interrupted system call\r\n"));
    QVERIFY2(endedByStop || endedByBound, qPrintable(stopped.right(300)));
    QVERIFY(!stopped.contains(QStringLiteral("MD5")));
    // The cancel is over with the next run: its waits wait again.
    form.WMDropFiles({QUrl::fromLocalFile(good)});
    QVERIFY(!quorva::BlockingIoCancelled());
    QVERIFY(WaitForRunEnd(form));
    QVERIFY(form.RichEdit1->CopyText().contains(NameLine(good)));
    QVERIFY(form.RichEdit1->CopyText().contains(QStringLiteral("MD5     ：")));
}

QTEST_MAIN(FormMainFlowTest)
#include "form_main_flow_test.moc"
