/*
 * Lets screen readers read, select and scroll the results pane through Qt's accessibility classes.
 * Install registers a factory, and Qt asks it for an interface when it needs one for an object;
 * for a ResultsPane it builds an adapter that takes text, caret and selection from the pane at
 * each request. Requests for a character, word, sentence or line meet in Piece, which builds a
 * TextPieces for that one answer. Geometry requests bring the pane up to date first, because
 * appends put off measuring and scrolling.
 */
#include "window/results_pane_accessible.h"

#include "window/results_pane.h"

#include <QAccessible>
#include <QKeySequence>
#include <QScrollBar>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>

namespace quorva {

namespace {

// A position beyond the range of int is reported as the largest int instead of wrapping to a
// negative offset.
int ToOffset(qsizetype position) { return int(std::min<qsizetype>(position, std::numeric_limits<int>::max())); }

// Qt tries an object's own class name and then those of its base classes, so the name match is
// what makes the cast valid. Null lets Qt go on to its other factories; a returned interface
// belongs to Qt's cache.
QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (className == QLatin1String(ResultsPane::staticMetaObject.className()) && object && object->isWidgetType())
        return new ResultsPaneAccessible(static_cast<ResultsPane*>(object));
    return nullptr;
}

// The pieces of one kind (characters, words, sentences, lines) around an
// offset, by Qt's rules (QTextBoundaryFinder) run over the row of the offset
// and its neighbours only: no piece reaches past a line break, and a pane of
// 100,000 blocks is never scanned whole for one word. Qt's stock answers are
// not used: Qt 6.4 loops for ever asked for the word at the start of
// "文件名称：", the first word of every block.
class TextPieces {
public:
    // Example: in "ab\ncd\nef" offset 4 lies in the middle row, so the window is the whole text.
    // Line bounds are 0, 3, 6 and 8, index_ becomes 1, and the piece at the offset is "cd\n", from
    // 3 to 6. The neighbouring rows are there for the pieces before and after.
    TextPieces(const ResultsText& text, int offset, QAccessible::TextBoundaryType type) {
        const qsizetype row = text.RowOfPosition(std::clamp<qsizetype>(offset, 0, text.Length()));
        const qsizetype first = std::max<qsizetype>(row - 1, 0);
        const qsizetype last = std::min(row + 1, text.RowCount() - 1);
        start_ = text.RowStart(first);
        // The extra 1 takes in the line break behind the last row; the text's final row has none,
        // hence the limit.
        const qsizetype end = std::min(text.RowStart(last) + text.RowLength(last) + 1, text.Length());
        const QString window = text.Text().mid(start_, end - start_);
        bounds_ = {0};
        if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary) {
            for (qsizetype r = first + 1; r <= last; ++r) bounds_.append(text.RowStart(r) - start_);
        } else {
            QTextBoundaryFinder finder(FinderType(type), window);
            // toNextBoundary returns -1 at the end, which fails the comparison and ends the loop.
            for (qsizetype at = finder.toNextBoundary(); at > bounds_.back(); at = finder.toNextBoundary())
                bounds_.append(at);
        }
        // Closes the last piece. After a final line break the last row is empty and its start
        // already equals the window's size, so no bound is doubled.
        if (bounds_.back() < window.size()) bounds_.append(window.size());
        text_ = window;
        // The last bound at or before the offset: an offset on a bound belongs to the piece that
        // starts there.
        index_ = std::upper_bound(bounds_.cbegin(), bounds_.cend(), offset - start_) - bounds_.cbegin() - 1;
    }

    // The piece before (-1), at (0) or after (+1) the offset; an empty piece
    // at the end of the text, or none (offsets -1) where there is none.
    QString Piece(int which, int* startOffset, int* endOffset) const {
        const qsizetype index = index_ + which;
        *startOffset = *endOffset = -1;
        // The last bound starts no piece. Only the request for the offset itself may land on it,
        // giving an empty piece at the text's end.
        if (index < 0 || index >= bounds_.size() || (which != 0 && index + 1 >= bounds_.size())) return {};
        const qsizetype from = bounds_[index];
        const qsizetype to = index + 1 < bounds_.size() ? bounds_[index + 1] : from;
        *startOffset = ToOffset(start_ + from);
        *endOffset = ToOffset(start_ + to);
        return text_.mid(from, to - from);
    }

private:
    static QTextBoundaryFinder::BoundaryType FinderType(QAccessible::TextBoundaryType type) {
        if (type == QAccessible::WordBoundary) return QTextBoundaryFinder::Word;
        if (type == QAccessible::SentenceBoundary) return QTextBoundaryFinder::Sentence;
        // Graphemes keep a surrogate pair or a letter with its combining marks in one piece.
        return QTextBoundaryFinder::Grapheme;
    }

    qsizetype start_ = 0;
    QString text_;
    QList<qsizetype> bounds_;  // in the window, from 0 to its end
    qsizetype index_ = 0;      // the piece that holds the offset
};

}  // namespace

ResultsPaneAccessible::ResultsPaneAccessible(ResultsPane* pane)
    : QAccessibleWidget(pane, QAccessible::EditableText) {}

// The static's initialiser runs on the first call only. Call this before Qt first asks for a
// pane's interface, since Qt caches the one it finds.
void ResultsPaneAccessible::Install() {
    static const bool kInstalled = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    Q_UNUSED(kInstalled);
}

ResultsPane* ResultsPaneAccessible::Pane() const { return static_cast<ResultsPane*>(widget()); }

