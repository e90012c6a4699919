// The station model: one weight parser, one label rule, change sets, and the readers that take their
// tanks from it (forecast readings, refill plan rows).
#include "forecast/PlanRows.h"
#include "forecast/TForecastBook.h"
#include "net/DayNumber.h"
#include "net/Records.h"
#include "net/WireText.h"
#include "platform/Now.h"
#include "station/StationModel.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <vector>

namespace {
// Day is the day number the test clock starts at, and every reading is stamped relative to it, so
// a record built with ageSeconds 10 is ten seconds old while the clock stands at Day.
constexpr double Day = 46000.5;

// Records of a few units, as a download leaves them.
struct Records
{
    // Each record lives on the heap and is owned through gpsRecords, so the returned reference
    // stays valid as more records are pushed; a test can edit its weight or longitude later and
    // hand the same records to the model again.
    STGpsRealtimeData &gps(const QString &id, const QString &weight, double ageSeconds = 10)
    {
        auto g = std::make_unique<STGpsRealtimeData>();
        *g = STGpsRealtimeData{};
        SetText(g->gpsId, id);
        SetText(g->weight, weight);
        SetText(g->longitude, QStringLiteral("121.55"));
        SetText(g->latitude, QStringLiteral("29.87"));
        // dataTime counts in days, so seconds are divided by 86400: the default 10 seconds puts
        // the reading 10/86400, about 0.000116 days, before Day.
        g->dataTime = Day - ageSeconds / 86400.0;
        g->status = 37.0;
        gpsRecords.push_back(std::move(g));
        return *gpsRecords.back();
    }
    // Every tank gets the same material and an alarm threshold of 6000, which
    // decimalWeightsReachForecastAndPlan reads back; state 5 is the one the tests use for a
    // suspended tank.
    STTankInfo &tank(const QString &id, const QString &name, qint32 siteId = 0, qint32 state = 1)
    {
        auto t = std::make_unique<STTankInfo>();
        *t = STTankInfo{};
        SetText(t->gpsId, id);
        SetText(t->tankName, name);
        SetText(t->materialName, QStringLiteral("干混砂浆"));
        t->siteId = siteId;
        t->stateCode = state;
        t->alarmThreshold = 6000;
        tankRecords.push_back(std::move(t));
        return *tankRecords.back();
    }
    SiteRecord &site(qint32 siteId, const QString &name)
    {
        auto s = std::make_unique<SiteRecord>();
        *s = SiteRecord{};
        s->siteId = siteId;
        SetText(s->siteName, name);
        siteRecords.push_back(std::move(s));
        return *siteRecords.back();
    }
    // Pairs the i-th GPS record with the i-th tank record and stops at the shorter list, so
    // callers build a unit's gps and tank in the same order, and an unpaired record is left out.
    std::vector<TTankRecords> all() const
    {
        std::vector<TTankRecords> out;
        for (size_t i = 0; i < gpsRecords.size() && i < tankRecords.size(); ++i)
            out.push_back({gpsRecords[i].get(), tankRecords[i].get()});
        return out;
    }
    std::vector<const SiteRecord *> sites() const
    {
        std::vector<const SiteRecord *> out;
        for (const auto &s : siteRecords)
            out.push_back(s.get());
        return out;
    }
    std::vector<std::unique_ptr<STGpsRealtimeData>> gpsRecords;
    std::vector<std::unique_ptr<STTankInfo>> tankRecords;
    std::vector<std::unique_ptr<SiteRecord>> siteRecords;
};
} // namespace

// QTest runs the private slots in their declared order, and each slot with a _data partner runs
// once per row of that table.
class TestStationModel : public QObject
{
    Q_OBJECT
private slots:
    void weightParser_data();
    void weightParser();
    void labels_data();
    void labels();
    void changeSets();
    void singleReadingKeepsTheLabelRule();
    void decimalWeightsReachForecastAndPlan();
    void positionKeepsTheLastConverted();

private:
    // The clock is shared by all slots and starts at Day; changeSets moves it forward to push a
    // tank offline and then sets it back, so the slots after it see the same time.
    TTestClock m_clock{DayNumberToDateTime(Day)};
};

