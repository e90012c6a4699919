/*
 * Draws a weight curve into stacked images. m_background is the plain fill; m_chart adds axes,
 * grid, polyline and markers; m_display adds the summary text and any hover label; m_saved holds
 * the copy restored to erase that label. SetChartBounds must run first to size the images.
 * BeginSeries resets the chart for a new scale, AddPoint extends the polyline and records each
 * marker for hover hit-tests, and SetTotals changes the text. paintEvent only copies m_display to
 * the screen.
 */
#include "stats/ui/T360Curve.h"

#include "controls/GdiPlusPainter.h"
#include "net/DayNumber.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr quint32 AccentBlue = 0xFF3085C5;
constexpr quint32 GridGray = 0xFF999999;
constexpr quint32 CurveRed = 0xFFFF0000;
constexpr quint32 MarkerBlue = 0xFF0000FF;
const QString FontFamily = QStringLiteral("微软雅黑");
constexpr int FontPoints = 10;
} // namespace

T360Curve::T360Curve(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void T360Curve::SetChartBounds(int left, int top, int width, int height)
{
    // A minimum of 1 keeps every image non-empty.
    m_width = std::max(1, width);
    m_height = std::max(1, height);
    setGeometry(left, top, m_width, m_height);
    m_background = QImage(m_width, m_height, QImage::Format_ARGB32_Premultiplied);
    m_background.fill(QColor::fromRgba(m_backColor));
    m_saved = m_display = m_chart = m_background;
    DrawAxes();
    ComposeDisplay();
    update();
}

void T360Curve::DrawAxes()
{
    const int W = m_width, H = m_height;
    // Grid lines lie at k·step for k from 1 to 9, with k = 5 being the zero axis: a height of 300
    // gives lines every 30 px and the axis at 150.
    const int step = H / 10, mid = H / 2;
    GdiPlusPainter g;
    g.BeginDraw(&m_chart);
    g.SetPen(AccentBlue, 1);
    g.DrawLine(20, mid, W, mid);
    g.DrawLine(40, 0, 40, H);
    // The labels end at x = 27; a scale of ten tons or more ("16.43", "-16.43") does not fit there in
    // the full size of the shipped fonts, so the labels get a smaller size rather than lose digits.
    int points = FontPoints;
    // Shrinks one point at a time until the widest label fits in 27 px, stopping at 6 points
    // either way.
    for (;; --points) {
        g.SetFont(FontFamily, points);
        int widest = 0;
        for (int k = 1; k <= 9; ++k)
            if (k != 5)
                widest = qMax(widest, g.MeasureText(CurveAxisLabel(k, m_scale)).width());
        if (widest <= 27 || points <= 6)
            break;
    }
    for (int k = 1; k <= 9; ++k) {
        if (k == 5) {
            g.DrawText(QStringLiteral("0"), 28, 5 * step + 3, AccentBlue);
            continue;
        }
        const QString label = CurveAxisLabel(k, m_scale);
        // Right-aligned so labels end at x = 27, clamped at 0 when wider.
        g.DrawText(label, qMax(0, 27 - g.MeasureText(label).width()), k * step - 7, AccentBlue);
    }
    g.EndDraw();

    QPainter p(&m_chart);
    p.setPen(QPen(Argb(GridGray), 1, Qt::DotLine));
    for (int k = 1; k <= 9; ++k)
        if (k != 5)
            p.drawLine(35, k * step, W, k * step);
}

void T360Curve::ClearPoints()
{
    m_points.clear();
    m_hoverRect = {};
    m_hoverShown = false;
}

void T360Curve::BeginSeries(int count1, int count2, qint32 scale, qint32 max1, qint32 max2)
{
    m_scale = scale;
    // Starts again from the plain background, which drops the previous polyline and markers from
    // the picture; the m_points records are only cleared by ClearPoints.
    m_chart = m_background;
    DrawAxes();
    TCurveFigures f;
    f.FillCount = count1;
    f.DischargeCount = count2;
    f.FillMax = max1;
    f.DischargeMax = max2;
    m_summary = CurveSummaryText(m_realtimeMode == 1, f);
    m_totals.clear();
    // The next segment starts from the left axis at the zero line.
    m_lastX = 40;
    m_lastY = m_height / 2;
    ComposeDisplay();
    update();
}

void T360Curve::AddPoint(const QString &valueText, int index, double time)
{
    const int x = CurvePointX(index);
    const int y = CurveValueToY(valueText.toInt(), m_height / 2, m_scale);
    GdiPlusPainter g;
    g.BeginDraw(&m_chart);
    g.SetPen(CurveRed, 1);
    // Point 0 starts its segment from the axis at its own height, so the first segment is
    // horizontal.
    if (index == 0) {
        m_lastX = 40;
        m_lastY = y;
    }
    g.DrawLine(m_lastX, m_lastY, x, y);
    m_lastX = x;
    m_lastY = y;
    const TMarkerRect r = CurveMarkerRect(x, y, m_height);
    g.SetPen(MarkerBlue, 1);
    g.DrawRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    g.EndDraw();

    auto info = std::make_unique<STPointInfo>();
    info->Rect = r;
    info->ValueText = valueText;
    info->TimeText = FormatDayNumber(time);
    m_points.push_back(std::move(info));
    ComposeDisplay();
    update();
}

void T360Curve::SetTotals(qint64 sum1, qint64 sum2)
{
    m_totals = CurveTotalsText(m_realtimeMode == 1, sum1, sum2);
    ComposeDisplay();
    update();
}

void T360Curve::SavePicture()
{
    m_saved = m_display;
}

void T360Curve::ComposeDisplay()
{
    // Rebuilding from m_chart also drops any hover label in m_display.
    m_display = m_chart;
    const QString line = m_summary + QLatin1Char(' ') + m_totals;
    GdiPlusPainter g;
    g.SetFont(FontFamily, FontPoints);
    const int w = QFontMetrics(g.Font()).horizontalAdvance(m_summary + m_totals);
    g.BeginDraw(&m_display);
    // Placed so the text ends about 20 px from the right edge.
    g.DrawText(line, m_width - w - 20, 2, AccentBlue);
    g.EndDraw();
}

void T360Curve::HoverAt(int x, int y)
{
    // The first marker under the pointer saves the current picture and then draws its value and
    // time label onto m_display.
    if (!m_hoverShown) {
        for (const auto &point : m_points) {
            if (!point->Rect.Contains(x, y))
                continue;
            m_saved = m_display;
            m_hoverRect = point->Rect;
            int lx = 0, ly = 0;
            CurveHoverLabelPos(x, y, m_width, &lx, &ly);
            GdiPlusPainter g;
            g.BeginDraw(&m_display);
            g.SetFont(FontFamily, FontPoints);
            g.DrawText(CurveHoverText(point->ValueText.toInt(), point->TimeText), lx, ly, AccentBlue);
            g.EndDraw();
            m_hoverShown = true;
            break;
        }
    }
    // Restores the saved picture once the pointer leaves the recorded marker; a Left of 0, as
    // after ClearPoints, counts as no marker recorded.
    if (!m_hoverRect.Contains(x, y) && m_hoverRect.Left != 0) {
        m_display = m_saved;
        m_hoverShown = false;
    }
    update();
}

void T360Curve::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(0, 0, m_display);
}

void T360Curve::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    HoverAt(pos.x(), pos.y());
}

void T360Curve::SetMouseState(int state)
{
    // The handlers below use 3 for pressed, 1 for inside or released, and 2 for outside; each
    // change also drops a shown hover label.
    m_mouseState = state;
    ComposeDisplay();
    m_hoverShown = false;
    update();
}

void T360Curve::mousePressEvent(QMouseEvent *)
{
    m_pressed = true;
    SetMouseState(3);
}

void T360Curve::mouseReleaseEvent(QMouseEvent *)
{
    m_pressed = false;
    SetMouseState(1);
    // Click is emitted after the release has reset the state to 1.
    emit Click(this);
}

void T360Curve::enterEvent(QEnterEvent *)
{
    SetMouseState(1);
}

void T360Curve::leaveEvent(QEvent *)
{
    SetMouseState(2);
}
