// The dispatch planner on small stations whose best plan is worked out by hand, and a simulated week.
#include "dispatch/DispatchPlanner.h"
#include "dispatch/DispatchStore.h"
#include "support/DispatchSim.h"

#include <QtTest>
#include <cmath>

namespace {
constexpr double Now = 46000.25; // 06:00
constexpr double Hour = 1.0 / 24;
constexpr double StationLat = 30.0;
constexpr double StationLng = 121.5;

// Speed at which 0.1 degree of latitude takes a quarter of an hour (no road factor), so the hand
// solutions below come out in round times.
TDispatchSettings HandSettings()
{
    TDispatchSettings s;
    s.StationLat = StationLat;
    s.StationLng = StationLng;
    s.Trucks = 1;
    s.PayloadKg = 25000;
    s.SpeedKmh = HaversineKm(StationLat, StationLng, StationLat + 0.1, StationLng) / 0.25;
    s.LoadingMinutes = 30;
    s.DischargeMinutes = 20;
    s.MarginMinutes = 60;
    s.HorizonHours = 12;
    s.RoadFactor = 1.0;
    s.DefaultCapacityKg = 20000;
    return s;
}

// A tank draining at rate that reaches 6000 kg shortageHours from now, dLat/dLng degrees off the station.
STDispatchTank Tank(const QString &id, double dLat, double dLng, double rate, double shortageHours)
{
    STDispatchTank t;
    t.GpsId = id;
    t.Name = id + QStringLiteral("号罐");
    t.Site = QStringLiteral("工地") + id;
    t.HasPosition = true;
    t.Lat = StationLat + dLat;
    t.Lng = StationLng + dLng;
    t.ShortagePoint = 6000;
    t.Weight = int(6000 + rate * shortageHours);
    t.Forecast.Kind = TForecastKind::Forecast;
    t.Forecast.RateKgPerHour = rate;
    t.Forecast.ShortageAt = Now + shortageHours * Hour;
    t.Forecast.Weight = t.Weight;
    t.Forecast.ShortagePoint = 6000;
    return t;
}

double HoursOf(double day)
{
    return (day - Now) / Hour;
}

// "A,B|C": the runs in order with their stops, for comparing plans at a glance.
QString Shape(const STDispatchPlan &plan)
{
    QStringList runs;
    for (const STDispatchRun &r : plan.Runs) {
        QStringList stops;
        for (const STDispatchStop &s : r.Stops)
            stops << s.GpsId;
        runs << QStringLiteral("%1:%2").arg(r.Truck).arg(stops.join(QLatin1Char(',')));
    }
    return runs.join(QLatin1Char('|'));
}
} // namespace

class tst_DispatchPlanner : public QObject
{
    Q_OBJECT
private slots:
    void twoTanksOneSite();
    void oppositeSides();
    void deadlineSplits_data();
    void deadlineSplits();
    void payloadBelowNeed();
    void unservedApart();
    void dispatchedRunStays();
    void dispatchedUntilRefillShows();
    void capacityFromHistory();
    void texts();
    void simulatedWeek();
};

// Same site 0.1 degree north: A 1000 kg/h short in 6 h, B 500 kg/h short in 12 h, 20 t tanks.
// One run takes both; it arrives at A exactly at A's deadline (5 h) because the payload still holds
// there: A needs 8000 + 1000 t, B (20 min later) 8000 + 500 t, together 23 667 kg at t = 5.
void tst_DispatchPlanner::twoTanksOneSite()
{
    const TDispatchSettings s = HandSettings();
    const STDispatchPlan plan = PlanDispatch(
        s, {Tank(QStringLiteral("A"), 0.1, 0, 1000, 6), Tank(QStringLiteral("B"), 0.1, 0, 500, 12)}, {}, Now);
    QCOMPARE(Shape(plan), QStringLiteral("0:A,B"));
    const STDispatchRun &r = plan.Runs.front();
    QVERIFY(std::abs(HoursOf(r.Start) - 4.25) < 1e-6);
    QVERIFY(std::abs(HoursOf(r.Depart) - 4.75) < 1e-6);
    QVERIFY(std::abs(HoursOf(r.Stops[0].Arrival) - 5.0) < 1e-6);
    QVERIFY(std::abs(HoursOf(r.Stops[1].Arrival) - 5.0 - 20.0 / 60) < 1e-6);
    QCOMPARE(r.Stops[0].LoadKg, 13000);
    QCOMPARE(r.Stops[1].LoadKg, 10667);
    QVERIFY(std::abs(r.Stops[0].MarginLeftHours()) < 1e-6);
    QVERIFY(std::abs(HoursOf(r.Return) - (5.0 + 40.0 / 60 + 0.25)) < 1e-6);
    QCOMPARE(r.LoadKg(), 23667);
    QVERIFY(std::abs(r.PayloadShare(s.PayloadKg) - 23667.0 / 25000) < 1e-9);
    QVERIFY(plan.Unserved.empty());
    QCOMPARE(plan.FewestTrucks, 1);
}

