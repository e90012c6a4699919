/*
 * Builds a test item model together with the TStationModel the windows read: site() and tank()
 * make records, wrap them in SingleNode data and append items whose NodeDataRole holds that node's
 * address as a quintptr. The records and nodes live in the owning vectors, so the items and
 * station point into this object and must not be used after it is destroyed. tank() takes the site
 * from its parent item's node data, so the parent has to come from site() or unassigned() first;
 * each tank is also merged with its realtime record into station.
 */
#pragma once
// A station tree as the main window holds it, built by hand: the station node, site nodes with their
// tanks, "未分配工地" (no data) with tanks that have no site.
#include "net/DayNumber.h"
#include "net/Records.h"
#include "tree/TTreeViewManageUnit.h"

#include <QStandardItemModel>
#include <memory>
#include <vector>

class DeviceTree
{
public:
    DeviceTree()
    {
        // Every unit stands where the map service put it.
        station.SetPositionLookup([](const QString &, const QString &) {
            return std::make_pair(QStringLiteral("121.550000"), QStringLiteral("29.870000"));
        });
        root = new QStandardItem(QStringLiteral("宁波砂浆站"));
        // The station item goes straight under the invisible root, making it the single top-level
        // item; site() and unassigned() add their items under it.
        model.invisibleRootItem()->appendRow(root);
    }

    QStandardItem *site(const QString &name, double created)
    {
        auto r = std::make_unique<SiteRecord>();
        *r = SiteRecord{};
        SetText(r->siteName, name);
        // created is a day number, as the tests make it with DateTimeToDayNumber.
        r->createDate = created;
        auto n = std::make_unique<SingleNode>();
        n->Kind = SiteNodeKind;
        n->Site = r.get();
        QStandardItem *item = add(root, name, n.get());
        sites.push_back(std::move(r));
        nodes.push_back(std::move(n));
        return item;
    }
    // This item gets no node data, so the null check in tank() leaves the tanks under it without a
    // site.
    QStandardItem *unassigned() { return add(root, QStringLiteral("未分配工地"), nullptr); }

    // A tank under parent; the site record of a site node, none under "未分配工地".
    STTankInfo &tank(QStandardItem *parent, const QString &gpsId, const QString &name, double expiry = 0)
    {
        auto g = std::make_unique<STGpsRealtimeData>();
        *g = STGpsRealtimeData{};
        SetText(g->gpsId, gpsId);
        auto t = std::make_unique<STTankInfo>();
        *t = STTankInfo{};
        SetText(t->gpsId, gpsId);
        SetText(t->tankName, name);
        SetText(t->materialName, QStringLiteral("干混砂浆"));
        SetText(t->materialGrade, QStringLiteral("M10"));
        // The SIM number is the GPS ID behind a fixed prefix, e.g. 100001 gives 1440100001, and
        // the remark is built the same way, so each row's texts trace back to its ID.
        SetText(t->simNumber, QStringLiteral("1440") + gpsId);
        SetText(t->remark, QStringLiteral("备注") + gpsId);
        // Fixed move-in and first-power-on times make the formatted dates in the row texts
        // predictable.
        t->moveInDate = DateTimeToDayNumber(QDateTime(QDate(2024, 3, 5), QTime(9, 30)));
        t->firstPowerOn = DateTimeToDayNumber(QDateTime(QDate(2023, 1, 2), QTime(8, 0)));
        // expiry is a day number; the default 0 is what the renewal filter tests count as expired.
        t->expiry = expiry;
        auto n = std::make_unique<SingleNode>();
        n->Kind = TankNodeKind;
        const SingleNode *parentData = TTreeManage::NodeData(parent);
        n->Site = parentData ? parentData->Site : nullptr;
        n->Realtime = g.get();
        n->Tank = t.get();
        // Each tank is merged as one realtime/tank pair, with an empty second list.
        station.Merge({{g.get(), t.get()}}, {});
        add(parent, name, n.get())->setData(gpsId, TTreeManage::GpsIdRole);
        // The reference is taken before the unique_ptr moves into tanks; the record itself stays
        // where it is, so the reference is valid as long as the DeviceTree.
        STTankInfo &ref = *t;
        gps.push_back(std::move(g));
        tanks.push_back(std::move(t));
        nodes.push_back(std::move(n));
        return ref;
    }

    QStandardItemModel model;
    TStationModel station;
    QStandardItem *root = nullptr;

private:
    static QStandardItem *add(QStandardItem *parent, const QString &text, SingleNode *data)
    {
        auto *item = new QStandardItem(text);
        // Items made without data carry no NodeDataRole value at all.
        if (data)
            item->setData(QVariant::fromValue(reinterpret_cast<quintptr>(data)), TTreeManage::NodeDataRole);
        parent->appendRow(item);
        return item;
    }

    // These vectors own every record and node; model items and station hold only raw pointers into
    // them.
    std::vector<std::unique_ptr<SiteRecord>> sites;
    std::vector<std::unique_ptr<STGpsRealtimeData>> gps;
    std::vector<std::unique_ptr<STTankInfo>> tanks;
    std::vector<std::unique_ptr<SingleNode>> nodes;
};
