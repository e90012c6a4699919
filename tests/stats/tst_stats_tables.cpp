// Statistics list arithmetic: tons in their shortest form, discharges without sign, sums and totals.
#include <QtTest>

#include "StatsRecords.h"
#include "stats/StatisticsTables.h"

using SiteList = std::vector<STStatisticsOfConstruction>;
using TankList = std::vector<STStatisticsOfTank>;
using Rows = QList<QStringList>;
// Both lists must be meta-types before QTest columns can hold them.
Q_DECLARE_METATYPE(SiteList)
Q_DECLARE_METATYPE(TankList)

class TestStatsTables : public QObject
{
    Q_OBJECT
private slots:
    void siteRows_data()
    {
        QTest::addColumn<SiteList>("records");
        QTest::addColumn<Rows>("expected");
        const QString total = QStringLiteral("合计");
        // With no records the list still ends with the total row, all zeros.
        QTest::newRow("empty reply: total row of zeros")
            << SiteList{} << Rows{{total, QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}};
        // Each amount is kg / 1000 without trailing zeros: 2000 gives 2, 1500 gives 1.5, 500 gives
        // 0.5.
        QTest::newRow("discharge -1500 shows 1.5, adds 1500")
            << SiteList{Site(QStringLiteral("东城工地"), 2000, -1500, 500)}
            << Rows{{QStringLiteral("东城工地"), QStringLiteral("2"), QStringLiteral("1.5"), QStringLiteral("0.5")},
                    {total, QStringLiteral("2"), QStringLiteral("1.5"), QStringLiteral("0.5")}};
        // Rows show magnitudes; the fill and remaining totals keep their signs.
        QTest::newRow("negative remaining: row without sign, total signed")
            << SiteList{Site(QStringLiteral("A"), 1500, -2000, -300), Site(QStringLiteral("B"), 1, -1, 100)}
            << Rows{{QStringLiteral("A"), QStringLiteral("1.5"), QStringLiteral("2"), QStringLiteral("0.3")},
                    {QStringLiteral("B"), QStringLiteral("0.001"), QStringLiteral("0.001"), QStringLiteral("0.1")},
                    {total, QStringLiteral("1.501"), QStringLiteral("2.001"), QStringLiteral("-0.2")}};
        // Two INT32_MIN fills sum to -4294967296 only in 64 bits, and the fill total keeps that
        // sign. The discharge total adds magnitudes to 4294967.296, and 2 * INT32_MAX gives
        // 4294967.294.
        QTest::newRow("extremes do not overflow")
            << SiteList{Site(QStringLiteral("X"), INT32_MIN, INT32_MIN, INT32_MAX),
                        Site(QStringLiteral("Y"), INT32_MIN, INT32_MIN, INT32_MAX)}
            << Rows{{QStringLiteral("X"), QStringLiteral("2147483.648"), QStringLiteral("2147483.648"),
                     QStringLiteral("2147483.647")},
                    {QStringLiteral("Y"), QStringLiteral("2147483.648"), QStringLiteral("2147483.648"),
                     QStringLiteral("2147483.647")},
                    {total, QStringLiteral("-4294967.296"), QStringLiteral("4294967.296"),
                     QStringLiteral("4294967.294")}};
    }
    // In the negative-remaining row the totals are 1500 + 1 = 1501 fill, 2000 + 1 = 2001 discharge
    // by magnitude, and -300 + 100 = -200 remaining, written -0.2.
    void siteRows()
    {
        QFETCH(SiteList, records);
        QFETCH(Rows, expected);
        QCOMPARE(SiteStatisticsRows(records), expected);
    }

