// Chart arithmetic of the weight curves and the day/month production charts.
#include <QtTest>

#include "stats/CurveGeometry.h"
#include "stats/PeriodGeometry.h"

using Values = std::vector<qint32>;
// Registers the value vector with the meta-type system, which QTest::addColumn needs before a
// column can hold it.
Q_DECLARE_METATYPE(Values)

class TestStatsGeometry : public QObject
{
    Q_OBJECT
private slots:
    void curveFigures_data()
    {
        QTest::addColumn<Values>("values");
        QTest::addColumn<int>("fills");
        QTest::addColumn<int>("discharges");
        QTest::addColumn<qint32>("fillMax");
        QTest::addColumn<qint32>("dischargeMax");
        QTest::addColumn<qint32>("scale");
        QTest::addColumn<qint64>("fillSum");
        QTest::addColumn<qint64>("dischargeSum");
        // Even with nothing to count the scale is 1000, the smallest scale in any of these rows.
        QTest::newRow("nothing (count 0 or negative)")
            << Values{} << 0 << 0 << 0 << 0 << 1000 << qint64(0) << qint64(0);
        // Zero counts as a discharge: the three discharges are -50, 0 and -3. The sums 50 + 1 = 51
        // and -50 + 0 - 3 = -53 still include these small values, though both maxima stay 0.
        QTest::newRow("all within 50 kg: scale 1000, maxima 0")
            << Values{50, -50, 1, 0, -3} << 2 << 3 << 0 << 0 << 1000 << qint64(51) << qint64(-53);
        // -51 is just past 50 kg, so its magnitude becomes the discharge maximum; the scale
        // follows the larger maximum, 3000.
        QTest::newRow("fill larger") << Values{3000, -51, 120} << 2 << 1 << 3000 << 51 << 3000 << qint64(3120)
                                     << qint64(-51);
        QTest::newRow("discharge larger")
            << Values{800, -4200} << 1 << 1 << 800 << 4200 << 4200 << qint64(800) << qint64(-4200);
        QTest::newRow("equal maxima: that value")
            << Values{2500, -2500} << 1 << 1 << 2500 << 2500 << 2500 << qint64(2500) << qint64(-2500);
        // The magnitude of INT32_MIN does not fit in qint32, so the maximum and the scale stop at
        // INT32_MAX, while the 64-bit sum keeps -2147483648.
        QTest::newRow("int32 minimum discharge")
            << Values{INT32_MIN} << 0 << 1 << 0 << INT32_MAX << INT32_MAX << qint64(0) << qint64(INT32_MIN);
    }
    // Each QTEST compares one figure with the data column of the same name.
    void curveFigures()
    {
        QFETCH(Values, values);
        const TCurveFigures f = CurveFigures(values);
        QTEST(f.FillCount, "fills");
        QTEST(f.DischargeCount, "discharges");
        QTEST(f.FillMax, "fillMax");
        QTEST(f.DischargeMax, "dischargeMax");
        QTEST(f.Scale, "scale");
        QTEST(f.FillSum, "fillSum");
        QTEST(f.DischargeSum, "dischargeSum");
    }

    void valueToY_data()
    {
        QTest::addColumn<qint32>("value");
        QTest::addColumn<qint32>("scale");
        QTest::addColumn<int>("y");
        // 326-pixel chart: mid 163.
        QTest::newRow("scale at the top edge") << 2000 << 2000 << 0;
        QTest::newRow("half scale above") << 1000 << 2000 << 81; // 163 - 81.5 truncated
        QTest::newRow("zero on the axis") << 0 << 2000 << 163;
        QTest::newRow("half scale below") << -1000 << 2000 << 244; // 163 + |trunc(-81.5)|
        QTest::newRow("minus scale at the bottom") << -2000 << 2000 << 326;
        // No clamping: 163 - 4000 * 163 / 2000 = -163, above the plot's top edge.
        QTest::newRow("above scale leaves the plot") << 4000 << 2000 << -163;
    }
    void valueToY()
    {
        QFETCH(qint32, value);
        QFETCH(qint32, scale);
        // 163 is half the height of the 326-pixel chart; the value's share of the scale is
        // measured from there, up for positive values.
        QTEST(CurveValueToY(value, 163, scale), "y");
    }

