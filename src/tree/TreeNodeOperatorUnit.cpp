#include "tree/TreeNodeOperatorUnit.h"

#include "tree/MarkerLabel.h"
#include "tree/ServiceState.h"
#include "tree/SingleNode.h"
#include "tree/TTreeViewManageUnit.h"
#include "tree/TankState.h"

#include <cstring>

void TTreeNodeOperator::RefreshTankNode(SingleNode *n, QStandardItem *node, const QString &oldWeight)
{
    if (!n || !node)
        return;
    auto refresh = [&] {
        m_tree.RemoveMarker(MarkerLabel(TTreeManage::SitePart(*n), node->text()));
        const int image = m_tree.PublishTank(n);
        if (n->Tank && ServiceStateOf(n->Tank->stateCode) == TServiceState::Arrears)
            node->setText(TTreeManage::DisplayName(*n) + QStringLiteral("(欠费停机)"));
        else
            node->setText(TTreeManage::TankText(*n));
        m_tree.SetImage(node, image);
    };
    const qint64 seconds = m_tree.SecondsSinceData(*n);
    if (seconds < 60 && IsOfflineIcon(TTreeManage::ImageIndex(node)))
        refresh(); // came online
    if (seconds / 60 >= 2 && !IsOfflineIcon(TTreeManage::ImageIndex(node)))
        refresh(); // went offline
    const QString weight = n->Realtime ? GetTrimmed(n->Realtime->weight) : QString();
    if (weight != oldWeight && !oldWeight.isEmpty())
        refresh();
    const int image = TTreeManage::ImageIndex(node);
    if ((image < 1 || image > 23) && n->Tank)
        m_tree.SetImage(node, LeadingInteger(GetText(n->Tank->iconNumber)));
}

void TTreeNodeOperator::CopyRealtime(STGpsRealtimeData *destination, const STGpsRealtimeData *source)
{
    if (!destination || !source || destination == source)
        return;
    std::memcpy(destination->gpsId, source->gpsId, sizeof destination->gpsId);
    std::memcpy(destination->weight, source->weight, sizeof destination->weight);
    destination->voltage = source->voltage;
    std::memcpy(destination->longitude, source->longitude, sizeof destination->longitude);
    std::memcpy(destination->latitude, source->latitude, sizeof destination->latitude);
    destination->dataTime = source->dataTime;
    destination->status = source->status;
}

void TTreeNodeOperator::CopyTankInfo(STTankInfo *destination, const STTankInfo *source)
{
    if (!destination || !source || destination == source)
        return;
    destination->dataId = source->dataId;
    std::memcpy(destination->gpsId, source->gpsId, sizeof destination->gpsId);
    std::memcpy(destination->tankName, source->tankName, sizeof destination->tankName);
    destination->reserved36 = source->reserved36;
    destination->stateCode = source->stateCode;
    destination->firstPowerOn = source->firstPowerOn;
    destination->expiry = source->expiry;
    std::memcpy(destination->iconNumber, source->iconNumber, sizeof destination->iconNumber);
    destination->siteId = source->siteId;
    std::memcpy(destination->reserved84, source->reserved84, sizeof destination->reserved84);
    std::memcpy(destination->materialName, source->materialName, sizeof destination->materialName);
    std::memcpy(destination->materialSpec, source->materialSpec, sizeof destination->materialSpec);
    std::memcpy(destination->simNumber, source->simNumber, sizeof destination->simNumber);
    std::memcpy(destination->remark, source->remark, sizeof destination->remark);
    destination->alarmThreshold = source->alarmThreshold;
}

QString TTreeNodeOperator::WeightFromNodeText(const QString &text)
{
    const qsizetype open = text.indexOf(QLatin1Char('('));
    const qsizetype close = text.indexOf(QLatin1String("kg)"));
    if (open < 0 || close <= open)
        return {};
    return text.mid(open + 1, close - open - 1);
}

bool TTreeNodeOperator::IsOfflineIcon(int imageIndex)
{
    switch (imageIndex) {
    case 2:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 21:
    case 23:
        return true;
    default:
        return false;
    }
}
