/*
 * Keeps the dispatch settings as one settings key per field, notes tank weights when a run is
 * marked dispatched, settles those runs against later weights, and writes a plan into a
 * spreadsheet sheet. MarkDispatched has to run when a run leaves, because SettleDispatched only
 * sees a refill as a rise over the WeightAtDispatch it notes. A stop left at -1 is never settled,
 * so its run goes only by the timeout. WriteDispatchSheet fills its columns in the order
 * DispatchHeaders lists them.
 */
#include "dispatch/DispatchStore.h"

#include "net/DayNumber.h"
#include "platform/Settings.h"
#include "stats/XlsWriter.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {
// Two keys: a "lat,lng" text would read back from the settings file as a list.
const QString KeyStationLat = QStringLiteral("DispatchStationLat");
const QString KeyStationLng = QStringLiteral("DispatchStationLng");
const QString KeyTrucks = QStringLiteral("DispatchTrucks");
const QString KeyPayload = QStringLiteral("DispatchPayloadKg");
const QString KeySpeed = QStringLiteral("DispatchSpeedKmh");
const QString KeyLoading = QStringLiteral("DispatchLoadingMinutes");
const QString KeyDischarge = QStringLiteral("DispatchDischargeMinutes");
const QString KeyMargin = QStringLiteral("DispatchMarginMinutes");
const QString KeyHorizon = QStringLiteral("DispatchHorizonHours");
const QString KeyRoad = QStringLiteral("DispatchRoadFactor");
const QString KeyCapacity = QStringLiteral("DispatchDefaultCapacityKg");

// Overwrites out only when the key holds text that parses to a finite number within [low, high],
// bounds included. Otherwise the caller's value stays: a stored speed of 200 against 5..150 leaves
// the default 50.
void ReadNumber(const QString &key, double low, double high, double &out)
{
    const auto text = ReadSettingString(key);
    bool ok = false;
    const double v = text ? text->toDouble(&ok) : 0;
    if (ok && std::isfinite(v) && v >= low && v <= high)
        out = v;
}

QString When(double day)
{
    // Rounds to the nearest whole minute (1440 per day), then adds 1e-7 day, under a hundredth of
    // a second, so floating error cannot leave the rounded time just below its minute.
    return FormatDayNumber(std::round(day * 1440.0) / 1440.0 + 1e-7, u"yyyy-MM-dd hh:mm");
}
} // namespace

bool ReadDispatchSettings(TDispatchSettings &s)
{
    // Integer fields pass through doubles because ReadNumber works on doubles; int() then
    // truncates, so a stored 4.7 trucks reads as 4.
    double trucks = s.Trucks, payload = s.PayloadKg, capacity = s.DefaultCapacityKg;
    ReadNumber(KeyTrucks, 1, 500, trucks);
    ReadNumber(KeyPayload, 1000, 100000, payload);
    ReadNumber(KeySpeed, 5, 150, s.SpeedKmh);
    ReadNumber(KeyLoading, 0, 600, s.LoadingMinutes);
    ReadNumber(KeyDischarge, 0, 600, s.DischargeMinutes);
    ReadNumber(KeyMargin, 0, 1440, s.MarginMinutes);
    ReadNumber(KeyHorizon, 1, 168, s.HorizonHours);
    ReadNumber(KeyRoad, 1, 5, s.RoadFactor);
    ReadNumber(KeyCapacity, 1000, 200000, capacity);
    s.Trucks = int(trucks);
    s.PayloadKg = int(payload);
    s.DefaultCapacityKg = int(capacity);
    // The station has no default, and an absent key gives an empty string that fails to parse. The
    // other fields are already updated even when this returns false; StationLat/Lng then keep the
    // caller's values.
    bool latOk = false, lngOk = false;
    const double lat = ReadSettingString(KeyStationLat).value_or(QString()).toDouble(&latOk);
    const double lng = ReadSettingString(KeyStationLng).value_or(QString()).toDouble(&lngOk);
    if (!latOk || !lngOk || std::abs(lat) > 90 || std::abs(lng) > 180)
        return false;
    s.StationLat = lat;
    s.StationLng = lng;
    return true;
}

bool WriteDispatchSettings(const TDispatchSettings &s)
{
    // Each later call sits before "&& ok", so every write is attempted even after a failure. The
    // result is false if any write failed.
    bool ok = WriteSettingString(KeyStationLat, QString::number(s.StationLat, 'f', 6));
    ok = WriteSettingString(KeyStationLng, QString::number(s.StationLng, 'f', 6)) && ok;
    ok = WriteSettingInt(KeyTrucks, s.Trucks) && ok;
    ok = WriteSettingInt(KeyPayload, s.PayloadKg) && ok;
    ok = WriteSettingString(KeySpeed, QString::number(s.SpeedKmh)) && ok;
    ok = WriteSettingString(KeyLoading, QString::number(s.LoadingMinutes)) && ok;
    ok = WriteSettingString(KeyDischarge, QString::number(s.DischargeMinutes)) && ok;
    ok = WriteSettingString(KeyMargin, QString::number(s.MarginMinutes)) && ok;
    ok = WriteSettingString(KeyHorizon, QString::number(s.HorizonHours)) && ok;
    ok = WriteSettingString(KeyRoad, QString::number(s.RoadFactor)) && ok;
    ok = WriteSettingInt(KeyCapacity, s.DefaultCapacityKg) && ok;
    return ok;
}

