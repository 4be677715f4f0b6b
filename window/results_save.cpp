#include "window/results_save.h"

#include "platform/ansi_codec.h"
#include "platform/error_text.h"
#include "window/results_pane.h"

#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Converting and writing a piece at a time keeps a large pane from needing a
// second and third copy of its whole text.
constexpr qsizetype kPieceUnits = 1 << 16;

bool WriteAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR) continue;
        if (written == 0) errno = EIO;
        if (written <= 0) return false;
        data += written;
        left -= written;
    }
    return true;
}

QString FailureText(const char* pattern, const QString& path, int error) {
    return QString::fromUtf8(pattern).arg(path, quorva::ReasonText(error));
}

}  // namespace

QString WriteResultsFile(const QString& path, const TResultsText& text) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return FailureText("无法创建文件“%1”。%2", path, errno);
    int error = 0;
    text.ForEachCrLfPiece(kPieceUnits, [&](QStringView piece) {
        if (error == 0 && !WriteAll(fd, quorva::ToAnsiCodePage(piece))) error = errno;
    });
    // close() can be the first to learn that the data did not reach the disk.
    if (::close(fd) != 0 && error == 0) error = errno;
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
