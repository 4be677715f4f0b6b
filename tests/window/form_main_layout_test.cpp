// The window as it stands right after creation: components, order, geometry,
// captions, initial states, tab order and the two dialogs.

#include "tests/support/window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QScreen>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>

using namespace quorva;
using namespace quorva::windowtest;

// Pins down the window as its constructor leaves it, mostly by comparing a fresh form with literal
// tables. Nearly every test builds its own form, so none sees what another changed; the shared
// part is the configuration folder set up first. Two tests run once per data row, with columns
// fetched by name. Geometry and texts are read without showing the window, while centring and tab
// order need it on screen, and one tab order row also needs a finished run.
class FormMainLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void componentsInCreationOrder();
    void optionBoxesVisitedInComponentOrder();
    void geometryAndCaptions_data();
    void geometryAndCaptions();
    void windowAndInitialStates();
    void fontIsChineseAtTwelvePixels();
    void dialogsAndPopupMenu();
    void tabOrder_data();
    void tabOrder();
};

void FormMainLayoutTest::initTestCase() {
    // The folder has to last as long as the variable that names it, which is until the program
    // ends, hence static.
    static QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
}

// children() keeps the order in which children were added, so this holds as long as creation order
// does. Calling raise() or lower() on a child would also move it in that list and break the
// comparison. Actions and other plain objects are filtered out, but the dialogs and the popup menu
// are widgets parented to the form and therefore count.
void FormMainLayoutTest::componentsInCreationOrder() {
    TFormMain form;
    QStringList names;
    for (const QObject* child : form.children()) {
        if (child->isWidgetType()) names << child->objectName();
    }
    const QStringList expected = {
        "Label1",     "Label2",      "Label3",     "CB_Ver",   "CB_Time",   "CB_MD5",
        "CB_SHA1",    "CB_CRC32",    "PrBar_Cur",  "PrBar_Total", "Ed_ComText", "Btn_ComText",
        "Btn_Browse", "Btn_Clear",   "Btn_Copy",   "Btn_Save", "Btn_Stop",  "Btn_Exit",
        "CB_Path",    "RichEdit1",   "CB_Size",    "OpenDialog1", "SaveDialog1", "PopupMenu1"};
    QCOMPARE(names, expected);
}

// The order is the component order, not the screen's, and a class derived from
// the check box does not count as an option box.
void FormMainLayoutTest::optionBoxesVisitedInComponentOrder() {
    // Without Q_OBJECT the class shares QCheckBox's meta-object, so qobject_cast or a class name
    // lookup would take it for a plain check box. Only the C++ type tells the two apart.
    class DerivedBox : public QCheckBox {
    public:
        using QCheckBox::QCheckBox;
    };
    TFormMain form;
    // The form owns the box and deletes it. It has no object name, so if it were visited it would
    // show up as an extra empty string.
    new DerivedBox(QStringLiteral("derived"), &form);
    QStringList names;
    for (const QCheckBox* box : form.OptionBoxes()) names << box->objectName();
    QCOMPARE(names, QStringList({"CB_Ver", "CB_Time", "CB_MD5", "CB_SHA1", "CB_CRC32", "CB_Path", "CB_Size"}));
}

