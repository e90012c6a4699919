/*
 * Computes the tank panel's layout and card contents from counts and tank data, with no widgets of
 * its own. Card places and panel height follow the five-per-row grid, and TankChildren picks only
 * the tank-bearing children of a site node for the cards.
 */
#include "tree/TManageTankListUnit.h"

#include "net/DayNumber.h"
#include "tree/TTreeViewManageUnit.h"
#include "station/StationTank.h"

QRect TankCardPlace(int index)
{
    // Card 7 sits in column 2, row 1, so its rectangle is (460, 260, 200, 200).
    const int column = index % TankCardsPerRow;
    const int row = index / TankCardsPerRow;
    return QRect(column * 220 + 20, row * 210 + 50, TankCardSize, TankCardSize);
}

int TankPanelHeight(int count)
{
    // 3 cards give 260; 5 cards give 260 (one full row); 7 give 1·240+240 = 480; 10 give 480; 11
    // give 720.
    const int rows = count / TankCardsPerRow;
    const int rest = count % TankCardsPerRow;
    if (rows == 0)
        return 260;
    if (rest > 0)
        return rows * 240 + 240;
    return rows > 1 ? rows * 240 : 260;
}

QPoint TankPanelTopLeft(QSize parent, QSize panel)
{
    // Integer division truncates toward zero, also for a parent smaller than the panel.
    return QPoint((parent.width() - panel.width()) / 2, (parent.height() - panel.height()) / 2);
}

// Icon numbers not listed below, including 0, read as online.
QString TankStateWord(int iconIndex)
{
    switch (iconIndex) {
    case 4:
    case 20:
    case 21:
        return QStringLiteral("故障");
    case 5:
        return QStringLiteral("欠费");
    case 6:
        return QStringLiteral("停机");
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 23:
        return QStringLiteral("离线");
    default:
        return QStringLiteral("在线");
    }
}

STTankCardValues TankCardValues(const TStationTank &tank, int mainPicture)
{
    STTankCardValues v;
    v.WeightKg = tank.Weight.WholeKg();
    v.VoltageText = tank.VoltageText;
    v.Signal = tank.Signal;
    v.Flag = tank.KeyboardLocked ? 1 : 0;
    v.TimeText = FormatDayNumber(tank.DataTime);
    v.GpsNumber = tank.GpsId;
    // Derived from the whole kilograms: 2000 kg gives 0.25, printed with two decimals as "0.25".
    v.MillivoltText = QString::asprintf("%0.2f", v.WeightKg * 0.000125);
    v.TankName = tank.TankName;
    v.StatusText = TankStateWord(mainPicture);
    return v;
}

QList<QStandardItem *> TankChildren(const QStandardItem *siteNode)
{
    QList<QStandardItem *> out;
    if (!siteNode)
        return out;
    // Only direct children are checked; deeper items are not looked at.
    for (int row = 0; row < siteNode->rowCount(); ++row) {
        QStandardItem *child = siteNode->child(row);
        const SingleNode *n = TTreeManage::NodeData(child);
        // A child without tank data would have nothing to show.
        if (n && n->Kind == TankNodeKind && n->Realtime && n->Tank)
            out << child;
    }
    return out;
}