// N and S 0.2 degree either side (30 min each way), both short in 2.5 h (deadline 1.5 h). Taking both in
// one run saves no road, so they are never combined; one truck reaches S only at 2 h 50 min, 1 h 20 min
// late, and the plan says two trucks are needed.
void tst_DispatchPlanner::oppositeSides()
{
    TDispatchSettings s = HandSettings();
    const std::vector<STDispatchTank> tanks{Tank(QStringLiteral("N"), 0.2, 0, 1000, 2.5),
                                            Tank(QStringLiteral("S"), -0.2, 0, 1000, 2.5)};
    STDispatchPlan plan = PlanDispatch(s, tanks, {}, Now);
    QCOMPARE(Shape(plan), QStringLiteral("0:N|0:S"));
    QVERIFY(std::abs(HoursOf(plan.Runs[0].Stops[0].Arrival) - 1.0) < 1e-6);
    QVERIFY(std::abs(HoursOf(plan.Runs[1].Stops[0].Arrival) - (1.0 + 20.0 / 60 + 0.5 + 0.5 + 0.5)) < 1e-6);
    QVERIFY(plan.Runs[1].Late());
    QCOMPARE(plan.Unserved.size(), size_t(1));
    QCOMPARE(plan.Unserved[0].GpsId, QStringLiteral("S"));
    QCOMPARE(plan.Unserved[0].Reason, TUnservedReason::Late);
    QCOMPARE(plan.Unserved[0].Text(), QStringLiteral("来不及(晚1小时20分)"));
    QCOMPARE(plan.FewestTrucks, 2);

    s.Trucks = 2;
    plan = PlanDispatch(s, tanks, {}, Now);
    QCOMPARE(Shape(plan), QStringLiteral("0:N|1:S"));
    for (const STDispatchRun &r : plan.Runs) {
        QVERIFY(std::abs(HoursOf(r.Start) - 0.5) < 1e-6); // just in time: arrives at the deadline
        QVERIFY(std::abs(r.Stops[0].MarginLeftHours()) < 1e-6);
    }
    QVERIFY(plan.Unserved.empty());
    QCOMPARE(plan.FewestTrucks, 2);
}

// A 0.1 degree north, B 0.1 further north-east (about 0.14 degree from A), both nearly full (their
// needs fit one load). With loose deadlines one run takes A then B; when B's deadline falls before a
// truck can reach it after A, the run splits and a second truck takes B.
void tst_DispatchPlanner::deadlineSplits_data()
{
    QTest::addColumn<double>("bShortage");
    QTest::addColumn<int>("trucks");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("fewest");
    QTest::newRow("loose: one run") << 9.0 << 2 << QStringLiteral("0:A,B") << 1;
    QTest::newRow("tight: split") << 2.2 << 2 << QStringLiteral("0:B|1:A") << 2;
}

void tst_DispatchPlanner::deadlineSplits()
{
    QFETCH(double, bShortage);
    QFETCH(int, trucks);
    QFETCH(QString, shape);
    QFETCH(int, fewest);
    TDispatchSettings s = HandSettings();
    s.Trucks = trucks;
    STDispatchTank a = Tank(QStringLiteral("A"), 0.1, 0, 300, 2.5);
    STDispatchTank b = Tank(QStringLiteral("B"), 0.2, 0.1, 300, bShortage);
    a.Capacity = b.Capacity = 12000;
    const STDispatchPlan plan = PlanDispatch(s, {a, b}, {}, Now);
    QCOMPARE(Shape(plan), shape);
    QCOMPARE(plan.FewestTrucks, fewest);
    QVERIFY(plan.Unserved.empty());
    for (const STDispatchRun &r : plan.Runs)
        QVERIFY(!r.Late());
}

