// What assistive technology reads of the pane through Qt's accessibility
// interfaces: role, name and states, the text as it changes, pieces of text
// by characters, words, sentences and lines, caret and selection both ways,
// and character cells on the screen.
#include "tests/support/pane_fixture.h"

#include "window/results_pane.h"
#include "window/results_pane_accessible.h"

#include <QAccessible>
#include <QTest>

using namespace quorva;

using panetest::Block;

namespace {

// Null means no interface exists for the pane or it has no text part, so callers check before use.
// Qt's accessibility cache owns what is returned: never delete it, and don't keep it past the
// pane's life.
QAccessibleTextInterface* TextOf(ResultsPane& pane) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&pane);
    return accessible ? accessible->textInterface() : nullptr;
}

}  // namespace

// Each test builds its own pane, changes it through its own methods, and compares what the Qt
// interface reports with the pane's state, or the reverse for the setters.
class TestResultsPaneAccessible : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the other slots, so it precedes every interface query; Qt
    // caches the interface it first creates for an object.
    void initTestCase() { ResultsPaneAccessible::Install(); }

    void roleNameAndStates() {
        ResultsPane pane;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&pane);
        // A failed QVERIFY returns from the test, which guards the dereferences below.
        QVERIFY(accessible && accessible->textInterface());
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        QCOMPARE(accessible->text(QAccessible::Name), u"校验结果"_qs);
        QVERIFY(accessible->state().readOnly);
        QVERIFY(accessible->state().multiLine);
        // The role stays EditableText although the text can't be typed into; only the states say
        // so.
        QVERIFY(!accessible->state().editable);
    }

    // The text read is the pane's text after every kind of change.
    void textFollowsAppendDeleteAndClear() {
        ResultsPane pane;
        QAccessibleTextInterface* text = TextOf(pane);
        QVERIFY(text);
        pane.SetPlaceholderLines();
        // An end of -1 reads to the end of the text.
        QCOMPARE(text->text(0, -1), pane.toPlainText());
        pane.ClearText();
        pane.AppendBlock(Block(u"a.txt"_qs, u"00"_qs));
        pane.AppendBlock(Block(u"b.txt"_qs, u"11"_qs));
        QCOMPARE(text->text(0, -1), pane.toPlainText());
        QCOMPARE(text->characterCount(), pane.toPlainText().size());
        pane.SetSelection(2, 20);
        pane.DeleteSelection();
        QCOMPARE(text->text(0, text->characterCount()), pane.toPlainText());
        // The end offset is exclusive: 3 to 7 is four characters, hence mid(3, 4).
        QCOMPARE(text->text(3, 7), pane.toPlainText().mid(3, 4));
        pane.ClearText();
        QCOMPARE(text->characterCount(), 0);
        QCOMPARE(text->text(0, -1), QString());
    }

    // Pieces of "文件名称：a b.iso\nMD5     ：0B1F\n\n" (rows start at 0, 13, 27
    // and 28, the final empty row). which: -1 before, 0 at, +1 after.
    void pieces_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("piece");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        const int line = QAccessible::LineBoundary, word = QAccessible::WordBoundary;
        // A line piece includes its break: the break is character 12, so the exclusive end is 13.
        QTest::newRow("line at") << line << 0 << 5 << "文件名称：a b.iso\n" << 0 << 13;
        QTest::newRow("line before") << line << -1 << 15 << "文件名称：a b.iso\n" << 0 << 13;
        QTest::newRow("line after") << line << 1 << 5 << "MD5     ：0B1F\n" << 13 << 27;
        // Offset 28 equals the text length and is still valid: it yields the empty last row as 28
        // to 28, whereas a piece that doesn't exist yields -1 and -1.
        QTest::newRow("line at the end") << line << 0 << 28 << "" << 28 << 28;
        QTest::newRow("line before the end") << line << -1 << 28 << "\n" << 27 << 28;
        QTest::newRow("no line before the first") << line << -1 << 3 << "" << -1 << -1;
        QTest::newRow("no line after the end") << line << 1 << 28 << "" << -1 << -1;
        // Qt's stock answer never returns for this one.
        QTest::newRow("word at the very start") << word << 0 << 0 << "文" << 0 << 1;
        QTest::newRow("word at") << word << 0 << 14 << "MD5" << 13 << 16;
        // A run of spaces is a piece of its own, here the five from 16 up to 21.
        QTest::newRow("word after") << word << 1 << 14 << "     " << 16 << 21;
        QTest::newRow("word before, across the break") << word << -1 << 13 << "\n" << 12 << 13;
        QTest::newRow("character") << int(QAccessible::CharBoundary) << 0 << 4 << "：" << 4 << 5;
        // A sentence is expected to be the whole row with its break, just as for a line.
        QTest::newRow("sentence") << int(QAccessible::SentenceBoundary) << 0 << 20 << "MD5     ：0B1F\n" << 13 << 27;
        QTest::newRow("everything") << int(QAccessible::NoBoundary) << 0 << 3
                                    << "文件名称：a b.iso\nMD5     ：0B1F\n\n" << 0 << 28;
        // One past the length of 28, so even the "at" query finds nothing.
        QTest::newRow("outside the text") << line << 0 << 29 << "" << -1 << -1;
    }
    void pieces() {
        QFETCH(int, type);
        QFETCH(int, which);
        QFETCH(int, offset);
        QFETCH(QString, piece);
        QFETCH(int, start);
        QFETCH(int, end);
        ResultsPane pane;
        // The pane stores each CR LF as one break and adds an empty line after the block, so the
        // expected text ends in two breaks.
        pane.AppendBlock(u"文件名称：a b.iso\r\nMD5     ：0B1F\r\n"_qs);
        QAccessibleTextInterface* text = TextOf(pane);
        const auto boundary = QAccessible::TextBoundaryType(type);
        // Since -1 is a valid answer, starting from -2 shows that the call really wrote both
        // offsets.
        int from = -2, to = -2;
        const QString actual = which < 0   ? text->textBeforeOffset(offset, boundary, &from, &to)
                               : which > 0 ? text->textAfterOffset(offset, boundary, &from, &to)
                                           : text->textAtOffset(offset, boundary, &from, &to);
        QCOMPARE(actual, piece);
        QCOMPARE(from, start);
        QCOMPARE(to, end);
    }

    // Caret and selection read and set through the interface; a disabled pane
    // (the placeholder) takes no selection, as it takes no click.
    void caretAndSelection() {
        ResultsPane pane;
        pane.AppendBlock(u"ab cd\r\nefghij\r\n"_qs);
        QAccessibleTextInterface* text = TextOf(pane);
        // Anchor 8 and caret 3 make a backward selection: the interface must report its bounds in
        // ascending order, yet place the cursor at 3.
        pane.SetSelection(8, 3);
        QCOMPARE(text->selectionCount(), 1);
        int from = -1, to = -1;
        text->selection(0, &from, &to);
        QCOMPARE(std::pair(from, to), std::pair(3, 8));
        QCOMPARE(text->cursorPosition(), 3);

        text->setSelection(0, 1, 4);
        QCOMPARE(pane.SelectedText(), u"b c"_qs);
        // Leaves nothing selected, so the zero count in the disabled case below can't come from an
        // older selection.
        text->removeSelection(0);
        QCOMPARE(text->selectionCount(), 0);
        text->setCursorPosition(9);
        QCOMPARE(pane.CaretPosition(), 9);

        pane.setEnabled(false);
        text->setSelection(0, 0, 5);
        QCOMPARE(text->selectionCount(), 0);
    }

    // The cell of a character lies on the screen where a click finds it again.
    void characterCellsOnTheScreen() {
        ResultsPane pane;
        pane.resize(300, 120);
        pane.show();
        // Cells are in screen coordinates, so the window has to be on screen before they are
        // measured.
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        pane.AppendBlock(u"文件名称：a.iso\r\nMD5     ：0B1F\r\n"_qs);
        QAccessibleTextInterface* text = TextOf(pane);
        // Row two starts at 11. Offset 26 is the text's end, on the empty last row: no character
        // stands there, yet its cell must still have a size.
        for (int offset : {0, 4, 6, 11, 12, 13, 20, 26}) {
            const QRect cell = text->characterRect(offset);
            QVERIFY2(cell.width() > 0 && cell.height() > 0, qPrintable(QString::number(offset)));
            // One pixel in from the left edge is nearer to this character's start than to the next
            // one's.
            QCOMPARE(text->offsetAtPoint(cell.topLeft() + QPoint(1, cell.height() / 2)), offset);
        }
        const QRect second = text->characterRect(13);
        QVERIFY(second.top() > text->characterRect(0).top());
        // The point lies above and left of the pane itself, where no character can be hit.
        QCOMPARE(text->offsetAtPoint(pane.mapToGlobal(QPoint(-5, -5))), -1);
    }
};

// Supplies main() with the application object widgets need. The .moc include below is required
// because the Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(TestResultsPaneAccessible)
#include "results_pane_accessible_test.moc"