void FormMainLayoutTest::geometryAndCaptions_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    // The name serves both as the row's tag and as the key for finding the widget. An empty
    // caption marks a widget that has no text to compare.
    const auto row = [](const char* name, int l, int t, int w, int h, const char* caption) {
        QTest::newRow(name) << QString::fromLatin1(name) << QRect(l, t, w, h) << QString::fromUtf8(caption);
    };
    row("Label1", 14, 239, 36, 12, "进度：");
    row("Label2", 14, 259, 36, 12, "完成：");
    row("Label3", 14, 290, 36, 12, "比较：");
    // On screen the option boxes stand 66 pixels apart, 60 of width and 6 of gap: CB_Path at 14,
    // CB_Size at 80, CB_Ver at 146 and so on to CB_CRC32 at 410. The rows here follow component
    // order, so the two leftmost boxes come last.
    row("CB_Ver", 146, 206, 60, 17, "版本(&V)");
    row("CB_Time", 212, 206, 60, 17, "时间(&T)");
    row("CB_MD5", 278, 206, 60, 17, "MD5(&M)");
    row("CB_SHA1", 344, 206, 60, 17, "SHA1(&H)");
    row("CB_CRC32", 410, 206, 67, 17, "CRC32(&R)");
    row("PrBar_Cur", 56, 239, 423, 14, "");
    row("PrBar_Total", 56, 259, 423, 14, "");
    row("Ed_ComText", 56, 287, 361, 20, "");
    row("Btn_ComText", 424, 286, 56, 23, "查找(&N)");
    row("Btn_Browse", 14, 326, 69, 23, "浏览(&B)");
    row("Btn_Clear", 89, 326, 69, 23, "清除(&E)");
    row("Btn_Copy", 164, 326, 69, 23, "复制(&C)");
    row("Btn_Save", 239, 326, 69, 23, "保存(&S)");
    row("Btn_Stop", 337, 326, 69, 23, "停止(&A)");
    row("Btn_Exit", 412, 326, 69, 23, "退出(&X)");
    row("CB_Path", 14, 206, 60, 17, "路径(&P)");
    row("RichEdit1", 8, 8, 479, 185, "");
    row("CB_Size", 80, 206, 60, 17, "大小(&Z)");
}

void FormMainLayoutTest::geometryAndCaptions() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    TFormMain form;
    // Direct children only, so that a widget inside one of the dialogs can never answer for the
    // form's own.
    auto* widget = form.findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), geometry);
    // Captions are compared with their ampersands, so a changed shortcut letter fails as well.
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) QCOMPARE(button->text(), caption);
    if (auto* label = qobject_cast<QLabel*>(widget)) QCOMPARE(label->text(), caption);
    if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 100);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(bar->focusPolicy(), Qt::NoFocus);
    }
}

