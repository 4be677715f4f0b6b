#pragma once
// What assistive technology reads of the results pane: a read-only multi-line
// text with a caret and at most one selection, as Qt's own text views offer
// it. The pane announces every change of text, caret and selection, but only
// while an assistive technology listens (QAccessible::isActive), so a run's
// appends cost nothing more when none does.

#include <QAccessibleTextInterface>
#include <QAccessibleWidget>

namespace quorva {

class ResultsPane;

class ResultsPaneAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ResultsPaneAccessible(ResultsPane* pane);

    // Makes Qt build this interface for every results pane created from then
    // on; runs once. The pane does not know of this unit: its owner calls it.
    static void Install();

    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // Besides taking the focus, the pane offers its popup menu, opened at the
    // caret as Shift+F10 opens it.
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

    // QAccessibleTextInterface; offsets are UTF-16 positions of the pane's text.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    using QAccessibleWidget::text;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    ResultsPane* Pane() const;
    QString Piece(int which, int offset, QAccessible::TextBoundaryType type, int* startOffset, int* endOffset) const;
};

}  // namespace quorva
