#include "window/results_pane.h"

#include "platform/text_codec.h"
#include "window/chinese_font.h"

#include <QAccessible>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <limits>
#include <utility>

namespace quorva {

namespace {

constexpr int kCaretWidth = 1;
// A run hands over blocks faster than a screen shows them; painting at most
// about 60 times a second keeps appends cheap without a visible delay.
constexpr int kRepaintIntervalMs = 16;
constexpr int kPanePixelSize = 12;

QString WithCrLf(QString text) { return text.replace(u'\n', kLineEnd); }

// Assistive technology counts positions in int.
int ToOffset(qsizetype position) { return int(std::min<qsizetype>(position, std::numeric_limits<int>::max())); }

}  // namespace

ResultsPane::ResultsPane(QWidget* parent) : QAbstractScrollArea(parent), rowWidths_{0} {
    // Without kerning a row of simple characters is as wide as the sum of its
    // characters' advances, so appends need not shape every new row (RowWidth).
    QFont paneFont = SimplifiedChineseFont(kPanePixelSize);
    paneFont.setKerning(false);
    setFont(paneFont);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setCursor(Qt::IBeamCursor);
    repaintTimer_.setSingleShot(true);
    repaintTimer_.setInterval(kRepaintIntervalMs);
    connect(&repaintTimer_, &QTimer::timeout, this, [this] {
        CatchUp();
        viewport()->update();
    });
    connect(&autoScrollTimer_, &QTimer::timeout, this, &ResultsPane::AutoScrollStep);
    setAccessibleName(QStringLiteral("校验结果"));
    UpdateScrollBars();
}

void ResultsPane::SetPlaceholderLines() {
    ClearText();
    text_.Append(QStringLiteral("\n \n\n") + QString(20, u' ') +
                 QStringLiteral("请拖拽文件或者文件夹到这里进行校验 ...\n"));
    AfterTextChange(0);
}

void ResultsPane::AppendBlock(const QString& block) {
    const qsizetype firstChangedRow = text_.RowCount() - 1;
    const qsizetype oldLength = text_.Length();
    const qsizetype oldAnchor = anchor_, oldCaret = caret_;
    if (text_.HasFinalEmptyLine()) {
        text_.Append(block);
        text_.Append(u"\n");
    } else {
        text_.Append(u"\n");
        text_.Append(block);
    }
    anchor_ = caret_ = text_.Length();
    goalX_ = -1;
    AnnounceInserted(oldLength);
    AnnounceSelection(oldAnchor, oldCaret);
    // Measuring and scrolling wait for the frame (CatchUp): the scroll bars'
    // range and value each cost a posted event and a repaint when set.
    unmeasuredFrom_ = unmeasuredFrom_ < 0 ? firstChangedRow : std::min(unmeasuredFrom_, firstChangedRow);
    scrollToEnd_ = true;
    RequestRepaint();
}

void ResultsPane::CatchUp() {
    if (unmeasuredFrom_ >= 0) {
        MeasureRowsFrom(std::exchange(unmeasuredFrom_, -1));
        UpdateScrollBars();
    }
    if (std::exchange(scrollToEnd_, false)) {
        EnsureVisible(caret_);
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
}

void ResultsPane::ClearText() {
    const QString removed = TextForAnnouncement(0, text_.Length());
    const qsizetype oldAnchor = anchor_, oldCaret = caret_;
    text_.Clear();
    unmeasuredFrom_ = -1;
    scrollToEnd_ = false;
    anchor_ = caret_ = 0;
    AnnounceRemoved(0, removed);
    AnnounceSelection(oldAnchor, oldCaret);
    rowWidths_ = {0};
    maxWidth_ = 0;
    UpdateScrollBars();
    viewport()->update();
}

QString ResultsPane::CopyText() const { return text_.LinesWithCrLf(); }

bool ResultsPane::FindFromStart(const QString& text) {
    if (text.isEmpty()) return false;
    const qsizetype at = text_.Text().indexOf(text, 0, Qt::CaseInsensitive);
    if (at < 0) return false;
    SetSelection(at, at + text.size());
    EnsureVisible(at);
    setFocus(Qt::OtherFocusReason);
    return true;
}

QString ResultsPane::SelectedText() const {
    return text_.Text().mid(SelectionStart(), SelectionLength());
}

void ResultsPane::CopySelection() {
    if (SelectionLength() > 0) QGuiApplication::clipboard()->setText(WithCrLf(SelectedText()));
}

void ResultsPane::DeleteSelection() {
    setReadOnly(false);
    RemoveSelectedText();
    setReadOnly(true);
}

void ResultsPane::SelectAllText() {
    SetSelection(0, text_.Length());
    OfferPrimarySelection();
}

void ResultsPane::SetSelection(qsizetype anchor, qsizetype caret) {
    const qsizetype oldAnchor = anchor_, oldCaret = caret_;
    anchor_ = std::clamp<qsizetype>(anchor, 0, text_.Length());
    caret_ = std::clamp<qsizetype>(caret, 0, text_.Length());
    goalX_ = -1;
    pageRow_ = -1;
    AnnounceSelection(oldAnchor, oldCaret);
    viewport()->update();
}

// Selections made by the user are offered to other programs for a middle
// click, as X11 text views do; the clipboard keeps the text in memory, so a
// large selection is not copied until a program asks for it.
void ResultsPane::OfferPrimarySelection() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (SelectionLength() > 0 && clipboard->supportsSelection())
        clipboard->setText(SelectedText(), QClipboard::Selection);
}

void ResultsPane::RemoveSelectedText() {
    if (readOnly_ || SelectionLength() == 0) return;
    CatchUp();
    const qsizetype from = SelectionStart();
    const qsizetype firstRow = text_.RowOfPosition(from);
    const qsizetype lastRow = text_.RowOfPosition(from + SelectionLength());
    const qsizetype oldAnchor = anchor_, oldCaret = caret_;
    const QString removed = TextForAnnouncement(from, SelectionLength());
    text_.Remove(from, SelectionLength());
    // Only the row where the removal began changed; the ones behind it moved up.
    rowWidths_.remove(firstRow + 1, lastRow - firstRow);
    rowWidths_[firstRow] = RowWidth(text_.Row(firstRow));
    maxWidth_ = *std::max_element(rowWidths_.cbegin(), rowWidths_.cend());
    anchor_ = caret_ = from;
    goalX_ = -1;
    AnnounceRemoved(from, removed);
    AnnounceSelection(oldAnchor, oldCaret);
    UpdateScrollBars();
    viewport()->update();
    EnsureVisible(caret_);
}

// Measures the rows from firstChangedRow on (the earlier ones are unchanged)
// and brings the scroll ranges and the picture up to date.
void ResultsPane::AfterTextChange(qsizetype firstChangedRow) {
    goalX_ = -1;
    CatchUp();
    MeasureRowsFrom(firstChangedRow);
    UpdateScrollBars();
    RequestRepaint();
}

void ResultsPane::RequestRepaint() {
    if (!repaintTimer_.isActive()) repaintTimer_.start();
}

void ResultsPane::MeasureRowsFrom(qsizetype row) {
    rowWidths_.resize(text_.RowCount());
    for (; row < text_.RowCount(); ++row) {
        rowWidths_[row] = RowWidth(text_.Row(row));
        maxWidth_ = std::max(maxWidth_, rowWidths_[row]);
    }
}

namespace {

// Characters that never combine with their neighbours in the faces the pane
// uses: Latin, punctuation, CJK symbols, ideographs and full-width forms.
bool HasOwnAdvance(char16_t unit) {
    return (unit >= 0x20 && unit < 0x300) || (unit >= 0x3000 && unit <= 0x9FFF) || (unit >= 0xFF00 && unit <= 0xFFEF);
}

// The characters HasOwnAdvance admits, numbered without gaps: the place of
// each one's advance in the cache.
constexpr std::size_t kLatinAdvances = 0x300 - 0x20;
constexpr std::size_t kCjkAdvances = 0x9FFF - 0x3000 + 1;
constexpr std::size_t kAdvanceSlots = kLatinAdvances + kCjkAdvances + (0xFFEF - 0xFF00 + 1);
std::size_t AdvanceSlot(char16_t unit) {
    if (unit < 0x300) return std::size_t(unit - 0x20);
    if (unit <= 0x9FFF) return kLatinAdvances + std::size_t(unit - 0x3000);
    return kLatinAdvances + kCjkAdvances + std::size_t(unit - 0xFF00);
}
constexpr qreal kUnmeasured = -1;

}  // namespace

// Shaping is what an append spends most of its time on; a row made only of
// characters with their own advance is measured from a per-character cache.
int ResultsPane::RowWidth(QStringView row) {
    // Summed as the shaper sums them, in fractions of a pixel, then rounded.
    if (advances_.empty()) advances_.assign(kAdvanceSlots, kUnmeasured);
    qreal width = 0;
    for (const QChar character : row) {
        const char16_t unit = character.unicode();
        if (!HasOwnAdvance(unit)) return fontMetrics().horizontalAdvance(row.toString());
        qreal& advance = advances_[AdvanceSlot(unit)];
        if (advance == kUnmeasured) advance = QFontMetricsF(font()).horizontalAdvance(character);
        width += advance;
    }
    return qRound(width);
}

void ResultsPane::UpdateScrollBars() {
    const int rows = VisibleRows();
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, int(std::max<qsizetype>(0, text_.RowCount() - rows)));
    vertical->setPageStep(rows);
    vertical->setSingleStep(1);
    const int width = viewport()->width();
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, maxWidth_ + 2 * kTextMargin + kCaretWidth - width));
    horizontal->setPageStep(width);
    horizontal->setSingleStep(std::max(1, fontMetrics().averageCharWidth() * 2));
}

