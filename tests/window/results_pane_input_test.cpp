// The pane's text-view habits, with Qt's own plain-text view as the model:
// PageUp and PageDown move view and caret together, double and triple clicks
// take words and lines (and a drag after them extends by words and lines), a
// drag held outside the view keeps scrolling.
#include "window/results_pane.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

using namespace quorva;

namespace {

// A pane showing exactly ten full rows of one block of the given lines: with
// the empty line behind the block and the final empty row, lines + 2 rows.
void ShowTenRows(ResultsPane& pane, int lines) {
    QString text;
    for (int i = 0; i < lines; ++i) text += QStringLiteral("line %1\r\n").arg(i);
    pane.AppendBlock(text);
    pane.resize(300, 10 * pane.fontMetrics().lineSpacing() + 2 * pane.frameWidth() + 3);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    pane.SetSelection(0, 0);
    pane.verticalScrollBar()->setValue(0);
}

// "caret row/top row" after each step.
QString Where(const ResultsPane& pane) {
    return QStringLiteral("%1/%2").arg(pane.Text().RowOfPosition(pane.CaretPosition())).arg(pane.verticalScrollBar()->value());
}

void DragTo(QWidget* viewport, QPoint point) {
    QMouseEvent move(QEvent::MouseMove, QPointF(point), viewport->mapToGlobal(QPointF(point)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
}

}  // namespace

class TestResultsPaneInput : public QObject {
    Q_OBJECT
private slots:
    // 26 rows, ten in view. Qt's plain-text view with 26 lines
    // gives the same series one row lower, its document margin pushing the
    // caret's screen row down by one: 13/10 19/16 25/16 25/16 8/6 2/0 0/0 0/0.
    void pageKeysMoveViewAndCaretTogether() {
        ResultsPane pane;
        ShowTenRows(pane, 24);
        QTest::keyClick(&pane, Qt::Key_Down);
        QTest::keyClick(&pane, Qt::Key_Down);
        QStringList steps;
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(&pane, Qt::Key_PageDown);
            steps << Where(pane);
        }
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(&pane, Qt::Key_PageUp);
            steps << Where(pane);
        }
        QCOMPARE(steps.join(u' '), u"12/10 18/16 25/16 25/16 8/6 2/0 0/0 0/0"_qs);

        // Shift selects the page; a move by other keys forgets the screen row.
        QTest::keyClick(&pane, Qt::Key_PageDown, Qt::ShiftModifier);
        QCOMPARE(Where(pane), u"12/10"_qs);
        QCOMPARE(pane.SelectionStart(), 0);
        QTest::keyClick(&pane, Qt::Key_Down);
        QTest::keyClick(&pane, Qt::Key_PageUp);
        QCOMPARE(Where(pane), u"3/0"_qs);
    }

    void tripleClickSelectsTheLineWithItsBreak() {
        ResultsPane pane;
        ShowTenRows(pane, 3);
        const QPoint onRow1(10, pane.fontMetrics().lineSpacing() * 3 / 2);
        QTest::mouseDClick(pane.viewport(), Qt::LeftButton, {}, onRow1);
        QCOMPARE(pane.SelectedText(), u"line"_qs);
        QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, onRow1);
        QCOMPARE(pane.SelectedText(), u"line 1\n"_qs);

        // A press after the double-click time is an ordinary click.
        QTest::mouseDClick(pane.viewport(), Qt::LeftButton, {}, onRow1);
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, onRow1);
        QCOMPARE(pane.SelectionLength(), 0);
    }

    // After a double click a drag takes whole words, after a triple click whole lines.
    void dragExtendsByTheClickedUnit() {
        ResultsPane pane;
        ShowTenRows(pane, 3);
        const int lineHeight = pane.fontMetrics().lineSpacing();
        const QPoint inWord(pane.fontMetrics().horizontalAdvance(u"li"_qs), lineHeight / 2);
        const QPoint inNumberBelow(pane.fontMetrics().horizontalAdvance(u"line "_qs) + 2, lineHeight * 3 / 2);
        QTest::mouseDClick(pane.viewport(), Qt::LeftButton, {}, inWord);
        DragTo(pane.viewport(), inNumberBelow);
        QTest::mouseRelease(pane.viewport(), Qt::LeftButton, {}, inNumberBelow);
        QCOMPARE(pane.SelectedText(), u"line 0\nline 1"_qs);

        QTest::mouseDClick(pane.viewport(), Qt::LeftButton, {}, inNumberBelow);
        QTest::mousePress(pane.viewport(), Qt::LeftButton, {}, inNumberBelow);
        DragTo(pane.viewport(), inWord);
        QTest::mouseRelease(pane.viewport(), Qt::LeftButton, {}, inWord);
        QCOMPARE(pane.SelectedText(), u"line 0\nline 1\n"_qs);
        QCOMPARE(pane.CaretPosition(), 0);
    }

    // Held still below the view, a drag keeps scrolling and selecting; it
    // stops with the release.
    void dragHeldBelowTheViewKeepsScrolling() {
        ResultsPane pane;
        ShowTenRows(pane, 200);
        QTest::mousePress(pane.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        DragTo(pane.viewport(), QPoint(5, pane.viewport()->height() + 10));
        QScrollBar* vertical = pane.verticalScrollBar();
        const int afterMove = vertical->value();
        QVERIFY(QTest::qWaitFor([&] { return vertical->value() >= afterMove + 5; }, 5000));
        QCOMPARE(pane.SelectionStart(), 0);
        QVERIFY(pane.Text().RowOfPosition(pane.CaretPosition()) >= vertical->value() + 9);
        QTest::mouseRelease(pane.viewport(), Qt::LeftButton, {}, QPoint(5, pane.viewport()->height() + 10));
        const int atRelease = vertical->value();
        QTest::qWait(300);
        QCOMPARE(vertical->value(), atRelease);
    }
};

QTEST_MAIN(TestResultsPaneInput)
#include "results_pane_input_test.moc"
