#pragma once
// The figures of the tank panel's cards: where card j sits, how high the panel is for n cards, the
// state word a card shows for a tree icon and the values a card takes from its tank. The cards
// themselves are widgets (sites/ui/TManageTankList).
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QStandardItem;
struct TStationTank;

// What SetTankData of one card receives, in its order.
struct STTankCardValues
{
    int WeightKg = 0;
    QString TankName;
    QString VoltageText;
    int Signal = 0;
    int Flag = 0; // 1 = keyboard locked
    QString MillivoltText;
    QString TimeText;
    QString GpsNumber;
    QString StatusText;
};

inline constexpr int TankCardsPerRow = 5;
inline constexpr int TankCardSize = 200;
inline constexpr int TankPanelWidth = 1109;
inline constexpr quint32 TankPanelColour = 16641763; // Windows colour value, RGB(227,238,253)

// Card j (0-based), 200 x 200, five to a row.
QRect TankCardPlace(int index);
// Panel height for a number of cards.
int TankPanelHeight(int count);
// Top-left corner that centres a panel in its parent (each half rounded toward zero).
QPoint TankPanelTopLeft(QSize parent, QSize panel);
// The card's state word for a tree icon; groups icons differently from the tree on purpose.
QString TankStateWord(int iconIndex);
// The values a card shows for a tank whose card picture is mainPicture.
STTankCardValues TankCardValues(const TStationTank &tank, int mainPicture);
// The children of a site node that carry a tank, in tree order.
QList<QStandardItem *> TankChildren(const QStandardItem *siteNode);