void ResultsPane::EnsureVisible(qsizetype position) {
    CatchUp();
    const qsizetype row = text_.RowOfPosition(position);
    QScrollBar* vertical = verticalScrollBar();
    if (row < vertical->value()) vertical->setValue(int(row));
    else if (row >= vertical->value() + VisibleRows()) vertical->setValue(int(row) - VisibleRows() + 1);
    const int x = XOfPosition(row, position);
    QScrollBar* horizontal = horizontalScrollBar();
    const int width = viewport()->width() - 2 * kTextMargin - kCaretWidth;
    if (x < horizontal->value()) horizontal->setValue(x);
    else if (x > horizontal->value() + width) horizontal->setValue(x - width);
}

void ResultsPane::ScrollIntoView(qsizetype from, qsizetype to) {
    EnsureVisible(to);
    EnsureVisible(from);
}

// The cell of the character at position; a line break or the text's end is
// as wide as a space, where the caret stands behind the row.
QRect ResultsPane::CharacterRect(qsizetype position) const {
    position = std::clamp<qsizetype>(position, 0, text_.Length());
    const qsizetype row = text_.RowOfPosition(position);
    const int left = kTextMargin - horizontalScrollBar()->value() + XOfPosition(row, position);
    const int top = int(row - verticalScrollBar()->value()) * LineHeight();
    const bool inRow = position < text_.RowStart(row) + text_.RowLength(row);
    const int width = inRow ? XOfPosition(row, position + 1) - XOfPosition(row, position)
                            : fontMetrics().horizontalAdvance(u' ');
    return QRect(left, top, width, LineHeight());
}