QAccessible::State ResultsPaneAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    // Both flags follow the pane's current setting, which DeleteSelection lifts for a moment.
    state.readOnly = Pane()->isReadOnly();
    state.editable = !Pane()->isReadOnly();
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

void* ResultsPaneAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The cast comes before the conversion to void*, because the text interface is a second base
    // and its address can differ from this.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QStringList ResultsPaneAccessible::actionNames() const {
    QStringList names = QAccessibleWidget::actionNames();
    // The menu request is delivered as customContextMenuRequested, so the action is offered only
    // under that policy.
    if (Pane()->isEnabled() && Pane()->contextMenuPolicy() == Qt::CustomContextMenu) names << showMenuAction();
    return names;
}

void ResultsPaneAccessible::doAction(const QString& actionName) {
    if (actionName == showMenuAction()) return Pane()->RequestMenuAtCaret();
    QAccessibleWidget::doAction(actionName);
}

QStringList ResultsPaneAccessible::keyBindingsForAction(const QString& actionName) const {
    if (actionName == showMenuAction()) return {QKeySequence(Qt::SHIFT | Qt::Key_F10).toString(QKeySequence::NativeText)};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}

void ResultsPaneAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    // An unknown index or a missing selection leaves both offsets at 0.
    if (selectionIndex != 0 || selectionCount() == 0) return;
    *startOffset = ToOffset(Pane()->SelectionStart());
    *endOffset = ToOffset(Pane()->SelectionStart() + Pane()->SelectionLength());
}

int ResultsPaneAccessible::selectionCount() const { return Pane()->SelectionLength() > 0 ? 1 : 0; }

// The pane holds one selection: adding one replaces it. A disabled pane (the
// placeholder before the first run) takes no selection, as it takes no click.
void ResultsPaneAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void ResultsPaneAccessible::removeSelection(int selectionIndex) {
    // Collapsing onto the caret drops the selection without moving the caret.
    if (selectionIndex == 0 && Pane()->isEnabled()) Pane()->SetSelection(Pane()->CaretPosition(), Pane()->CaretPosition());
}

void ResultsPaneAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    // The start becomes the anchor and the end the caret; SetSelection clamps both to the text.
    if (selectionIndex == 0 && Pane()->isEnabled()) Pane()->SetSelection(startOffset, endOffset);
}

int ResultsPaneAccessible::cursorPosition() const { return ToOffset(Pane()->CaretPosition()); }

void ResultsPaneAccessible::setCursorPosition(int position) {
    if (!Pane()->isEnabled()) return;
    Pane()->SetSelection(position, position);
    // SetSelection does not scroll, so the caret's new place is brought into view here.
    Pane()->ScrollIntoView(position, position);
}

QString ResultsPaneAccessible::text(int startOffset, int endOffset) const {
    const QString& text = Pane()->Text().Text();
    // The end is settled first because it limits the start. In "abc", 1 and -1 give "bc", while 2
    // and 1 give an empty string.
    if (endOffset < 0 || endOffset > text.size()) endOffset = int(text.size());
    startOffset = std::clamp(startOffset, 0, endOffset);
    return text.mid(startOffset, endOffset - startOffset);
}

QString ResultsPaneAccessible::Piece(int which, int offset, QAccessible::TextBoundaryType type, int* startOffset,
                                     int* endOffset) const {
    *startOffset = *endOffset = -1;
    // The offset just behind the last character is valid, as the caret can stand there.
    if (offset < 0 || offset > characterCount()) return {};
    if (type == QAccessible::NoBoundary) {
        // Without boundaries the whole text is one piece, with nothing before or after it.
        if (which != 0) return {};
        *startOffset = 0;
        *endOffset = characterCount();
        return Pane()->Text().Text();
    }
    return TextPieces(Pane()->Text(), offset, type).Piece(which, startOffset, endOffset);
}

QString ResultsPaneAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                                                 int* endOffset) const {
    return Piece(-1, offset, type, startOffset, endOffset);
}

QString ResultsPaneAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                                                int* endOffset) const {
    return Piece(+1, offset, type, startOffset, endOffset);
}

QString ResultsPaneAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                                             int* endOffset) const {
    return Piece(0, offset, type, startOffset, endOffset);
}

int ResultsPaneAccessible::characterCount() const { return ToOffset(Pane()->Text().Length()); }

QRect ResultsPaneAccessible::characterRect(int offset) const {
    if (offset < 0 || offset > Pane()->Text().Length()) return {};
    // The cell depends on the scroll position, which an append may have left pending.
    Pane()->CatchUp();
    const QRect cell = Pane()->CharacterRect(offset);
    return QRect(Pane()->viewport()->mapToGlobal(cell.topLeft()), cell.size());
}

int ResultsPaneAccessible::offsetAtPoint(const QPoint& point) const {
    Pane()->CatchUp();
    const QPoint inView = Pane()->viewport()->mapFromGlobal(point);
    // Points over the frame or the scroll bars lie outside the viewport and give -1 as well.
    if (!Pane()->viewport()->rect().contains(inView)) return -1;
    return ToOffset(Pane()->PositionAt(inView));
}

void ResultsPaneAccessible::scrollToSubstring(int startIndex, int endIndex) {
    // The pane shows the end first and the start last, so the start stays in view when both do not
    // fit.
    Pane()->ScrollIntoView(startIndex, endIndex);
}

QString ResultsPaneAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    // One font and colour throughout: no attribute runs to report.
    *startOffset = 0;
    *endOffset = characterCount();
    Q_UNUSED(offset);
    return {};
}

}  // namespace quorva
