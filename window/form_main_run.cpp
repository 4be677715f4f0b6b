// The host side of a run: the hand-offs that the worker runs on this thread.

#include "window/form_main.h"
#include "window/option_boxes.h"
#include "window/results_pane.h"

#include "engine/hash_thread.h"
#include "engine/progress.h"
#include "platform/dbus/launcher_entry.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>

namespace quorva {

bool TFormMain::OptionChecked(LineOption option) const {
    return optionStates_[OptionIndex(option)].load(std::memory_order_acquire);
}

void TFormMain::RunOnOwnerThread(const std::function<void()>& handOff) { handOffs_.Run(handOff); }

void TFormMain::SetOptionBoxesEnabled(bool enabled) {
    for (QCheckBox* box : OptionBoxes()) box->setEnabled(enabled);
}

void TFormMain::SyncRunStart(THashThread&) {
    Btn_Clear->setEnabled(false);
    Btn_Copy->setEnabled(false);
    Btn_Save->setEnabled(false);
    Btn_Stop->setEnabled(true);
    Btn_Stop->setText(QStringLiteral("停止(&A)"));
    stopTag_ = 0;
    SetOptionBoxesEnabled(false);
    // The boxes are disabled now, so these are the states for the whole run;
    // the worker reads the copies and never a widget.
    // Lines without a box (the console's extra digests) stay off in the window.
    for (const OptionRow& row : kOptionTable) {
        const char* name = quorva::OptionBoxName(row.option);
        const auto* box = name ? findChild<QCheckBox*>(QLatin1String(name)) : nullptr;
        optionStates_[OptionIndex(row.option)].store(box && box->isChecked(), std::memory_order_release);
    }
}

void TFormMain::SyncProgress(THashThread& thread) {
    PrBar_Cur->setValue(quorva::ClampToBar(quorva::CurrentPercent(thread.FileSize(), thread.BytesDone())));
    // The total is built from the position the bar reports, not the computed value.
    const qint64 total = quorva::TotalPercent(thread.FileIndex(), PrBar_Cur->value(), int(fileList_.size()));
    PrBar_Total->setValue(quorva::ClampToBar(total));
    SetTaskbarProgress(PrBar_Total->value());
}

void TFormMain::SyncAppendText(THashThread& thread) { RichEdit1->AppendBlock(thread.Text()); }

void TFormMain::SyncRunEnd(THashThread&) {
    Btn_Clear->setEnabled(true);
    Btn_Copy->setEnabled(true);
    Btn_Save->setEnabled(true);
    Btn_Stop->setText(QStringLiteral("开始(&R)"));
    // "开始(&R)" shares its letter with "CRC32(&R)", the earlier control, which
    // keeps the accelerator: Alt+R toggles CB_CRC32 and never starts a run.
    // (Qt would otherwise only move the focus between the two.)
    Btn_Stop->setShortcut(QKeySequence());
    stopTag_ = 1;
    SetOptionBoxesEnabled(true);
}

void TFormMain::SetTaskbarProgress(qint64 value) {
    if (TaskbarList) TaskbarList->SetProgressValue(value, 100);
}

}  // namespace quorva
