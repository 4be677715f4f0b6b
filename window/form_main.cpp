// The window's life: creation with its command-line run, the option states
// loaded at creation and saved at close.

#include "window/form_main.h"
#include "window/accelerator_guard.h"
#include "window/button_accelerators.h"
#include "window/option_store.h"
#include "window/qt_state.h"

#include "engine/folder_walk.h"
#include "platform/dbus/launcher_entry.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>

namespace quorva {

TFormMain::TFormMain(const QStringList& arguments, QWidget* parent) : QWidget(parent) {
    KeepQtStateInMemory();  // before the dialogs read it
    CreateComponents();
    IgnoreUnclaimedAccelerators(Ed_ComText);
    // Runs after CreateComponents, when the controls exist. Only direct children are taken, so
    // push buttons and check boxes are covered but not the buttons inside the dialogs.
    for (QAbstractButton* control : findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
        ClickAcceleratorAtOnce(control);
    CentreOnScreen();
    FormCreate(arguments);
}

TFormMain::~TFormMain() {
    // A form destroyed without being closed must not leave a worker reading it.
    if (!closed_) {
        // Keeps EndWait from queuing another close when StopHashing's wait scope ends.
        closing_ = true;
        StopHashing();
    }
}

void TFormMain::FormCreate(const QStringList& arguments) {
    setWindowTitle(QStringLiteral("%1 %2 - Velkor").arg(QStringLiteral("Hash校验工具"), QStringLiteral("1.2")));
    ClearFileList();
    setAcceptDrops(true);
    TaskbarList = quorva::LauncherEntry::Connect();
    LoadSaveOptions(0);
    // Must follow the load: taken earlier, it would record the boxes as created, all checked, and
    // FormClose would mistake loaded settings for a change.
    OptionsSignature = OptionsSignatureOf(OptionStates());
    if (arguments.isEmpty()) return;
    {
        // The walk pumps the event loop, so a close can arrive in the middle of it. The scope
        // holds it back and, on ending, queues it; the check below then starts no run.
        WaitScope wait(*this);
        if (!quorva::AddPaths(arguments, fileList_, walkFailures_, [this] { return EntryCallback(); })) return;
    }
    if (!closeRequested_) StartHashing();
}

QList<OptionBoxState> TFormMain::OptionStates() const {
    QList<OptionBoxState> states;
    for (QCheckBox* box : OptionBoxes()) states.append({.name = box->objectName(), .checked = box->isChecked()});
    return states;
}

void TFormMain::LoadSaveOptions(int mode) {
    QList<OptionBoxState> states = OptionStates();
    // Mode 0 fills states, which are copied back to the boxes by position; FormClose passes 1 to
    // save, and the boxes stay untouched.
    quorva::LoadSaveOptions(mode, states, ProgramFilePath());
    if (mode != 0) return;
    const QList<QCheckBox*> boxes = OptionBoxes();
    for (qsizetype i = 0; i < boxes.size() && i < states.size(); ++i) boxes[i]->setChecked(states[i].checked);
}

}  // namespace quorva
