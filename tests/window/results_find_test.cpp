// Find: the first occurrence from the start, ignoring letter case and white
// space around the compare text; the "no match" box otherwise.
#include "tests/support/pane_fixture.h"

#include "window/results_find.h"
#include "window/results_pane.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace quorva;

using panetest::Block;
using panetest::ModalProbe;

namespace {
// Runs FindInPane on a live pane holding two report blocks and checks the selection it makes, or
// the message box it shows on a miss. The window, pane and edit are made once and shared; init
// refills the pane and puts the focus back in the edit before each case. A ModalProbe has to exist
// before each search, because it records and closes a box that would otherwise wait for a user.
const QString kMd5A = QStringLiteral("0B1F7E6B2C2C53E1B11E5AD1D36EF46B");
const QString kMd5B = QStringLiteral("D41D8CD98F00B204E9800998ECF8427E");
}

class TestResultsFind : public QObject {
    Q_OBJECT
private:
    // Owns the pane and the edit: adding them to its layout makes them its children, so they are
    // not deleted by hand.
    QWidget top_;
    ResultsPane* pane_ = nullptr;
    QLineEdit* edit_ = nullptr;

private slots:
    void initTestCase() {
        auto* layout = new QVBoxLayout(&top_);
        pane_ = new ResultsPane;
        edit_ = new QLineEdit;
        layout->addWidget(pane_);
        layout->addWidget(edit_);
        top_.show();
        // A widget gets the keyboard focus only in an active window, and the focus checks depend
        // on that.
        QVERIFY(QTest::qWaitForWindowActive(&top_));
    }
    void init() {
        pane_->ClearText();
        pane_->AppendBlock(Block(QStringLiteral("甲.iso"), kMd5A));
        pane_->AppendBlock(Block(QStringLiteral("乙.iso"), kMd5B));
        // A message box of an earlier case may have taken the activation.
        top_.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&top_));
        // Starting from the edit gives the focus check in found() its meaning: the search itself
        // must move the focus to the pane.
        edit_->setFocus();
        QTRY_VERIFY(edit_->hasFocus());
    }

    void found_data() {
        QTest::addColumn<QString>("compare");
        QTest::addColumn<QString>("selected");
        QTest::newRow("digest as shown") << kMd5B << kMd5B;
        // A published checksum pasted in lower case with a line break behind it.
        QTest::newRow("lower case with a line break") << kMd5B.toLower() + "\r\n" << kMd5B;
        // The ideographic space U+3000 is stripped like the ASCII blanks.
        QTest::newRow("blanks, tabs and ideographic spaces around")
            << "  \t" + kMd5A.toLower() + "\u3000 " << kMd5A;
        // The match may start inside a digest, here at offset 10 of the first one, and the
        // selection covers just that part.
        QTest::newRow("part of a digest") << "2c53e1" << "2C53E1";
        QTest::newRow("a name") << "乙.ISO" << "乙.iso";
        // The first occurrence wins: "MD5" stands in both blocks.
        QTest::newRow("first of several") << "md5" << "MD5";
    }
    void found() {
        QFETCH(QString, compare);
        QFETCH(QString, selected);
        // Taken with the exact spelling shown in the pane, so the expected position does not rest
        // on the case-blind search being tested.
        const qsizetype expectedStart = pane_->toPlainText().indexOf(selected);
        ModalProbe probe;
        FindInPane(pane_, compare);
        QCOMPARE(probe.Boxes, 0);
        QCOMPARE(pane_->SelectedText(), selected);
        QCOMPARE(pane_->SelectionStart(), expectedStart);
        QTRY_VERIFY(pane_->hasFocus());
    }

    // Every press searches from the start again: there is no find-next.
    void twiceSelectsTheSameOccurrence() {
        ModalProbe probe;
        FindInPane(pane_, u"MD5"_qs);
        const qsizetype first = pane_->SelectionStart();
        // A find-next would move on to the MD5 line of the second block, and the start would
        // differ.
        FindInPane(pane_, u"MD5"_qs);
        QCOMPARE(pane_->SelectionStart(), first);
        QCOMPARE(probe.Boxes, 0);
    }

    void missShowsTheBox_data() {
        QTest::addColumn<bool>("emptyPane");
        QTest::addColumn<QString>("compare");
        QTest::newRow("another digest") << false << QStringLiteral("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
        // White space is dropped only at the ends; a blank after the tenth digit stays and
        // prevents the match.
        QTest::newRow("digest with a typo inside") << false << kMd5A.left(10) + " " + kMd5A.mid(10);
        // Nothing is left after stripping, and empty text counts as a miss, not as a match at
        // position 0.
        QTest::newRow("only white space") << false << QStringLiteral(" \r\n");
        QTest::newRow("empty pane") << true << kMd5A;
    }
    void missShowsTheBox() {
        QFETCH(bool, emptyPane);
        QFETCH(QString, compare);
        if (emptyPane) pane_->ClearText();
        // A known selection shows whether a miss disturbs it.
        pane_->SetSelection(2, 5);
        const QString before = pane_->toPlainText();
        ModalProbe probe;
        FindInPane(pane_, compare);
        QCOMPARE(probe.Boxes, 1);
        QCOMPARE(probe.Text, u"没有匹配的值！"_qs);
        QCOMPARE(probe.Title, u"提示"_qs);
        QCOMPARE(probe.Icon, QMessageBox::Information);
        QCOMPARE(pane_->toPlainText(), before);
        // The start stays at 2 in a filled pane; in an empty one it can only be 0, which qMin
        // gives.
        QCOMPARE(pane_->SelectionStart(), qMin<qsizetype>(2, before.size()));
    }
};

// Real widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestResultsFind)
#include "results_find_test.moc"
