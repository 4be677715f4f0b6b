#pragma once
// The file dialogs' name completion goes with its dialog. Qt's file model
// reads a folder on a thread of its own and, when the answer comes, completes
// the name field again, even once the dialog has been confirmed and hidden:
// its completion list would then pop up over the main window until the next
// click.

class QFileDialog;

namespace quorva {

// Hides the completion list of dialog's fields when the dialog closes, and
// whenever it would show while the dialog is hidden.
void CloseCompletionWithDialog(QFileDialog* dialog);

}  // namespace quorva
