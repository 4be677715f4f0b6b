#pragma once
// The results pane: a read-only text view that collects the report blocks.
// It holds its lines itself (ResultsText) instead of a text document, so that
// a pane of 100,000 blocks stays cheap to append to, copy and save.

#include "window/results_text.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QTimer>

#include <vector>

#include <utility>

namespace quorva {

class ResultsPane : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ResultsPane(QWidget* parent = nullptr);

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
    void SelectAllText();    // also offered as the X11 primary selection

    const ResultsText& Text() const { return text_; }
    QString toPlainText() const { return text_.Text(); }
    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }

    qsizetype CaretPosition() const { return caret_; }
    qsizetype SelectionStart() const { return qMin(anchor_, caret_); }
    qsizetype SelectionLength() const { return qAbs(caret_ - anchor_); }
    // Anchor stays put while the caret moves; both are clamped to the text.
    void SetSelection(qsizetype anchor, qsizetype caret);

    // The keyboard's context-menu request (Shift+F10, the Menu key, a screen
    // reader's ShowMenu): brings the caret into view and asks for the menu
    // just below it (customContextMenuRequested, in viewport coordinates, as
    // a right click in the text gives it).
    void RequestMenuAtCaret();

    // Appends leave the rows' widths, the scroll ranges and the scroll to the
    // end to the next frame (at most 16 ms later), so a burst of appends pays
    // for them once. This brings them up to date now. Every event of the pane
    // and its view calls it first, and so do the scrolling methods; a caller
    // of the geometry below from outside an event (the accessible interface)
    // calls it before, so nothing that reads or shows the pane sees the lag.
    void CatchUp();

    // Geometry in viewport coordinates, for the mouse and for screen readers.
    qsizetype PositionAt(QPoint viewportPoint) const;
    QRect CharacterRect(qsizetype position) const;
    void ScrollIntoView(qsizetype from, qsizetype to);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    static constexpr int kTextMargin = 2;  // between the frame and the text

    // What a drag extends the selection by: after a double click whole words,
    // after a triple click whole lines.
    enum class SelectionUnit { Char, Word, Line };

    enum class Motion {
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
    qsizetype PositionAtX(qsizetype row, int x) const;
    qsizetype Moved(qsizetype position, Motion motion);
    qsizetype WordEdge(qsizetype position, int direction) const;
    qsizetype PageMoved(int direction);
    std::pair<qsizetype, qsizetype> UnitAround(qsizetype position, SelectionUnit unit) const;
    void SelectUnitAt(QPoint viewportPoint, SelectionUnit unit);
    void ExtendDragTo(QPoint viewportPoint);
    void AutoScrollStep();
    void OfferPrimarySelection() const;
    void PaintRow(QPainter& painter, qsizetype row, int y) const;

    // Tell a listening assistive technology what changed; no-ops otherwise.
    // What it reads of the pane is ResultsPaneAccessible, which builds on
    // this class and is installed by whoever shows the pane (TFormMain).
    QString TextForAnnouncement(qsizetype from, qsizetype length) const;
    void AnnounceInserted(qsizetype from) const;
    void AnnounceRemoved(qsizetype from, const QString& removed) const;
    void AnnounceSelection(qsizetype oldAnchor, qsizetype oldCaret) const;

    ResultsText text_;
    QList<int> rowWidths_;  // pixel width of every row, for the horizontal range
    int maxWidth_ = 0;
    qsizetype unmeasuredFrom_ = -1;  // the first row an append left unmeasured; -1: none
    bool scrollToEnd_ = false;       // an append asked for the end to be shown
    std::vector<qreal> advances_;  // per character, for rows that need no shaping; made when first needed
    qsizetype anchor_ = 0;
    qsizetype caret_ = 0;
    int goalX_ = -1;  // x kept while moving up and down through shorter rows
    int pageRow_ = -1;  // the caret's row on screen, kept through PageUp and PageDown
    bool readOnly_ = true;
    QTimer repaintTimer_;  // gathers the repaints of a burst of appends into one

    bool dragging_ = false;
    QPoint dragPoint_;             // where the pointer was last seen during a drag
    QTimer autoScrollTimer_;       // scrolls while a drag is held outside the view
    SelectionUnit unit_ = SelectionUnit::Char;
    qsizetype unitFrom_ = 0;       // the word or line the double or triple click took
    qsizetype unitTo_ = 0;
    QElapsedTimer sinceDoubleClick_;  // a press soon after it is a triple click
    QPoint doubleClickPoint_;
};

}  // namespace quorva