    // A marker normally runs from y - 2 to y + 2. Within 4 pixels of the top it runs from y to y +
    // 4, and within 4 of the bottom (326) it is pinned to 322..326.
    void markerRect_data()
    {
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("bottom");
        QTest::newRow("inside") << 100 << 98 << 102;
        QTest::newRow("top edge y=0") << 0 << 0 << 4;
        QTest::newRow("y=3 still at the top rule") << 3 << 3 << 7;
        QTest::newRow("y=4 centred") << 4 << 2 << 6;
        QTest::newRow("bottom edge") << 326 << 322 << 326;
        QTest::newRow("3 above bottom") << 323 << 322 << 326;
        QTest::newRow("4 above bottom centred") << 322 << 320 << 324;
    }
    void markerRect()
    {
        QFETCH(int, y);
        // x = 48 always gives Left 46 and Right 50, whatever y is.
        const TMarkerRect r = CurveMarkerRect(48, y, 326);
        QCOMPARE(r.Left, 46);
        QCOMPARE(r.Right, 50);
        QTEST(r.Top, "top");
        QTEST(r.Bottom, "bottom");
    }

    // Label k of the grid lines is (5 - k) / 5 of the scale in tons: k = 1 gives 18000 * 4 / 5 =
    // 14400 kg, written 14.40. k = 5 is the zero axis and is not asked for.
    void curveAxisLabels()
    {
        QStringList labels;
        for (int k : {1, 2, 3, 4, 6, 7, 8, 9})
            labels << CurveAxisLabel(k, 18000);
        QCOMPARE(labels, (QStringList{QStringLiteral("14.40"), QStringLiteral("10.80"), QStringLiteral("7.20"),
                                      QStringLiteral("3.60"), QStringLiteral("-3.60"), QStringLiteral("-7.20"),
                                      QStringLiteral("-10.80"), QStringLiteral("-14.40")}));
        // 172 matches points set 4 pixels apart from x = 40, as the window test checks: the last
        // one, 40 + 4 * 171 = 724, still lies inside 729.
        QCOMPARE(CurvePointCapacity(729), 172);
    }

    void curveTexts()
    {
        TCurveFigures f;
        f.FillCount = 3;
        f.DischargeCount = 2;
        f.FillMax = 1500;
        f.DischargeMax = 800;
        QCOMPARE(CurveSummaryText(false, f),
                 QStringLiteral(" 充料次数:3  放料次数:2  充料最大值:1500kg  放料最大值:800kg"));
        // The real-time summary keeps only the reading count and the maximum.
        QCOMPARE(CurveSummaryText(true, f), QStringLiteral(" 数据个数:3  最大值:1500kg "));
        // The discharge total loses its sign; the real-time chart has no totals.
        QCOMPARE(CurveTotalsText(false, 2550, -1200), QStringLiteral(" 充料总量:2.55吨  放料总量:1.2吨"));
        // Totals use the shortest form: 2550 kg gives 2.55, 1200 gives 1.2, and zero prints as a
        // bare 0.
        QCOMPARE(CurveTotalsText(false, 0, 0), QStringLiteral(" 充料总量:0吨  放料总量:0吨"));
        QCOMPARE(CurveTotalsText(true, 2550, -1200), QString());
        // Hover text keeps the sign and two decimals: -2500 kg reads -2.50, followed by the
        // sample's time in parentheses.
        QCOMPARE(CurveHoverText(-2500, QStringLiteral("2024-05-01 08:00:00")),
                 QStringLiteral("-2.50 吨(2024-05-01 08:00:00)"));
    }

