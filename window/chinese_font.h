#pragma once
// The face the window and the pane draw with.

#include <QFont>

namespace quorva {

// "SimSun" where it is installed, else a simplified-Chinese face of the same
// pixel size. Faces whose Latin letters are half as wide as their Chinese ones,
// as SimSun's are, come first: captions then fit their controls as designed,
// and the checksum labels of a block line up their colons.
QFont SimplifiedChineseFont(int pixelSize);

}  // namespace quorva
