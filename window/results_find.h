#pragma once
// Find: the first occurrence of the compare text in the pane, from the start.

class QString;
class TResultsPane;

// Selects the first match and focuses the pane, or shows the "no match" box.
void FindInPane(TResultsPane* pane, const QString& compareText);
