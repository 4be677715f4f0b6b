#pragma once
// Save: the save dialog, then the pane's text in the saved results format
// (code page 936, CR LF, no byte-order mark).

class QFileDialog;
class QWidget;
class TResultsPane;

// Shows dialog modally; on confirmation writes the pane's text to the chosen
// file. A file that cannot be written is reported in an error box on parent.
void SaveResults(QWidget* parent, QFileDialog* dialog, TResultsPane* pane);