    void yearRows_data()
    {
        QTest::addColumn<qint32>("fill");
        QTest::addColumn<qint32>("discharge");
        QTest::addColumn<QString>("fillText");
        QTest::addColumn<QString>("dischargeText");
        // Year rows truncate to whole tons: 1999 kg gives 1, and a discharge of -2500 gives 2.
        QTest::newRow("1999 kg truncates to 1") << 1999 << -2500 << QStringLiteral("1") << QStringLiteral("2");
        QTest::newRow("below a ton") << 999 << -999 << QStringLiteral("0") << QStringLiteral("0");
        // Truncation works on the magnitude, toward zero: -1999 gives 1.
        QTest::newRow("negative fill toward zero") << -1999 << 0 << QStringLiteral("1") << QStringLiteral("0");
        // 2147483648 kg / 1000 truncates to 2147483 without overflow.
        QTest::newRow("int32 minimum") << INT32_MIN << INT32_MIN << QStringLiteral("2147483")
                                       << QStringLiteral("2147483");
    }
    void yearRows()
    {
        QFETCH(qint32, fill);
        QFETCH(qint32, discharge);
        QFETCH(QString, fillText);
        QFETCH(QString, dischargeText);
        // One year record in, one row out: year, fill tons, discharge tons.
        const Rows rows = YearStatisticsRows({Year(QStringLiteral("2024"), fill, discharge)});
        QCOMPARE(rows, (Rows{{QStringLiteral("2024"), fillText, dischargeText}}));
    }

    void tankRows_data()
    {
        QTest::addColumn<TankList>("records");
        QTest::addColumn<Rows>("expected");
        QTest::addColumn<int>("sites");
        const QString total = QStringLiteral("合计(仅仓桶行)"); // the spreadsheet's sum differs
        const QString e;
        // The empty table still has its total row, with the label in the fourth column and zero
        // amounts.
        QTest::newRow("empty") << TankList{}
                               << Rows{{e, e, e, total, QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}}
                               << 0;
        // Site rows show no amounts and add nothing; tank rows add fill, |discharge| and remaining.
        QTest::newRow("site then tanks")
            << TankList{TankRow(QStringLiteral("西区工地"), 2, e, e, 9000, -9000, 9000),
                        TankRow(e, 0, QStringLiteral("1号罐"), QStringLiteral("10001"), 1500, -2500, -300),
                        TankRow(e, 0, QStringLiteral("2号罐"), QStringLiteral("10002"), 0, 0, 1000)}
            << Rows{{QStringLiteral("西区工地"), QStringLiteral("2"), e, e, e, e, e},
                    {e, e, QStringLiteral("1号罐"), QStringLiteral("10001"), QStringLiteral("1.5"),
                     QStringLiteral("2.5"), QStringLiteral("0.3")},
                    {e, e, QStringLiteral("2号罐"), QStringLiteral("10002"), QStringLiteral("0"), QStringLiteral("0"),
                     QStringLiteral("1")},
                    {e, e, e, total, QStringLiteral("1.5"), QStringLiteral("2.5"), QStringLiteral("0.7")}}
            << 1;
        // A name of blanks counts as a site in the title but is summed like a tank row.
        QTest::newRow("blank-named site row")
            << TankList{TankRow(QStringLiteral("   "), 0, QStringLiteral("3号罐"), QStringLiteral("10003"), 2000, -1000,
                                0),
                        TankRow(QStringLiteral("南区"), 1, e, e, 0, 0, 0)}
            << Rows{{QStringLiteral("   "), e, QStringLiteral("3号罐"), QStringLiteral("10003"), QStringLiteral("2"),
                     QStringLiteral("1"), QStringLiteral("0")},
                    {QStringLiteral("南区"), QStringLiteral("1"), e, e, e, e, e},
                    {e, e, e, total, QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("0")}}
            << 2;
    }
    // In the site-then-tanks row the totals come from the tank rows alone: fill 1500 + 0,
    // discharge 2500 + 0, remaining -300 + 1000 = 700, written 0.7. The site row's 9000s are left
    // out.
    void tankRows()
    {
        QFETCH(TankList, records);
        QFETCH(Rows, expected);
        QFETCH(int, sites);
        const TTankStatisticsTable table = TankStatisticsRows(records);
        QCOMPARE(table.Rows, expected);
        // The site count is 1 for the one site row; in the blank-named case it is 2, because the
        // row of blanks counts as well.
        QCOMPARE(table.SiteCount, sites);
        // The title embeds the count, so 2 sites put a 2 between the parentheses.
        QCOMPARE(TankStatisticsTitle(table.SiteCount), QStringLiteral("各仓桶用料统计(%1个工地)").arg(sites));
    }
};

// Table arithmetic needs no widgets.
QTEST_GUILESS_MAIN(TestStatsTables)
#include "tst_stats_tables.moc"
