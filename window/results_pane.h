#pragma once
// The results pane: a read-only text that collects the report blocks.

#include <QPlainTextEdit>
#include <QString>

class TResultsPane : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TResultsPane(QWidget* parent = nullptr);

    // The four placeholder lines shown before the first run.
    void SetPlaceholderLines();

    // Appends one block: after the text with one line break behind it, or, when
    // the text does not end with a line break, after one line break. Leaves the
    // caret at the end and scrolls to the bottom.
    void AppendBlock(const QString& block);

    void ClearText();

    // Every line followed by CR LF; empty for an empty pane.
    QString CopyText() const;

    // Selects the first occurrence of text from the start, scrolls it into view
    // and takes the focus; false when there is none.
    bool FindFromStart(const QString& text);

    QString SelectedText() const;
    void CopySelection();
    void DeleteSelection();  // lifts read-only for this one step
    void SelectAllText();
};
