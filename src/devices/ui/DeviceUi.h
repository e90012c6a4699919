#pragma once
// Pieces the device and renewal windows share: the list with its header strip and the drawn buttons.
#include <QList>
#include <QString>
#include <QStringList>

class QLabel;
class QTreeWidget;
class QWidget;
class T360Button;

// A flat list whose header strip reads headers, column widths as given.
QTreeWidget *MakeDeviceList(QWidget *owner, const QStringList &headers, const QList<int> &widths, int x, int y, int w,
                            int h);
T360Button *MakeDeviceButton(QWidget *owner, const QString &caption, int x, int y, int w = 121, int h = 26);
QLabel *MakeDeviceLabel(QWidget *owner, const QString &text, int x, int y, int w, int h);
