// The window's control flow: creation, runs started and stopped, closing.

#include "window/error_box.h"
#include "window/form_main.h"
#include "window/open_dialog.h"
#include "window/option_store.h"
#include "window/results_pane.h"

#include "engine/folder_walk.h"
#include "engine/hash_thread.h"
#include "platform/path_codec.h"
#include "platform/posix_io.h"

#include <QCheckBox>
#include <QAbstractEventDispatcher>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace quorva {

namespace {

// A run that an error ended says why, in the box for errors that escape a
// handler; a run that ends early without a word would read as one that
// found nothing. The box comes once the run's clean-ups (SyncRunEnd) and the
// window's own bookkeeping of the end are done, and not at all for a form
// that is gone by then.
void SayWhyTheRunEnded(QWidget* form, const std::exception_ptr& error) {
    if (error) QTimer::singleShot(0, form, [form, error] { ShowErrorBox(form, error); });
}

}  // namespace

void TFormMain::StartHashing() {
    // A stop cancelled the blocking reads of the run before; every earlier
    // worker is past its SyncRunEnd by now (Start is offered only after it, a
    // drop or Browse waits for every worker), and so past its last read.
    quorva::ResumeBlockingIo();
    if (!RichEdit1->isEnabled()) RichEdit1->ClearText();
    RichEdit1->setEnabled(true);
    Btn_ComText->setEnabled(true);
    // The worker's end is delivered on this thread, after StartNew has
    // returned, so the holder is filled by the time the handler reads it.
    auto worker = std::make_shared<THashThread*>(nullptr);
    *worker = THashThread::StartNew(*this, this, [this, worker] { SayWhyTheRunEnded(this, (*worker)->Error()); });
    TrackWorker(*worker);
}

// Remembers the newest worker and counts the live ones; both learn of a worker's
// end from its finished() signal or, should that have fired before we could
// connect, from its deletion, which always happens on this thread.
void TFormMain::TrackWorker(THashThread* worker) {
    activeWorker_ = worker;
    activeRunning_ = true;
    ++liveWorkers_;
    auto ended = std::make_shared<bool>(false);
    const auto onEnd = [this, worker, ended] {
        if (*ended) return;
        *ended = true;
        --liveWorkers_;
        if (worker == activeWorker_) {
            activeWorker_ = nullptr;
            activeRunning_ = false;
        }
        emit WorkerEnded();
    };
    connect(worker, &QThread::finished, this, onEnd, Qt::QueuedConnection);
    connect(worker, &QObject::destroyed, this, onEnd);
}

bool TFormMain::WorkerRunning() const { return activeRunning_ && activeWorker_ != nullptr; }

// Waits with a local event loop, so the worker's remaining hand-offs run. Waits
// for every live worker, not only the newest: one started twice over may still
// hold the list after the newest has ended, and the list is written next.
void TFormMain::StopHashing() {
    if (!WorkerRunning()) return;
    WaitScope wait(*this);
    TerminateActiveRun();
    QEventLoop loop;
    connect(this, &TFormMain::WorkerEnded, &loop, &QEventLoop::quit);
    while (liveWorkers_ > 0) {
        WakeNestedLoop();
        loop.exec();
    }
}

// With the GLib event dispatcher a loop nested in the delivery of a posted
// event (a queued drop or close) does not see events that were posted before
// that delivery began, such as a hand-off the worker is blocked on, until
// something wakes the dispatcher again.
void TFormMain::WakeNestedLoop() {
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
}

// Pumps the event loop during a walk: at the first entry and then at most once
// a millisecond, since each pump costs a few system calls and a folder can
// hold many thousands of entries; input still waits no longer than that.
quorva::WalkState TFormMain::EntryCallback() {
    constexpr qint64 kPumpIntervalNs = 1'000'000;
    if (!sinceEntryPump_.isValid() || sinceEntryPump_.nsecsElapsed() >= kPumpIntervalNs) {
        WakeNestedLoop();
        QCoreApplication::processEvents();
        sinceEntryPump_.start();
    }
    return closeRequested_ ? quorva::WalkState::Quit : quorva::WalkState::Continue;
}

void TFormMain::EndWait() {
    if (--waitDepth_ > 0 || !closeRequested_ || closing_) return;
    // The close that arrived during the wait is carried out once the handler
    // that waited has returned.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TFormMain::WMDropFiles(const QList<QUrl>& urls) {
    if (Waiting() || closing_) return;
    WaitScope wait(*this);
    StopHashing();
    if (closeRequested_) return;
    ClearFileList();
    sinceEntryPump_.invalidate();
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) continue;
        // The path's own bytes, so that names that are not UTF-8 survive.
        const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        const QStringList item{quorva::PathFromBytes(bytes)};
        if (!quorva::AddPaths(item, fileList_, walkFailures_, [this] { return EntryCallback(); })) return;
    }
    StartHashing();
}

void TFormMain::AddFolder(const QString& folder) {
    WaitScope wait(*this);
    sinceEntryPump_.invalidate();
    quorva::AddFolder(folder, fileList_, walkFailures_, [this] { return EntryCallback(); });
}

// The list and what the walk could not read in it go together.
void TFormMain::ClearFileList() {
    fileList_.clear();
    walkFailures_.Clear();
}

void TFormMain::Btn_BrowseClick() {
    if (Waiting() || closing_) return;
    WaitScope wait(*this);
    if (OpenDialog1->exec() != QDialog::Accepted || closeRequested_) return;
    const QStringList selected = quorva::ChosenFiles(*OpenDialog1);
    StopHashing();
    if (closeRequested_) return;
    // Each selected file is one entry, even a name that holds a line break.
    ClearFileList();
    fileList_ = selected;
    StartHashing();
}

void TFormMain::Btn_StopClick() {
    if (stopTag_ != 0) {
        if (!Waiting() && !closing_) StartHashing();
        return;
    }
    if (WorkerRunning()) TerminateActiveRun();
}

// The worker looks at its stop request only between reads; a read that the
// file system keeps interrupting (EINTR, as a faulty network or FUSE store
// answers), or a wait for a stream, ends only when blocking I/O is
// cancelled, so Stop and Exit end any run.
void TFormMain::TerminateActiveRun() {
    activeWorker_->Terminate();
    quorva::CancelBlockingIo();
}

void TFormMain::Btn_ExitClick() { close(); }

void TFormMain::closeEvent(QCloseEvent* event) {
    if (closed_) {
        event->accept();
        return;
    }
    if (Waiting() || closing_) {
        closeRequested_ = true;
        RejectOpenDialogs();
        event->ignore();
        return;
    }
    closing_ = true;
    FormClose();
    closed_ = true;
    event->accept();
}

void TFormMain::RejectOpenDialogs() {
    for (QFileDialog* dialog : {OpenDialog1, SaveDialog1}) {
        if (dialog->isVisible()) dialog->reject();
    }
}

void TFormMain::FormClose() {
    StopHashing();
    ClearFileList();
    // Saved only when some box differs from its state right after loading.
    if (OptionsSignatureOf(OptionStates()) != OptionsSignature) LoadSaveOptions(1);
}

}  // namespace quorva
