#pragma once
// The saved results file is written in code page 936 (GBK), the ANSI code page
// of a simplified-Chinese system.

#include <QByteArray>
#include <QStringView>

namespace quorva {

// Converts UTF-16 text to code page 936. Every character the code page lacks,
// and every unpaired surrogate, becomes one "?": the conversion never fails and
// never drops a character silently.
QByteArray ToAnsiCodePage(QStringView text);

}  // namespace quorva
