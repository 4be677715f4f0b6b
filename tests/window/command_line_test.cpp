// The window's command line: --help and --version alone print; everything
// else stays a path for the run.
#include "window/command_line.h"

#include "quorva_version.h"

#include <QTest>

using namespace quorva;

// Each row of requests_data runs requests once. A request counts only as the sole argument,
// exactly spelled, so the rows put a path on either side of it and vary its form.
class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void requests_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("printed");  // empty: the arguments are paths
        QTest::newRow("version") << QStringList{"--version"} << QByteArray("quorva ") + kQuorvaVersion + "\n";
        QTest::newRow("help") << QStringList{"--help"} << QByteArray("Usage: quorva [PATH...]\n");
        QTest::newRow("no arguments") << QStringList{} << QByteArray();
        QTest::newRow("a file named --help") << QStringList{"./--help"} << QByteArray();
        QTest::newRow("--help beside a path") << QStringList{"a.txt", "--help"} << QByteArray();
        QTest::newRow("--version beside a path") << QStringList{"--version", "a.txt"} << QByteArray();
        QTest::newRow("other letter case") << QStringList{"--Version"} << QByteArray();
        QTest::newRow("short form is a path") << QStringList{"-h"} << QByteArray();
    }
    void requests() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, printed);
        const auto text = InformationRequest(arguments);
        // An empty expectation means no text at all, not an empty one: the arguments must then be
        // left as paths.
        QCOMPARE(text.has_value(), !printed.isEmpty());
        // Only the beginning is compared, so the help may go on after its usage line without
        // breaking this test.
        if (text) QVERIFY2(text->startsWith(printed), text->constData());
    }
};

// Runs on a QCoreApplication, so this test needs no display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "command_line_test.moc"
