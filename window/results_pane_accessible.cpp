#include "window/results_pane_accessible.h"

#include "window/results_pane.h"

#include <QAccessible>
#include <QScrollBar>

#include <algorithm>
#include <limits>

namespace {

int ToOffset(qsizetype position) { return int(std::min<qsizetype>(position, std::numeric_limits<int>::max())); }

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (className == QLatin1String("TResultsPane") && object && object->isWidgetType())
        return new TResultsPaneAccessible(static_cast<TResultsPane*>(object));
    return nullptr;
}

// A few rows of the pane's text, for Qt's own rules of characters, words,
// sentences and lines. None of these reaches past a line break, so the row
// of the offset and its neighbours hold every answer, and a pane of 100,000
// blocks is never scanned whole for one word.
class TRowWindow : public QAccessibleTextInterface {
public:
    TRowWindow(const TResultsText& text, qsizetype offset) {
        const qsizetype row = text.RowOfPosition(std::clamp<qsizetype>(offset, 0, text.Length()));
        const qsizetype first = std::max<qsizetype>(row - 1, 0);
        const qsizetype last = std::min(row + 1, text.RowCount() - 1);
        FStart = text.RowStart(first);
        const qsizetype end = std::min(text.RowStart(last) + text.RowLength(last) + 1, text.Length());
        FText = text.Text().mid(FStart, end - FStart);
    }

    // Runs one of Qt's boundary rules on the window, in the pane's offsets.
    template <typename Rule>
    QString Apply(Rule rule, int offset, QAccessible::TextBoundaryType type, int* startOffset, int* endOffset) const {
        const QString result = (this->*rule)(int(offset - FStart), type, startOffset, endOffset);
        if (*startOffset >= 0) *startOffset += int(FStart);
        if (*endOffset >= 0) *endOffset += int(FStart);
        return result;
    }

    QString text(int startOffset, int endOffset) const override { return FText.mid(startOffset, endOffset - startOffset); }
    int characterCount() const override { return int(FText.size()); }
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        return {};
    }

private:
    qsizetype FStart = 0;
    QString FText;
};

}  // namespace

TResultsPaneAccessible::TResultsPaneAccessible(TResultsPane* pane)
    : QAccessibleWidget(pane, QAccessible::EditableText) {}

void TResultsPaneAccessible::Install() {
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    Q_UNUSED(installed);
}

TResultsPane* TResultsPaneAccessible::Pane() const { return static_cast<TResultsPane*>(widget()); }

QAccessible::State TResultsPaneAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = Pane()->isReadOnly();
    state.editable = !Pane()->isReadOnly();
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

void* TResultsPaneAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

void TResultsPaneAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || selectionCount() == 0) return;
    *startOffset = ToOffset(Pane()->SelectionStart());
    *endOffset = ToOffset(Pane()->SelectionStart() + Pane()->SelectionLength());
}

int TResultsPaneAccessible::selectionCount() const { return Pane()->SelectionLength() > 0 ? 1 : 0; }

// The pane holds one selection: adding one replaces it. A disabled pane (the
// placeholder before the first run) takes no selection, as it takes no click.
void TResultsPaneAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void TResultsPaneAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0 && Pane()->isEnabled()) Pane()->SetSelection(Pane()->CaretPosition(), Pane()->CaretPosition());
}

void TResultsPaneAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex == 0 && Pane()->isEnabled()) Pane()->SetSelection(startOffset, endOffset);
}

int TResultsPaneAccessible::cursorPosition() const { return ToOffset(Pane()->CaretPosition()); }

void TResultsPaneAccessible::setCursorPosition(int position) {
    if (!Pane()->isEnabled()) return;
    Pane()->SetSelection(position, position);
    Pane()->ScrollIntoView(position, position);
}

QString TResultsPaneAccessible::text(int startOffset, int endOffset) const {
    const QString& text = Pane()->Text().Text();
    if (endOffset < 0 || endOffset > text.size()) endOffset = int(text.size());
    startOffset = std::clamp(startOffset, 0, endOffset);
    return text.mid(startOffset, endOffset - startOffset);
}

