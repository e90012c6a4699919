#include "tree/MarkerLabel.h"

#include "tree/TTreeViewManageUnit.h"

QString MarkerLabel(const QString &sitePart, const QString &tankText)
{
    return sitePart + QStringLiteral("</br>") + tankText;
}

QString TankMarkerLabel(const QString &sitePart, const SingleNode &n)
{
    const QString weight = n.Realtime ? GetTrimmed(n.Realtime->weight) : QString();
    return MarkerLabel(sitePart, TTreeManage::DisplayName(n) + QLatin1Char('(') + weight + QStringLiteral("kg)"));
}
