#pragma once
// Find: the first occurrence of the compare text in the pane, from the start.

class QString;

namespace quorva {
class ResultsPane;

// White space around compareText is ignored and letter case does not matter,
// since a published checksum is often pasted in lower case or with a line
// break behind it. Selects the first match and focuses the pane, or shows the
// "no match" box.
void FindInPane(ResultsPane* pane, const QString& compareText);

}  // namespace quorva
