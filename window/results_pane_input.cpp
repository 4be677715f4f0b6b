// Keyboard and mouse: moving the caret, extending the selection, copying it.
#include "window/results_pane.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct TKeyMotion {
    QKeySequence::StandardKey move;
    QKeySequence::StandardKey select;
    int motion;  // TResultsPane::TMotion
};

// Character classes for word moves and double-click: a run of one class is a
// word, so a digest or a path piece is taken whole.
int CharClass(QChar c) {
    if (c.isSpace()) return 0;
    if (c.isLetterOrNumber() || c == u'_' || c.isSurrogate()) return 1;
    return 2;
}

}  // namespace

void TResultsPane::keyPressEvent(QKeyEvent* event) {
    static const std::array<TKeyMotion, 12> kMotions{{
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, int(TMotion::NextChar)},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, int(TMotion::PreviousChar)},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, int(TMotion::NextWord)},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, int(TMotion::PreviousWord)},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, int(TMotion::NextLine)},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, int(TMotion::PreviousLine)},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, int(TMotion::NextPage)},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, int(TMotion::PreviousPage)},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, int(TMotion::LineStart)},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, int(TMotion::LineEnd)},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, int(TMotion::TextStart)},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, int(TMotion::TextEnd)},
    }};
    if (event->matches(QKeySequence::SelectAll)) return SelectAllText();
    if (event->matches(QKeySequence::Copy)) return CopySelection();
    for (const TKeyMotion& entry : kMotions) {
        const bool select = event->matches(entry.select);
        if (!select && !event->matches(entry.move)) continue;
        const auto motion = TMotion(entry.motion);
        const bool vertical = motion == TMotion::NextLine || motion == TMotion::PreviousLine ||
                              motion == TMotion::NextPage || motion == TMotion::PreviousPage;
        const qsizetype caret = Moved(FCaret, motion);
        const int goalX = FGoalX;
        SetSelection(select ? FAnchor : caret, caret);
        if (vertical) FGoalX = goalX;  // SetSelection forgets it; vertical moves keep it
        EnsureVisible(FCaret);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

qsizetype TResultsPane::Moved(qsizetype position, TMotion motion) {
    const QString& text = FText.Text();
    const qsizetype row = FText.RowOfPosition(position);
    auto rowsAway = [&](qsizetype delta) {
        if (FGoalX < 0) FGoalX = XOfPosition(row, position);
        const qsizetype target = std::clamp<qsizetype>(row + delta, 0, FText.RowCount() - 1);
        return PositionAtX(target, FGoalX);
    };
    switch (motion) {
    case TMotion::NextChar:
        if (position >= text.size()) return position;
        return position + (text[position].isHighSurrogate() && position + 1 < text.size() &&
                                   text[position + 1].isLowSurrogate() ? 2 : 1);
    case TMotion::PreviousChar:
        if (position <= 0) return 0;
        return position - (text[position - 1].isLowSurrogate() && position >= 2 &&
                                   text[position - 2].isHighSurrogate() ? 2 : 1);
    case TMotion::NextWord: return WordEdge(position, +1);
    case TMotion::PreviousWord: return WordEdge(position, -1);
    case TMotion::NextLine: return rowsAway(1);
    case TMotion::PreviousLine: return rowsAway(-1);
    case TMotion::NextPage: return rowsAway(VisibleRows());
    case TMotion::PreviousPage: return rowsAway(-VisibleRows());
    case TMotion::LineStart: return FText.RowStart(row);
    case TMotion::LineEnd: return FText.RowStart(row) + FText.RowLength(row);
    case TMotion::TextStart: return 0;
    case TMotion::TextEnd: return text.size();
    }
    return position;
}

// Forward: past the run of one class at position, then past white space.
// Backward: back over white space, then to the start of the run before it.
qsizetype TResultsPane::WordEdge(qsizetype position, int direction) const {
    const QString& text = FText.Text();
    if (direction > 0) {
        if (position >= text.size()) return position;
        const int runClass = CharClass(text[position]);
        while (position < text.size() && CharClass(text[position]) == runClass) ++position;
        while (position < text.size() && CharClass(text[position]) == 0) ++position;
        return position;
    }
    while (position > 0 && CharClass(text[position - 1]) == 0) --position;
    if (position == 0) return 0;
    const int runClass = CharClass(text[position - 1]);
    while (position > 0 && CharClass(text[position - 1]) == runClass) --position;
    return position;
}

qsizetype TResultsPane::PositionAt(QPoint viewportPoint) const {
    const qsizetype row = std::clamp<qsizetype>(
        verticalScrollBar()->value() + qsizetype(std::floor(double(viewportPoint.y()) / LineHeight())),
        0, FText.RowCount() - 1);
    return PositionAtX(row, viewportPoint.x() + horizontalScrollBar()->value() - kTextMargin);
}

// The position in row whose left edge lies nearest to x (text coordinates),
// never between the two halves of a surrogate pair.
qsizetype TResultsPane::PositionAtX(qsizetype row, int x) const {
    const QStringView text = FText.Row(row);
    const QFontMetrics metrics = fontMetrics();
    auto width = [&](qsizetype count) { return metrics.horizontalAdvance(text.left(count).toString()); };
    qsizetype low = 0, high = text.size();  // the last column whose edge is <= x
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (width(middle) <= x) low = middle;
        else high = middle - 1;
    }
    if (low < text.size() && x - width(low) > width(low + 1) - x) ++low;
    if (low > 0 && low < text.size() && text[low].isLowSurrogate() && text[low - 1].isHighSurrogate())
        --low;
    return FText.RowStart(row) + low;
}

void TResultsPane::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    const qsizetype at = PositionAt(event->position().toPoint());
    SetSelection(event->modifiers() & Qt::ShiftModifier ? FAnchor : at, at);
}

void TResultsPane::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return QAbstractScrollArea::mouseMoveEvent(event);
    SetSelection(FAnchor, PositionAt(event->position().toPoint()));
    EnsureVisible(FCaret);
}

void TResultsPane::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseDoubleClickEvent(event);
    const QString& text = FText.Text();
    const qsizetype at = PositionAt(event->position().toPoint());
    if (at >= text.size() || text[at] == u'\n') return;
    const int runClass = CharClass(text[at]);
    qsizetype from = at, to = at;
    while (from > 0 && text[from - 1] != u'\n' && CharClass(text[from - 1]) == runClass) --from;
    while (to < text.size() && text[to] != u'\n' && CharClass(text[to]) == runClass) ++to;
    SetSelection(from, to);
}
