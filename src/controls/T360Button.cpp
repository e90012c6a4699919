/*
 * Implements the flat button family on TDrawnControl's two drawing layers. DrawBase paints what
 * the control holds as Background(), and Compose paints the state layer on top of it. Each
 * subclass either picks a TButtonStyle from a factory here or overrides both drawing methods to
 * place icons. A zero colour in the style leaves that part out. Setters that change what the base
 * shows call RebuildBackground only when a background already exists, then Recompose.
 */
#include "controls/T360Button.h"

namespace {
TButtonStyle CloseStyle()
{
    TButtonStyle s;
    s.fontPoints = 10;
    s.baseFill = 0xFFE1E7E7;
    s.baseCaption = true;
    s.hoverFill = 0xFFFF0000;
    s.normalFill = 0xFFE1E7E7;
    s.pressedFill = 0xFF3085C5;
    s.caption = 0xFF3085C5;
    // The pressed caption takes the base colour and the pressed fill takes the caption colour, so
    // pressing swaps the two.
    s.pressedCaption = 0xFFE1E7E7;
    s.disabledCaption = 0xFF6956FF;
    return s;
}

TButtonStyle MainStyle()
{
    TButtonStyle s;
    s.fontPoints = 10;
    s.rounded = true;
    s.baseOutline = 0xFFE7E7E1;
    s.baseCaption = true;
    s.hoverFill = 0xFF309DFF;
    s.caption = 0xFFE7E7E1;
    s.disabledCaption = 0xFF6956FF;
    return s;
}

TButtonStyle RectStyle()
{
    TButtonStyle s;
    s.fontPoints = 10;
    s.baseFill = 0xFF3699C7;
    s.baseOutline = 0xFF3699C7;
    s.hoverOutline = 0xFF56A2FF;
    s.hoverFill = 0xFF3B9DFF;
    s.normalFill = 0xFF3699C7;
    s.pressedFill = 0xFF2E81EA;
    s.caption = 0xFFE1F5FF;
    s.disabledCaption = 0xFF6956FF;
    return s;
}

TButtonStyle PicStyle(int points, quint32 hover)
{
    TButtonStyle s;
    s.fontPoints = points;
    s.baseFill = 0xFF3086C6;
    s.baseOutline = 0xFF3086C6;
    s.baseCaption = true;
    s.hoverFill = hover;
    s.normalFill = 0xFF3086C6;
    s.pressedFill = 0xFF2E81EA;
    s.caption = 0xFFE7E7E1;
    s.disabledCaption = 0xFF6956FF;
    return s;
}
} // namespace

T360Button::T360Button(QWidget *owner) : T360Button(owner, TButtonStyle{}) {}

T360Button::T360Button(QWidget *owner, const TButtonStyle &style) : TDrawnControl(owner), m_style(style) {}

void T360Button::SetCaption(const QString &text)
{
    m_caption = text;
    // With baseCaption the caption is painted into the base picture, so that picture must be
    // redrawn; if none exists yet, it picks up the new caption when first drawn.
    if (m_style.baseCaption && !Background().isNull())
        RebuildBackground();
    Recompose();
}

quint32 T360Button::CaptionColour() const
{
    if (!Enabled())
        return m_style.disabledCaption;
    // A zero pressedCaption means the pressed state keeps the normal caption colour.
    if (State() == StatePressed && m_style.pressedCaption)
        return m_style.pressedCaption;
    return m_style.caption;
}

void T360Button::DrawCentredCaption(GdiPlusPainter &g, quint32 colour, int dx, int dy)
{
    if (m_caption.isEmpty())
        return;
    g.SetFont(m_fontFamily, m_style.fontPoints);
    const QSize size = g.MeasureText(m_caption);
    // Example: width 121 and a caption 41 wide with dx 0 give x = 60 - 20 = 40; the default dy of
    // -1 lifts the text one pixel.
    g.DrawText(m_caption, W() / 2 - size.width() / 2 + dx, H() / 2 - size.height() / 2 + dy, colour);
}

void T360Button::DrawBase(GdiPlusPainter &g)
{
    // Shapes are one pixel smaller than the control so the right and bottom edges of the outline
    // stay inside it.
    const int w = W() - 1, h = H() - 1;
    if (m_style.rounded) {
        g.SetPen(m_style.baseOutline, 1);
        g.DrawRoundRect(0, 0, w, h, 3, 3);
        g.FillRoundRect(m_style.baseFill, 0, 0, w, h, 3, 3);
    } else {
        // Without an outline colour, the pen takes the fill colour and no rectangle is stroked.
        g.SetPen(m_style.baseOutline ? m_style.baseOutline : m_style.baseFill, 1);
        if (m_style.baseOutline)
            g.DrawRect(0, 0, w, h);
        g.FillRect(m_style.baseFill, 0, 0, w, h);
    }
    if (m_style.baseCaption)
        DrawCentredCaption(g, m_style.caption);
}

void T360Button::DrawStateFill(GdiPlusPainter &g)
{
    // A disabled button is painted with the hover fill whatever its mouse state.
    const int state = Enabled() ? State() : StateHover;
    const int w = W() - 1, h = H() - 1;
    quint32 fill = 0;
    if (state == StateHover) {
        fill = m_style.hoverFill;
        if (m_style.hoverOutline) {
            g.SetPen(m_style.hoverOutline, 1);
            g.DrawRect(0, 0, w, h);
        }
    } else if (state == StateNormal) {
        fill = m_style.normalFill;
    } else if (state == StatePressed) {
        fill = m_style.pressedFill;
    }
    // Any state other than hover, normal or pressed, or a zero fill, leaves the base showing.
    if (!fill)
        return;
    if (m_style.rounded)
        g.FillRoundRect(fill, 0, 0, w, h, 3, 3);
    else
        g.FillRect(fill, 0, 0, w, h);
}

