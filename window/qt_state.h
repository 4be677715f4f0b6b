#pragma once
// Qt's own widgets remember things between starts: every file dialog, when it
// is destroyed, writes its history, last folder, sidebar and view to
// QtProject.conf in the user's config folder, and the window's two dialogs are
// destroyed at every close. The option boxes are the only state this program
// carries from one start to the next, so Qt's state stays in memory: the
// dialogs keep it for as long as the window lives, and no file is read or
// written for it.

namespace quorva {

// Idempotent; call before the first dialog is created.
void KeepQtStateInMemory();

}  // namespace quorva