int ResultsPane::LineHeight() const { return std::max(1, fontMetrics().lineSpacing()); }

int ResultsPane::VisibleRows() const { return std::max(1, viewport()->height() / LineHeight()); }

// The x of a position in its row, in text coordinates (0 = the row's start).
int ResultsPane::XOfPosition(qsizetype row, qsizetype position) const {
    const QStringView text = text_.Row(row);
    return fontMetrics().horizontalAdvance(text.left(position - text_.RowStart(row)).toString());
}

void ResultsPane::paintEvent(QPaintEvent*) {
    CatchUp();
    QPainter painter(viewport());
    painter.setFont(font());
    const qsizetype first = verticalScrollBar()->value();
    const qsizetype last = std::min(text_.RowCount(), first + VisibleRows() + 1);
    for (qsizetype row = first; row < last; ++row)
        PaintRow(painter, row, int(row - first) * LineHeight());
}

// The selection is drawn only while the pane has the focus, so a Find result
// shows once Find hands the focus over, and a click elsewhere hides it again.
void ResultsPane::PaintRow(QPainter& painter, qsizetype row, int y) const {
    const QPalette::ColorGroup group = !isEnabled() ? QPalette::Disabled
                                       : hasFocus() ? QPalette::Active : QPalette::Inactive;
    const int left = kTextMargin - horizontalScrollBar()->value();
    const QString text = text_.Row(row).toString();
    const QFontMetrics metrics = fontMetrics();
    const int baseline = y + metrics.ascent();
    painter.setPen(palette().color(group, QPalette::Text));
    painter.drawText(left, baseline, text);

    const qsizetype rowStart = text_.RowStart(row);
    const qsizetype rowEnd = rowStart + text.size();
    const qsizetype selFrom = std::max(SelectionStart(), rowStart);
    const qsizetype selTo = std::min(SelectionStart() + SelectionLength(), rowEnd + 1);
    if (hasFocus() && selFrom < selTo) {
        const int x1 = left + XOfPosition(row, selFrom);
        // A selected line break shows as a space's width behind the row.
        const int x2 = selTo > rowEnd ? left + rowWidths_[row] + metrics.horizontalAdvance(u' ')
                                      : left + XOfPosition(row, selTo);
        const QRect band(x1, y, x2 - x1, LineHeight());
        painter.fillRect(band, palette().color(group, QPalette::Highlight));
        painter.save();
        painter.setClipRect(band);
        painter.setPen(palette().color(group, QPalette::HighlightedText));
        painter.drawText(left, baseline, text);
        painter.restore();
    }
    const qsizetype caretRow = text_.RowOfPosition(caret_);
    if (hasFocus() && caretRow == row)
        painter.fillRect(left + XOfPosition(row, caret_), y, kCaretWidth, LineHeight(),
                         palette().color(group, QPalette::Text));
}