// Copies run with Fixed set. Each stop's WeightAtDispatch comes from the first tank with the same
// GpsId, or is -1 when no tank matches.
STDispatchRun MarkDispatched(const STDispatchRun &run, const std::vector<STDispatchTank> &tanks)
{
    STDispatchRun out = run;
    out.Fixed = true;
    for (STDispatchStop &s : out.Stops) {
        const auto t =
            std::find_if(tanks.begin(), tanks.end(), [&s](const STDispatchTank &x) { return x.GpsId == s.GpsId; });
        s.WeightAtDispatch = t != tanks.end() ? t->Weight : -1;
    }
    return out;
}

int SettleDispatched(std::vector<STDispatchRun> &fixed, const std::vector<STDispatchTank> &tanks, double now,
                     int refillRiseKg)
{
    std::map<QString, int> weights;
    for (const STDispatchTank &t : tanks)
        weights[t.GpsId] = t.Weight;
    const auto before = fixed.size();
    for (STDispatchRun &r : fixed) {
        for (STDispatchStop &s : r.Stops) {
            const auto w = weights.find(s.GpsId);
            // Done needs a rise strictly over refillRiseKg: with 5000 kg noted and a 1000 kg rise,
            // the stop is done at 6001 kg but not at 6000. Stops with no noted weight, or whose
            // tank is absent now, stay open.
            if (!s.Done && w != weights.end() && s.WeightAtDispatch >= 0 &&
                w->second > s.WeightAtDispatch + refillRiseKg)
                s.Done = true;
        }
    }
    fixed.erase(std::remove_if(fixed.begin(), fixed.end(),
                               [now](const STDispatchRun &r) {
                                   const bool done = std::all_of(r.Stops.begin(), r.Stops.end(),
                                                                 [](const STDispatchStop &s) { return s.Done; });
                                   // A run goes when every stop is done, or once now passes its
                                   // planned return by two hours (2/24 day). A run with no stops
                                   // counts as done, since all_of over nothing is true.
                                   return done || now > r.Return + 2.0 / 24;
                               }),
                fixed.end());
    return int(before - fixed.size());
}

QStringList DispatchHeaders()
{
    return {QStringLiteral("车辆"),   QStringLiteral("出发"),    QStringLiteral("返回"), QStringLiteral("工地"),
            QStringLiteral("砂浆罐"), QStringLiteral("GPS编号"), QStringLiteral("到达"), QStringLiteral("装载(kg)"),
            QStringLiteral("载重比"), QStringLiteral("余量"),    QStringLiteral("状态")};
}

void WriteDispatchSheet(TXlsSheet &sheet, const STDispatchPlan &plan, const TDispatchSettings &settings)
{
    const QStringList headers = DispatchHeaders();
    for (int c = 0; c < headers.size(); ++c)
        sheet.SetText(0, c, headers[c]);
    int row = 1;
    for (const STDispatchRun &r : plan.Runs) {
        for (const STDispatchStop &s : r.Stops) {
            // Each stop gets its own row, repeating the run's truck, departure and return. Column
            // 8 holds the whole run's payload share, so a run with share 0.8 shows 80% on every
            // one of its rows.
            sheet.SetText(row, 0, QStringLiteral("车%1").arg(r.Truck + 1));
            sheet.SetText(row, 1, When(r.Depart));
            sheet.SetText(row, 2, When(r.Return));
            sheet.SetText(row, 3, s.Site);
            sheet.SetText(row, 4, s.TankName);
            sheet.SetText(row, 5, s.GpsId);
            sheet.SetText(row, 6, When(s.Arrival));
            sheet.SetInt(row, 7, s.LoadKg);
            sheet.SetText(row, 8, QStringLiteral("%1%").arg(std::lround(r.PayloadShare(settings.PayloadKg) * 100)));
            const double margin = s.MarginLeftHours();
            sheet.SetText(row, 9,
                          margin < 0 ? QStringLiteral("迟到") + DispatchDurationText(-margin)
                                     : DispatchDurationText(margin));
            sheet.SetText(row, 10, r.Fixed ? QStringLiteral("已派出") : QString());
            ++row;
        }
    }
    for (const STUnserved &u : plan.Unserved) {
        // Unserved tanks fill only the truck, site, tank, GPS and status columns; times, load and
        // margin stay blank.
        sheet.SetText(row, 0, QStringLiteral("未派车"));
        sheet.SetText(row, 3, u.Site);
        sheet.SetText(row, 4, u.TankName);
        sheet.SetText(row, 5, u.GpsId);
        sheet.SetText(row, 10, u.Text());
        ++row;
    }
}
