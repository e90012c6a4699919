// The consumption history: spacing and bounds in memory, the file across a restart, a damaged file.
#include "forecast/ConsumptionHistory.h"
#include "forecast/ForecastFile.h"
#include "forecast/TForecastBook.h"
#include "forecast/THistoryBackfill.h"
#include "support/DayClock.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <mutex>

namespace {
// Times here are day numbers, whole days plus a fraction of a day, so Minute is one day divided by
// 1440 and Today - 8 lies eight days before Today.
constexpr double Today = 46000.5;
constexpr double Minute = 1.0 / 1440;
} // namespace

class tst_ConsumptionHistory : public QObject
{
    Q_OBJECT
private slots:
    void spacingAndOrder();
    void bounds();
    void olderSamples();
    void fileRoundTrip();
    void damagedFileReplaced_data();
    void damagedFileReplaced();
    void bookKeepsHistoryOverRestart();
    void serverReadsPacedAndNeverDuringDownload();
};

void tst_ConsumptionHistory::spacingAndOrder()
{
    // The test expects a new history to start with no tanks; each Add below builds its own tank by
    // GPS id.
    TConsumptionHistory h;
    // One reading a minute for an hour: kept about one per five minutes, the newest always exact.
    int replaced = 0;
    // The loop runs 61 times, for minutes 0 through 60, and each reading is given at its own time
    // while "now" stays Today.
    for (int i = 0; i <= 60; ++i) {
        // Add reports its effect. An empty GpsId means the reading was dropped. ReplacesNewest
        // means it overwrote the newest sample instead of adding one.
        const STHistoryChange c = h.Add(QStringLiteral("100001"), {Today - (60 - i) * Minute, 20000 - i * 10}, Today);
        QCOMPARE(c.GpsId, QStringLiteral("100001"));
        replaced += c.ReplacesNewest ? 1 : 0;
    }
    const auto &v = h.Samples(QStringLiteral("100001"));
    // An hour cut into five-minute steps gives 12 intervals, or 13 samples. The range allows one
    // sample either way, depending on where the spacing lands against the minute grid.
    QVERIFY2(v.size() >= 12 && v.size() <= 14, qPrintable(QString::number(v.size())));
    // Every reading is either kept as a new sample or replaces the newest one, so the two counts
    // always add up to the 61 readings.
    QCOMPARE(int(v.size()) + replaced, 61);
    QCOMPARE(v.back().Weight, 20000 - 600);
    QCOMPARE(v.back().Time, Today);
    // The loop stops before the last pair, because the newest sample follows the latest reading
    // and can sit closer than the spacing. The 1e-9 absorbs rounding in Minute multiples.
    for (size_t i = 1; i + 1 < v.size(); ++i)
        QVERIFY(v[i].Time - v[i - 1].Time >= TConsumptionHistory::SpacingMinutes * Minute - 1e-9);

    // A repeated or older reading (a silent unit, a reordered reply) changes nothing.
    QVERIFY(h.Add(QStringLiteral("100001"), {Today, 1}, Today).GpsId.isEmpty());
    // A reading one minute older than the newest one kept is out of order and must be ignored.
    QVERIFY(h.Add(QStringLiteral("100001"), {Today - Minute, 1}, Today).GpsId.isEmpty());
    QCOMPARE(h.Samples(QStringLiteral("100001")).back().Weight, 20000 - 600);
    // Older than the kept days or no time at all.
    QVERIFY(h.Add(QStringLiteral("100002"), {Today - 8, 1}, Today).GpsId.isEmpty());
    // A NaN time cannot be placed in order, so the reading is rejected like the one that is too
    // old.
    QVERIFY(h.Add(QStringLiteral("100002"), {qQNaN(), 1}, Today).GpsId.isEmpty());
}

void tst_ConsumptionHistory::bounds()
{
    TConsumptionHistory h;
    // Ten days at one reading a minute: only the last seven days stay, within the per-tank bound.
    const double start = Today - 10;
    // The loop makes about 14,400 readings, one a minute over ten days. Each uses its own time as
    // "now", so trimming by age and count happens while the data streams in.
    for (double t = start; t <= Today; t += Minute)
        h.Add(QStringLiteral("A"), {t, 1000}, t);
    const auto &v = h.Samples(QStringLiteral("A"));
    QVERIFY(int(v.size()) <= TConsumptionHistory::MaxSamplesPerTank);
    QVERIFY(v.front().Time >= Today - TConsumptionHistory::KeepDays - 1e-9);
    // Prune drops a tank with nothing left.
    h.Prune(Today + 30);
    QCOMPARE(h.TankCount(), size_t(0));
}

