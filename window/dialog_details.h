#pragma once
// The file dialogs' detail columns in Chinese like the rest of the window.
// Qt's catalogue translates the dialogs' own texts, but its file model writes
// sizes and dates in the system locale (English under LANG=C) and calls a
// folder "Folder"; and the columns start narrower than the Chinese file types
// ("纯文本文档") at the window's font.

class QFileDialog;

namespace quorva {

// Shows dialog's sizes, dates and folder type in Chinese and sizes its
// detail columns to their contents. Call before the dialog is first shown.
void ShowDetailsInChinese(QFileDialog* dialog);

}  // namespace quorva
