#pragma once
// Figures and chart geometry of the day (hour slots) and month (bars) production charts.
#include <QString>
#include <QStringList>
#include <QtGlobal>

struct TPeriodFigures
{
    qint64 FillSum = 0;
    qint64 DischargeSum = 0; // of absolute values
    qint32 FillMax = 0;
    qint32 DischargeMax = 0; // as a positive amount
    float Scale = 0;         // the larger maximum, kg
};

TPeriodFigures PeriodFigures(const qint32 *fill, const qint32 *discharge, int count);

// Nine y-axis labels, bottom first: k * scale / 1000 / 9 in tons.
QStringList PeriodAxisLabels(float scale);
// "%.2f" of kg / 1000.
QString FormatTons(qint64 kg);

// Day chart: y of a point with amount v (positive) in a chart of the given height; with scale 0 (a day
// without amounts) every point lies on the axis (y = height).
int DayPointY(qint32 v, float scale, int chartHeight);
// Month chart: top of a bar; with scale 0 (a year without amounts) the bar is empty (top = height).
int MonthBarTop(qint32 v, float scale, int chartHeight);

constexpr int DaySlotCount = 25;
constexpr int DaySlotWidth = 32;
constexpr int MonthSlotWidth = 70;
