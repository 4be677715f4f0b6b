// The file dialogs' detail columns in Chinese whatever the system locale:
// sizes, dates and the folder type as the dialog's view shows them, over a
// real folder.
#include "tests/support/window_fixture.h"

#include "window/qt_translations.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>

using namespace quorva;
using namespace quorva::windowtest;

// Builds one real folder with a sub-folder and two files, then points the open and the save dialog
// at it in turn. The cells are read through each dialog's proxy model and kept by file name, so
// the checks do not depend on how the rows are sorted. The Chinese translations go in once, before
// the first form and its dialogs are created.
class TestDialogDetails : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Static, because XDG_CONFIG_HOME must still name an existing folder after this slot
        // returns; a local one would be deleted here.
        static QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        InstallChineseQtTranslations(*qApp);
    }

    void detailColumnsAreChinese() {
        Folder folder;
        folder.MakeFolder(QStringLiteral("sub"));
        const QString small = folder.Write(QStringLiteral("说明.txt"), "hello\n");
        folder.Write(QStringLiteral("data.bin"), QByteArray(3000, 'x'));
        TFormMain form;
        for (QFileDialog* dialog : {form.OpenDialog1, form.SaveDialog1}) {
            dialog->setDirectory(folder.Path());
            QAbstractItemModel* model = dialog->proxyModel();
            QVERIFY(model);
            // The view's root index belongs to the proxy model, so rows and cells below are asked
            // of that model and not of the file model behind it.
            const QModelIndex root = dialog->findChild<QAbstractItemView*>(QStringLiteral("treeView"))->rootIndex();
            // The file model reads the folder on a thread of its own.
            QVERIFY(QTest::qWaitFor([&] { return model->rowCount(root) == (dialog == form.OpenDialog1 ? 3 : 2); }));
            QMap<QString, QStringList> rows;
            for (int row = 0; row < model->rowCount(root); ++row) {
                QStringList columns;
                // Column 0 is the name and becomes the key; size, type and date land at 0, 1 and 2
                // of the list.
                for (int column = 1; column <= 3; ++column)
                    columns << model->index(row, column, root).data().toString();
                rows.insert(model->index(row, 0, root).data().toString(), columns);
            }
            const QString date =
                QLocale(QLocale::Chinese, QLocale::China).toString(QFileInfo(small).lastModified(), QLocale::ShortFormat);
            // mid() and value() give an empty result for a missing row, so a lost entry fails the
            // comparison instead of reading out of range.
            QCOMPARE(rows.value(QStringLiteral("sub")).mid(1, 1), QStringList{QStringLiteral("文件夹")});
            QCOMPARE(rows.value(QStringLiteral("说明.txt")).value(0), QStringLiteral("6 字节"));
            if (dialog == form.SaveDialog1) continue;  // it lists *.txt files only
            QCOMPARE(rows.value(QStringLiteral("说明.txt")).value(0), QStringLiteral("6 字节"));
            QCOMPARE(rows.value(QStringLiteral("说明.txt")).value(2), date);
            QCOMPARE(rows.value(QStringLiteral("data.bin")).value(0), QStringLiteral("2.92 KB"));
        }
    }
};

QTEST_MAIN(TestDialogDetails)
#include "dialog_details_test.moc"