void T360Button::Compose(GdiPlusPainter &g)
{
    DrawStateFill(g);
    DrawCentredCaption(g, CaptionColour());
}

TWinButtonClose::TWinButtonClose(QWidget *owner) : T360Button(owner, CloseStyle())
{
    m_caption = QStringLiteral("X");
}

T360MainButton::T360MainButton(QWidget *owner) : T360Button(owner, MainStyle()) {}

TRectButton::TRectButton(QWidget *owner) : T360Button(owner, RectStyle()) {}

T360PicButton::T360PicButton(QWidget *owner, TImageList images)
    : T360Button(owner, PicStyle(10, 0xFF3B9DFF)), m_images(std::move(images))
{}

void T360PicButton::SetImageIndex(int index)
{
    m_imageIndex = index;
    if (!Background().isNull())
        RebuildBackground();
    Recompose();
}

void T360PicButton::SetBadge(const QString &text)
{
    m_badge = text;
    Recompose();
}

void T360PicButton::DrawIcon(GdiPlusPainter &g)
{
    // The 32-pixel icon is centred across the width, 13 pixels from the top.
    const int x = (W() - 32) / 2;
    if (m_imageIndex >= 0 && m_imageIndex < m_images.size())
        g.DrawImage(m_images.at(m_imageIndex), x, 13, 32, 32);
    // Index 2 also draws picture 8, the badge background, below its icon; the caption then sits 12
    // rather than 18 below the centre.
    if (m_imageIndex == 2 && m_images.size() > 8)
        g.DrawImage(m_images.at(8), x, 55, 32, 32);
}

void T360PicButton::DrawCaptionAndBadge(GdiPlusPainter &g, quint32 colour)
{
    DrawCentredCaption(g, colour, 3, m_imageIndex == 2 ? 12 : 18);
    if (!m_badge.isEmpty()) {
        const QSize size = g.MeasureText(m_badge);
        // The badge uses the font the caption just set and is centred 29 pixels below the middle.
        g.DrawText(m_badge, W() / 2 - size.width() / 2, H() / 2 - size.height() / 2 + 29, 0xFFFFE526);
    }
}

void T360PicButton::DrawBase(GdiPlusPainter &g)
{
    g.SetPen(m_style.baseOutline, 1);
    g.DrawRect(0, 0, W() - 1, H() - 1);
    g.FillRect(m_style.baseFill, 0, 0, W() - 1, H() - 1);
    DrawIcon(g);
    DrawCentredCaption(g, m_style.caption, 3, m_imageIndex == 2 ? 12 : 18);
}

void T360PicButton::Compose(GdiPlusPainter &g)
{
    DrawStateFill(g);
    // The state fill covers the whole face, including the icon painted in the base, so the icon is
    // drawn again for every state but none; with no state the fill is skipped and the base icon
    // shows through.
    if (State() != StateNone || !Enabled())
        DrawIcon(g);
    DrawCaptionAndBadge(g, CaptionColour());
}

T360LeftPicButton::T360LeftPicButton(QWidget *owner, TImageList images)
    : T360Button(owner, PicStyle(11, 0xFF266A9E)), m_images(std::move(images))
{}

void T360LeftPicButton::RepaintIcon()
{
    // SetImageIndex only stores the index; this brings the base and the face in line with it.
    if (!Background().isNull())
        RebuildBackground();
    Recompose();
}

void T360LeftPicButton::DrawLeftCaption(GdiPlusPainter &g, quint32 colour)
{
    if (m_caption.isEmpty())
        return;
    g.SetFont(m_fontFamily, m_style.fontPoints);
    const QSize size = g.MeasureText(m_caption);
    // Enabled captions sit to the right of the 32-pixel icon at x = 40; disabled ones are centred
    // and lowered by 18.
    if (Enabled())
        g.DrawText(m_caption, 40, H() / 2 - size.height() / 2, colour);
    else
        g.DrawText(m_caption, W() / 2 - size.width() / 2, H() / 2 - size.height() / 2 + 18, colour);
}

void T360LeftPicButton::DrawBase(GdiPlusPainter &g)
{
    g.SetPen(m_style.baseOutline, 1);
    g.DrawRect(0, 0, W() - 1, H() - 1);
    g.FillRect(m_style.baseFill, 0, 0, W() - 1, H() - 1);
    if (m_imageIndex >= 0 && m_imageIndex < m_images.size())
        g.DrawImage(m_images.at(m_imageIndex), 5, (H() - 32) / 2, 32, 32);
    DrawLeftCaption(g, m_style.caption);
}

void T360LeftPicButton::Compose(GdiPlusPainter &g)
{
    DrawStateFill(g);
    // As in the icon-above button, the icon is painted again over the state fill unless the state
    // is none.
    if ((State() != StateNone || !Enabled()) && m_imageIndex >= 0 && m_imageIndex < m_images.size())
        g.DrawImage(m_images.at(m_imageIndex), 5, (H() - 32) / 2, 32, 32);
    DrawLeftCaption(g, CaptionColour());
}
