#include "window/results_text.h"

#include <algorithm>

TResultsText::TResultsText() : FRowStarts{0} {}

qsizetype TResultsText::RowLength(qsizetype row) const {
    const qsizetype end = row + 1 < RowCount() ? FRowStarts[row + 1] - 1 : FText.size();
    return end - FRowStarts[row];
}

QStringView TResultsText::Row(qsizetype row) const {
    return QStringView(FText).mid(FRowStarts[row], RowLength(row));
}

qsizetype TResultsText::RowOfPosition(qsizetype position) const {
    const auto after = std::upper_bound(FRowStarts.cbegin(), FRowStarts.cend(), position);
    return qsizetype(after - FRowStarts.cbegin()) - 1;
}

void TResultsText::Append(QStringView text) {
    const qsizetype from = FText.size();
    if (!text.contains(u'\r')) {
        FText += text;
        IndexRowsFrom(from);
        return;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r') {
            FText += text[i];
        } else {
            FText += u'\n';
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        }
    }
    IndexRowsFrom(from);
}

void TResultsText::Remove(qsizetype from, qsizetype length) {
    from = std::clamp<qsizetype>(from, 0, FText.size());
    length = std::clamp<qsizetype>(length, 0, FText.size() - from);
    if (length == 0) return;
    const qsizetype firstRow = RowOfPosition(from);
    const qsizetype lastRow = RowOfPosition(from + length);
    FText.remove(from, length);
    // The rows from firstRow to lastRow melt into one; the rows after it move up.
    FRowStarts.remove(firstRow + 1, lastRow - firstRow);
    for (qsizetype row = firstRow + 1; row < FRowStarts.size(); ++row) FRowStarts[row] -= length;
}

void TResultsText::Clear() {
    FText = QString();
    FRowStarts = {0};
}

QString TResultsText::LinesWithCrLf() const {
    QString result;
    result.reserve(FText.size() + RowCount() * 2);
    const qsizetype lines = HasFinalEmptyLine() ? RowCount() - 1 : RowCount();
    for (qsizetype row = 0; row < lines; ++row) {
        result += Row(row);
        result += QStringLiteral("\r\n");
    }
    return result;
}

void TResultsText::IndexRowsFrom(qsizetype from) {
    for (qsizetype i = from; i < FText.size(); ++i)
        if (FText[i] == u'\n') FRowStarts.append(i + 1);
}
