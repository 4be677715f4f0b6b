/*
 * Searches the pane for the trimmed text; a text of only white space also counts as no match.
 */
#include "window/results_find.h"

#include "window/results_pane.h"

#include <QMessageBox>

namespace quorva {

void FindInPane(ResultsPane* pane, const QString& compareText) {
    if (!pane->FindFromStart(compareText.trimmed()))
        QMessageBox::information(pane, QStringLiteral("提示"), QStringLiteral("没有匹配的值！"));
}

}  // namespace quorva