    // Normally the label sits at x + 3, y - 12. Near the top, as at y = 9, it moves to x + 20, y +
    // 5. When fewer than 150 pixels remain to the 729-pixel right edge, it moves 150 to the left.
    void hoverLabelPos_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<QPoint>("label");
        QTest::newRow("plain") << 100 << 50 << QPoint(103, 38);
        QTest::newRow("near the top") << 100 << 9 << QPoint(120, 14);
        QTest::newRow("150 from the right edge") << 579 << 50 << QPoint(582, 38);
        // 729 - 580 = 149 is under 150, so x becomes 580 - 150 = 430; at 579 exactly 150 remain
        // and the label stays right of the point.
        QTest::newRow("149 from the right edge") << 580 << 50 << QPoint(430, 38);
        // At the right edge the label keeps y - 12 even near the top, giving 5 - 12 = -7.
        QTest::newRow("right edge near the top") << 700 << 5 << QPoint(550, -7);
    }
    void hoverLabelPos()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        int lx = 0, ly = 0;
        // Results come back through the two out-pointers.
        CurveHoverLabelPos(x, y, 729, &lx, &ly);
        QTEST(QPoint(lx, ly), "label");
    }

    // Fill slots are summed as they are and discharges by magnitude: 18000 + 2000 = 20000 and 9000
    // + 2500 = 11500. The scale is the largest single slot of either, 18000.
    void periodFigures()
    {
        qint32 fill[25] = {};
        qint32 discharge[25] = {};
        fill[3] = 18000;
        fill[4] = 2000;
        discharge[5] = -9000;
        discharge[6] = -2500;
        const TPeriodFigures f = PeriodFigures(fill, discharge, 25);
        QCOMPARE(f.FillSum, qint64(20000));
        QCOMPARE(f.DischargeSum, qint64(11500));
        QCOMPARE(f.Scale, 18000.0f);
        // Nine labels at k / 9 of the scale: 18000 / 9 = 2000 kg steps, 2.00 to 18.00 tons.
        QCOMPARE(PeriodAxisLabels(f.Scale),
                 (QStringList{QStringLiteral("2.00"), QStringLiteral("4.00"), QStringLiteral("6.00"),
                              QStringLiteral("8.00"), QStringLiteral("10.00"), QStringLiteral("12.00"),
                              QStringLiteral("14.00"), QStringLiteral("16.00"), QStringLiteral("18.00")}));
        QCOMPARE(FormatTons(f.DischargeSum), QStringLiteral("11.50"));
        // The discharge maximum wins a tie.
        fill[3] = 9000;
        fill[4] = 0;
        // A fill of 9000 against a discharge of 9000: the scale is 9000 either way.
        QCOMPARE(PeriodFigures(fill, discharge, 25).Scale, 9000.0f);
        // A failed query: all zero.
        const qint32 zeros[12] = {};
        // Twelve slots, as for the months.
        const TPeriodFigures none = PeriodFigures(zeros, zeros, 12);
        QCOMPARE(none.Scale, 0.0f);
        // A zero scale gives nine 0.00 labels.
        QCOMPARE(PeriodAxisLabels(none.Scale), QStringList(9, QStringLiteral("0.00")));
        QCOMPARE(FormatTons(none.FillSum), QStringLiteral("0.00"));
    }

    void dayPointY_data()
    {
        QTest::addColumn<qint32>("value");
        QTest::addColumn<float>("scale");
        QTest::addColumn<int>("y");
        // The y axis runs downward: the point sits at height minus value * height / scale,
        // truncated.
        QTest::newRow("equal to the scale: top edge") << 18000 << 18000.0f << 0;
        QTest::newRow("zero: bottom edge") << 0 << 18000.0f << 321;
        QTest::newRow("half") << 9000 << 18000.0f << 160; // 321 / 18000 * 9000 = 160.5
        // 321 * 2500 / 9000 = 89.17, so y = 321 - 89.17 = 231.83, truncated to 231.
        QTest::newRow("discharge 2500 of 9000") << 2500 << 9000.0f << 231;
        // With scale 0 the point goes to the bottom edge, 321, not to 0.
        QTest::newRow("all-zero record: on the axis, not at the top") << 0 << 0.0f << 321;
    }
    void dayPointY()
    {
        QFETCH(qint32, value);
        QFETCH(float, scale);
        QTEST(DayPointY(value, scale, 321), "y");
    }

    void monthBarTop_data()
    {
        QTest::addColumn<qint32>("value");
        QTest::addColumn<float>("scale");
        QTest::addColumn<int>("top");
        QTest::newRow("equal to the scale: top") << 18000 << 18000.0f << 0;
        QTest::newRow("zero: empty bar") << 0 << 18000.0f << 321;
        QTest::newRow("half") << 9000 << 18000.0f << 160;
        // Bars follow the same mapping as the day points; a zero scale leaves the bar empty at
        // 321.
        QTest::newRow("scale 0: empty bar, no division") << 0 << 0.0f << 321;
    }
    void monthBarTop()
    {
        QFETCH(qint32, value);
        QFETCH(float, scale);
        QTEST(MonthBarTop(value, scale, 321), "top");
    }
};

// Only arithmetic is tested, so a core application without widgets is enough.
QTEST_GUILESS_MAIN(TestStatsGeometry)
#include "tst_stats_geometry.moc"
