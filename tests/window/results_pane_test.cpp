// The pane as a widget: the append rule, Copy, scrolling, selection by keys
// and mouse, Delete, the selection hidden without focus, and the popup menu's
// states in the real window, opened from the keyboard at the caret.
#include "tests/support/pane_fixture.h"

#include "window/form_main.h"
#include "window/results_pane.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace quorva;

using panetest::Block;

class TestResultsPane : public QObject {
    Q_OBJECT
private:
    QTemporaryDir config_;

    static bool HasColour(const QImage& image, QColor colour) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == colour) return true;
        return false;
    }

private slots:
    void initTestCase() {
        // The window reads its options from the per-user hive: keep it in a scratch folder.
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    }

    // Blocks appended in turn, with a Delete of the last `cut` characters
    // before the last block, give this text.
    void appendRule_data() {
        QTest::addColumn<QStringList>("blocks");
        QTest::addColumn<int>("cut");
        QTest::addColumn<QString>("text");
        QTest::newRow("one block") << QStringList{"A\r\nB\r\n"} << 0 << "A\nB\n\n";
        QTest::newRow("blocks separated by an empty line")
            << QStringList{"A\r\n", "B\r\n", "C\r\n"} << 0 << "A\n\nB\n\nC\n\n";
        // A Delete that removed the trailing line breaks: the next block starts
        // right after the remaining text, and no empty line follows it.
        QTest::newRow("after Delete of the final breaks")
            << QStringList{"A\r\n", "B\r\n"} << 2 << "A\nB\n";
        QTest::newRow("after Delete of one final break")
            << QStringList{"A\r\n", "B\r\n"} << 1 << "A\nB\n\n";
        QTest::newRow("lone CR in a block") << QStringList{"A\rB\r\n"} << 0 << "A\nB\n\n";
    }
    void appendRule() {
        QFETCH(QStringList, blocks);
        QFETCH(int, cut);
        QFETCH(QString, text);
        ResultsPane pane;
        for (qsizetype i = 0; i + 1 < blocks.size(); ++i) pane.AppendBlock(blocks[i]);
        pane.SetSelection(pane.Text().Length() - cut, pane.Text().Length());
        pane.DeleteSelection();
        pane.AppendBlock(blocks.last());
        QCOMPARE(pane.toPlainText(), text);
        QCOMPARE(pane.CaretPosition(), text.size());
        QCOMPARE(pane.SelectionLength(), 0);
    }

    // The blocks after the one that followed a Delete are separated again.
    void appendAfterDeleteThenMore() {
        ResultsPane pane;
        pane.AppendBlock(u"A\r\n"_qs);
        pane.SetSelection(1, 3);
        pane.DeleteSelection();
        pane.AppendBlock(u"B\r\n"_qs);
        pane.AppendBlock(u"C\r\n"_qs);
        pane.AppendBlock(u"D\r\n"_qs);
        QCOMPARE(pane.toPlainText(), u"A\nB\nC\n\nD\n\n"_qs);
    }

    // An append drops what the user selected and scrolled to at once, and
    // shows the end by the next frame; anything that reads the pane's
    // geometry before that frame finds it shown already.
    void appendScrollsToTheEnd() {
        ResultsPane pane;
        pane.resize(479, 185);
        pane.show();
        for (int i = 0; i < 50; ++i) pane.AppendBlock(Block(QStringLiteral("f%1").arg(i), u"00"_qs));
        QScrollBar* vertical = pane.verticalScrollBar();
        QTRY_VERIFY(vertical->maximum() > 0);
        QCOMPARE(vertical->value(), vertical->maximum());
        vertical->setValue(0);
        pane.SetSelection(3, 10);
        pane.AppendBlock(Block(u"last"_qs, u"11"_qs));
        QCOMPARE(pane.SelectionLength(), 0);
        QCOMPARE(pane.CaretPosition(), pane.Text().Length());
        QTRY_COMPARE(vertical->value(), vertical->maximum());
        const int endValue = vertical->value();

        vertical->setValue(0);
        pane.AppendBlock(Block(u"one more"_qs, u"22"_qs));
        const int rows = int(pane.Text().RowCount());
        QCOMPARE(pane.Text().RowOfPosition(pane.CaretPosition()), rows - 1);
        // A key press in the same turn already meets the end in view.
        QTest::keyClick(&pane, Qt::Key_Up, Qt::ShiftModifier);
        QVERIFY(vertical->value() > endValue);
        QCOMPARE(vertical->value(), vertical->maximum());
    }

    void copyText_data() {
        QTest::addColumn<QStringList>("blocks");
        QTest::addColumn<QString>("copied");
        QTest::newRow("empty pane") << QStringList{} << QString();
        QTest::newRow("one block") << QStringList{"文件名称：a.txt\r\nMD5     ：00\r\n"}
                                   << "文件名称：a.txt\r\nMD5     ：00\r\n\r\n";
        QTest::newRow("name outside code page 936 stays intact")
            << QStringList{"文件名称：한국\U0001F600.txt\r\n"} << "文件名称：한국\U0001F600.txt\r\n\r\n";
        QTest::newRow("two blocks") << QStringList{"a\r\n", "b\r\n"} << "a\r\n\r\nb\r\n\r\n";
    }
    void copyText() {
        QFETCH(QStringList, blocks);
        QFETCH(QString, copied);
        ResultsPane pane;
        for (const QString& block : blocks) pane.AppendBlock(block);
        QCOMPARE(pane.CopyText(), copied);
        pane.ClearText();
        QCOMPARE(pane.CopyText(), QString());
    }

    void fontIsASimplifiedChineseFaceAt12Pixels() {
        ResultsPane pane;
        QCOMPARE(pane.font().pixelSize(), 12);
        const QString family = QFontInfo(pane.font()).family();
        QVERIFY2(QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese),
                 qPrintable(family));
    }

    void placeholderLines() {
        ResultsPane pane;
        pane.SetPlaceholderLines();
        QCOMPARE(pane.toPlainText(),
                 QStringLiteral("\n \n\n                    请拖拽文件或者文件夹到这里进行校验 ...\n"));
    }

    // No wrapping: a wide line stays one row and brings the horizontal bar,
    // which goes again with the line.
    void horizontalBarOnlyWhileNeeded() {
        ResultsPane pane;
        pane.resize(479, 185);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        pane.AppendBlock(u"short\r\n"_qs);
        QTRY_VERIFY(!pane.horizontalScrollBar()->isVisible());
        const QString wide = QStringLiteral("文件名称：/") + QString(300, u'x') + QStringLiteral(".iso");
        pane.AppendBlock(wide + QStringLiteral("\r\n"));
        QTRY_VERIFY(pane.horizontalScrollBar()->isVisible());
        QCOMPARE(pane.Text().RowCount(), 5);
        QVERIFY(pane.CopyText().contains(wide + QStringLiteral("\r\n")));
        // Deleting the wide line takes the bar away again, as does Clear.
        const qsizetype wideAt = pane.toPlainText().indexOf(wide);
        pane.SetSelection(wideAt, wideAt + wide.size());
        pane.DeleteSelection();
        QTRY_VERIFY(!pane.horizontalScrollBar()->isVisible());
        pane.AppendBlock(wide);
        QTRY_VERIFY(pane.horizontalScrollBar()->isVisible());
        pane.ClearText();
        QTRY_VERIFY(!pane.horizontalScrollBar()->isVisible());
    }

    // The horizontal range reaches exactly the end of the widest row, whether
    // the row is measured from cached advances or shaped as a whole.
    void horizontalRangeEndsAtTheWidestRow_data() {
        QTest::addColumn<QString>("row");
        QTest::newRow("latin and chinese") << QStringLiteral("文件名称：/tmp/Mixed Case AVAWAY fi fl ") + QString(80, u'x');
        QTest::newRow("combining marks") << QStringLiteral("cafe\u0301 ") + QString(90, u'e') + QStringLiteral("\u0301");
    }
    void horizontalRangeEndsAtTheWidestRow() {
        QFETCH(QString, row);
        ResultsPane pane;
        pane.resize(200, 185);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        pane.AppendBlock(row + QStringLiteral("\r\nshort\r\n"));
        const int wanted = pane.fontMetrics().horizontalAdvance(row);
        // The text margin on both sides and the caret's width stand beside the row.
        QTRY_COMPARE(pane.horizontalScrollBar()->maximum() + pane.viewport()->width() - 2 * 2 - 1, wanted);
    }

    // Delete acts while read-only is lifted for that one step; the keyboard
    // cannot change the read-only text.
    void deleteLiftsReadOnlyForOneStep() {
        ResultsPane pane;
        pane.AppendBlock(u"abc\r\ndef\r\n"_qs);
        QVERIFY(pane.isReadOnly());
        pane.SetSelection(2, 6);
        QTest::keyClick(&pane, Qt::Key_Delete);
        QTest::keyClick(&pane, Qt::Key_X);
        QCOMPARE(pane.toPlainText(), u"abc\ndef\n\n"_qs);
        pane.DeleteSelection();
        QCOMPARE(pane.toPlainText(), u"abf\n\n"_qs);
        QCOMPARE(pane.CaretPosition(), 2);
        QVERIFY(pane.isReadOnly());
        pane.DeleteSelection();  // nothing selected: nothing happens
        QCOMPARE(pane.toPlainText(), u"abf\n\n"_qs);
    }

    // From the caret at position 1 of "ab cd\nefghij\n\n", the keys give this
    // selection (anchor, caret).
    void keyboardSelection_data() {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<qsizetype>("anchor");
        QTest::addColumn<qsizetype>("caret");
        QTest::newRow("Shift+Right") << QKeySequence(Qt::SHIFT | Qt::Key_Right) << qsizetype(1) << qsizetype(2);
        QTest::newRow("Shift+End") << QKeySequence(Qt::SHIFT | Qt::Key_End) << qsizetype(1) << qsizetype(5);
        QTest::newRow("Shift+Down keeps the column") << QKeySequence(Qt::SHIFT | Qt::Key_Down) << qsizetype(1) << qsizetype(7);
        QTest::newRow("Shift+Ctrl+End") << QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_End) << qsizetype(1) << qsizetype(14);
        QTest::newRow("Ctrl+A") << QKeySequence(Qt::CTRL | Qt::Key_A) << qsizetype(0) << qsizetype(14);
        QTest::newRow("Right moves without selecting") << QKeySequence(Qt::Key_Right) << qsizetype(2) << qsizetype(2);
        QTest::newRow("Ctrl+Right to the next word") << QKeySequence(Qt::CTRL | Qt::Key_Right) << qsizetype(3) << qsizetype(3);
        QTest::newRow("Home") << QKeySequence(Qt::Key_Home) << qsizetype(0) << qsizetype(0);
        QTest::newRow("End") << QKeySequence(Qt::Key_End) << qsizetype(5) << qsizetype(5);
        QTest::newRow("Shift+Home") << QKeySequence(Qt::SHIFT | Qt::Key_Home) << qsizetype(1) << qsizetype(0);
        QTest::newRow("Ctrl+End") << QKeySequence(Qt::CTRL | Qt::Key_End) << qsizetype(14) << qsizetype(14);
        QTest::newRow("Ctrl+Home") << QKeySequence(Qt::CTRL | Qt::Key_Home) << qsizetype(0) << qsizetype(0);
        QTest::newRow("Shift+Ctrl+Home") << QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Home) << qsizetype(1) << qsizetype(0);
    }
    void keyboardSelection() {
        QFETCH(QKeySequence, keys);
        QFETCH(qsizetype, anchor);
        QFETCH(qsizetype, caret);
        ResultsPane pane;
        pane.AppendBlock(u"ab cd\r\nefghij\r\n"_qs);
        pane.SetSelection(1, 1);
        QTest::keySequence(&pane, keys);
        QCOMPARE(pane.SelectionStart(), std::min(anchor, caret));
        QCOMPARE(pane.CaretPosition(), caret);
    }

    // Shift+Down through a shorter row comes back to the starting column.
    void verticalMovesKeepTheColumn() {
        ResultsPane pane;
        pane.AppendBlock(u"abcdef\r\nab\r\nabcdef\r\n"_qs);
        pane.SetSelection(5, 5);
        QTest::keyClick(&pane, Qt::Key_Down);
        QCOMPARE(pane.CaretPosition(), 9);  // end of "ab"
        QTest::keyClick(&pane, Qt::Key_Down);
        QCOMPARE(pane.CaretPosition(), 15);
    }

    void copySelectionUsesCrLf() {
        ResultsPane pane;
        pane.AppendBlock(u"ab\r\ncd\r\n"_qs);
        pane.SetSelection(1, 4);
        QTest::keySequence(&pane, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"b\r\nc"_qs);
        QCOMPARE(pane.SelectedText(), u"b\nc"_qs);
    }

    void mouseSelection() {
        ResultsPane pane;
        pane.resize(479, 185);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        const QString md5 = QStringLiteral("0B1F7E6B2C2C53E1B11E5AD1D36EF46B");
        pane.AppendBlock(QStringLiteral("文件名称：a.iso\r\nMD5     ：") + md5 + QStringLiteral("\r\n"));
        const int lineHeight = pane.fontMetrics().lineSpacing();
        const QPoint inDigest(pane.fontMetrics().horizontalAdvance(QStringLiteral("MD5     ：0B1F")), lineHeight * 3 / 2);
        QTest::mouseDClick(pane.viewport(), Qt::LeftButton, {}, inDigest);
        QCOMPARE(pane.SelectedText(), md5);

        // Press at the very start, drag to the second row: the first row and its break.
        QTest::mousePress(pane.viewport(), Qt::LeftButton, {}, QPoint(0, lineHeight / 2));
        QMouseEvent move(QEvent::MouseMove, QPointF(0, lineHeight * 3 / 2),
                         pane.viewport()->mapToGlobal(QPointF(0, lineHeight * 3 / 2)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pane.viewport(), &move);
        QTest::mouseRelease(pane.viewport(), Qt::LeftButton, {}, QPoint(0, lineHeight * 3 / 2));
        QCOMPARE(pane.SelectedText(), u"文件名称：a.iso\n"_qs);
    }

    // The selection shows only while the pane has the focus.
    void selectionHiddenWithoutFocus() {
        QWidget top;
        auto* layout = new QVBoxLayout(&top);
        auto* pane = new ResultsPane;
        auto* edit = new QLineEdit;
        layout->addWidget(pane);
        layout->addWidget(edit);
        top.show();
        QVERIFY(QTest::qWaitForWindowActive(&top));
        pane->AppendBlock(u"selected text\r\n"_qs);
        pane->SelectAllText();
        const QColor highlight = pane->palette().color(QPalette::Active, QPalette::Highlight);
        pane->setFocus();
        QTRY_VERIFY(pane->hasFocus());
        QVERIFY(HasColour(pane->viewport()->grab().toImage(), highlight));
        edit->setFocus();
        QTRY_VERIFY(!pane->hasFocus());
        QVERIFY(!HasColour(pane->viewport()->grab().toImage(),
                           pane->palette().color(QPalette::Inactive, QPalette::Highlight)));
        QVERIFY(!HasColour(pane->viewport()->grab().toImage(), highlight));
    }

    // In the window: Copy and Delete follow the selection, Select all stays
    // enabled, and the menu's commands act on the pane without touching the
    // Clear, Copy and Save buttons.
    void popupMenuInTheWindow() {
        TFormMain form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        ResultsPane* pane = form.RichEdit1;
        auto* menu = form.findChild<QMenu*>(QStringLiteral("PopupMenu1"));
        QVERIFY(menu);
        pane->ClearText();
        pane->setEnabled(true);
        pane->AppendBlock(u"one\r\ntwo\r\n"_qs);

        auto popupStates = [&] {
            emit pane->customContextMenuRequested(QPoint(5, 5));
            const QString states = QString::number(form.Pop_Copy->isEnabled()) +
                                   QString::number(form.Pop_Clear->isEnabled()) +
                                   QString::number(form.Pop_All->isEnabled());
            menu->hide();
            return states;
        };
        QCOMPARE(popupStates(), u"001"_qs);
        pane->SetSelection(0, 4);
        QCOMPARE(popupStates(), u"111"_qs);

        const bool saveEnabled = form.Btn_Save->isEnabled();
        form.Pop_Clear->trigger();
        QCOMPARE(pane->toPlainText(), u"two\n\n"_qs);
        QCOMPARE(form.Btn_Save->isEnabled(), saveEnabled);
        QCOMPARE(popupStates(), u"001"_qs);
        form.Pop_All->trigger();
        QCOMPARE(pane->SelectedText(), u"two\n\n"_qs);
        QCOMPARE(popupStates(), u"111"_qs);
        form.Pop_Copy->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), u"two\r\n\r\n"_qs);
    }

    // The keyboard's requests for the menu open it once, just below the caret,
    // which is brought into view first; a disabled pane opens none.
    void keyboardOpensThePopupAtTheCaret_data() {
        QTest::addColumn<QString>("request");
        for (const char* request : {"Shift+F10", "Menu key", "context-menu event", "screen reader"})
            QTest::newRow(request) << QString::fromLatin1(request);
    }

    void keyboardOpensThePopupAtTheCaret() {
        QFETCH(QString, request);
        TFormMain form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        ResultsPane* pane = form.RichEdit1;
        int requests = 0;
        connect(pane, &QWidget::customContextMenuRequested, this, [&] { ++requests; });
        const auto ask = [&] {
            if (request == u"Shift+F10"_qs) {
                QTest::keyClick(pane, Qt::Key_F10, Qt::ShiftModifier);
            } else if (request == u"Menu key"_qs) {
                QTest::keyClick(pane, Qt::Key_Menu);
            } else if (request == u"context-menu event"_qs) {
                // X11 sends this for the Menu key, at the pointer or the pane's middle.
                QContextMenuEvent event(QContextMenuEvent::Keyboard, pane->rect().center(),
                                        pane->mapToGlobal(pane->rect().center()));
                QApplication::sendEvent(pane, &event);
            } else {
                QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(pane);
                QAccessibleActionInterface* actions = accessible->actionInterface();
                QVERIFY(actions);
                QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()) ==
                        pane->isEnabled());
                QCOMPARE(actions->keyBindingsForAction(QAccessibleActionInterface::showMenuAction()),
                         QStringList{QKeySequence(Qt::SHIFT | Qt::Key_F10).toString(QKeySequence::NativeText)});
                actions->doAction(QAccessibleActionInterface::showMenuAction());
            }
        };

        ask();  // before the first run
        QCOMPARE(requests, 0);
        QVERIFY(!form.PopupMenu1->isVisible());

        pane->ClearText();
        pane->setEnabled(true);
        for (int i = 0; i < 40; ++i) pane->AppendBlock(QStringLiteral("line %1\r\n").arg(i));
        pane->setFocus();
        pane->SetSelection(12, 12);  // on the second row, out of view after the appends
        pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum());
        ask();
        QCOMPARE(requests, 1);
        QVERIFY(form.PopupMenu1->isVisible());
        const QRect caret = pane->CharacterRect(12);
        QVERIFY(pane->viewport()->rect().contains(caret));
        QCOMPARE(form.PopupMenu1->pos(), pane->viewport()->mapToGlobal(QPoint(caret.left(), caret.bottom() + 1)));
        form.PopupMenu1->hide();
    }
};

QTEST_MAIN(TestResultsPane)
#include "results_pane_test.moc"
