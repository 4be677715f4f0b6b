#pragma once
// The results pane's text: one string with "\n" line breaks plus the start of
// every line, so that 100,000 report blocks cost little more than their
// characters. Positions count UTF-16 units and a line break takes one position.
//
// Rows are the lines as shown, including the final empty line that follows a
// trailing line break; the lines that Copy carries never include that one.

#include "platform/text_codec.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace quorva {

class ResultsText {
public:
    ResultsText();

    const QString& Text() const { return text_; }
    qsizetype Length() const { return text_.size(); }
    bool IsEmpty() const { return text_.isEmpty(); }

    // Empty text or a trailing line break: the last row is the final empty line.
    bool HasFinalEmptyLine() const { return text_.isEmpty() || text_.back() == u'\n'; }

    qsizetype RowCount() const { return rowStarts_.size(); }
    qsizetype RowStart(qsizetype row) const { return rowStarts_[row]; }
    qsizetype RowLength(qsizetype row) const;
    QStringView Row(qsizetype row) const;
    qsizetype RowOfPosition(qsizetype position) const;

    // Appends text with every CR LF pair and lone CR turned into one line break.
    void Append(QStringView text);
    void Remove(qsizetype from, qsizetype length);
    void Clear();

    // Every line followed by CR LF: the format of Copy.
    QString LinesWithCrLf() const;
    // The text with each line break as CR LF and nothing for the final empty
    // line: the characters of a saved file. Calls sink with consecutive pieces
    // of about chunkUnits units, each ending at a line break or the text's end.
    template <typename Sink>
    void ForEachCrLfPiece(qsizetype chunkUnits, Sink&& sink) const;

private:
    void IndexRowsFrom(qsizetype from);

    QString text_;
    QList<qsizetype> rowStarts_;  // always holds at least row 0
};

template <typename Sink>
void ResultsText::ForEachCrLfPiece(qsizetype chunkUnits, Sink&& sink) const {
    QString piece;
    for (qsizetype row = 0; row < RowCount(); ++row) {
        piece += Row(row);
        if (row + 1 < RowCount()) piece += quorva::kLineEnd;
        if (piece.size() >= chunkUnits) {
            sink(QStringView(piece));
            piece.clear();
        }
    }
    if (!piece.isEmpty()) sink(QStringView(piece));
}

}  // namespace quorva
