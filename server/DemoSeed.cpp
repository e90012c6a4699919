#include "DemoSeed.h"

#include "StationStore.h"
#include "net/DayNumber.h"

#include <QRandomGenerator>
#include <QSet>
#include <cmath>
#include <map>
#include <mutex>

namespace {

const QString kStation = QStringLiteral("10001");
const QString kAllPermissions = QStringLiteral("1,2,3,4,5,6,7,8,100,101,102,103,104,105,106,107,108,109,110");

constexpr double kMinute = 1.0 / 1440.0;

void PutStationAndRoles(StationStore &store)
{
    StationRow s;
    s.recordNo = 1;
    s.stationId = kStation;
    s.name = QStringLiteral("宁波砂浆站");
    s.manager = QStringLiteral("陈国平");
    s.hidden = QByteArray("NB01", 4);
    s.phone = QStringLiteral("057487654321");
    s.city = QStringLiteral("宁波");
    s.operatorId = QStringLiteral("900001");
    s.operatorName = QStringLiteral("甬城云仓运营");
    s.operatorPhone = QStringLiteral("4008001234");
    s.remark = QStringLiteral("干混砂浆移动筒仓");
    store.putStation(s);
    const QString reserved = QStringLiteral("\"站点负责人\"为系统保留权限类型,不能修改和删除");
    store.putRole({0, kStation, 0, QStringLiteral("站点负责人"), kAllPermissions, reserved});
    store.putRole({0, kStation, 1, QStringLiteral("操作员"), kAllPermissions, QStringLiteral("无")});
    store.putRole({0, kStation, 2, QStringLiteral("备用角色1"), QStringLiteral("3,5,6,7,"), QStringLiteral("只读")});
    store.putRole({0, kStation, 3, QStringLiteral("备用角色2"), QString(), QStringLiteral("无")});
    store.putRole({0, kStation, 4, QStringLiteral("备用角色3"), QString(), QStringLiteral("无")});
    store.addUser({-1, kStation, QStringLiteral("101"), QStringLiteral("admin"), QStringLiteral("123456"), 0,
                   QStringLiteral("13805741001"), QStringLiteral("站点负责人")});
}

struct SiteSeed
{
    const char *name, *manager, *phone;
    double lng, lat; // raw GPS position of the site
};

const SiteSeed kSites[] = {
    {"鄞州万达工地", "王建军", "13805740101", 121.5790, 29.8270},
    {"海曙天一工地", "李明", "13805740102", 121.5440, 29.8760},
    {"江北老外滩工地", "张伟", "13805740103", 121.5620, 29.9210},
    {"北仑港区工地", "刘洋", "13805740104", 121.8410, 29.9040},
    {"镇海新城工地", "陈涛", "13805740105", 121.7120, 29.9540},
    {"奉化溪口工地", "杨帆", "13805740106", 121.4060, 29.6610},
    {"余姚阳明工地", "赵磊", "13805740107", 121.1490, 30.0410},
    {"慈溪滨海工地", "黄勇", "13805740108", 121.2630, 30.1740},
    {"宁海西店工地", "周杰", "13805740109", 121.4260, 29.2940},
    {"图标测试工地", "吴强", "13805740110", 121.8680, 29.4770},
};
// The last site holds the edge cases of the tree's icon table; every other tank is a plausible one.
constexpr int kTestSiteIndex = int(std::size(kSites)) - 1;
constexpr int kFirstTestTank = 64; // tanks from this index on, but the unassigned ones, are on it

// Every case of the tree's icon table, on the test site: online and offline weight bands, negative
// (fault) readings, shortage, fault, arrears, deactivated and a unit never powered up. minutesOld >= 2 is
// offline. The remark names the case.
struct EdgeCase
{
    int weight;
    int minutesOld;
    int service;
    const char *what;
};

const EdgeCase kEdgeCases[] = {
    {45000, 0, 1, "在线,40吨及以上"},
    {35000, 0, 1, "在线,30-40吨"},
    {25000, 0, 1, "在线,20-30吨"},
    {15000, 0, 1, "在线,10-20吨"},
    {8000, 0, 1, "在线,6-10吨"},
    {6000, 0, 1, "在线,正好6000kg"},
    {5999, 0, 1, "在线缺料,300kg-6吨"},
    {100, 0, 1, "在线缺料,-10吨-300kg"},
    {-15000, 0, 1, "在线缺料,-10吨以下"},
    {42000, 30, 1, "离线,40吨及以上"},
    {33000, 90, 1, "离线,30-40吨"},
    {22000, 5, 1, "离线,20-30吨"},
    {12000, 400, 1, "离线,10-20吨"},
    {9000, 20, 1, "离线,8-10吨"},
    {-90000, 60, 4, "离线故障,-80吨以下"},
    {-5000, 200, 4, "离线故障,-13吨-300kg"},
    {5000, 15, 1, "离线,300kg-8吨"},
    {-20000, 33, 4, "离线故障,-80吨--13吨"},
    {18000, 0, 4, "故障报修"},
    {20000, 0, 5, "欠费停机"},
    {16000, 0, 6, "永久停用"},
    {0, 3000, 1, "从未通电"},
    {12000, 0, 3, "服务状态码3,缺料告警"},
};

// Service expiry of the other tanks, spread over the renewal filters: > half a year, 3-6 months, 1-3
// months, 15-30 days, under 15 days, within a day, expired a month ago (欠费停机 since then).
const double kExpiryDays[] = {400, 150, 60, 20, 7, 0.3, 200, -35};

QString Text6(double v)
{
    return QString::number(v, 'f', 6);
}

// A drained tank's hourly history: readings on the saw-tooth, the hour's discharge as one change and a
// refill as a change of its own at its moment.
void SeedDrainHistory(StationStore &store, const DemoDrain &d, const QString &gpsId, double now)
{
    const double first = std::floor(now) - 60;
    int previous = int(std::floor(DemoDrainWeight(d, first - 1.0 / 24)));
    for (double at = first; at <= now; at += 1.0 / 24) {
        const int w = int(std::floor(DemoDrainWeight(d, at)));
        int change = w - previous;
        if (change > 0) {
            store.addChange(gpsId, DemoDrainLastRefill(d, at), DemoDrainFull - DemoDrainRefillAt);
            change -= DemoDrainFull - DemoDrainRefillAt;
        }
        if (change != 0)
            store.addChange(gpsId, at, change);
        store.addReading(gpsId, at, w);
        previous = w;
    }
}

// Last weight each drained tank logged as a change, so a step logs the discharge since then.
std::map<QString, int> &DrainLogged()
{
    static std::map<QString, int> logged;
    return logged;
}

} // namespace

