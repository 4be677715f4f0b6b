#pragma once
// Save: the save dialog, then the pane's text in the saved results format
// (GB18030, CR LF, no byte-order mark).

#include <QString>

class QFileDialog;
class QWidget;

namespace quorva {
class ResultsPane;
class ResultsText;

// Shows dialog modally; on confirmation writes the pane's text to the chosen
// file. A file that cannot be created or written is reported in the standard
// error box on parent, with the path and the system's reason.
void SaveResults(QWidget* parent, QFileDialog* dialog, ResultsPane* pane);

// Writes text in the saved results format to a new file at path, or in
// place of the file there (platform/replace_file.h: a failure leaves that
// file as it was). Returns the message for the error box, or an empty text on
// success.
QString WriteResultsFile(const QString& path, const ResultsText& text);

}  // namespace quorva
