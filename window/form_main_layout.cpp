// The window's components: created in the order the option routines rely on,
// placed in 96-DPI pixels (Qt's high-DPI scaling handles other densities).

#include "window/form_main.h"
#include "window/chinese_font.h"
#include "window/dialog_completion.h"
#include "window/dialog_details.h"
#include "window/open_dialog.h"
#include "window/results_pane.h"
#include "window/results_pane_accessible.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <limits>
#include <typeinfo>

namespace quorva {

namespace {

constexpr int ClientWidth = 495;
constexpr int ClientHeight = 362;
constexpr int kFontPixelSize = 12;

// The form owns the widget as its parent, and each call adds it at the end of the form's children,
// so the order of calls is what OptionBoxes later sees. The name matters too: OptionStates uses it
// to label a box's state.
template <typename T>
T* Make(QWidget* form, const char* name, const QRect& geometry) {
    auto* widget = new T(form);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

QLabel* MakeLabel(QWidget* form, const char* name, int top, const QString& caption) {
    auto* label = Make<QLabel>(form, name, QRect(14, top, 36, 12));
    label->setText(caption);
    return label;
}

QCheckBox* MakeBox(QWidget* form, const char* name, int left, int width, const QString& caption) {
    auto* box = Make<QCheckBox>(form, name, QRect(left, 206, width, 17));
    box->setText(caption);
    // This is the state a box hands to LoadSaveOptions when the options are loaded at start-up.
    box->setChecked(true);
    return box;
}

QProgressBar* MakeBar(QWidget* form, const char* name, int top) {
    auto* bar = Make<QProgressBar>(form, name, QRect(56, top, 423, 14));
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setFocusPolicy(Qt::NoFocus);
    return bar;
}

QPushButton* MakeButton(QWidget* form, const char* name, const QRect& geometry,
                        const QString& caption, bool enabled) {
    auto* button = Make<QPushButton>(form, name, geometry);
    button->setText(caption);
    button->setEnabled(enabled);
    button->setAutoDefault(false);
    return button;
}


}  // namespace

void TFormMain::CreateComponents() {
    setObjectName(QStringLiteral("FormMain"));
    // CustomizeWindowHint turns off the default decorations, so only the hints listed are asked
    // for; there is no maximise button, in keeping with the fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(ClientWidth, ClientHeight);
    // Called before any child exists, so each control inherits the font as it is created.
    SetFonts();

    // Creation order is the component order: the option routines meet the boxes
    // as CB_Ver, CB_Time, CB_MD5, CB_SHA1, CB_CRC32, CB_Path, CB_Size.
    Label1 = MakeLabel(this, "Label1", 239, QStringLiteral("进度："));
    Label2 = MakeLabel(this, "Label2", 259, QStringLiteral("完成："));
    Label3 = MakeLabel(this, "Label3", 290, QStringLiteral("比较："));
    // The boxes stand 66 pixels apart, starting at x 14 with CB_Path and 80 with CB_Size, then 146
    // here. Those two are first on screen but created last, so position says nothing about the
    // component order.
    CB_Ver = MakeBox(this, "CB_Ver", 146, 60, QStringLiteral("版本(&V)"));
    CB_Time = MakeBox(this, "CB_Time", 212, 60, QStringLiteral("时间(&T)"));
    CB_MD5 = MakeBox(this, "CB_MD5", 278, 60, QStringLiteral("MD5(&M)"));
    CB_SHA1 = MakeBox(this, "CB_SHA1", 344, 60, QStringLiteral("SHA1(&H)"));
    CB_CRC32 = MakeBox(this, "CB_CRC32", 410, 67, QStringLiteral("CRC32(&R)"));
    PrBar_Cur = MakeBar(this, "PrBar_Cur", 239);
    PrBar_Total = MakeBar(this, "PrBar_Total", 259);
    Ed_ComText = Make<QLineEdit>(this, "Ed_ComText", QRect(56, 287, 361, 20));
    // No limit of its own: a pasted list of checksums stays whole (Qt's
    // default would cut it at 32,767 characters).
    Ed_ComText->setMaxLength(std::numeric_limits<int>::max());
    // The labels name the controls beside them for screen readers; they carry
    // no accelerator, so the buddies change nothing for the keyboard.
    Label1->setBuddy(PrBar_Cur);
    Label2->setBuddy(PrBar_Total);
    Label3->setBuddy(Ed_ComText);
    CreateButtons();
    CB_Path = MakeBox(this, "CB_Path", 14, 60, QStringLiteral("路径(&P)"));
    CreatePane();
    CB_Size = MakeBox(this, "CB_Size", 80, 60, QStringLiteral("大小(&Z)"));
    CreateDialogs();
    CreatePopupMenu();
    // These two calls stay last: they use the pointers filled in above, which are null until their
    // controls are created.
    SetTabOrder();
    ConnectHandlers();
}

// A letter after & must differ from those of the other buttons and of the option boxes (V, T, M,
// H, R, P, Z), because Qt treats a shared one as ambiguous instead of clicking. Only Browse and
// Exit start enabled, as the others need results or a run; StartHashing enables Btn_ComText.
void TFormMain::CreateButtons() {
    Btn_ComText = MakeButton(this, "Btn_ComText", QRect(424, 286, 56, 23), QStringLiteral("查找(&N)"), false);
    // The bottom row steps by 75 pixels, a width of 69 and a gap of 6: 14, 89, 164, 239. A wider
    // gap of 29 then sets Stop and Exit apart, at 337 and 412.
    Btn_Browse = MakeButton(this, "Btn_Browse", QRect(14, 326, 69, 23), QStringLiteral("浏览(&B)"), true);
    Btn_Clear = MakeButton(this, "Btn_Clear", QRect(89, 326, 69, 23), QStringLiteral("清除(&E)"), false);
    Btn_Copy = MakeButton(this, "Btn_Copy", QRect(164, 326, 69, 23), QStringLiteral("复制(&C)"), false);
    Btn_Save = MakeButton(this, "Btn_Save", QRect(239, 326, 69, 23), QStringLiteral("保存(&S)"), false);
    Btn_Stop = MakeButton(this, "Btn_Stop", QRect(337, 326, 69, 23), QStringLiteral("停止(&A)"), false);
    Btn_Exit = MakeButton(this, "Btn_Exit", QRect(412, 326, 69, 23), QStringLiteral("退出(&X)"), true);
}

void TFormMain::CreatePane() {
    // Before the pane exists, so that a screen reader never meets it as a plain widget.
    ResultsPaneAccessible::Install();
    RichEdit1 = Make<ResultsPane>(this, "RichEdit1", QRect(8, 8, 479, 185));
    RichEdit1->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // Drops go to the form, whichever control is under the pointer.
    RichEdit1->setAcceptDrops(false);
    RichEdit1->viewport()->setAcceptDrops(false);
    RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    RichEdit1->SetPlaceholderLines();
    RichEdit1->setEnabled(false);
}

void TFormMain::CreateDialogs() {
    // Qt's own dialogs, so that they can be driven under any display; "*" is
    // every name on Linux, where "*.*" would hide names without a dot.
    OpenDialog1 = new quorva::OpenDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setNameFilter(QStringLiteral("所有文件 (*)"));

    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    // Set before the other properties, as Qt asks, and before the loop below, which searches the
    // dialog for child widgets that exist only in Qt's own version.
    SaveDialog1->setOption(QFileDialog::DontUseNativeDialog);
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    // Added to a name typed without an extension, so the suggested name below is saved with .txt.
    SaveDialog1->setDefaultSuffix(QStringLiteral("txt"));
    SaveDialog1->setNameFilters({QStringLiteral("文体文件 (*.txt)"), QStringLiteral("所有文件 (*)")});
    // The text must equal an entry of the filter list exactly, or the selection has no effect.
    SaveDialog1->selectNameFilter(QStringLiteral("文体文件 (*.txt)"));
    SaveDialog1->selectFile(QStringLiteral("Hash校验结果"));
    for (QFileDialog* dialog : {OpenDialog1, SaveDialog1}) {
        ShowDetailsInChinese(dialog);
        CloseCompletionWithDialog(dialog);
    }
}

// The letters C and S may repeat those of the buttons, since a menu's letters apply only while it
// is open.
void TFormMain::CreatePopupMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Pop_Copy = PopupMenu1->addAction(QStringLiteral("复制(&C)"));
    Pop_Copy->setObjectName(QStringLiteral("Pop_Copy"));
    Pop_Clear = PopupMenu1->addAction(QStringLiteral("删除(&D)"));
    Pop_Clear->setObjectName(QStringLiteral("Pop_Clear"));
    N2 = PopupMenu1->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    Pop_All = PopupMenu1->addAction(QStringLiteral("全选(&S)"));
    Pop_All->setObjectName(QStringLiteral("Pop_All"));
}

void TFormMain::SetTabOrder() {
    const QList<QWidget*> order = {RichEdit1, CB_Path, CB_Ver, CB_Time, CB_MD5, CB_SHA1,
                                   CB_CRC32, Ed_ComText, Btn_ComText, Btn_Browse, Btn_Clear,
                                   Btn_Copy, Btn_Save, Btn_Stop, Btn_Exit, CB_Size};
    // Each call places one control right after its predecessor, so the chain is built from the
    // front: 16 controls take 15 calls. Labels and progress bars take no focus and are left out.
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

void TFormMain::SetFonts() {
    setFont(SimplifiedChineseFont(kFontPixelSize));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
}

void TFormMain::CentreOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect client(QPoint(0, 0), size());
    // The available area leaves out panels and docks, and the title bar is not counted in the
    // client size. With 1920 by 1080 available from (0, 0), the client's top left corner lands at
    // (712, 359).
    client.moveCenter(screen->availableGeometry().center());
    setGeometry(client);
}

// LoadSaveOptions relies on two calls giving the same order. Calling raise() or lower() on a box
// would move it within children() and so change that order. Boxes inside the dialogs are not met,
// as only direct children are visited.
QList<QCheckBox*> TFormMain::OptionBoxes() const {
    QList<QCheckBox*> boxes;
    for (QObject* child : children()) {
        // The exact dynamic type: a subclass without its own meta-object
        // would still report QCheckBox's.
        if (typeid(*child) == typeid(QCheckBox))
            boxes.append(static_cast<QCheckBox*>(child));
    }
    return boxes;
}

}  // namespace quorva