const DemoDrain *FindDemoDrain(const QString &gpsId)
{
    for (const DemoDrain &d : DemoDrains) {
        if (gpsId == QLatin1String(d.gpsId))
            return &d;
    }
    return nullptr;
}

bool SeedEmpty(StationStore &store)
{
    store.beginBatch();
    PutStationAndRoles(store);
    return store.commitBatch();
}

bool SeedDemo(StationStore &store)
{
    QRandomGenerator rng(20240601);
    const double now = NowDayNumber();
    store.beginBatch();
    PutStationAndRoles(store);
    store.addUser({-1, kStation, QStringLiteral("102"), QStringLiteral("oper"), QStringLiteral("123456"), 1,
                   QStringLiteral("13805741002"), QStringLiteral("调度员")});
    store.addUser({-1, kStation, QStringLiteral("103"), QStringLiteral("guest"), QStringLiteral("123456"), 2,
                   QStringLiteral("13805741003"), QStringLiteral("只读账号")});

    QList<int> siteIds;
    for (const SiteSeed &s : kSites) {
        SiteRow row;
        row.stationId = kStation;
        row.name = QString::fromUtf8(s.name);
        row.manager = QString::fromUtf8(s.manager);
        row.phone = QString::fromLatin1(s.phone);
        row.remark = QStringLiteral("商品砂浆供应");
        row.created = std::floor(now) - 200 + double(siteIds.size()) * 7 + 0.375;
        siteIds.append(store.addSite(row));
    }

    const int tankCount = 90;
    int gpsNumber = 100001;
    int edgeIndex = 0;
    for (int i = 0; i < tankCount; ++i, ++gpsNumber) {
        const QString gpsId = QString::number(gpsNumber);
        // Every tenth tank is unassigned; the rest are spread over the sites, the last ones on the test site.
        const bool unassigned = i % 10 == 9;
        const bool testTank = !unassigned && i >= kFirstTestTank;
        // The others keep the sites they always had; those that were on the test site's place go to another.
        int siteIndex = testTank ? kTestSiteIndex : (i * 7) % int(std::size(kSites));
        if (!testTank && siteIndex == kTestSiteIndex)
            siteIndex = (i * 3) % kTestSiteIndex;
        const SiteSeed &site = kSites[siteIndex];
        const double lng = site.lng + (rng.bounded(200) - 100) * 0.00001;
        const double lat = site.lat + (rng.bounded(200) - 100) * 0.00001;
        const DemoDrain *drain = FindDemoDrain(gpsId);

        // A plausible tank: 3-29 t in a 30 t silo, now and then offline, in arrears once its service ran out
        // (its unit has sent nothing since).
        int weight = 3000 + int(rng.bounded(26000));
        double minutesOld = i % 7 == 3 && !drain ? 20 + rng.bounded(300) : 0;
        int service = 1;
        double expiry = drain ? 200 : kExpiryDays[i % std::size(kExpiryDays)];
        bool powered = true;
        QString remark = QStringLiteral("30吨移动筒仓");
        if (testTank) {
            const EdgeCase &e = kEdgeCases[edgeIndex++ % std::size(kEdgeCases)];
            weight = e.weight;
            minutesOld = e.minutesOld;
            service = e.service;
            powered = e.minutesOld < 3000;
            expiry = service == 5 ? -20 : (powered ? 300 : 0);
            remark = QStringLiteral("图标测试:") + QString::fromUtf8(e.what);
        } else if (expiry < 0) {
            service = 5;
            minutesOld = -expiry * 1440;
        }
        if (drain)
            weight = int(std::floor(DemoDrainWeight(*drain, now)));
        const double lastData = now - (minutesOld > 0 ? minutesOld * kMinute : 10.0 / 86400.0);

        GpsRow g;
        g.gpsId = gpsId;
        g.stationId = kStation;
        g.weight = QString::number(weight);
        g.voltage = 150 + int(rng.bounded(40)); // 150..189: about 11 to 13 V shown
        // Tanks of no site stand in the station's yard.
        g.lng = Text6(unassigned ? 121.6200 + (i / 10 % 3) * 0.0004 : lng);
        g.lat = Text6(unassigned ? 29.8600 + (i / 30) * 0.0003 : lat);
        g.dataTime = lastData;
        g.status = double(8 + rng.bounded(24)) + (i % 11 == 0 ? 32.0 : 0.0);
        store.putGps(g);

        TankRow t;
        t.stationId = kStation;
        t.gpsId = gpsId;
        t.name = i % 17 == 16 ? QString() : QStringLiteral("%1号罐").arg(i + 1);
        t.serviceState = service;
        t.firstPower = powered ? std::floor(now) - 300 + i + 0.4 : 0;
        t.expiry = expiry == 0 ? 0 : now + expiry;
        t.icon = QStringLiteral("0");
        t.siteId = unassigned ? 0 : siteIds[siteIndex];
        t.material = i % 3 == 0 ? QStringLiteral("抹灰砂浆")
                                : (i % 3 == 1 ? QStringLiteral("砌筑砂浆") : QStringLiteral("地面砂浆"));
        t.grade = i % 2 == 0 ? QStringLiteral("M7.5") : QStringLiteral("M10");
        t.sim = QStringLiteral("1440%1").arg(57400000 + i * 37);
        t.remark = remark;
        t.alarmThreshold = 6000;
        t.movedIn = now - 30 - (i % 20);
        store.putTank(t);

        if (drain) {
            SeedDrainHistory(store, *drain, gpsId, now);
            continue;
        }
        if (testTank) {
            // Only the reading that shows the case; the statistics leave fault readings out.
            if (powered)
                store.addReading(gpsId, lastData, weight);
            continue;
        }
        // 60 days of history up to the unit's last data: discharges through the working day, a refill up
        // to at most 30 t when the tank runs low; the last reading meets the tank's weight.
        double w = 12000 + rng.bounded(15000);
        const double start = std::floor(now) - 60;
        for (double day = start; day < std::floor(lastData) + 1; day += 1.0) {
            for (int hour = 0; hour < 24; ++hour) {
                const double at = day + hour / 24.0 + rng.bounded(50) * kMinute;
                if (at > lastData - 0.03)
                    break;
                if (hour >= 7 && hour <= 18 && rng.bounded(100) < 35) {
                    const int amount = qMin(800 + int(rng.bounded(3200)), int(w) - 1000);
                    if (amount > 0) {
                        w -= amount;
                        store.addChange(gpsId, at, -amount);
                    }
                }
                if (w < 7000 && rng.bounded(100) < 60) {
                    const int amount = qMin(18000 + int(rng.bounded(12000)), 29500 - int(w));
                    w += amount;
                    store.addChange(gpsId, at + 20 * kMinute, amount);
                }
                store.addReading(gpsId, day + hour / 24.0, int(w));
            }
        }
        const int diff = weight - int(w);
        if (diff != 0)
            store.addChange(gpsId, lastData - 0.02, diff);
        store.addReading(gpsId, lastData - 0.01, weight);
    }

    // A GPS unit that no tank carries yet.
    GpsRow spare;
    spare.gpsId = QString::number(gpsNumber);
    spare.stationId = kStation;
    spare.weight = QStringLiteral("0");
    spare.voltage = 160;
    spare.lng = Text6(121.6000);
    spare.lat = Text6(29.8700);
    spare.dataTime = now;
    spare.status = 20;
    store.putGps(spare);

    // Some history for the alarm and operation windows.
    for (int i = 0; i < 12; ++i) {
        const QString gps = QString::number(100001 + (i * 5) % tankCount);
        store.addAlarm({0, gps, QStringLiteral("%1号罐").arg((i * 5) % tankCount + 1), 3, QStringLiteral("缺料告警"),
                        now - i * 2.5 - 0.1, 1 + i % 2, kStation});
        store.addOperation({3, kStation, QStringLiteral("admin"), QStringLiteral("101"),
                            QStringLiteral("GPSID:%1置零").arg(gps), gps, now - i * 1.7 - 0.2});
        store.addTankMove({QStringLiteral("%1号罐").arg((i * 5) % tankCount + 1), gps,
                           QString::fromUtf8(kSites[i % std::size(kSites)].name), kStation, now - 40 + i});
    }
    return store.commitBatch();
}

