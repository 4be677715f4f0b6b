// The pane's line store: rows, line-break folding, removal and the two output
// forms (Copy's lines and a saved file's characters).
#include "window/results_text.h"

#include <QTest>

using namespace quorva;

class TestResultsText : public QObject {
    Q_OBJECT
private:
    static QStringList Rows(const ResultsText& text) {
        QStringList rows;
        for (qsizetype row = 0; row < text.RowCount(); ++row) rows << text.Row(row).toString();
        return rows;
    }
    static QString Saved(const ResultsText& text, qsizetype chunk) {
        QString saved;
        text.ForEachCrLfPiece(chunk, [&](QStringView piece) { saved += piece; });
        return saved;
    }

private slots:
    void appendFoldsLineBreaks_data() {
        QTest::addColumn<QString>("appended");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("finalEmptyLine");
        QTest::newRow("empty") << QString() << QStringList{""} << true;
        QTest::newRow("one line without break") << "abc" << QStringList{"abc"} << false;
        QTest::newRow("CR LF pairs") << "a\r\nb\r\n" << QStringList{"a", "b", ""} << true;
        QTest::newRow("lone CR") << "a\rb" << QStringList{"a", "b"} << false;
        QTest::newRow("LF") << "a\nb" << QStringList{"a", "b"} << false;
        QTest::newRow("CR CR LF") << "a\r\r\nb" << QStringList{"a", "", "b"} << false;
        QTest::newRow("only breaks") << "\r\n\r\n" << QStringList{"", "", ""} << true;
    }
    void appendFoldsLineBreaks() {
        QFETCH(QString, appended);
        QFETCH(QStringList, rows);
        QFETCH(bool, finalEmptyLine);
        ResultsText text;
        text.Append(appended);
        QCOMPARE(Rows(text), rows);
        QCOMPARE(text.HasFinalEmptyLine(), finalEmptyLine);
    }

    // Rows and positions stay in step across appends made in pieces.
    void rowOfPositionAcrossAppends() {
        ResultsText text;
        text.Append(u"ab\r\n");
        text.Append(u"\r\ncd");
        text.Append(u"e\r\n");  // "ab\n\ncde\n"
        QCOMPARE(Rows(text), (QStringList{"ab", "", "cde", ""}));
        const QList<qsizetype> rowOf{0, 0, 0, 1, 2, 2, 2, 2, 3};
        for (qsizetype position = 0; position < rowOf.size(); ++position)
            QCOMPARE(text.RowOfPosition(position), rowOf[position]);
        QCOMPARE(text.RowStart(2), 4);
        QCOMPARE(text.RowLength(2), 3);
    }

    void remove_data() {
        QTest::addColumn<qsizetype>("from");
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<QStringList>("rows");
        // From "ab\ncd\n\nef\n".
        QTest::newRow("inside a row") << qsizetype(3) << qsizetype(1) << QStringList{"ab", "d", "", "ef", ""};
        QTest::newRow("one line break") << qsizetype(2) << qsizetype(1) << QStringList{"abcd", "", "ef", ""};
        QTest::newRow("across rows") << qsizetype(1) << qsizetype(7) << QStringList{"af", ""};
        QTest::newRow("trailing break") << qsizetype(9) << qsizetype(1) << QStringList{"ab", "cd", "", "ef"};
        QTest::newRow("everything") << qsizetype(0) << qsizetype(10) << QStringList{""};
        QTest::newRow("past the end is clamped") << qsizetype(8) << qsizetype(99) << QStringList{"ab", "cd", "", "e"};
        QTest::newRow("nothing") << qsizetype(4) << qsizetype(0) << QStringList{"ab", "cd", "", "ef", ""};
    }
    void remove() {
        QFETCH(qsizetype, from);
        QFETCH(qsizetype, length);
        QFETCH(QStringList, rows);
        ResultsText text;
        text.Append(u"ab\ncd\n\nef\n");
        text.Remove(from, length);
        QCOMPARE(Rows(text), rows);
        QCOMPARE(text.Text(), rows.join(u'\n'));
        // Appending after a removal still indexes the new rows correctly.
        text.Append(u"x\ny");
        QCOMPARE(Rows(text), (rows.mid(0, rows.size() - 1) << rows.last() + "x" << "y"));
    }

    void outputs_data() {
        QTest::addColumn<QString>("appended");
        QTest::addColumn<QString>("copied");
        QTest::addColumn<QString>("saved");
        QTest::newRow("empty") << QString() << QString() << QString();
        QTest::newRow("block and its empty line") << "a\r\nb\r\n\r\n" << "a\r\nb\r\n\r\n" << "a\r\nb\r\n\r\n";
        // A Delete can leave text without a final line break: Copy still ends
        // every line with CR LF, a saved file holds the text as it stands.
        QTest::newRow("no final break") << "a\r\nb" << "a\r\nb\r\n" << "a\r\nb";
        QTest::newRow("empty lines only") << "\n\n" << "\r\n\r\n" << "\r\n\r\n";
    }
    void outputs() {
        QFETCH(QString, appended);
        QFETCH(QString, copied);
        QFETCH(QString, saved);
        ResultsText text;
        text.Append(appended);
        QCOMPARE(text.LinesWithCrLf(), copied);
        for (qsizetype chunk : {1, 2, 3, 64}) QCOMPARE(Saved(text, chunk), saved);
    }

    // Every piece ends at a line break or the text's end, so a piece never
    // splits a surrogate pair or a CR LF, and together they are the whole text.
    void piecesEndAtLineBreaks() {
        ResultsText text;
        for (int i = 0; i < 50; ++i) text.Append(QStringLiteral("行%1 \U0001F600\r\n").arg(i));
        QStringList pieces;
        text.ForEachCrLfPiece(40, [&](QStringView piece) { pieces << piece.toString(); });
        QVERIFY(pieces.size() > 1);
        for (const QString& piece : pieces) QVERIFY(piece.endsWith(u"\r\n"));
        const QString joined = pieces.join(QString());
        QCOMPARE(joined, text.LinesWithCrLf());
    }
};

QTEST_GUILESS_MAIN(TestResultsText)
#include "results_text_test.moc"
