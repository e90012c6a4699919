/*
 * Maps the font "微软雅黑", under both its Chinese and English names, to three CJK fallbacks tried in
 * order, and builds the UI font by pixel size.
 */
#include "controls/Fonts.h"

#include <QStringList>

void InstallFontSubstitutions()
{
    const QStringList fallbacks{QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                                QStringLiteral("Droid Sans Fallback")};
    QFont::insertSubstitutions(QStringLiteral("微软雅黑"), fallbacks);
    QFont::insertSubstitutions(QStringLiteral("Microsoft YaHei"), fallbacks);
}

QFont UiFont(int pixelSize)
{
    QFont font(QStringLiteral("微软雅黑"));
    font.setPixelSize(pixelSize);
    return font;
}
