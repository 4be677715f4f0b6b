#include "window/results_save.h"

#include "window/results_pane.h"

#include <QFile>
#include <QFileDialog>

void SaveResults(QWidget*, QFileDialog* dialog, TResultsPane* pane) {
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return;
    QFile file(dialog->selectedFiles().first());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(pane->CopyText().toLocal8Bit());
}
