/*
 * Loads the program's picture sets from resource folders of numbered files, keeping each file's
 * number as its index in the list.
 */
#include "controls/Pictures.h"

namespace {
TImageList Load(const QString &folder, int count, int size)
{
    TImageList list;
    for (int i = 0; i < count; ++i)
        list << LoadResourceImage(folder + QLatin1Char('/') + QString::number(i), QSize(size, size));
    return list;
}
} // namespace

TImageList TankImageList(int size)
{
    // Indexes 0-23 come from the tree folder; the two lock pictures are appended after them, so
    // they land at 24 and 25.
    TImageList list = Load(QStringLiteral("tree"), 24, size);
    list << LoadResourceImage(QStringLiteral("lock/1"), QSize(size, size))
         << LoadResourceImage(QStringLiteral("lock/0"), QSize(size, size));
    return list;
}

TImageList ToolbarImageList()
{
    return Load(QStringLiteral("toolbar"), 9, 32);
}

TImageList MainBarImageList()
{
    return Load(QStringLiteral("mainbar"), 7, 32);
}

TImageList KindImageList()
{
    TImageList list;
    // Kinds 3 to 6 give four pictures at indexes 0 to 3.
    for (int kind = 3; kind <= 6; ++kind)
        list << LoadResourceImage(QStringLiteral("kind/") + QString::number(kind), QSize(48, 48));
    return list;
}