void tst_ConsumptionHistory::olderSamples()
{
    TConsumptionHistory h;
    // The tank's own samples are ten minutes apart, so the oldest one kept is at Today - 10
    // minutes.
    h.Add(QStringLiteral("A"), {Today - 10 * Minute, 9000}, Today);
    h.Add(QStringLiteral("A"), {Today, 8900}, Today);
    std::vector<STWeightPoint> server;
    for (int i = 24 * 60; i >= 0; --i) // a day at one a minute, overlapping what is there
        server.push_back({Today - i * Minute, 5000 + i});
    // The server series runs oldest first over the last day, from 1440 minutes ago to Today.
    // AddOlder returns only the points it accepted.
    const auto taken = h.AddOlder(QStringLiteral("A"), server, Today);
    QVERIFY(!taken.empty());
    const auto &v = h.Samples(QStringLiteral("A"));
    // Exactly two samples beyond those taken shows that neither of the tank's own samples was
    // replaced or dropped.
    QCOMPARE(v.size(), taken.size() + 2);
    for (size_t i = 1; i < v.size(); ++i)
        QVERIFY(v[i].Time > v[i - 1].Time);
    QCOMPARE(v.back().Weight, 8900); // the downloads' own samples win where both overlap
    // The server points are accepted only before the oldest own sample, so the newest one taken is
    // older than Today - 10 minutes.
    QVERIFY(taken.back().Time < Today - 10 * Minute);
}

void tst_ConsumptionHistory::fileRoundTrip()
{
    QTemporaryDir dir;
    // The "sub" folder does not exist yet. The test expects the file to create its parent folder.
    const QString path = dir.filePath(QStringLiteral("sub/forecast.sqlite"));
    TConsumptionHistory h;
    std::vector<STHistoryChange> changes;
    for (int i = 0; i <= 30; ++i) {
        // The second id is non-Latin, so text ids are checked to come back unchanged from the
        // file.
        for (const QString &gps : {QStringLiteral("100001"), QStringLiteral("罐A")}) {
            STHistoryChange c = h.Add(gps, {Today - (30 - i) * Minute, 20000 - i}, Today);
            // Only changes that Add actually reported are written, just as a caller would pass
            // them on.
            if (!c.GpsId.isEmpty())
                changes.push_back(c);
        }
    }
    {
        // The first file is opened inside a scope so it is destroyed, and the database closed,
        // before the same path is opened again.
        TForecastFile file(path);
        QVERIFY(file.Write(changes, Today));
        // This adds a two-day-old sample behind the others, so after loading it must be the first
        // sample for that tank.
        QVERIFY(file.WriteOlder(QStringLiteral("100001"), {{Today - 2, 30000}}));
    }
    TForecastFile again(path);
    // Load takes "now" so it can drop samples older than the kept days, as the load eight days
    // later shows.
    const THistoryMap loaded = again.Load(Today);
    QCOMPARE(loaded.size(), size_t(2));
    const auto &a = loaded.at(QStringLiteral("罐A"));
    const auto &mem = h.Samples(QStringLiteral("罐A"));
    QCOMPARE(a.size(), mem.size()); // replaced samples are gone from the file too
    for (size_t i = 0; i < a.size(); ++i) {
        QCOMPARE(a[i].Weight, mem[i].Weight);
        // Stored times may differ from those in memory by less than one second, which is 1/86400
        // of a day.
        QVERIFY(std::abs(a[i].Time - mem[i].Time) < 1.0 / 86400);
    }
    QCOMPARE(loaded.at(QStringLiteral("100001")).front().Weight, 30000);
    // Loading a week later keeps nothing.
    QVERIFY(again.Load(Today + 8).empty());
}

void tst_ConsumptionHistory::damagedFileReplaced_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not a database") << QByteArray(5000, 'x');
    // The header is 16 bytes, followed by 84 zero bytes, making a 100-byte file that stops after
    // the header.
    QByteArray header("SQLite format 3\0", 16);
    QTest::newRow("cut after the header") << header + QByteArray(84, '\0');
    QTest::newRow("empty") << QByteArray();
}

void tst_ConsumptionHistory::damagedFileReplaced()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("forecast.sqlite"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();

    TForecastFile file(path);
    // A damaged file loads as empty rather than failing. Writing afterwards must still succeed,
    // which means the file was replaced.
    QVERIFY(file.Load(Today).empty());
    STHistoryChange c{QStringLiteral("100001"), {Today, 7000}, false, 0};
    QVERIFY(file.Write({c}, Today));
    // The file is closed explicitly before reopening, so the second load reads what was written to
    // disk.
    file.Close();
    TForecastFile again(path);
    QCOMPARE(again.Load(Today).at(QStringLiteral("100001")).front().Weight, 7000);
}

