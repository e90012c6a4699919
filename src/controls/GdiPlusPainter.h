#pragma once
// The drawing layer every drawn control uses: one graphics target, one pen, one gradient brush and one
// font at a time, colours as 32-bit ARGB. Each control owns its own painter, so a control that draws on
// a timer never shares drawing state with another one.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QSize>
#include <QString>
#include <memory>

// A Windows colour value (0x00BBGGRR) as the system stores form colours.
QColor WinColor(quint32 value);
inline QColor Argb(quint32 argb)
{
    return QColor::fromRgba(argb);
}

// Registers the program's compiled-in pictures (":/velk/..."); called by every loader below.
void InitVelkResources();

// Loads one of the program's pictures by its resource name ("FIRST", "tree/14", ":/velk/..."), rendered
// at the given size (SVG) or at its own size when size is empty. Null image when there is none.
QImage LoadResourceImage(const QString &name, QSize size = {});
bool HasResourceImage(const QString &name);

class GdiPlusPainter
{
public:
    enum GradientMode { Horizontal = 0, Vertical = 1, ForwardDiagonal = 2, BackwardDiagonal = 3 };

    GdiPlusPainter();
    ~GdiPlusPainter();
    GdiPlusPainter(const GdiPlusPainter &) = delete;
    GdiPlusPainter &operator=(const GdiPlusPainter &) = delete;

    void BeginDraw(QPaintDevice *device);
    void EndDraw();
    bool Drawing() const { return m_painter != nullptr; }

    void SetPen(quint32 argb, int width);
    void SetGradientBrush(int x, int y, int w, int h, quint32 argb1, quint32 argb2, int mode);
    void SetFont(const QString &family, int points);
    const QFont &Font() const { return m_font; }

    void FillRect(quint32 argb, int x, int y, int w, int h);
    void FillGradientRect(int x, int y, int w, int h); // with the current gradient brush
    void FillRoundRect(quint32 argb, int x, int y, int w, int h, int rx, int ry);
    void DrawRect(int x, int y, int w, int h);
    void DrawRoundRect(int x, int y, int w, int h, int rx, int ry);
    void DrawLine(int x1, int y1, int x2, int y2);
    void DrawEllipse(int x, int y, int w, int h);
    void DrawArc(int x, int y, int w, int h, int startDegrees, int sweepDegrees);
    void DrawPie(int x, int y, int w, int h, int startDegrees, int sweepDegrees);
    void DrawText(const QString &text, int x, int y, quint32 argb);
    void DrawText(const QString &text, int x, int y, const QColor &colour);
    QSize MeasureText(const QString &text) const;
    // A missing picture writes "未找到资源" into the rectangle instead.
    bool DrawImageResource(const QString &name, int x, int y, int w, int h);
    void DrawImage(const QImage &image, int x, int y);
    void DrawImage(const QImage &image, int x, int y, int w, int h);

    // Points to pixels at the 96 dpi the layouts were made for.
    static int PointsToPixels(int points) { return (points * 96 + 36) / 72; }

private:
    std::unique_ptr<QPainter> m_painter;
    QPen m_pen;
    QLinearGradient m_gradient;
    QFont m_font;
};
