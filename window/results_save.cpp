#include "window/results_save.h"

#include "platform/ansi_codec.h"
#include "platform/error_text.h"
#include "platform/posix_io.h"
#include "window/results_pane.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

#include <cerrno>
#include <fcntl.h>

namespace {

// Converting and writing a piece at a time keeps a large pane from needing a
// second and third copy of its whole text.
constexpr qsizetype kPieceUnits = 1 << 16;

QString FailureText(const char* pattern, const QString& path, int error) {
    return QString::fromUtf8(pattern).arg(path, quorva::ReasonText(error));
}

}  // namespace

QString WriteResultsFile(const QString& path, const TResultsText& text) {
    quorva::UniqueFd fd = quorva::OpenPath(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (!fd.IsOpen()) return FailureText("无法创建文件“%1”。%2", path, errno);
    int error = 0;
    text.ForEachCrLfPiece(kPieceUnits, [&](QStringView piece) {
        if (error == 0 && !quorva::WriteAll(fd.Get(), quorva::ToGb18030(piece))) error = errno;
    });
    // close() can be the first to learn that the data did not reach the disk.
    if (!fd.Close() && error == 0) error = errno;
    return error == 0 ? QString() : FailureText("无法写入文件“%1”。%2", path, error);
}

void SaveResults(QWidget* parent, QFileDialog* dialog, TResultsPane* pane) {
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return;
    const QString path = dialog->selectedFiles().constFirst();
    // The next Save proposes the full path confirmed this time.
    dialog->selectFile(path);
    const QString failure = WriteResultsFile(path, pane->Text());
    if (!failure.isEmpty())
        QMessageBox::critical(parent, QGuiApplication::applicationDisplayName(), failure);
}
