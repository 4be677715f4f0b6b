#pragma once
// Alt+letter in a text field. Qt offers the key to the enabled controls'
// accelerators first; one that none of them claims, because its control is
// disabled or there is none, would reach the focused field and type its letter
// there ("cesan" from Alt+C, E, S, A, N before the first run), spoiling a
// checksum pasted for Find. The guard drops such a key, as an accelerator with
// no enabled control does nothing. Alt with Ctrl is AltGr on some keyboards
// and still types.

class QWidget;

namespace quorva {

// Installs the guard on field; it lives as long as the field.
void IgnoreUnclaimedAccelerators(QWidget* field);

}  // namespace quorva
