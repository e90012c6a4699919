// The forecast against the reference server's simulation: tanks drained at known steady rates, read
// through the client's own exchanges (9838 history, 9856 readings) and through velk-cli's plan.
#include "../../server/DemoSeed.h"
#include "forecast/TForecastBook.h"
#include "forecast/THistoryBackfill.h"
#include "net/DayNumber.h"
#include "net/WireText.h"
#include "support/StationServerProcess.h"
#include "support/TestSupport.h"
#include "sync/GpsRealtimeDataServerUnit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace {
constexpr int ShortagePoint = 6000; // the demo tanks' alarm threshold

// Hours from now until a drained tank reaches the shortage point, from its known saw-tooth.
double TrueHoursLeft(const DemoDrain &d, double now)
{
    // The result is the distance to the threshold divided by the rate. For example, 9000 kg
    // draining at 1500 kg/h gives (9000 - 6000) / 1500 = 2 hours.
    return (DemoDrainWeight(d, now) - ShortagePoint) / d.kgPerHour;
}

// Drained tanks that can be judged now: at least 7 hours since their refill (enough readings in
// the day's history) and at least an hour before their shortage point.
std::vector<const DemoDrain *> Judgeable(double now)
{
    std::vector<const DemoDrain *> out;
    for (const DemoDrain &d : DemoDrains) {
        if (DemoDrainHoursSinceRefill(d, now) >= 7 && TrueHoursLeft(d, now) >= 1)
            out.push_back(&d);
    }
    return out;
}
} // namespace

class tst_ForecastE2E : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void forecastWithinTenPercent();
    void cliPlan();

private:
    StationServerProcess m_server;
};

void tst_ForecastE2E::initTestCase()
{
    velktest::IsolateSettings();
    // The server runs its simulation and advances the tanks every 200 ms. On failure, its log
    // becomes the message.
    QVERIFY2(m_server.start(QStringLiteral("demo"), {QStringLiteral("--simulate"),
                                                     QStringLiteral("--simulate-interval"), QStringLiteral("200")}),
             qPrintable(m_server.serverLog()));
    // The test goes on only if the login gives a positive result.
    QVERIFY(m_server.login() > 0);
}

void tst_ForecastE2E::forecastWithinTenPercent()
{
    // The moment is taken once, so the choice of tanks and the history window both refer to the
    // same "now".
    const double start = NowDayNumber();
    const auto tanks = Judgeable(start);
    QVERIFY2(!tanks.empty(), "the drained tanks' phases leave one judgeable at any time");

    TForecastBook book;
    TGpsRealtimeDataServer gps(m_server.host(), m_server.protocolPort(), QString(), QString());
    // Each call reads every chosen tank's realtime record through the client's unit and records
    // the whole batch in one Record call.
    const auto download = [&] {
        std::vector<STTankReading> readings;
        for (const DemoDrain *d : tanks) {
            const STGpsRealtimeData r = gps.ReadRealtime(QString::fromLatin1(d->gpsId));
            // The id and weight arrive as padded text and are trimmed before use. A weight that
            // does not parse becomes 0.
            readings.push_back({GetTrimmed(r.gpsId), r.dataTime, GetTrimmed(r.weight).toInt(), ShortagePoint});
        }
        book.Record(readings);
    };
    download();
    QVERIFY(gps.Channel().IsConnected());
    for (const DemoDrain *d : tanks) {
        const QString id = QString::fromLatin1(d->gpsId);
        const auto points =
            ReadServerHistory(m_server.host(), m_server.protocolPort(), QStringLiteral("10001"), id, start - 1, start);
        QVERIFY2(points && points->size() >= 20, qPrintable(id));
        // At least 20 points are needed so the server history alone can support a fit.
        book.AddServerHistory(id, *points);
    }
    // Downloads go on while the simulation drains (a step every 200 ms).
    for (int i = 0; i < 5; ++i) {
        QTest::qWait(2000);
        download();
    }

    // "Now" is read again after the waits, so the forecast and the truth are compared at the same
    // moment.
    const double now = NowDayNumber();
    for (const DemoDrain *d : tanks) {
        const TForecast f = book.Forecast(QString::fromLatin1(d->gpsId));
        QCOMPARE(f.Kind, TForecastKind::Forecast);
        const double truth = TrueHoursLeft(*d, now);
        // The error is relative. For example, a forecast of 5.4 h against a true 6 h is 0.6 / 6 =
        // 0.10, right at the limit.
        const double error = std::abs(f.HoursLeft(now) - truth) / truth;
        qInfo("%s at %.0f kg/h: forecast %.2f h, true %.2f h, error %.2f %%, rate %.1f kg/h from %d samples", d->gpsId,
              d->kgPerHour, f.HoursLeft(now), truth, error * 100, f.RateKgPerHour, f.Samples);
        QVERIFY2(error <= 0.10, d->gpsId);
    }
}

void tst_ForecastE2E::cliPlan()
{
    const double start = NowDayNumber();
    const auto tanks = Judgeable(start);
    QVERIFY(!tanks.empty());
    const QString id = QString::fromLatin1(tanks.front()->gpsId);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password comes from the environment, so the login command has no password argument here.
    env.insert(QStringLiteral("VELK_PASSWORD"), QStringLiteral("123456"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VELK_CLI), {QStringLiteral("--json"), QStringLiteral("--server"),
                                       QStringLiteral("127.0.0.1:%1").arg(m_server.protocolPort()),
                                       QStringLiteral("login"), QStringLiteral("10001"), QStringLiteral("oper"),
                                       QStringLiteral("plan"), QStringLiteral("--hours"), QStringLiteral("12"), id});
    QVERIFY(p.waitForFinished(120000));
    // Standard error is kept so it can appear in the failure message if the hours are off.
    const QByteArray err = p.readAllStandardError();
    QCOMPARE(p.exitCode(), 0);
    const QJsonObject doc = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    QCOMPARE(doc.value(QStringLiteral("hours")).toInt(), 12);
    const QJsonArray list = doc.value(QStringLiteral("tanks")).toArray();
    // Only one id was asked for, so the plan must list exactly one tank.
    QCOMPARE(list.size(), 1);
    const QJsonObject tank = list.at(0).toObject();
    QCOMPARE(tank.value(QStringLiteral("gpsId")).toString(), id);
    QCOMPARE(tank.value(QStringLiteral("state")).toString(), QStringLiteral("forecast"));
    const double truth = TrueHoursLeft(*tanks.front(), NowDayNumber());
    const double hours = tank.value(QStringLiteral("hoursLeft")).toDouble();
    QVERIFY2(std::abs(hours - truth) <= 0.10 * truth,
             qPrintable(QString::number(hours) + QLatin1Char(' ') + QString::fromUtf8(err)));
    QVERIFY(tank.value(QStringLiteral("rateKgPerHour")).toDouble() > 0);

    // A bad argument is a usage error before anything is sent.
    p.start(QStringLiteral(VELK_CLI),
            {QStringLiteral("login"), QStringLiteral("10001"), QStringLiteral("oper"), QStringLiteral("123456"),
             QStringLiteral("plan"), QStringLiteral("--hours"), QStringLiteral("0")});
    QVERIFY(p.waitForFinished(30000));
    // With --hours 0 the tool must stop with exit code 2.
    QCOMPARE(p.exitCode(), 2);
}

QTEST_GUILESS_MAIN(tst_ForecastE2E)
#include "tst_forecast_e2e.moc"
