#pragma once
// The tree and its markers as velk-cli prints them.
#include "map/MapBridge.h"

#include <QJsonObject>
#include <QString>
#include <map>

class TTreeManage;

// Keeps the last marker of every tank, keyed by trimmed GPS ID.
class TMarkerCollector : public IMapBridge
{
public:
    void clear() override { Markers.clear(); }
    void deletePoint(const QString &) override {}
    void SetCenter(const QString &) override {}
    void CenterPoint(const QString &, const QString &, int) override {}
    void tanks(const STTankMarker &marker) override;

    std::map<QString, STTankMarker> Markers;
};

QJsonObject TreeToJson(TTreeManage &tree, const TMarkerCollector &markers, bool countsOnly);
QString TreeToText(TTreeManage &tree, const TMarkerCollector &markers, bool countsOnly);
