#pragma once
// The results pane: a read-only text view that collects the report blocks.
// It holds its lines itself (TResultsText) instead of a text document, so that
// a pane of 100,000 blocks stays cheap to append to, copy and save.

#include "window/results_text.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QString>
#include <QTimer>

class TResultsPane : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TResultsPane(QWidget* parent = nullptr);

    // The four placeholder lines shown before the first run.
    void SetPlaceholderLines();

    // Appends one block: after the text with one line break behind it, or, when
    // the text does not end with a line break, after one line break. Leaves the
    // caret at the end, drops the selection and scrolls to the bottom.
    void AppendBlock(const QString& block);

    void ClearText();

    // Every line followed by CR LF; empty for an empty pane.
    QString CopyText() const;

    // Selects the first occurrence of text from the start, ignoring letter
    // case, scrolls it into view and takes the focus; false when there is none.
    bool FindFromStart(const QString& text);

    // The selection with "\n" line breaks; empty when nothing is selected.
    QString SelectedText() const;
    void CopySelection();    // to the clipboard, line breaks as CR LF
    void DeleteSelection();  // lifts read-only for this one step
    void SelectAllText();

    const TResultsText& Text() const { return FText; }
    QString toPlainText() const { return FText.Text(); }
    bool isReadOnly() const { return FReadOnly; }
    void setReadOnly(bool readOnly) { FReadOnly = readOnly; }

    qsizetype CaretPosition() const { return FCaret; }
    qsizetype SelectionStart() const { return qMin(FAnchor, FCaret); }
    qsizetype SelectionLength() const { return qAbs(FCaret - FAnchor); }
    // Anchor stays put while the caret moves; both are clamped to the text.
    void SetSelection(qsizetype anchor, qsizetype caret);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    static constexpr int kTextMargin = 2;  // between the frame and the text

    enum class TMotion {
        NextChar, PreviousChar, NextWord, PreviousWord, NextLine, PreviousLine,
        NextPage, PreviousPage, LineStart, LineEnd, TextStart, TextEnd
    };

    void RemoveSelectedText();  // acts only while the pane is not read-only
    void AfterTextChange(qsizetype firstChangedRow);
    void RequestRepaint();
    void MeasureRowsFrom(qsizetype row);
    int RowWidth(QStringView row);
    void UpdateScrollBars();
    void EnsureVisible(qsizetype position);

    int LineHeight() const;
    int VisibleRows() const;
    int XOfPosition(qsizetype row, qsizetype position) const;
    qsizetype PositionAt(QPoint viewportPoint) const;
    qsizetype PositionAtX(qsizetype row, int x) const;
    qsizetype Moved(qsizetype position, TMotion motion);
    qsizetype WordEdge(qsizetype position, int direction) const;
    void PaintRow(QPainter& painter, qsizetype row, int y) const;

    TResultsText FText;
    QList<int> FRowWidths;  // pixel width of every row, for the horizontal range
    int FMaxWidth = 0;
    QHash<char16_t, qreal> FAdvances;  // per character, for rows that need no shaping
    qsizetype FAnchor = 0;
    qsizetype FCaret = 0;
    int FGoalX = -1;  // x kept while moving up and down through shorter rows
    bool FReadOnly = true;
    QTimer FRepaintTimer;  // gathers the repaints of a burst of appends into one
};
