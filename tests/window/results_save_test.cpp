// Save: the saved results file byte for byte (GB18030, CR LF, no
// byte-order mark), through the window's own save dialog, and a file that
// cannot be created.
#include "tests/support/pane_fixture.h"
#include "tests/support/small_mount.h"

#include "platform/error_text.h"
#include "platform/path_codec.h"
#include "window/form_main.h"
#include "window/results_pane.h"
#include "window/results_save.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorva;

using panetest::ChooseFile;
using panetest::ModalProbe;

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// "文件名称：" in GB18030, the same bytes as in code page 936.
const QByteArray kNameLabel = QByteArray::fromHex("cec4bcfec3fbb3c6a3ba");

}  // namespace

class TestResultsSave : public QObject {
    Q_OBJECT
private:
    QTemporaryDir config_;
    QTemporaryDir out_;

private slots:
    void initTestCase() {
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
        QVERIFY(out_.isValid());
    }

    // Blocks appended, then the last `cut` characters deleted, save as bytes.
    void savedBytes_data() {
        QTest::addColumn<QStringList>("blocks");
        QTest::addColumn<int>("cut");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty pane") << QStringList{} << 0 << QByteArray();
        QTest::newRow("Chinese text, CR LF, no BOM")
            << QStringList{"文件名称：a.txt\r\nMD5     ：00\r\n"} << 0
            << kNameLabel + "a.txt\r\nMD5     " + QByteArray::fromHex("a3ba") + "00\r\n\r\n";
        // Names code page 936 lacks keep their characters (no "?" for them).
        QTest::newRow("Hangul, emoji, double acute, control picture")
            << QStringList{"文件名称：한\U0001F600ő\u240A.txt\r\n"} << 0
            << kNameLabel + QByteArray::fromHex("833684339439fc368130933281378430") + ".txt\r\n\r\n";
        QTest::newRow("two blocks") << QStringList{"a\r\n", "b\r\n"} << 0 << QByteArray("a\r\n\r\nb\r\n\r\n");
        QTest::newRow("Delete removed the final breaks") << QStringList{"a\r\nb\r\n"} << 2 << QByteArray("a\r\nb");
        QTest::newRow("Delete removed everything") << QStringList{"a\r\n"} << 3 << QByteArray();
    }
    void savedBytes() {
        QFETCH(QStringList, blocks);
        QFETCH(int, cut);
        QFETCH(QByteArray, bytes);
        ResultsPane pane;
        for (const QString& block : blocks) pane.AppendBlock(block);
        pane.SetSelection(pane.Text().Length() - cut, pane.Text().Length());
        pane.DeleteSelection();
        const QString path = out_.filePath(QStringLiteral("结果-%1.txt").arg(QTest::currentDataTag()));
        QCOMPARE(WriteResultsFile(path, pane.Text()), QString());
        QCOMPARE(ReadAll(path).toHex(' '), bytes.toHex(' '));
    }

