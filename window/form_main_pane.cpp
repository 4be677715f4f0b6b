// The pane's commands, as the buttons and the popup menu reach them.

#include "window/form_main.h"
#include "window/results_find.h"
#include "window/results_pane.h"
#include "window/results_save.h"

#include <QAction>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QLineEdit>
#include <QPushButton>

namespace quorva {

// Must run exactly once, after all these objects exist: a second call would connect each signal
// again, and one click would run its handler twice.
void TFormMain::ConnectHandlers() {
    connect(Btn_ComText, &QPushButton::clicked, this, &TFormMain::Btn_ComTextClick);
    connect(Btn_Browse, &QPushButton::clicked, this, &TFormMain::Btn_BrowseClick);
    connect(Btn_Clear, &QPushButton::clicked, this, &TFormMain::Btn_ClearClick);
    connect(Btn_Copy, &QPushButton::clicked, this, &TFormMain::Btn_CopyClick);
    connect(Btn_Save, &QPushButton::clicked, this, &TFormMain::Btn_SaveClick);
    connect(Btn_Stop, &QPushButton::clicked, this, &TFormMain::Btn_StopClick);
    connect(Btn_Exit, &QPushButton::clicked, this, &TFormMain::Btn_ExitClick);
    connect(RichEdit1, &QWidget::customContextMenuRequested, this, &TFormMain::RichEdit1ContextPopup);
    connect(Pop_Copy, &QAction::triggered, this, &TFormMain::Pop_CopyClick);
    connect(Pop_Clear, &QAction::triggered, this, &TFormMain::Pop_ClearClick);
    connect(Pop_All, &QAction::triggered, this, &TFormMain::Pop_AllClick);
}

void TFormMain::Btn_ClearClick() {
    // The pane stays enabled, so the next StartHashing finds no placeholder to clear.
    RichEdit1->ClearText();
    Btn_Clear->setEnabled(false);
    Btn_Copy->setEnabled(false);
    Btn_Save->setEnabled(false);
}

void TFormMain::Btn_CopyClick() { QGuiApplication::clipboard()->setText(RichEdit1->CopyText()); }

void TFormMain::Btn_SaveClick() {
    // The dialog is a wait like any other: a close request is held until it ends.
    WaitScope wait(*this);
    // A close during the dialog makes closeEvent reject it and note the request; once this
    // returns, the end of the wait queues the close.
    SaveResults(this, SaveDialog1, RichEdit1);
}

void TFormMain::Btn_ComTextClick() { FindInPane(RichEdit1, Ed_ComText->text()); }

// Both states are refreshed before each showing, since copying and deleting need a selection. The
// position is in viewport coordinates and is mapped from there. popup() returns at once, so no
// wait is opened here.
void TFormMain::RichEdit1ContextPopup(const QPoint& position) {
    Pop_Copy->setEnabled(!RichEdit1->SelectedText().isEmpty());
    Pop_Clear->setEnabled(!RichEdit1->SelectedText().isEmpty());
    PopupMenu1->popup(RichEdit1->viewport()->mapToGlobal(position));
}

void TFormMain::Pop_CopyClick() { RichEdit1->CopySelection(); }

void TFormMain::Pop_ClearClick() { RichEdit1->DeleteSelection(); }

void TFormMain::Pop_AllClick() { RichEdit1->SelectAllText(); }

void TFormMain::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // One local file is enough to accept a mixed drag; WMDropFiles skips the other URLs. Without
    // acceptance here Qt would deliver no drop.
    if (std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); }))
        event->acceptProposedAction();
}

void TFormMain::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls()) return;
    event->acceptProposedAction();
    // The drag source waits for the drop to finish; the walk and the wait for
    // the old run happen after it has been released.
    const QList<QUrl> urls = event->mimeData()->urls();
    // The lambda holds its own copy of the URLs, because the event's data may be gone by the time
    // it runs. With the form as context, the call is dropped if the form is destroyed first.
    QMetaObject::invokeMethod(this, [this, urls] { WMDropFiles(urls); }, Qt::QueuedConnection);
}

}  // namespace quorva
