/*
 * Wraps a QPainter behind a stateful API: BeginDraw opens a painter on a device, setters keep a
 * pen, gradient and font for later calls, and EndDraw destroys the painter to finish. Every draw
 * call does nothing while no painter is open. Colours arrive as 32-bit ARGB. Pictures are looked
 * up by name among the compiled-in resources, with SVG tried before PNG.
 */
#include "controls/GdiPlusPainter.h"

#include "platform/Log.h"

#include <QFile>
#include <QFontMetrics>
#include <QPainterPath>
#include <QSvgRenderer>

// The red byte is lowest: 0x00336699 gives red 0x99, green 0x66 and blue 0x33, and the top byte is
// ignored.
QColor WinColor(quint32 value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// The pictures live in a static library: the linker keeps them only when someone asks for them.
void InitVelkResources()
{
    // The static's initialiser runs Q_INIT_RESOURCE once per process, even with concurrent first
    // calls.
    static const bool done = [] {
        Q_INIT_RESOURCE(velk);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {
// A name starting with ':' is used as a full path. Otherwise :/velk/name.svg is tried, then .png.
// The result is empty when nothing exists.
QString ResolveResource(const QString &name)
{
    InitVelkResources();
    if (name.startsWith(QLatin1Char(':')))
        return QFile::exists(name) ? name : QString();
    for (const char *ext : {".svg", ".png"}) {
        const QString path = QStringLiteral(":/velk/") + name + QLatin1String(ext);
        if (QFile::exists(path))
            return path;
    }
    return {};
}
} // namespace

bool HasResourceImage(const QString &name)
{
    return !ResolveResource(name).isEmpty();
}

QImage LoadResourceImage(const QString &name, QSize size)
{
    const QString path = ResolveResource(name);
    if (path.isEmpty())
        return {};
    if (path.endsWith(QLatin1String(".svg"))) {
        QSvgRenderer renderer(path);
        if (!renderer.isValid())
            return {};
        // A default QSize is invalid and counts as empty, so the renderer's own size is used.
        const QSize target = size.isEmpty() ? renderer.defaultSize() : size;
        QImage image(target, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(target)));
        return image;
    }
    QImage image(path);
    // Raster pictures are stretched without keeping aspect, and only when a size was asked for and
    // differs.
    if (!image.isNull() && !size.isEmpty() && image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

GdiPlusPainter::GdiPlusPainter() : m_pen(Qt::black), m_font(QStringLiteral("微软雅黑"))
{
    // 9 points become (9*96+36)/72 = 12 pixels.
    m_font.setPixelSize(PointsToPixels(9));
}

GdiPlusPainter::~GdiPlusPainter() = default;

void GdiPlusPainter::BeginDraw(QPaintDevice *device)
{
    m_painter = std::make_unique<QPainter>(device);
    m_painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
}

void GdiPlusPainter::EndDraw()
{
    // Destroying the QPainter ends painting on the device; the drawing state kept here survives
    // for the next BeginDraw.
    m_painter.reset();
}

void GdiPlusPainter::SetPen(quint32 argb, int width)
{
    m_pen = QPen(Argb(argb), width);
    m_pen.setCapStyle(Qt::FlatCap);
    m_pen.setJoinStyle(Qt::MiterJoin);
}

void GdiPlusPainter::SetGradientBrush(int x, int y, int w, int h, quint32 argb1, quint32 argb2, int mode)
{
    // Horizontal is the default: it runs from the left edge to the right. An unknown mode also
    // falls back to horizontal.
    QPointF end(x + w, y);
    QPointF start(x, y);
    switch (mode) {
    case Vertical:
        end = QPointF(x, y + h);
        break;
    case ForwardDiagonal:
        end = QPointF(x + w, y + h);
        break;
    case BackwardDiagonal:
        // Runs from the top-right corner to the bottom-left.
        start = QPointF(x + w, y);
        end = QPointF(x, y + h);
        break;
    default:
        break;
    }
    m_gradient = QLinearGradient(start, end);
    m_gradient.setColorAt(0, Argb(argb1));
    m_gradient.setColorAt(1, Argb(argb2));
}

void GdiPlusPainter::SetFont(const QString &family, int points)
{
    m_font = QFont(family);
    m_font.setPixelSize(PointsToPixels(points));
}

void GdiPlusPainter::FillRect(quint32 argb, int x, int y, int w, int h)
{
    if (m_painter)
        m_painter->fillRect(QRect(x, y, w, h), Argb(argb));
}

void GdiPlusPainter::FillGradientRect(int x, int y, int w, int h)
{
    if (m_painter)
        m_painter->fillRect(QRect(x, y, w, h), QBrush(m_gradient));
}

void GdiPlusPainter::FillRoundRect(quint32 argb, int x, int y, int w, int h, int rx, int ry)
{
    if (!m_painter)
        return;
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), rx + 1, ry + 1);
    m_painter->fillPath(path, Argb(argb));
}

// Outlines are centred on the pixel grid like the fills, hence the half-pixel shift.
void GdiPlusPainter::DrawRect(int x, int y, int w, int h)
{
    if (!m_painter)
        return;
    // The pen is applied again at every outline call because DrawText leaves the painter's pen set
    // to the text colour.
    m_painter->setPen(m_pen);
    m_painter->setBrush(Qt::NoBrush);
    m_painter->drawRect(QRectF(x + 0.5, y + 0.5, w, h));
}

void GdiPlusPainter::DrawRoundRect(int x, int y, int w, int h, int rx, int ry)
{
    if (!m_painter)
        return;
    m_painter->setPen(m_pen);
    m_painter->setBrush(Qt::NoBrush);
    m_painter->drawRoundedRect(QRectF(x + 0.5, y + 0.5, w, h), rx, ry);
}

void GdiPlusPainter::DrawLine(int x1, int y1, int x2, int y2)
{
    if (!m_painter)
        return;
    m_painter->setPen(m_pen);
    m_painter->drawLine(QPointF(x1 + 0.5, y1 + 0.5), QPointF(x2 + 0.5, y2 + 0.5));
}

void GdiPlusPainter::DrawEllipse(int x, int y, int w, int h)
{
    if (!m_painter)
        return;
    m_painter->setPen(m_pen);
    m_painter->setBrush(Qt::NoBrush);
    m_painter->drawEllipse(QRectF(x + 0.5, y + 0.5, w, h));
}

// Angles as the drawing layer takes them: degrees, clockwise from the x axis.
void GdiPlusPainter::DrawArc(int x, int y, int w, int h, int startDegrees, int sweepDegrees)
{
    if (!m_painter)
        return;
    m_painter->setPen(m_pen);
    m_painter->setBrush(Qt::NoBrush);
    // Qt counts sixteenths of a degree counter-clockwise, hence the negation: start 90 and sweep
    // 45 become -1440 and -720.
    m_painter->drawArc(QRectF(x + 0.5, y + 0.5, w, h), -startDegrees * 16, -sweepDegrees * 16);
}

void GdiPlusPainter::DrawPie(int x, int y, int w, int h, int startDegrees, int sweepDegrees)
{
    if (!m_painter)
        return;
    m_painter->setPen(m_pen);
    m_painter->setBrush(Qt::NoBrush);
    m_painter->drawPie(QRectF(x + 0.5, y + 0.5, w, h), -startDegrees * 16, -sweepDegrees * 16);
}

void GdiPlusPainter::DrawText(const QString &text, int x, int y, quint32 argb)
{
    DrawText(text, x, y, Argb(argb));
}

void GdiPlusPainter::DrawText(const QString &text, int x, int y, const QColor &colour)
{
    if (!m_painter)
        return;
    m_painter->setFont(m_font);
    m_painter->setPen(colour);
    // The rectangle only anchors the text: y is the top of the text, not its baseline.
    m_painter->drawText(QRect(x, y, 4000, 1000), Qt::AlignLeft | Qt::AlignTop, text);
}

QSize GdiPlusPainter::MeasureText(const QString &text) const
{
    const QFontMetrics fm(m_font);
    // Uses the stored font, so it works without BeginDraw. Text wider than 600 pixels wraps, which
    // adds to the height instead.
    const QRect r = fm.boundingRect(QRect(0, 0, 600, 100), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    return r.size();
}

bool GdiPlusPainter::DrawImageResource(const QString &name, int x, int y, int w, int h)
{
    if (!m_painter)
        return false;
    // The picture is loaded and rendered again on every call; nothing is cached.
    const QImage image = LoadResourceImage(name, QSize(w, h));
    if (image.isNull()) {
        // Painting must never stop for a dialog; the hole says what is missing instead.
        Log(QStringLiteral("未找到资源:") + name, LogNone);
        m_painter->setFont(m_font);
        m_painter->setPen(Qt::red);
        // The placeholder box is at least 80 by 20 pixels, so the text stays readable in a tiny
        // rectangle.
        m_painter->drawText(QRect(x, y, qMax(w, 80), qMax(h, 20)), Qt::AlignCenter | Qt::TextWordWrap,
                            QStringLiteral("未找到资源"));
        return false;
    }
    m_painter->drawImage(QRect(x, y, w, h), image);
    return true;
}

void GdiPlusPainter::DrawImage(const QImage &image, int x, int y)
{
    if (m_painter && !image.isNull())
        m_painter->drawImage(QPoint(x, y), image);
}

void GdiPlusPainter::DrawImage(const QImage &image, int x, int y, int w, int h)
{
    if (m_painter && !image.isNull())
        m_painter->drawImage(QRect(x, y, w, h), image);
}
