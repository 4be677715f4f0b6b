#pragma once
// Alt+letter on a button or an option box. Qt answers a control's accelerator
// with animateClick(): it shows the press and clicks about 0.1 s later, from a
// timer that still clicks if the control has been disabled meanwhile, and that
// lets a key typed in between act first (Alt+E, Alt+C: Clear, then a Copy of
// the emptied pane). Here the accelerator clicks at once, while the control is
// enabled, so keys act in the order they were typed and never on a control
// that their predecessors disabled. A box takes the focus before it toggles,
// as with Qt's own handling; a letter two enabled controls share still only
// moves the focus between them.

class QAbstractButton;

namespace quorva {

// Installs the immediate handling on button; it lives as long as the button.
void ClickAcceleratorAtOnce(QAbstractButton* button);

}  // namespace quorva
