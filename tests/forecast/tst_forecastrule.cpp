// The shortage forecast rule and its texts, over made-up weight series.
#include "forecast/ForecastRule.h"

#include <QRandomGenerator>
#include <QtTest>
#include <cmath>
#include <functional>

namespace {
constexpr double Now = 46000.25; // 06:00 of a day
constexpr double Hour = 1.0 / 24;

// Samples every stepMinutes from fromHours ago to toHours ago, weight as a function of hours before now.
std::vector<STWeightPoint> Series(double fromHours, double toHours, double stepMinutes,
                                  const std::function<double(double hoursAgo)> &weight)
{
    std::vector<STWeightPoint> out;
    for (double h = fromHours; h >= toHours - 1e-9; h -= stepMinutes / 60.0)
        out.push_back({Now - h * Hour, int(std::floor(weight(h)))});
    return out;
}

std::vector<STWeightPoint> Join(std::vector<STWeightPoint> a, const std::vector<STWeightPoint> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace

Q_DECLARE_METATYPE(std::vector<STWeightPoint>)
Q_DECLARE_METATYPE(TForecastKind)

class tst_ForecastRule : public QObject
{
    Q_OBJECT
private slots:
    void rule_data();
    void rule();
    void texts();
    void shortagePoint();
};

void tst_ForecastRule::rule_data()
{
    QTest::addColumn<std::vector<STWeightPoint>>("samples");
    QTest::addColumn<int>("shortagePoint");
    QTest::addColumn<TForecastKind>("kind");
    QTest::addColumn<double>("hoursLeft"); // expected, forecasts only
    QTest::addColumn<double>("rate");      // expected kg/h, forecasts only

    // 1500 kg/h from 24000 kg six hours ago: 15000 now, 6000 reached in 6 h.
    const auto steady = [](double h) { return 15000 + 1500 * h; };
    QTest::newRow("steady drain") << Series(6, 0, 5, steady) << 6000 << TForecastKind::Forecast << 6.0 << 1500.0;
    QTest::newRow("own threshold") << Series(6, 0, 5, steady) << 9000 << TForecastKind::Forecast << 4.0 << 1500.0;

    // Drained hard before a refill; afterwards 600 kg/h. Only the part after the refill counts.
    const auto before = [](double h) { return 5000 + 4000 * (h - 4); };
    const auto after = [](double h) { return 12000 + 600 * h; };
    QTest::newRow("refill in the middle")
        << Join(Series(8, 4.1, 5, before), Series(4, 0, 5, after)) << 6000 << TForecastKind::Forecast << 10.0 << 600.0;
    // Just refilled: too few samples since, although hours of drain before.
    QTest::newRow("refill just now") << Join(Series(8, 0.3, 5, before), Series(0.2, 0, 5, after)) << 6000
                                     << TForecastKind::NoData << 0.0 << 0.0;

    QTest::newRow("flat") << Series(6, 0, 5, [](double) { return 20000; }) << 6000 << TForecastKind::Flat << 0.0 << 0.0;
    QTest::newRow("slowly rising") << Series(6, 0, 5, [](double h) { return 20000 - 100 * h; }) << 6000
                                   << TForecastKind::Flat << 0.0 << 0.0;

    // Readings scattered by up to +-480 kg (no rise counts as a refill) around a 100 kg/h drain: the
    // slope cannot be trusted.
    QRandomGenerator rng(7);
    const auto noisy = [&rng](double h) { return 15000 + 100 * h + (int(rng.bounded(960)) - 480); };
    QTest::newRow("noisy") << Series(3, 0, 5, noisy) << 6000 << TForecastKind::NoData << 0.0 << 0.0;
    // Small scatter on a clear drain still forecasts.
    const auto scatter = [&rng](double h) { return 15000 + 1500 * h + (int(rng.bounded(60)) - 30); };
    QTest::newRow("small scatter") << Series(6, 0, 5, scatter) << 6000 << TForecastKind::Forecast << 6.0 << 1500.0;

    // Offline for three hours in between, draining all along: the fit spans the gap.
    QTest::newRow("offline gap") << Join(Series(8, 5, 5, steady), Series(2, 0, 5, steady)) << 6000
                                 << TForecastKind::Forecast << 6.0 << 1500.0;
    // Offline now: the last reading is three hours old.
    QTest::newRow("offline now") << Series(9, 3, 5, steady) << 6000 << TForecastKind::NoData << 0.0 << 0.0;

    QTest::newRow("threshold passed") << Series(6, 0, 5, [](double h) { return 5900 + 1500 * h; }) << 6000
                                      << TForecastKind::AlreadyShort << 0.0 << 0.0;
    // At the point itself the tank is not short yet (the tree's rule); it reaches it now.
    QTest::newRow("exactly at threshold") << Series(6, 0, 5, [](double h) { return 6000 + 1500 * h; }) << 6000
                                          << TForecastKind::Forecast << 0.0 << 1500.0;
    QTest::newRow("too few samples") << Series(6, 0, 90, steady) << 6000 << TForecastKind::NoData << 0.0 << 0.0;
    QTest::newRow("too short a span") << Series(0.25, 0, 1, steady) << 6000 << TForecastKind::NoData << 0.0 << 0.0;
    QTest::newRow("no samples") << std::vector<STWeightPoint>{} << 6000 << TForecastKind::NoData << 0.0 << 0.0;
    // Only the last window is fitted: a faster drain a day ago does not pull the rate.
    QTest::newRow("old drain outside the window")
        << Join(Series(30, 14, 10, [](double h) { return 15000 + 1500 * 14 + 3000 * (h - 14); }),
                Series(13.9, 0, 10, steady))
        << 6000 << TForecastKind::Forecast << 6.0 << 1500.0;
}

void tst_ForecastRule::rule()
{
    QFETCH(std::vector<STWeightPoint>, samples);
    QFETCH(int, shortagePoint);
    QFETCH(TForecastKind, kind);
    QFETCH(double, hoursLeft);
    QFETCH(double, rate);

    const TForecast f = ForecastShortage(samples, shortagePoint, Now);
    QCOMPARE(f.Kind, kind);
    QCOMPARE(f.ShortagePoint, shortagePoint);
    if (kind == TForecastKind::Forecast) {
        QVERIFY2(std::abs(f.HoursLeft(Now) - hoursLeft) <= 0.03 * hoursLeft + 0.01,
                 qPrintable(QString::number(f.HoursLeft(Now))));
        QVERIFY2(std::abs(f.RateKgPerHour - rate) <= 0.03 * rate, qPrintable(QString::number(f.RateKgPerHour)));
    }
}

void tst_ForecastRule::texts()
{
    TForecast f;
    QCOMPARE(ForecastText(f, Now), QStringLiteral("数据不足"));
    f.Kind = TForecastKind::Flat;
    QCOMPARE(ForecastText(f, Now), QStringLiteral("无消耗"));
    f.Kind = TForecastKind::AlreadyShort;
    QCOMPARE(ForecastLine(f, Now), QStringLiteral("预计缺料: 已缺料"));

    f.Kind = TForecastKind::Forecast;
    f.ShortageAt = std::floor(Now) + (14 * 60 + 5) / 1440.0; // 14:05 today
    QCOMPARE(ForecastText(f, Now), QStringLiteral("今天14:05"));
    f.ShortageAt = std::floor(Now) + 1 + 2.0 / 24; // 02:00 tomorrow, 20 h from 06:00
    QCOMPARE(ForecastLine(f, Now), QStringLiteral("预计缺料: 约20小时"));
    f.ShortageAt = Now + 50 * Hour;
    QCOMPARE(ForecastText(f, Now), QStringLiteral("约50小时"));
    // A point already passed (the newest reading was above it) reads as now.
    f.ShortageAt = Now - Hour;
    QCOMPARE(ForecastText(f, Now), QStringLiteral("今天06:00"));

    // Sorting: short first, then by time, then flat, then no data.
    TForecast a, b, c, d;
    a.Kind = TForecastKind::AlreadyShort;
    b.Kind = TForecastKind::Forecast;
    b.ShortageAt = Now + Hour;
    c.Kind = TForecastKind::Flat;
    QVERIFY(ForecastSortKey(a) < ForecastSortKey(b));
    QVERIFY(ForecastSortKey(b) < ForecastSortKey(c));
    QVERIFY(ForecastSortKey(c) < ForecastSortKey(d));
}

void tst_ForecastRule::shortagePoint()
{
    QCOMPARE(ShortagePointFor(0), 6000);
    QCOMPARE(ShortagePointFor(-5), 6000);
    QCOMPARE(ShortagePointFor(8000), 8000);
}

QTEST_GUILESS_MAIN(tst_ForecastRule)
#include "tst_forecastrule.moc"
