/*
 * Chooses a font family by checking a ranked list against the installed families, then falls back
 * to the first one Qt lists for simplified Chinese.
 */
#include "window/chinese_font.h"

#include <QFontDatabase>
#include <QStringList>

namespace quorva {

QFont SimplifiedChineseFont(int pixelSize) {
    // The well-known faces first: fallback faces such as "Droid Sans Fallback"
    // sort earlier but draw Latin text poorly.
    static const QStringList kPreferred{
        QStringLiteral("SimSun"),           QStringLiteral("宋体"),
        QStringLiteral("NSimSun"),          QStringLiteral("WenQuanYi Zen Hei Mono"),
        QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("WenQuanYi Zen Hei"),
        QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC"),
        QStringLiteral("AR PL UMing CN")};
    // Size and weight are set once; later steps change only the family. If no Chinese face is
    // found, the request for SimSun stands and Qt substitutes a font.
    QFont font(QStringLiteral("SimSun"));
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Normal);
    const QStringList installed = QFontDatabase::families();
    // The list's order decides: with NSimSun and Noto Sans CJK SC both installed, NSimSun wins.
    for (const QString& family : kPreferred) {
        if (installed.contains(family)) {
            font.setFamily(family);
            return font;
        }
    }
    const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    if (!chinese.isEmpty()) font.setFamily(chinese.first());
    return font;
}

}  // namespace quorva
