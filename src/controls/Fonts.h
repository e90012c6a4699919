#pragma once
#include <QFont>

// The layouts name "微软雅黑"; where it is not installed the nearest CJK sans takes its place so sizes
// stay close. Call once at start, before the first window.
void InstallFontSubstitutions();

// The UI font at a pixel size.
QFont UiFont(int pixelSize);
