#include "DemoSeed.h"

#include "StationStore.h"
#include "net/DayNumber.h"

#include <QRandomGenerator>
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
    store.putRole(
        {0, kStation, 2, QStringLiteral("备用角色1"), QStringLiteral("1,3,4,6,100,101,"), QStringLiteral("只读")});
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
    {"象山石浦工地", "吴强", "13805740110", 121.8680, 29.4770},
};

// Every icon class of the tree: online bands, offline bands (negative ones too), shortage, fault, arrears,
// deactivated. minutesOld >= 2 is offline.
struct StateSeed
{
    int weight;
    int minutesOld;
    int service;
};

const StateSeed kStates[] = {
    {45000, 0, 1},  {35000, 0, 1},   {25000, 0, 1}, {15000, 0, 1},   {8000, 0, 1},   {6000, 0, 1},
    {42000, 30, 1}, {33000, 90, 1},  {22000, 5, 1}, {12000, 400, 1}, {9000, 20, 1},  {-90000, 60, 1},
    {100, 45, 1},   {-5000, 200, 1}, {5000, 15, 1}, {-20000, 33, 1}, {-15000, 0, 1}, {-3000, 0, 1},
    {150, 0, 1},    {2500, 0, 3},    {5999, 0, 1},  {18000, 0, 4},   {20000, 0, 5},  {16000, 0, 6},
    {28000, 0, 1},  {31000, 0, 1},   {12500, 0, 1}, {7000, 1, 1},    {38000, 0, 1},  {26000, 3000, 1},
};

// Service expiry spread over the renewal filters: > half a year, 3-6 months, 1-3 months, 15-30 days,
// under 15 days, within a day, expired, none.
const double kExpiryDays[] = {400, 150, 60, 20, 7, 0.3, -40, 0};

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
    for (int i = 0; i < tankCount; ++i, ++gpsNumber) {
        const QString gpsId = QString::number(gpsNumber);
        const StateSeed &state = kStates[i % std::size(kStates)];
        // Every tenth tank is unassigned; the rest are spread over the sites.
        const bool unassigned = i % 10 == 9;
        const int siteIndex = (i * 7) % int(std::size(kSites));
        const SiteSeed &site = kSites[siteIndex];
        const double lng = site.lng + (rng.bounded(200) - 100) * 0.00001;
        const double lat = site.lat + (rng.bounded(200) - 100) * 0.00001;

        const DemoDrain *drain = FindDemoDrain(gpsId);
        GpsRow g;
        g.gpsId = gpsId;
        g.stationId = kStation;
        g.weight = QString::number(drain ? int(std::floor(DemoDrainWeight(*drain, now))) : state.weight);
        g.voltage = 150 + int(rng.bounded(40)); // 150..189: about 11 to 13 V shown
        g.lng = Text6(unassigned ? 121.6200 + i * 0.001 : lng);
        g.lat = Text6(unassigned ? 29.8600 + i * 0.0005 : lat);
        g.dataTime = now - (state.minutesOld > 0 ? state.minutesOld * kMinute : 10.0 / 86400.0);
        g.status = double(8 + rng.bounded(24)) + (i % 11 == 0 ? 32.0 : 0.0);
        store.putGps(g);

        TankRow t;
        t.stationId = kStation;
        t.gpsId = gpsId;
        t.name = i % 17 == 16 ? QString() : QStringLiteral("%1号罐").arg(i + 1);
        t.serviceState = state.service;
        t.firstPower = i % 23 == 22 ? 0 : std::floor(now) - 300 + i + 0.4;
        const double expiry = kExpiryDays[i % std::size(kExpiryDays)];
        t.expiry = expiry == 0 ? 0 : now + expiry;
        t.icon = QStringLiteral("0");
        t.siteId = unassigned ? 0 : siteIds[siteIndex];
        t.material = i % 3 == 0 ? QStringLiteral("抹灰砂浆")
                                : (i % 3 == 1 ? QStringLiteral("砌筑砂浆") : QStringLiteral("地面砂浆"));
        t.grade = i % 2 == 0 ? QStringLiteral("M7.5") : QStringLiteral("M10");
        t.sim = QStringLiteral("1440%1").arg(57400000 + i * 37);
        t.remark = QStringLiteral("30吨移动筒仓");
        t.alarmThreshold = 6000;
        t.movedIn = now - 30 - (i % 20);
        store.putTank(t);

        if (drain) {
            SeedDrainHistory(store, *drain, gpsId, now);
            continue;
        }
        // 60 days of history: discharges through the working day, a refill when the tank runs low;
        // the last reading meets today's weight.
        double w = 20000 + rng.bounded(15000);
        const double start = std::floor(now) - 60;
        for (double day = start; day < std::floor(now) + 1; day += 1.0) {
            for (int hour = 0; hour < 24; ++hour) {
                const double at = day + hour / 24.0 + rng.bounded(50) * kMinute;
                if (at > now)
                    break;
                if (hour >= 7 && hour <= 18 && rng.bounded(100) < 35) {
                    const int amount = 800 + rng.bounded(3200);
                    w -= amount;
                    store.addChange(gpsId, at, -amount);
                }
                if (w < 7000 && rng.bounded(100) < 60) {
                    const int amount = 18000 + rng.bounded(12000);
                    w += amount;
                    store.addChange(gpsId, at + 20 * kMinute, amount);
                }
                store.addReading(gpsId, day + hour / 24.0, int(w));
            }
        }
        const int diff = state.weight - int(w);
        if (diff != 0)
            store.addChange(gpsId, now - 0.02, diff);
        store.addReading(gpsId, now - 0.01, state.weight);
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
    const QList<GpsRow> units = store.gpsUnits(kStation);
    for (int i = 0; i < units.size(); ++i) {
        GpsRow g = units[i];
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
                const int amount = 15000 + int(rng->bounded(10000));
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