// WholeKg truncates toward zero and RoundedKg rounds half away from zero: 1234.5 gives 1234 and
// 1235, and -12.5 gives -12 and -13. Text that is not a plain signed decimal gives no reading,
// with Kg 0.
void TestStationModel::weightParser_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reading");
    QTest::addColumn<double>("kg");
    QTest::addColumn<int>("whole");
    QTest::addColumn<int>("rounded");
    QTest::newRow("integer") << "35000" << true << 35000.0 << 35000 << 35000;
    QTest::newRow("blanks") << " 5000 " << true << 5000.0 << 5000 << 5000;
    QTest::newRow("decimal") << "1234.5" << true << 1234.5 << 1234 << 1235;
    QTest::newRow("negative decimal") << "-12.5" << true << -12.5 << -12 << -13;
    QTest::newRow("fault reading") << "-90000" << true << -90000.0 << -90000 << -90000;
    QTest::newRow("plus") << "+300" << true << 300.0 << 300 << 300;
    QTest::newRow("empty") << "" << false << 0.0 << 0 << 0;
    QTest::newRow("arrears word") << "欠费停机" << false << 0.0 << 0 << 0;
    QTest::newRow("unit glued on") << "12kg" << false << 0.0 << 0 << 0;
    QTest::newRow("exponent") << "1e3" << false << 0.0 << 0 << 0;
    QTest::newRow("two points") << "1.2.3" << false << 0.0 << 0 << 0;
    QTest::newRow("sign only") << "-" << false << 0.0 << 0 << 0;
    // 99999999999 is above the int range, so Kg keeps the full value while both integer forms
    // clamp to INT_MAX.
    QTest::newRow("huge") << "99999999999" << true << 99999999999.0 << INT_MAX << INT_MAX;
}

void TestStationModel::weightParser()
{
    QFETCH(QString, text);
    const TTankWeight w = TTankWeight::Parse(text);
    QTEST(w.HasReading, "reading");
    QTEST(w.Kg, "kg");
    QTEST(w.WholeKg(), "whole");
    QTEST(w.RoundedKg(), "rounded");
    // Text is the trimmed input even when it is no reading, so the arrears word is kept as
    // written.
    QCOMPARE(w.Text, text.trimmed());
}

// Names are trimmed, and a blank name falls back to the GPS ID. State 5 replaces the weight with
// the arrears text in the label and marker and makes the icon weight 0. A decimal weight stays as
// written in the text, while the icon truncates it, 1234.5 to 1234.
void TestStationModel::labels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("weight");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("markerWeight");
    QTest::addColumn<int>("iconWeight");
    QTest::newRow("named") << " 罐1 " << "5000" << 1 << "罐1(5000kg)" << "5000kg" << 5000;
    QTest::newRow("no name: the GPS ID") << "  " << "7000" << 1 << "100001(7000kg)" << "7000kg" << 7000;
    QTest::newRow("paren in the name") << "A(1)罐" << "5000" << 1 << "A(1)罐(5000kg)" << "5000kg" << 5000;
    QTest::newRow("decimal") << "罐1" << "1234.5" << 1 << "罐1(1234.5kg)" << "1234.5kg" << 1234;
    QTest::newRow("arrears: the name, no weight") << "罐1" << "20000" << 5 << "罐1(欠费停机)" << "欠费停机" << 0;
    QTest::newRow("arrears without name") << "" << "20000" << 5 << "100001(欠费停机)" << "欠费停机" << 0;
}

void TestStationModel::labels()
{
    QFETCH(QString, name);
    QFETCH(QString, weight);
    QFETCH(int, state);
    Records r;
    // The GPS record and the tank share the ID 100001, which the blank-name rows expect to see in
    // the label.
    r.gps(QStringLiteral("100001"), weight);
    r.tank(QStringLiteral("100001"), name, 0, state);
    TStationModel model;
    model.Apply(r.all(), {});
    const TStationTank *t = model.Tank(QStringLiteral("100001"));
    QVERIFY(t);
    QTEST(t->Label(), "label");
    QTEST(t->MarkerWeightText(), "markerWeight");
    QTEST(t->IconWeightKg(), "iconWeight");
}

