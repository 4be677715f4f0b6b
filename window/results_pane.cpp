#include "window/results_pane.h"

#include <QScrollBar>
#include <QTextCursor>

TResultsPane::TResultsPane(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setUndoRedoEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TResultsPane::SetPlaceholderLines() {
    setPlainText(QStringLiteral("\n \n\n") + QString(20, u' ') +
                 QStringLiteral("请拖拽文件或者文件夹到这里进行校验 ...\n"));
}

void TResultsPane::AppendBlock(const QString& block) {
    QString text = block;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    const QTextBlock last = document()->lastBlock();
    if (last.text().isEmpty())
        cursor.insertText(text + u'\n');
    else
        cursor.insertText(u'\n' + text);
    setTextCursor(cursor);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TResultsPane::ClearText() { clear(); }

QString TResultsPane::CopyText() const {
    QString result;
    const QTextDocument* doc = document();
    int count = doc->blockCount();
    if (doc->lastBlock().text().isEmpty()) --count;  // the final empty line
    QTextBlock block = doc->firstBlock();
    for (int i = 0; i < count && block.isValid(); ++i, block = block.next())
        result += block.text() + QStringLiteral("\r\n");
    return result;
}

bool TResultsPane::FindFromStart(const QString& text) {
    const int at = document()->toPlainText().indexOf(text);
    if (text.isEmpty() || at < 0) return false;
    QTextCursor cursor(document());
    cursor.setPosition(at);
    cursor.setPosition(at + int(text.size()), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
    setFocus();
    return true;
}

QString TResultsPane::SelectedText() const {
    return textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n');
}

void TResultsPane::CopySelection() { copy(); }

void TResultsPane::DeleteSelection() {
    setReadOnly(false);
    textCursor().removeSelectedText();
    setReadOnly(true);
}

void TResultsPane::SelectAllText() { selectAll(); }