void tst_ConsumptionHistory::bookKeepsHistoryOverRestart()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("forecast.sqlite"));
    // The clock starts two hours before Today and moves a minute per reading, so the last of the
    // 121 readings lands at Today.
    TDayClock now(Today - 2.0 / 24);
    TForecastBookOptions options;
    options.FilePath = path;
    {
        TForecastBook book(options);
        QSignalSpy ready(&book, &TForecastBook::FileReady);
        // The file is opened in the background. Recording before FileReady could race with the
        // load, so the test waits for it.
        QVERIFY(ready.wait(5000));
        // Two hours at 1200 kg/h, one download a minute.
        for (int i = 0; i <= 120; ++i, now += Minute)
            book.Record({{QStringLiteral("100001"), now, 20000 - i * 20, 0}});
        QCOMPARE(book.Forecast(QStringLiteral("100001")).Kind, TForecastKind::Forecast);
    }
    TForecastBook book(options);
    // Right after construction the file is still loading, so the book has no samples yet and
    // reports NoData.
    QCOMPARE(book.Forecast(QStringLiteral("100001")).Kind, TForecastKind::NoData); // still loading
    QSignalSpy ready(&book, &TForecastBook::FileReady);
    QVERIFY(ready.wait(5000));
    const TForecast f = book.Forecast(QStringLiteral("100001"));
    QCOMPARE(f.Kind, TForecastKind::Forecast);
    // The 30 kg/h tolerance allows for a fit over the whole-kilogram readings.
    QVERIFY2(std::abs(f.RateKgPerHour - 1200) < 30, qPrintable(QString::number(f.RateKgPerHour)));
}

void tst_ConsumptionHistory::serverReadsPacedAndNeverDuringDownload()
{
    const TDayClock today(Today);
    TForecastBook book{TForecastBookOptions{}};
    book.Record({{QStringLiteral("A"), Today, 9000, 0},
                 {QStringLiteral("B"), Today, 9000, 0},
                 {QStringLiteral("C"), Today, 9000, 0}});
    // Each of the three tanks has only one reading, so all three ask for history.
    QCOMPARE(book.TanksWantingHistory().size(), 3);

    // The mutex guards the call times, which are written by the reader and checked by the test at
    // the end.
    std::mutex lock;
    std::vector<qint64> calls;
    QElapsedTimer clock;
    clock.start();
    // The backfill polls this flag and must not read while it is true.
    bool downloading = true;
    // The server's answer: an hour at 1200 kg/h, a reading every 5 minutes.
    const auto reader = [&](const QString &, double, double to, TaskCancel *) {
        {
            const std::lock_guard<std::mutex> g(lock);
            calls.push_back(clock.elapsed());
        }
        std::vector<STWeightPoint> points;
        // The reader returns 12 points, from 60 to 5 minutes before "to". Each weighs 9000 + 20 ×
        // minutes, which is 1200 kg/h and ends at 9100 five minutes out. That continues the 9000
        // reading at Today exactly, hence the tolerance of 1.
        for (int minutes = 60; minutes >= 5; minutes -= 5)
            points.push_back({to - minutes * Minute, 9000 + minutes * 20});
        return std::optional<std::vector<STWeightPoint>>(points);
    };
    THistoryBackfill fill(book, reader, [&downloading] { return downloading; });
    fill.Start();
    // For 4.5 s the download flag stays set, so no read may start.
    QTest::qWait(4500);
    QCOMPARE(fill.ReadsDone(), 0); // a download step all along: nothing read
    downloading = false;
    QTRY_COMPARE_WITH_TIMEOUT(fill.ReadsDone(), 3, 15000);
    // This extra wait gives any surplus or repeated read time to show up before the calls are
    // counted.
    QTest::qWait(2500);
    const std::lock_guard<std::mutex> g(lock);
    QCOMPARE(int(calls.size()), 3); // each tank once
    for (size_t i = 1; i < calls.size(); ++i)
        QVERIFY2(calls[i] - calls[i - 1] >= THistoryBackfill::PaceMs - 100,
                 qPrintable(QString::number(calls[i] - calls[i - 1])));
    const TForecast f = book.Forecast(QStringLiteral("A"));
    QCOMPARE(f.Kind, TForecastKind::Forecast);
    QVERIFY2(std::abs(f.RateKgPerHour - 1200) < 1, qPrintable(QString::number(f.RateKgPerHour)));
    // Once a tank's history has been read, it no longer asks for it, so no tank is read twice.
    QVERIFY(book.TanksWantingHistory().isEmpty());
}

QTEST_GUILESS_MAIN(tst_ConsumptionHistory)
#include "tst_consumptionhistory.moc"