void TestStationModel::changeSets()
{
    Records r;
    r.site(10, QStringLiteral("工地A"));
    STGpsRealtimeData &g1 = r.gps(QStringLiteral("100001"), QStringLiteral("20000"));
    r.tank(QStringLiteral("100001"), QStringLiteral("罐1"), 10);
    r.gps(QStringLiteral("100002"), QStringLiteral("8000"));
    r.tank(QStringLiteral("100002"), QStringLiteral("罐2"));
    TStationModel model;
    QSignalSpy changed(&model, &TStationModel::Changed);

    // On the first Apply, both units are Added in download order. SitesChanged is set because the
    // model held no sites before, and Changed fires once.
    TStationChanges c = model.Apply(r.all(), r.sites());
    QCOMPARE(c.Added, (QStringList{QStringLiteral("100001"), QStringLiteral("100002")}));
    QVERIFY(c.SitesChanged);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(model.SiteNameOf(*model.Tank(QStringLiteral("100001"))), QStringLiteral("工地A"));
    QCOMPARE(model.SiteNameOf(*model.Tank(QStringLiteral("100002"))), QStringLiteral("未分配工地"));

    // The same download again changes nothing and says nothing.
    c = model.Apply(r.all(), r.sites());
    QVERIFY(c.IsEmpty());
    // The spy count stays at 1, so the empty change set is not followed by a signal.
    QCOMPARE(changed.size(), 1);

    // One weight changes: one tank changed.
    SetText(g1.weight, QStringLiteral("19500"));
    // Merge reports only the tank whose weight moved; with the same site list it neither adds,
    // removes nor flags sites.
    c = model.Merge(r.all(), r.sites());
    QCOMPARE(c.Changed, QStringList{QStringLiteral("100001")});
    QVERIFY(c.Added.isEmpty() && c.Removed.isEmpty() && !c.SitesChanged);
    QCOMPARE(model.Tank(QStringLiteral("100001"))->Weight.Kg, 19500.0);

    // A whole download without the second unit removes it; a merge would have kept it.
    std::vector<TTankRecords> first{r.all().front()};
    c = model.Merge(first, {});
    QVERIFY(c.IsEmpty());
    c = model.Apply(first, r.sites());
    QCOMPARE(c.Removed, QStringList{QStringLiteral("100002")});
    QVERIFY(!model.Tank(QStringLiteral("100002")));

    // The clock moves on: the tank goes offline without any new data.
    m_clock.AddSecs(180);
    c = model.Reevaluate();
    QCOMPARE(c.Changed, QStringList{QStringLiteral("100001")});
    QVERIFY(!model.Tank(QStringLiteral("100001"))->Online);
    m_clock.Set(DayNumberToDateTime(Day));
}

// A single-tank refresh keeps the label rule: a suspended tank stays "欠费停机".
void TestStationModel::singleReadingKeepsTheLabelRule()
{
    Records r;
    r.gps(QStringLiteral("100001"), QStringLiteral("20000"));
    r.tank(QStringLiteral("100001"), QStringLiteral("罐1"), 0, 5);
    TStationModel model;
    model.Apply(r.all(), {});
    QSignalSpy changed(&model, &TStationModel::Changed);
    // fresh is a copy of the stored record, so editing it leaves r untouched and only ApplyReading
    // brings the new weight in.
    STGpsRealtimeData fresh = *r.gpsRecords.front();
    SetText(fresh.weight, QStringLiteral("18000"));
    // ApplyReading returns true and emits Changed once. The weight moves to 18000, but the label
    // keeps the arrears text because the state is still 5.
    QVERIFY(model.ApplyReading(fresh));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(model.Tank(QStringLiteral("100001"))->Label(), QStringLiteral("罐1(欠费停机)"));
    QCOMPARE(model.Tank(QStringLiteral("100001"))->Weight.Kg, 18000.0);
    // A unit the model does not hold is no tank of the station.
    SetText(fresh.gpsId, QStringLiteral("999999"));
    // An ID the model does not hold makes ApplyReading return false.
    QVERIFY(!model.ApplyReading(fresh));
}

