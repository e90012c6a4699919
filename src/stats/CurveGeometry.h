#pragma once
// Arithmetic of the weight-curve charts: series figures, value-to-y rule, markers, texts.
#include <QString>
#include <QtGlobal>
#include <vector>

// Left, top, right, bottom in chart pixels; contains a point when left <= x < right, top <= y < bottom.
struct TMarkerRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
    bool operator==(const TMarkerRect &) const = default;
};

struct TCurveFigures
{
    int FillCount = 0;
    int DischargeCount = 0;
    qint32 FillMax = 0;      // fills of 50 kg or less never become the maximum
    qint32 DischargeMax = 0; // as a positive amount
    qint32 Scale = 1000;     // kg at the top edge of the plot
    qint64 FillSum = 0;
    qint64 DischargeSum = 0; // negative or 0
};

TCurveFigures CurveFigures(const std::vector<qint32> &values);

int CurvePointCapacity(int chartWidth);
int CurvePointX(int index);
int CurveValueToY(qint32 value, int mid, qint32 scale);
TMarkerRect CurveMarkerRect(int x, int y, int chartHeight);

// Grid line k (1..9, 5 is the axis) of a chart with the given scale, in tons.
QString CurveAxisLabel(int k, qint32 scale);
QString CurveSummaryText(bool realtime, const TCurveFigures &figures);
QString CurveTotalsText(bool realtime, qint64 fillSum, qint64 dischargeSum);
QString CurveHoverText(qint32 value, const QString &timeText);
// Top-left corner of the hover label for a pointer at (x, y).
void CurveHoverLabelPos(int x, int y, int chartWidth, int *labelX, int *labelY);

// Shortest general decimal form: up to 15 significant digits, no trailing zeros.
QString ShortestDecimal(double value);
