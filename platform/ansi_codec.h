#pragma once
// The saved results file is written in GB18030: for every character that code
// page 936 (GBK, the ANSI code page of a simplified-Chinese system) has, the
// same bytes as 936, the euro sign alone excepted (936 writes it as the single
// byte 80, which GB18030 leaves undefined, as A2 E3); and every other
// character is encoded too, so a name in any script, an emoji or the control
// pictures that stand for line breaks in a name survive a save.

#include <QByteArray>
#include <QStringView>

namespace quorva {

// Converts UTF-16 text to GB18030. What has no encoding becomes one "?": an
// unpaired surrogate, which is no character, and the two dozen private-use
// code points that GB18030-2022 no longer maps. The conversion never fails
// and never drops a unit silently.
QByteArray ToGb18030(QStringView text);

}  // namespace quorva
