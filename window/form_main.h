#pragma once
// The single main window: its controls, the control flow from start-up to close,
// and the host side of a run.

#include "engine/folder_walk.h"
#include "engine/walk_intake.h"
#include "engine/hand_off_channel.h"
#include "engine/hash_host.h"
#include "window/option_store.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <array>
#include <atomic>
#include <memory>

class QAction;
class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;

namespace quorva {

class LauncherEntry;
class ResultsPane;

class TFormMain : public QWidget, public HashHost {
    Q_OBJECT
public:
    // arguments: the command-line paths, program name excluded. FormCreate runs
    // here, so a run they start is under way when the constructor returns.
    explicit TFormMain(const QStringList& arguments = {}, QWidget* parent = nullptr);
    ~TFormMain() override;

    // The components, named as their object names.
    ResultsPane* RichEdit1 = nullptr;
    QCheckBox* CB_Ver = nullptr;
    QCheckBox* CB_Time = nullptr;
    QCheckBox* CB_MD5 = nullptr;
    QCheckBox* CB_SHA1 = nullptr;
    QCheckBox* CB_CRC32 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QProgressBar* PrBar_Cur = nullptr;
    QProgressBar* PrBar_Total = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Ed_ComText = nullptr;
    QPushButton* Btn_ComText = nullptr;
    QPushButton* Btn_Browse = nullptr;
    QPushButton* Btn_Clear = nullptr;
    QPushButton* Btn_Copy = nullptr;
    QPushButton* Btn_Save = nullptr;
    QPushButton* Btn_Stop = nullptr;
    QPushButton* Btn_Exit = nullptr;
    QCheckBox* CB_Path = nullptr;
    QCheckBox* CB_Size = nullptr;
    QFileDialog* OpenDialog1 = nullptr;
    QFileDialog* SaveDialog1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Pop_Copy = nullptr;
    QAction* Pop_Clear = nullptr;
    QAction* N2 = nullptr;
    QAction* Pop_All = nullptr;

    // The option boxes as every routine that visits them meets them: the
    // form's children in creation order, exactly of the check-box class.
    QList<QCheckBox*> OptionBoxes() const;

    // Btn_Stop's meaning: 0 while it stops a run, 1 once it starts one.
    int StopButtonTag() const { return stopTag_; }

    // True while the newest worker has not finished.
    bool WorkerRunning() const;

    // The files of the run, as the walk listed them.
    const QStringList& FileList() const { return fileList_; }

    // HashHost
    quorva::EntrySource Entries() override { return quorva::ListEntries(fileList_, walkFailures_); }
    bool OptionChecked(LineOption option) const override;
    QMutex& RunLock() override { return runLock_; }
    void SyncRunStart(THashThread& thread) override;
    void SyncProgress(THashThread& thread) override;
    void SyncAppendText(THashThread& thread) override;
    void SyncRunEnd(THashThread& thread) override;
    void RunOnOwnerThread(const std::function<void()>& handOff) override;

    // Intakes and runs.
    void WMDropFiles(const QList<QUrl>& urls);
    void AddFolder(const QString& folder);
    void StartHashing();
    void StopHashing();
    void SetTaskbarProgress(qint64 value);
    void LoadSaveOptions(int mode);

    // Handlers.
    void Btn_BrowseClick();
    void Btn_StopClick();
    void Btn_ExitClick();
    void Btn_ClearClick();
    void Btn_CopyClick();
    void Btn_SaveClick();
    void Btn_ComTextClick();
    void RichEdit1ContextPopup(const QPoint& position);
    void Pop_CopyClick();
    void Pop_ClearClick();
    void Pop_AllClick();

signals:
    // Emitted on the UI thread when a worker has ended; wakes StopHashing's wait.
    void WorkerEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // While the UI thread waits (StopHashing, a walk, a modal dialog) drops,
    // Browse and Start are ignored and a close request is held back.
    class WaitScope {
    public:
        explicit WaitScope(TFormMain& form) : form_(form) { ++form_.waitDepth_; }
        ~WaitScope() { form_.EndWait(); }
        WaitScope(const WaitScope&) = delete;
        WaitScope& operator=(const WaitScope&) = delete;

    private:
        TFormMain& form_;
    };

    void CreateComponents();
    void CreateOptionBoxes();
    void CreateButtons();
    void CreatePane();
    void CreateDialogs();
    void CreatePopupMenu();
    void SetTabOrder();
    void SetFonts();
    void ConnectHandlers();
    void CentreOnScreen();

    void FormCreate(const QStringList& arguments);
    void FormClose();
    void SetOptionBoxesEnabled(bool enabled);
    QList<OptionBoxState> OptionStates() const;
    void TrackWorker(THashThread* worker);
    void TerminateActiveRun();
    quorva::WalkState EntryCallback();
    static void WakeNestedLoop();
    bool Waiting() const { return waitDepth_ > 0; }
    void EndWait();
    void RejectOpenDialogs();
    void ClearFileList();

    QStringList fileList_;
    quorva::WalkFailures walkFailures_;  // cleared with fileList_
    QMutex runLock_;
    HandOffChannel handOffs_{this};
    QString OptionsSignature;
    std::unique_ptr<quorva::LauncherEntry> TaskbarList;  // empty without a session bus
    int stopTag_ = 0;

    THashThread* activeWorker_ = nullptr;  // compared, never dereferenced once ended
    bool activeRunning_ = false;
    int liveWorkers_ = 0;

    int waitDepth_ = 0;
    QElapsedTimer sinceEntryPump_;  // the walk's last pump of the event loop
    bool closeRequested_ = false;
    bool closing_ = false;
    bool closed_ = false;

    // The states as the worker reads them, fixed in SyncRunStart.
    std::array<std::atomic<bool>, kOptionCount> optionStates_{};
};

}  // namespace quorva
