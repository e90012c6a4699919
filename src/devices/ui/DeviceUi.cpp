/*
 * Factory helpers that create the list, button and label the device and renewal windows place at
 * fixed pixel positions; each new widget is parented to owner.
 */
#include "devices/ui/DeviceUi.h"

#include "controls/T360Button.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>

QTreeWidget *MakeDeviceList(QWidget *owner, const QStringList &headers, const QList<int> &widths, int x, int y, int w,
                            int h)
{
    auto *list = new QTreeWidget(owner);
    list->setGeometry(x, y, w, h);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setHeaderLabels(headers);
    // Without stretching the last column every column keeps the width given below.
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsMovable(false);
    list->header()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background: rgb(48,133,197); color: white; border: 0px; "
                       "border-right: 1px solid rgb(225,231,231); padding: 3px; }"));
    // widths[c] applies to column c; columns past the end of widths keep the default width.
    for (int c = 0; c < widths.size(); ++c)
        list->setColumnWidth(c, widths[c]);
    return list;
}

T360Button *MakeDeviceButton(QWidget *owner, const QString &caption, int x, int y, int w, int h)
{
    auto *button = new T360Button(owner);
    button->SetCaption(caption);
    button->SetBounds(x, y, w, h);
    // The low three bytes are rgb(48,133,197), the list header strip's colour.
    button->SetColor(0xFF3085C5);
    return button;
}

QLabel *MakeDeviceLabel(QWidget *owner, const QString &text, int x, int y, int w, int h)
{
    auto *label = new QLabel(text, owner);
    label->setGeometry(x, y, w, h);
    return label;
}