// 20 t tank at 6000 kg plus a 1 h margin needs 13 000 kg; a 10 t truck brings its full payload. At
// 3000 kg/h the tank runs short again within the horizon, so a second run follows the first.
void tst_DispatchPlanner::payloadBelowNeed()
{
    TDispatchSettings s = HandSettings();
    s.PayloadKg = 10000;
    s.HorizonHours = 24;
    const STDispatchPlan plan = PlanDispatch(s, {Tank(QStringLiteral("T"), 0.1, 0, 3000, 3)}, {}, Now);
    QVERIFY(plan.Runs.size() >= 2);
    QCOMPARE(plan.Runs[0].LoadKg(), 10000);
    QCOMPARE(plan.Runs[0].PayloadShare(s.PayloadKg), 1.0);
    QVERIFY(std::abs(HoursOf(plan.Runs[0].Stops[0].Arrival) - 2.0) < 1e-6);
    // After 10 t at 9000 kg the tank holds 19 000: short again 13 000 / 3000 h later.
    const double second = HoursOf(plan.Runs[1].Stops[0].Arrival);
    QVERIFY2(second > 2.0 + 20.0 / 60 && second <= 2.0 + 13.0 / 3 - 1 + 1e-6, qPrintable(QString::number(second)));
    QVERIFY(plan.Runs[1].Start >= plan.Runs[0].Return - 1e-9);
    for (const STDispatchRun &r : plan.Runs)
        QVERIFY(!r.Late());
    QVERIFY(plan.Unserved.empty());
}

// No data, no discharge and no position are listed apart from the late ones, which come first.
void tst_DispatchPlanner::unservedApart()
{
    TDispatchSettings s = HandSettings();
    STDispatchTank noData = Tank(QStringLiteral("D"), 0.1, 0, 1000, 3);
    noData.Forecast.Kind = TForecastKind::NoData;
    STDispatchTank flat = Tank(QStringLiteral("F"), 0.1, 0, 0, 3);
    flat.Forecast.Kind = TForecastKind::Flat;
    STDispatchTank lost = Tank(QStringLiteral("P"), 0.1, 0, 1000, 3);
    lost.HasPosition = false;
    STDispatchTank shortNow = Tank(QStringLiteral("Z"), 0.1, 0, 0, 0);
    shortNow.Forecast.Kind = TForecastKind::AlreadyShort;
    shortNow.Weight = 2000;
    const STDispatchPlan plan = PlanDispatch(s, {noData, flat, lost, shortNow}, {}, Now);
    QStringList listed;
    for (const STUnserved &u : plan.Unserved)
        listed << u.GpsId + QLatin1Char('=') + u.Text();
    QCOMPARE(listed, QStringList({QStringLiteral("Z=来不及(晚45分)"), QStringLiteral("D=数据不足"),
                                  QStringLiteral("F=无消耗"), QStringLiteral("P=无位置")}));
    // The tank already short still gets the first truck, with all it can hold.
    QCOMPARE(Shape(plan), QStringLiteral("0:Z"));
    QCOMPARE(plan.Runs[0].Stops[0].LoadKg, 18000);
}

// A dispatched run keeps its truck until it returns and its tank is planned from the refill it brings.
void tst_DispatchPlanner::dispatchedRunStays()
{
    TDispatchSettings s = HandSettings();
    s.HorizonHours = 24;
    const std::vector<STDispatchTank> tanks{Tank(QStringLiteral("A"), 0.1, 0, 1000, 2),
                                            Tank(QStringLiteral("B"), 0.1, 0, 1000, 4)};
    const STDispatchPlan first = PlanDispatch(s, tanks, {}, Now);
    QVERIFY(!first.Runs.empty());
    STDispatchRun sent = first.Runs.front();
    QCOMPARE(sent.Stops.front().GpsId, QStringLiteral("A"));
    sent.Fixed = true;
    const STDispatchPlan again = PlanDispatch(s, tanks, {sent}, Now);
    QVERIFY(again.Runs.front().Fixed);
    QCOMPARE(Shape(again).left(Shape(first).indexOf(QLatin1Char('|'))),
             Shape(first).left(Shape(first).indexOf(QLatin1Char('|'))));
    for (size_t i = 1; i < again.Runs.size(); ++i) {
        QVERIFY(again.Runs[i].Start >= sent.Return - 1e-9 || again.Runs[i].Truck != sent.Truck);
        for (const STDispatchStop &stop : again.Runs[i].Stops)
            if (stop.GpsId == QLatin1String("A")) // A again only after the refill on its way
                QVERIFY(stop.Arrival > sent.Stops.front().Arrival);
    }
    QVERIFY(again.Unserved.empty());
}