// A weight with decimals is a weight: the forecast and the refill plan count it.
void TestStationModel::decimalWeightsReachForecastAndPlan()
{
    // Three units on site 10: a decimal weight, a suspended tank with a weight, and one with empty
    // weight text, which has no reading and is left out of both the forecast readings and the plan
    // rows.
    Records r;
    r.site(10, QStringLiteral("工地A"));
    r.gps(QStringLiteral("100001"), QStringLiteral("1234.5"));
    r.tank(QStringLiteral("100001"), QStringLiteral("罐1"), 10);
    r.gps(QStringLiteral("100002"), QStringLiteral("20000"));
    r.tank(QStringLiteral("100002"), QStringLiteral("罐2"), 10, 5); // suspended: still a reading
    r.gps(QStringLiteral("100003"), QString());
    r.tank(QStringLiteral("100003"), QStringLiteral("罐3"), 10); // no reading at all
    TStationModel model;
    model.Apply(r.all(), r.sites());

    const std::vector<STTankReading> readings = TForecastBook::ReadingsOf(model);
    QCOMPARE(readings.size(), size_t(2));
    QCOMPARE(readings[0].GpsId, QStringLiteral("100001"));
    // Forecast readings carry whole kilograms rounded, so 1234.5 becomes 1235, while plan rows
    // below keep the double 1234.5.
    QCOMPARE(readings[0].Weight, 1235);
    QCOMPARE(readings[0].AlarmThreshold, 6000);

    TForecastBook book;
    const std::vector<STPlanRow> rows = PlanRowsOf(model, book);
    QCOMPARE(rows.size(), size_t(2));
    // Row order is not checked, so the row is found by GPS ID.
    const auto row = std::find_if(rows.begin(), rows.end(), [](const STPlanRow &p) { return p.GpsId == u"100001"; });
    QVERIFY(row != rows.end());
    QCOMPARE(row->Weight, 1234.5);
    // PlanWeightText keeps the decimal of 1234.5 and prints 35000 without one.
    QCOMPARE(PlanWeightText(row->Weight), QStringLiteral("1234.5"));
    QCOMPARE(PlanWeightText(35000), QStringLiteral("35000"));
    QCOMPARE(row->SiteName, QStringLiteral("工地A"));
    QCOMPARE(row->TankName, QStringLiteral("罐1"));
}

void TestStationModel::positionKeepsTheLastConverted()
{
    Records r;
    STGpsRealtimeData &g = r.gps(QStringLiteral("100001"), QStringLiteral("20000"));
    r.tank(QStringLiteral("100001"), QStringLiteral("罐1"));
    TStationModel model;
    QStringList known{QStringLiteral("121.55")};
    // The lookup captures known by reference. A known longitude converts to the pair with "1"
    // appended, so 121.55 becomes 121.551; any other gives "-1", "-1".
    model.SetPositionLookup([&known](const QString &lng, const QString &) {
        return known.contains(lng) ? std::make_pair(lng + QStringLiteral("1"), QStringLiteral("29.871"))
                                   : std::make_pair(QStringLiteral("-1"), QStringLiteral("-1"));
    });
    model.Apply(r.all(), {});
    QCOMPARE(model.Tank(QStringLiteral("100001"))->MapLng, QStringLiteral("121.551"));
    // Moved to a place not converted yet: the map keeps the last position it had.
    SetText(g.longitude, QStringLiteral("122.99"));
    model.Apply(r.all(), {});
    QCOMPARE(model.Tank(QStringLiteral("100001"))->MapLng, QStringLiteral("121.551"));
    QCOMPARE(model.Tank(QStringLiteral("100001"))->Longitude, QStringLiteral("122.99"));
}

// QTEST_GUILESS_MAIN supplies main without a GUI application. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestStationModel)
#include "tst_stationmodel.moc"