void FormMainLayoutTest::windowAndInitialStates() {
    TFormMain form;
    QCOMPARE(form.objectName(), QStringLiteral("FormMain"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Hash校验工具 1.2 - Velkor"));
    QCOMPARE(form.size(), QSize(495, 362));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(form.acceptDrops());
    QCOMPARE(States(form), NoRunYet);
    QVERIFY(!form.WorkerRunning());
    QVERIFY(form.FileList().isEmpty());
    QCOMPARE(form.RichEdit1->CopyText(),
             QStringLiteral("\r\n \r\n\r\n") + QString(20, u' ') +
                 QStringLiteral("请拖拽文件或者文件夹到这里进行校验 ...\r\n"));
    QVERIFY(form.Ed_ComText->text().isEmpty());
    QVERIFY(!form.Ed_ComText->isReadOnly());
    // The compare field has no length limit: 100,000 pasted characters stay.
    const QString pasted(100000, u'A');
    // QLineEdit holds 32767 characters by default and cuts longer text without an error, so the
    // size falls short unless the form has raised the limit.
    form.Ed_ComText->setText(pasted);
    QCOMPARE(form.Ed_ComText->text().size(), pasted.size());
    form.Ed_ComText->clear();
    for (const QCheckBox* box : form.OptionBoxes()) QVERIFY(box->isChecked());

    form.show();
    // The position is only meaningful once the window is on screen. The one pixel of slack below
    // allows for centres being halved to whole numbers.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect screen = form.screen()->availableGeometry();
    QVERIFY(qAbs(form.geometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(form.geometry().center().y() - screen.center().y()) <= 1);
}

void FormMainLayoutTest::fontIsChineseAtTwelvePixels() {
    TFormMain form;
    for (const QWidget* widget : {static_cast<QWidget*>(&form), static_cast<QWidget*>(form.RichEdit1)}) {
        // pixelSize() is -1 for a font set in points, so this also demands that the size was given
        // in pixels.
        QCOMPARE(widget->font().pixelSize(), 12);
        // QFontInfo tells which family is really used after matching, where QFont would just
        // repeat the one asked for. The test therefore needs a Simplified Chinese font on the
        // machine.
        const QString family = QFontInfo(widget->font()).family();
        QVERIFY2(QFontDatabase::families(QFontDatabase::SimplifiedChinese).contains(family), qPrintable(family));
    }
}

void FormMainLayoutTest::dialogsAndPopupMenu() {
    TFormMain form;
    QCOMPARE(form.OpenDialog1->fileMode(), QFileDialog::ExistingFiles);
    QCOMPARE(form.OpenDialog1->nameFilters(), QStringList({"所有文件 (*)"}));
    // Only Qt's own dialog is built from child widgets such as treeView and fileNameEdit, which
    // other tests look up by name.
    QVERIFY(form.OpenDialog1->testOption(QFileDialog::DontUseNativeDialog));

    QCOMPARE(form.SaveDialog1->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(form.SaveDialog1->defaultSuffix(), QStringLiteral("txt"));
    QCOMPARE(form.SaveDialog1->nameFilters(), QStringList({"文体文件 (*.txt)", "所有文件 (*)"}));
    QCOMPARE(form.SaveDialog1->selectedNameFilter(), QStringLiteral("文体文件 (*.txt)"));
    QVERIFY(!form.SaveDialog1->testOption(QFileDialog::DontConfirmOverwrite));
    // selectedFiles() gives full paths, so just the ending is compared; with no preset name
    // value(0) is empty and the check fails cleanly.
    QVERIFY(form.SaveDialog1->selectedFiles().value(0).endsWith(QStringLiteral("/Hash校验结果.txt")));

    QStringList items;
    for (const QAction* action : form.PopupMenu1->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(items, QStringList({"复制(&C)", "删除(&D)", "-", "全选(&S)"}));
    // Ties the separator seen as the third item to the N2 member, since its text alone could not
    // identify it.
    QCOMPARE(form.PopupMenu1->actions().value(2), form.N2);
    for (const QAction* action : {form.Pop_Copy, form.Pop_Clear, form.Pop_All}) QVERIFY(action->isEnabled());
}

// Tab through the enabled controls from CB_Path; CB_Size comes after Btn_Exit,
// and leads to the pane once the pane is enabled.
void FormMainLayoutTest::tabOrder_data() {
    // Both lists leave out the starting box and end with it, which proves that the chain closes.
    // The first has 10 stops, the second 16: the five buttons and the pane that are disabled
    // before a run are skipped until then.
    QTest::addColumn<bool>("paneEnabled");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("before the first run")
        << false
        << QStringList{"CB_Ver", "CB_Time", "CB_MD5", "CB_SHA1", "CB_CRC32", "Ed_ComText",
                       "Btn_Browse", "Btn_Exit", "CB_Size", "CB_Path"};
    QTest::newRow("after a run")
        << true
        << QStringList{"CB_Ver", "CB_Time", "CB_MD5", "CB_SHA1", "CB_CRC32", "Ed_ComText",
                       "Btn_ComText", "Btn_Browse", "Btn_Clear", "Btn_Copy", "Btn_Save", "Btn_Stop",
                       "Btn_Exit", "CB_Size", "RichEdit1", "CB_Path"};
}

void FormMainLayoutTest::tabOrder() {
    QFETCH(bool, paneEnabled);
    QFETCH(QStringList, expected);
    ProbeForm form;
    if (paneEnabled) {
        // A run over nothing still takes the controls through to their after-run states, with no
        // files needed.
        form.StartHashing();  // an empty list: the run ends at once
        QVERIFY(WaitForRunEnd(form));
    }
    form.show();
    form.activateWindow();
    // Key focus exists only in an active window; before that focusWidget() may be null and the key
    // presses would have no target.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.CB_Path->setFocus(Qt::TabFocusReason);
    QStringList visited;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // Each Tab goes to whatever holds the focus now, so a control that swallowed the key, such
        // as a pane inserting a tab character, would appear twice in the list.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
    }
    QCOMPARE(visited, expected);
}

QTEST_MAIN(FormMainLayoutTest)
#include "form_main_layout_test.moc"