void ResultsPane::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A scroll bar that comes or goes changes the rows in view; a pane that
    // showed its end keeps showing it.
    QScrollBar* vertical = verticalScrollBar();
    const bool atBottom = vertical->value() == vertical->maximum();
    UpdateScrollBars();
    if (atBottom) vertical->setValue(vertical->maximum());
}

void ResultsPane::scrollContentsBy(int, int) { RequestRepaint(); }

bool ResultsPane::viewportEvent(QEvent* event) {
    CatchUp();
    return QAbstractScrollArea::viewportEvent(event);
}

void ResultsPane::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        advances_.clear();
        maxWidth_ = 0;
        unmeasuredFrom_ = -1;
        MeasureRowsFrom(0);
        UpdateScrollBars();
    }
}

void ResultsPane::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void ResultsPane::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// The pane's announcements. Each returns at once while no assistive
// technology listens, before building any event or copying any text.

QString ResultsPane::TextForAnnouncement(qsizetype from, qsizetype length) const {
    return QAccessible::isActive() ? text_.Text().mid(from, length) : QString();
}

void ResultsPane::AnnounceInserted(qsizetype from) const {
    if (!QAccessible::isActive()) return;
    QAccessibleTextInsertEvent event(const_cast<ResultsPane*>(this), ToOffset(from), text_.Text().mid(from));
    QAccessible::updateAccessibility(&event);
}

void ResultsPane::AnnounceRemoved(qsizetype from, const QString& removed) const {
    if (!QAccessible::isActive() || removed.isEmpty()) return;
    QAccessibleTextRemoveEvent event(const_cast<ResultsPane*>(this), ToOffset(from), removed);
    QAccessible::updateAccessibility(&event);
}

void ResultsPane::AnnounceSelection(qsizetype oldAnchor, qsizetype oldCaret) const {
    if (!QAccessible::isActive()) return;
    auto* self = const_cast<ResultsPane*>(this);
    const bool hadSelection = oldAnchor != oldCaret;
    if ((hadSelection || SelectionLength() > 0) && (oldAnchor != anchor_ || oldCaret != caret_)) {
        QAccessibleTextSelectionEvent event(self, ToOffset(SelectionStart()),
                                            ToOffset(SelectionStart() + SelectionLength()));
        event.setCursorPosition(ToOffset(caret_));
        QAccessible::updateAccessibility(&event);
    }
    if (oldCaret != caret_) {
        QAccessibleTextCursorEvent event(self, ToOffset(caret_));
        QAccessible::updateAccessibility(&event);
    }
}

}  // namespace quorva