// "已派出" holds until the tank's weight rises by more than a refill's worth, or two hours past the
// planned return when it never does.
void tst_DispatchPlanner::dispatchedUntilRefillShows()
{
    std::vector<STDispatchTank> tanks{Tank(QStringLiteral("A"), 0.1, 0, 1000, 2),
                                      Tank(QStringLiteral("B"), 0.1, 0, 1000, 4)};
    const STDispatchPlan plan = PlanDispatch(HandSettings(), tanks, {}, Now);
    QVERIFY(!plan.Runs.empty());
    std::vector<STDispatchRun> fixed{MarkDispatched(plan.Runs.front(), tanks)};
    QVERIFY(fixed[0].Fixed);
    QCOMPARE(fixed[0].Stops[0].WeightAtDispatch, tanks[0].Weight);
    const double during = fixed[0].Stops[0].Arrival;

    tanks[0].Weight -= 500; // still draining
    QCOMPARE(SettleDispatched(fixed, tanks, during), 0);
    QVERIFY(!fixed[0].Stops[0].Done);
    tanks[0].Weight += 1400; // a rise of 900 over the dispatch: not a refill yet
    QCOMPARE(SettleDispatched(fixed, tanks, during), 0);
    QVERIFY(!fixed[0].Stops[0].Done);
    for (STDispatchTank &t : tanks)
        t.Weight += 15000;
    QCOMPARE(SettleDispatched(fixed, tanks, during), 1);
    QVERIFY(fixed.empty());

    // Weights that never show it (the tank went offline): dropped two hours after the return.
    fixed = {MarkDispatched(plan.Runs.front(), tanks)};
    QCOMPARE(SettleDispatched(fixed, tanks, fixed[0].Return + 1.9 * Hour), 0);
    QCOMPARE(SettleDispatched(fixed, tanks, fixed[0].Return + 2.1 * Hour), 1);
}

void tst_DispatchPlanner::capacityFromHistory()
{
    QCOMPARE(CapacityFromHistory({}, 30000), 30000);
    QCOMPARE(CapacityFromHistory({{0, 20000}, {0.1, 19000}, {0.2, 18000}}, 30000), 30000); // no refill seen
    // A refill over two readings counts at its top; the highest of several wins.
    QCOMPARE(
        CapacityFromHistory({{0, 9000}, {0.1, 20000}, {0.11, 27500}, {0.2, 25000}, {0.3, 8000}, {0.4, 26000}}, 30000),
        27500);
}

void tst_DispatchPlanner::texts()
{
    QCOMPARE(DispatchDurationText(0.25), QStringLiteral("15分"));
    QCOMPARE(DispatchDurationText(2), QStringLiteral("2小时"));
    QCOMPARE(DispatchDurationText(26.5), QStringLiteral("26小时30分"));
    QCOMPARE(DispatchTimeText(Now + 2.5 * Hour, Now), QStringLiteral("08:30"));
    QCOMPARE(DispatchTimeText(Now + 20 * Hour, Now).right(5), QStringLiteral("02:00"));
    QVERIFY(DispatchTimeText(Now + 20 * Hour, Now).size() > 5); // another day shows its date
}

// A week with the fleet the planner asks for: no tank short, loads of 80 % or more. One truck fewer:
// every shortage listed "来不及" at least 2 h before it happens.
void tst_DispatchPlanner::simulatedWeek()
{
    const double start = DispatchSimStart();
    const std::vector<STSimTank> tanks = DispatchSimTanks(start);
    QCOMPARE(tanks.size(), size_t(96));
    TDispatchSettings s = DispatchSimSettings();
    std::vector<double> weights;
    for (const STSimTank &t : tanks)
        weights.push_back(t.StartWeight);
    s.Trucks = 1;
    const int fewest = PlanDispatch(s, DispatchSimInput(tanks, weights, start), {}, start).FewestTrucks;
    QVERIFY(fewest > 1);

    s.Trucks = fewest;
    s.FindFewestTrucks = false;
    const STSimResult enough = RunDispatchSim(s, tanks, start, 7);
    qInfo("fleet %d: %d runs, %d shortages, average load %.1f %%, lowest margin %.2f h", fewest, enough.Runs,
          enough.Shortages, enough.AverageLoad * 100, enough.LowestMarginHours);
    QVERIFY2(enough.Shortages == 0, qPrintable(enough.FirstFault));
    QVERIFY(enough.AverageLoad >= 0.80);
    QVERIFY(enough.Runs > 7 * 96 / 4);

    // The figure is worked out on the first day's plan alone and may keep a truck in hand; two fewer
    // trucks make sure the week does see shortages, and those too must be announced in time.
    for (int fewer : {1, 2}) {
        s.Trucks = fewest - fewer;
        const STSimResult r = RunDispatchSim(s, tanks, start, 7);
        qInfo("fleet %d: %d runs, %d shortages, %d not announced 2 h before, average load %.1f %%", s.Trucks, r.Runs,
              r.Shortages, r.Unannounced, r.AverageLoad * 100);
        QVERIFY2(r.Unannounced == 0, qPrintable(r.FirstFault));
        if (fewer == 2)
            QVERIFY(r.Shortages > 0);
    }
}

QTEST_GUILESS_MAIN(tst_DispatchPlanner)
#include "tst_dispatchplanner.moc"
