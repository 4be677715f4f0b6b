#include "window/results_save.h"

#include "platform/ansi_codec.h"
#include "platform/error_text.h"
#include "platform/posix_io.h"
#include "platform/replace_file.h"
#include "window/results_pane.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

namespace quorva {


namespace {

// Converting and writing a piece at a time keeps a large pane from needing a
// second and third copy of its whole text.
constexpr qsizetype kPieceUnits = 1 << 16;

QString FailureText(const char* pattern, const QString& path, int error) {
    return QString::fromUtf8(pattern).arg(path, quorva::ReasonText(error));
}

// The error box's text for a replace that stopped: what could not be done,
// and, when a file stood there, that it still stands unchanged.
QString FailureText(const QString& path, const quorva::ReplaceFailure& failure) {
    using quorva::ReplaceStep;
    if (!failure.replacing)
        return FailureText(failure.step == ReplaceStep::NewFile ? "无法创建文件“%1”。%2" : "无法写入文件“%1”。%2", path, failure.error);
    switch (failure.step) {
    case ReplaceStep::NewFile:
        return FailureText("无法保存文件“%1”：所在文件夹不能新建文件，原文件未改动。%2", path, failure.error);
    case ReplaceStep::Write: return FailureText("无法写入文件“%1”，原文件未改动。%2", path, failure.error);
    case ReplaceStep::Rename: break;
    }
    return FailureText("无法替换文件“%1”，原文件未改动。%2", path, failure.error);
}

}  // namespace

QString WriteResultsFile(const QString& path, const ResultsText& text) {
    const std::optional<quorva::ReplaceFailure> failure = quorva::ReplaceFile(path, [&text](int fd) {
        bool written = true;
        text.ForEachCrLfPiece(kPieceUnits, [&](QStringView piece) {
            written = written && quorva::WriteAll(fd, quorva::ToGb18030(piece));
        });
        return written;
    });
    return failure ? FailureText(path, *failure) : QString();
}

void SaveResults(QWidget* parent, QFileDialog* dialog, ResultsPane* pane) {
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return;
    const QString path = dialog->selectedFiles().constFirst();
    // The next Save proposes the full path confirmed this time.
    dialog->selectFile(path);
    const QString failure = WriteResultsFile(path, pane->Text());
    if (!failure.isEmpty())
        QMessageBox::critical(parent, QGuiApplication::applicationDisplayName(), failure);
}

}  // namespace quorva