QString TResultsPaneAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                                                 int* endOffset) const {
    if (type == QAccessible::NoBoundary) return QAccessibleTextInterface::textBeforeOffset(offset, type, startOffset, endOffset);
    return TRowWindow(Pane()->Text(), offset)
        .Apply(&QAccessibleTextInterface::textBeforeOffset, offset, type, startOffset, endOffset);
}

QString TResultsPaneAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                                                int* endOffset) const {
    if (type == QAccessible::NoBoundary) return QAccessibleTextInterface::textAfterOffset(offset, type, startOffset, endOffset);
    return TRowWindow(Pane()->Text(), offset)
        .Apply(&QAccessibleTextInterface::textAfterOffset, offset, type, startOffset, endOffset);
}

QString TResultsPaneAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                                             int* endOffset) const {
    if (type == QAccessible::NoBoundary) return QAccessibleTextInterface::textAtOffset(offset, type, startOffset, endOffset);
    return TRowWindow(Pane()->Text(), offset)
        .Apply(&QAccessibleTextInterface::textAtOffset, offset, type, startOffset, endOffset);
}

int TResultsPaneAccessible::characterCount() const { return ToOffset(Pane()->Text().Length()); }

QRect TResultsPaneAccessible::characterRect(int offset) const {
    if (offset < 0 || offset > Pane()->Text().Length()) return {};
    const QRect cell = Pane()->CharacterRect(offset);
    return QRect(Pane()->viewport()->mapToGlobal(cell.topLeft()), cell.size());
}

int TResultsPaneAccessible::offsetAtPoint(const QPoint& point) const {
    const QPoint inView = Pane()->viewport()->mapFromGlobal(point);
    if (!Pane()->viewport()->rect().contains(inView)) return -1;
    return ToOffset(Pane()->PositionAt(inView));
}

void TResultsPaneAccessible::scrollToSubstring(int startIndex, int endIndex) {
    Pane()->ScrollIntoView(startIndex, endIndex);
}

QString TResultsPaneAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    // One font and colour throughout: no attribute runs to report.
    *startOffset = 0;
    *endOffset = characterCount();
    Q_UNUSED(offset);
    return {};
}

// The pane's announcements. Each returns at once while no assistive
// technology listens, before building any event or copying any text.

QString TResultsPane::TextForAnnouncement(qsizetype from, qsizetype length) const {
    return QAccessible::isActive() ? FText.Text().mid(from, length) : QString();
}

void TResultsPane::AnnounceInserted(qsizetype from) const {
    if (!QAccessible::isActive()) return;
    QAccessibleTextInsertEvent event(const_cast<TResultsPane*>(this), ToOffset(from), FText.Text().mid(from));
    QAccessible::updateAccessibility(&event);
}

void TResultsPane::AnnounceRemoved(qsizetype from, const QString& removed) const {
    if (!QAccessible::isActive() || removed.isEmpty()) return;
    QAccessibleTextRemoveEvent event(const_cast<TResultsPane*>(this), ToOffset(from), removed);
    QAccessible::updateAccessibility(&event);
}

void TResultsPane::AnnounceSelection(qsizetype oldAnchor, qsizetype oldCaret) const {
    if (!QAccessible::isActive()) return;
    auto* self = const_cast<TResultsPane*>(this);
    const bool hadSelection = oldAnchor != oldCaret;
    if ((hadSelection || SelectionLength() > 0) && (oldAnchor != FAnchor || oldCaret != FCaret)) {
        QAccessibleTextSelectionEvent event(self, ToOffset(SelectionStart()),
                                            ToOffset(SelectionStart() + SelectionLength()));
        event.setCursorPosition(ToOffset(FCaret));
        QAccessible::updateAccessibility(&event);
    }
    if (oldCaret != FCaret) {
        QAccessibleTextCursorEvent event(self, ToOffset(FCaret));
        QAccessible::updateAccessibility(&event);
    }
}