void SimulateStep(StationStore &store, unsigned tick)
{
    const std::lock_guard<std::mutex> lock(store.unitChanges());
    QRandomGenerator *rng = QRandomGenerator::global();
    const double now = NowDayNumber();
    // The test site's cases keep their weights, and so do units in arrears, deactivated or never powered
    // up; those of them that are online stay online, the others send nothing.
    int testSiteId = -1;
    for (const SiteRow &site : store.sites(kStation)) {
        if (site.name == QString::fromUtf8(kSites[kTestSiteIndex].name))
            testSiteId = site.siteId;
    }
    QSet<QString> still;
    for (const TankRow &t : store.tanks(kStation)) {
        if (t.siteId == testSiteId || t.serviceState == 5 || t.serviceState == 6 || t.firstPower == 0)
            still.insert(t.gpsId);
    }
    const QList<GpsRow> units = store.gpsUnits(kStation);
    for (int i = 0; i < units.size(); ++i) {
        GpsRow g = units[i];
        if (still.contains(g.gpsId)) {
            if (now - g.dataTime < 2 * kMinute) {
                g.dataTime = now;
                store.putGps(g);
            }
            continue;
        }
        if (const DemoDrain *drain = FindDemoDrain(g.gpsId)) {
            const int w = int(std::floor(DemoDrainWeight(*drain, now)));
            g.weight = QString::number(w);
            g.dataTime = now;
            store.putGps(g);
            if (tick % 12 == 0) {
                const auto logged = DrainLogged().find(g.gpsId);
                const int before = logged == DrainLogged().end() ? w : logged->second;
                if (w > before)
                    store.addChange(g.gpsId, DemoDrainLastRefill(*drain, now), DemoDrainFull - before);
                const int discharge = w > before ? w - DemoDrainFull : w - before;
                if (discharge != 0)
                    store.addChange(g.gpsId, now, discharge);
                DrainLogged()[g.gpsId] = w;
                store.addReading(g.gpsId, now, w);
            }
            continue;
        }
        // A rotating sixth of the units falls silent for 48 steps (4 minutes at the default interval), long
        // enough to go offline, so online and offline states and shortage alarms come and go.
        const bool silent = ((i + int(tick / 48)) % 6) == 0;
        if (silent)
            continue;
        bool ok = false;
        int w = g.weight.toInt(&ok);
        if (!ok)
            w = 0;
        if (w > -50000 && w < 60000) {
            const int roll = int(rng->bounded(100));
            if (roll < 20 && w > 1000) {
                const int amount = 300 + int(rng->bounded(1500));
                w -= amount;
                store.addChange(g.gpsId, now, -amount);
            } else if (roll > 93 && w < 9000) {
                const int amount = qMin(15000 + int(rng->bounded(10000)), 29500 - w);
                w += amount;
                store.addChange(g.gpsId, now, amount);
            }
        }
        g.weight = QString::number(w);
        g.lng = Text6(g.lng.toDouble() + (int(rng->bounded(7)) - 3) * 0.00001);
        g.lat = Text6(g.lat.toDouble() + (int(rng->bounded(7)) - 3) * 0.00001);
        g.dataTime = now;
        g.status = double((int(g.status) & 32) | int(10 + rng->bounded(22)));
        store.putGps(g);
        if (tick % 12 == 0)
            store.addReading(g.gpsId, now, w);
    }
}
