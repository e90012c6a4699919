/*
 * Joins a marker's site part and tank text with an HTML break tag.
 */
#include "tree/MarkerLabel.h"

QString MarkerLabel(const QString &sitePart, const QString &tankText)
{
    return sitePart + QStringLiteral("</br>") + tankText;
}
