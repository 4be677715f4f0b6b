/*
 * Keeps rowStarts_ in step with text_: row 0 starts at 0, and each later entry is the position
 * just after a line feed, in ascending order. Appending indexes just the new tail, while removing
 * drops and shifts entries. Row lookups rely on that index instead of scanning characters.
 */
#include "window/results_text.h"

#include <algorithm>

namespace quorva {

ResultsText::ResultsText() : rowStarts_{0} {}

qsizetype ResultsText::RowLength(qsizetype row) const {
    // The -1 leaves out the line feed: "ab\ncd" has starts {0, 3}, so row 0 is 3 - 1 - 0 = 2 long.
    const qsizetype end = row + 1 < RowCount() ? rowStarts_[row + 1] - 1 : text_.size();
    return end - rowStarts_[row];
}

QStringView ResultsText::Row(qsizetype row) const {
    return QStringView(text_).mid(rowStarts_[row], RowLength(row));
}

qsizetype ResultsText::RowOfPosition(qsizetype position) const {
    // Finds the first start beyond position; the row before it holds position. With starts {0, 3},
    // position 2 gives row 0 and 3 gives row 1.
    const auto after = std::upper_bound(rowStarts_.cbegin(), rowStarts_.cend(), position);
    return qsizetype(after - rowStarts_.cbegin()) - 1;
}

void ResultsText::Append(QStringView text) {
    const qsizetype from = text_.size();
    if (!text.contains(u'\r')) {
        text_ += text;
        IndexRowsFrom(from);
        return;
    }
    // CR LF and a lone CR each become LF; the runs between them go in whole.
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r') continue;
        text_ += text.sliced(runStart, i - runStart);
        text_ += u'\n';
        // Skips the LF of a pair, which would otherwise add a second break.
        if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        runStart = i + 1;
    }
    text_ += text.sliced(runStart);
    IndexRowsFrom(from);
}

void ResultsText::Remove(qsizetype from, qsizetype length) {
    from = std::clamp<qsizetype>(from, 0, text_.size());
    length = std::clamp<qsizetype>(length, 0, text_.size() - from);
    if (length == 0) return;
    const qsizetype firstRow = RowOfPosition(from);
    // Removing 2 units at 1 from "ab\ncd" spans rows 0 to 1, so start 3 goes and "acd" remains.
    const qsizetype lastRow = RowOfPosition(from + length);
    text_.remove(from, length);
    // The rows from firstRow to lastRow melt into one; the rows after it move up.
    rowStarts_.remove(firstRow + 1, lastRow - firstRow);
    for (qsizetype row = firstRow + 1; row < rowStarts_.size(); ++row) rowStarts_[row] -= length;
}

void ResultsText::Clear() {
    text_ = QString();
    rowStarts_ = {0};
}

QString ResultsText::LinesWithCrLf() const {
    QString result;
    result.reserve(text_.size() + RowCount() * 2);
    // Empty text has one row, hence no lines.
    const qsizetype lines = HasFinalEmptyLine() ? RowCount() - 1 : RowCount();
    for (qsizetype row = 0; row < lines; ++row) {
        result += Row(row);
        result += quorva::kLineEnd;
    }
    return result;
}

void ResultsText::IndexRowsFrom(qsizetype from) {
    // A trailing line feed adds a start equal to the text's length, the final empty row.
    for (qsizetype i = from; i < text_.size(); ++i)
        if (text_[i] == u'\n') rowStarts_.append(i + 1);
}

}  // namespace quorva
