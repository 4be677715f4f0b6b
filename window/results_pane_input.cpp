// Keyboard and mouse: moving the caret, extending the selection, copying it.
#include "window/results_pane.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

namespace quorva {

namespace {

struct KeyMotion {
    QKeySequence::StandardKey move;
    QKeySequence::StandardKey select;
    int motion;  // ResultsPane::Motion
};

// Character classes for word moves and double-click: a run of one class is a
// word, so a digest or a path piece is taken whole.
int CharClass(QChar c) {
    if (c.isSpace()) return 0;
    if (c.isLetterOrNumber() || c == u'_' || c.isSurrogate()) return 1;
    return 2;
}

}  // namespace

void ResultsPane::keyPressEvent(QKeyEvent* event) {
    static const std::array<KeyMotion, 12> kMotions{{
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, int(Motion::NextChar)},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, int(Motion::PreviousChar)},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, int(Motion::NextWord)},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, int(Motion::PreviousWord)},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, int(Motion::NextLine)},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, int(Motion::PreviousLine)},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, int(Motion::NextPage)},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, int(Motion::PreviousPage)},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, int(Motion::LineStart)},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, int(Motion::LineEnd)},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, int(Motion::TextStart)},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, int(Motion::TextEnd)},
    }};
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    if (shiftF10 || (event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier))
        return RequestMenuAtCaret();
    if (event->matches(QKeySequence::SelectAll)) return SelectAllText();
    if (event->matches(QKeySequence::Copy)) return CopySelection();
    for (const KeyMotion& entry : kMotions) {
        const bool select = event->matches(entry.select);
        if (!select && !event->matches(entry.move)) continue;
        const auto motion = Motion(entry.motion);
        const bool vertical = motion == Motion::NextLine || motion == Motion::PreviousLine ||
                              motion == Motion::NextPage || motion == Motion::PreviousPage;
        const qsizetype caret = Moved(caret_, motion);
        const int goalX = goalX_, pageRow = pageRow_;
        SetSelection(select ? anchor_ : caret, caret);
        // SetSelection forgets them; vertical moves keep the x, page moves the row.
        if (vertical) goalX_ = goalX;
        if (motion == Motion::NextPage || motion == Motion::PreviousPage) pageRow_ = pageRow;
        EnsureVisible(caret_);
        if (select) OfferPrimarySelection();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// X11 turns the Menu key into a context-menu event of its own, placed at the
// pointer or the pane's middle; the menu goes to the caret instead. (The key
// press that follows it reaches the open menu, not the pane, so the menu
// opens once.)
bool ResultsPane::event(QEvent* event) {
    CatchUp();
    if (event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        RequestMenuAtCaret();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

void ResultsPane::RequestMenuAtCaret() {
    if (!isEnabled() || contextMenuPolicy() != Qt::CustomContextMenu) return;
    EnsureVisible(caret_);
    const QRect cell = CharacterRect(caret_);
    const QRect view = viewport()->rect();
    const QPoint below(std::clamp(cell.left(), view.left(), view.right()),
                       std::clamp(cell.bottom() + 1, view.top(), view.bottom()));
    emit customContextMenuRequested(below);
}

qsizetype ResultsPane::Moved(qsizetype position, Motion motion) {
    const QString& text = text_.Text();
    const qsizetype row = text_.RowOfPosition(position);
    auto rowsAway = [&](qsizetype delta) {
        if (goalX_ < 0) goalX_ = XOfPosition(row, position);
        const qsizetype target = std::clamp<qsizetype>(row + delta, 0, text_.RowCount() - 1);
        return PositionAtX(target, goalX_);
    };
    switch (motion) {
    case Motion::NextChar:
        if (position >= text.size()) return position;
        return position + (text[position].isHighSurrogate() && position + 1 < text.size() &&
                                   text[position + 1].isLowSurrogate() ? 2 : 1);
    case Motion::PreviousChar:
        if (position <= 0) return 0;
        return position - (text[position - 1].isLowSurrogate() && position >= 2 &&
                                   text[position - 2].isHighSurrogate() ? 2 : 1);
    case Motion::NextWord: return WordEdge(position, +1);
    case Motion::PreviousWord: return WordEdge(position, -1);
    case Motion::NextLine: return rowsAway(1);
    case Motion::PreviousLine: return rowsAway(-1);
    case Motion::NextPage: return PageMoved(+1);
    case Motion::PreviousPage: return PageMoved(-1);
    case Motion::LineStart: return text_.RowStart(row);
    case Motion::LineEnd: return text_.RowStart(row) + text_.RowLength(row);
    case Motion::TextStart: return 0;
    case Motion::TextEnd: return text.size();
    }
    return position;
}

// Forward: past the run of one class at position, then past white space.
// Backward: back over white space, then to the start of the run before it.
qsizetype ResultsPane::WordEdge(qsizetype position, int direction) const {
    const QString& text = text_.Text();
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

qsizetype ResultsPane::PositionAt(QPoint viewportPoint) const {
    const qsizetype row = std::clamp<qsizetype>(
        verticalScrollBar()->value() + qsizetype(std::floor(double(viewportPoint.y()) / LineHeight())),
        0, text_.RowCount() - 1);
    return PositionAtX(row, viewportPoint.x() + horizontalScrollBar()->value() - kTextMargin);
}

// The position in row whose left edge lies nearest to x (text coordinates),
// never between the two halves of a surrogate pair.
qsizetype ResultsPane::PositionAtX(qsizetype row, int x) const {
    const QStringView text = text_.Row(row);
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
    return text_.RowStart(row) + low;
}

// PageDown and PageUp scroll the view by the rows it shows in full and move
// the caret with it, so that the caret keeps its row on the screen through a
// series of page moves. Where the rest of the text already shows, the caret
// goes to the last (first) row.
qsizetype ResultsPane::PageMoved(int direction) {
    EnsureVisible(caret_);
    const qsizetype row = text_.RowOfPosition(caret_);
    if (goalX_ < 0) goalX_ = XOfPosition(row, caret_);
    QScrollBar* vertical = verticalScrollBar();
    const int top = vertical->value();
    if (pageRow_ < 0) pageRow_ = int(row - top);
    const qsizetype lastRow = text_.RowCount() - 1;
    qsizetype target;
    if (direction > 0 && lastRow - top < VisibleRows()) {
        target = lastRow;
    } else if (direction < 0 && top == 0) {
        target = 0;
    } else {
        vertical->setValue(top + direction * VisibleRows());
        target = std::min<qsizetype>(vertical->value() + pageRow_, lastRow);
    }
    return PositionAtX(target, goalX_);
}

// The word (a run of one character class) or the line, with its line break,
// around position; a word is empty on a line break or at the end.
std::pair<qsizetype, qsizetype> ResultsPane::UnitAround(qsizetype position, SelectionUnit unit) const {
    const QString& text = text_.Text();
    if (unit == SelectionUnit::Line) {
        const qsizetype row = text_.RowOfPosition(position);
        const qsizetype end = text_.RowStart(row) + text_.RowLength(row);
        return {text_.RowStart(row), std::min(end + 1, text.size())};
    }
    if (unit == SelectionUnit::Char || position >= text.size() || text[position] == u'\n') return {position, position};
    const int runClass = CharClass(text[position]);
    qsizetype from = position, to = position;
    while (from > 0 && text[from - 1] != u'\n' && CharClass(text[from - 1]) == runClass) --from;
    while (to < text.size() && text[to] != u'\n' && CharClass(text[to]) == runClass) ++to;
    return {from, to};
}

void ResultsPane::SelectUnitAt(QPoint viewportPoint, SelectionUnit unit) {
    std::tie(unitFrom_, unitTo_) = UnitAround(PositionAt(viewportPoint), unit);
    unit_ = unit;
    SetSelection(unitFrom_, unitTo_);
}

// During a drag the selection reaches from where the press was to the
// pointer, in whole words or lines after a double or triple click.
void ResultsPane::ExtendDragTo(QPoint viewportPoint) {
    const qsizetype at = PositionAt(viewportPoint);
    if (unit_ == SelectionUnit::Char) {
        SetSelection(anchor_, at);
    } else {
        const auto [from, to] = UnitAround(at, unit_);
        if (from < unitFrom_) SetSelection(unitTo_, from);
        else SetSelection(unitFrom_, std::max(to, unitTo_));
    }
    EnsureVisible(caret_);
}

void ResultsPane::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    const QPoint point = event->position().toPoint();
    dragging_ = true;
    dragPoint_ = point;
    const bool tripleClick = sinceDoubleClick_.isValid() &&
                             sinceDoubleClick_.elapsed() < QApplication::doubleClickInterval() &&
                             (point - doubleClickPoint_).manhattanLength() < QApplication::startDragDistance();
    sinceDoubleClick_.invalidate();
    if (tripleClick) return SelectUnitAt(point, SelectionUnit::Line);
    unit_ = SelectionUnit::Char;
    const qsizetype at = PositionAt(point);
    SetSelection(event->modifiers() & Qt::ShiftModifier ? anchor_ : at, at);
}

void ResultsPane::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return QAbstractScrollArea::mouseMoveEvent(event);
    dragPoint_ = event->position().toPoint();
    ExtendDragTo(dragPoint_);
    if (viewport()->rect().contains(dragPoint_)) autoScrollTimer_.stop();
    else if (!autoScrollTimer_.isActive()) autoScrollTimer_.start(100);
}

// A drag held outside the view keeps scrolling, faster the farther out the
// pointer is, as Qt's own text views do.
void ResultsPane::AutoScrollStep() {
    const QRect visible = viewport()->rect();
    // A release this pane never saw (a window taking the pointer) ends the drag too.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) dragging_ = false;
    if (!dragging_ || visible.contains(dragPoint_)) return autoScrollTimer_.stop();
    const int deltaY = std::max(dragPoint_.y() - visible.top(), visible.bottom() - dragPoint_.y()) - visible.height();
    const int deltaX = std::max(dragPoint_.x() - visible.left(), visible.right() - dragPoint_.x()) - visible.width();
    const int delta = std::max({deltaX, deltaY, 7});
    autoScrollTimer_.start(4900 / (delta * delta));
    if (deltaY > 0)
        verticalScrollBar()->triggerAction(dragPoint_.y() < visible.center().y() ? QAbstractSlider::SliderSingleStepSub
                                                                                 : QAbstractSlider::SliderSingleStepAdd);
    if (deltaX > 0)
        horizontalScrollBar()->triggerAction(dragPoint_.x() < visible.center().x() ? QAbstractSlider::SliderSingleStepSub
                                                                                   : QAbstractSlider::SliderSingleStepAdd);
    ExtendDragTo(dragPoint_);
}

void ResultsPane::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_) return QAbstractScrollArea::mouseReleaseEvent(event);
    dragging_ = false;
    autoScrollTimer_.stop();
    OfferPrimarySelection();
}

// A double click takes the word under the pointer; a press soon after, at the
// same place, takes the whole line (mousePressEvent).
void ResultsPane::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseDoubleClickEvent(event);
    const QPoint point = event->position().toPoint();
    dragging_ = true;
    dragPoint_ = point;
    doubleClickPoint_ = point;
    sinceDoubleClick_.start();
    SelectUnitAt(point, SelectionUnit::Word);
}

}  // namespace quorva