    // A longer file of the same name is replaced whole, not overwritten in part.
    void replacesALongerFile() {
        const QString path = out_.filePath(u"old.txt"_qs);
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(5000, 'x'));
        old.close();
        ResultsPane pane;
        pane.AppendBlock(u"new\r\n"_qs);
        QCOMPARE(WriteResultsFile(path, pane.Text()), QString());
        QCOMPARE(ReadAll(path), QByteArray("new\r\n\r\n"));
    }

    // Through the window's dialog: a name typed without extension gets ".txt",
    // an "rtf" name gets the same plain text, the next Save proposes the path
    // confirmed last, and a replaced file is asked about first.
    void throughTheWindowsDialog() {
        TFormMain form;
        form.RichEdit1->ClearText();
        form.RichEdit1->AppendBlock(u"文件名称：a\r\n"_qs);
        const QByteArray expected = kNameLabel + "a\r\n\r\n";

        ModalProbe probe;
        probe.FileAction = ChooseFile(out_.filePath(u"typed"_qs));
        form.Btn_SaveClick();
        QCOMPARE(ReadAll(out_.filePath(u"typed.txt"_qs)), expected);

        QString proposed;
        probe.FileAction = [&](QFileDialog* dialog) {
            proposed = dialog->selectedFiles().value(0);
            ChooseFile(out_.filePath(u"rich.rtf"_qs))(dialog);
        };
        form.Btn_SaveClick();
        QCOMPARE(proposed, out_.filePath(u"typed.txt"_qs));
        QCOMPARE(ReadAll(out_.filePath(u"rich.rtf"_qs)), expected);
        QCOMPARE(probe.Questions, 0);

        // Saving over rich.rtf: the overwrite question comes and is answered Yes.
        form.RichEdit1->AppendBlock(u"b\r\n"_qs);
        probe.FileAction = ChooseFile(out_.filePath(u"rich.rtf"_qs));
        form.Btn_SaveClick();
        QCOMPARE(ReadAll(out_.filePath(u"rich.rtf"_qs)), expected + "b\r\n\r\n");
        QCOMPARE(probe.Questions, 1);
        QCOMPARE(probe.Boxes, 0);
    }

    // A folder whose name is not UTF-8, as a dropped path carries it: the
    // file lands in that very folder.
    void folderWhoseNameIsNotUtf8() {
        const QByteArray folder = QFile::encodeName(out_.path()) + "/odd\xff";
        QCOMPARE(::mkdir(folder.constData(), 0700), 0);
        ResultsPane pane;
        pane.AppendBlock(u"文件名称：a\r\n"_qs);
        const QString path = quorva::PathFromBytes(folder) + u"/结果.txt"_qs;
        QCOMPARE(WriteResultsFile(path, pane.Text()), QString());
        std::ifstream file((folder + "/\xe7\xbb\x93\xe6\x9e\x9c.txt").toStdString(), std::ios::binary);
        QVERIFY(file.is_open());
        const std::string saved{std::istreambuf_iterator<char>(file), {}};
        QCOMPARE(QByteArray::fromStdString(saved), kNameLabel + "a\r\n\r\n");
        std::filesystem::remove_all(folder.toStdString());  // Qt's own clean-up cannot name it
    }

    // A disk too small for the new text: the earlier report stays byte for
    // byte, nothing else is left on the disk, and the error box says why and
    // that the old file is unchanged.
    void fullDiskKeepsTheOldFile() {
        quorva::test::SmallMount disk(16);
        if (!disk.Mounted()) QSKIP("mounting a small tmpfs needs root");
        const QString path = disk.Path() + u"/Hash校验结果.txt"_qs;
        const QByteArray old = kNameLabel + "earlier\r\n\r\n";
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
        }
        TFormMain form;
        form.RichEdit1->ClearText();
        for (int i = 0; i < 2000; ++i) form.RichEdit1->AppendBlock(u"文件名称：a-long-enough-name.bin\r\n"_qs);
        ModalProbe probe;
        probe.FileAction = ChooseFile(path);
        SaveResults(&form, form.SaveDialog1, form.RichEdit1);
        QCOMPARE(ReadAll(path), old);
        QCOMPARE(QDir(disk.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{u"Hash校验结果.txt"_qs});
        QCOMPARE(probe.Boxes, 1);
        QCOMPARE(probe.Icon, QMessageBox::Critical);
        QVERIFY2(probe.Text.contains(path), qPrintable(probe.Text));
        QVERIFY2(probe.Text.contains(quorva::ReasonText(ENOSPC)), qPrintable(probe.Text));
        QVERIFY2(probe.Text.contains(u"原文件未改动"_qs), qPrintable(probe.Text));
    }

    void missingFolderNamesPathAndReason() {
        const QString path = out_.filePath(u"missing/结果.txt"_qs);
        const QString failure = WriteResultsFile(path, ResultsText());
        QVERIFY2(failure.contains(path) && failure.contains(quorva::ReasonText(ENOENT)), qPrintable(failure));
    }

    void cancelWritesNothing() {
        TFormMain form;
        const QStringList before = QDir(out_.path()).entryList(QDir::Files);
        ModalProbe probe;  // cancels the dialog
        form.Btn_SaveClick();
        QCOMPARE(QDir(out_.path()).entryList(QDir::Files), before);
        QCOMPARE(probe.Boxes, 0);
    }

    // A folder that refuses new files: the standard error box names the path
    // and the system's reason; no file appears and the pane is unchanged.
    void unwritableFolder_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("error");
        QTest::newRow("read-only folder") << QString() << EACCES;
        // sysfs refuses new files even to root, who may write anywhere else.
        QTest::newRow("sysfs") << u"/sys"_qs << EACCES;
    }
    void unwritableFolder() {
        QFETCH(QString, folder);
        QFETCH(int, error);
        QTemporaryDir readOnly;
        if (folder.isEmpty()) {
            if (geteuid() == 0) QSKIP("root writes into read-only folders; the sysfs row covers it");
            folder = readOnly.path();
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }
        const QString path = folder + QStringLiteral("/Hash校验结果.txt");
        TFormMain form;
        form.RichEdit1->ClearText();
        form.RichEdit1->AppendBlock(u"kept\r\n"_qs);
        ModalProbe probe;
        probe.FileAction = ChooseFile(path);
        SaveResults(&form, form.SaveDialog1, form.RichEdit1);
        QCOMPARE(probe.Boxes, 1);
        QCOMPARE(probe.Icon, QMessageBox::Critical);
        QVERIFY2(probe.Text.contains(path), qPrintable(probe.Text));
        QVERIFY2(probe.Text.contains(quorva::ReasonText(error)), qPrintable(probe.Text));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(form.RichEdit1->toPlainText(), u"kept\n\n"_qs);
        QFile::setPermissions(readOnly.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

QTEST_MAIN(TestResultsSave)
#include "results_save_test.moc"
