/*
 * Draws tab headers and groups them. TTabControl clips itself to a shape picture, draws a selected
 * or unselected picture with its caption and icon, and on press emits TabClick and raises itself.
 * TManageTTab lays tabs out in a row on a window and pairs each tab with a page. On a click it
 * selects the first tab with that caption, brings its page forward and calls m_onSelect.
 */
#include "controls/TTabControl.h"

TTabControl::TTabControl(QWidget *owner) : TDrawnControl(owner) {}

QRegion TTabControl::ShapeRegion(const QImage &shape)
{
    if (shape.isNull())
        return {};
    const QImage img = shape.convertToFormat(QImage::Format_RGB32);
    // The top-left pixel sets the key colour; every pixel of that colour lies outside the shape.
    const QRgb key = img.pixel(0, 0);
    QRegion region;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width();) {
            if (row[x] == key) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < img.width() && row[x] != key)
                ++x;
            // Each run of non-key pixels adds one rectangle one pixel high. Example: the row key,
            // A, A, key, B gives the runs x 1-2 and x 4.
            region += QRect(start, y, x - start, 1);
        }
    }
    return region;
}

void TTabControl::SetBounds(int left, int top, int width, int height)
{
    TDrawnControl::SetBounds(left, top, width, height);
    // The first tab has its own outline, loaded at the new size, so the mask is rebuilt whenever
    // the bounds change.
    const QImage shape =
        LoadResourceImage(m_first ? QStringLiteral("FIRSTB") : QStringLiteral("TAB"), QSize(width, height));
    const QRegion region = ShapeRegion(shape);
    if (region.isEmpty())
        clearMask(); // no shape picture: the tab stays rectangular
    else
        setMask(region);
}

void TTabControl::SetCaption(const QString &text)
{
    m_caption = text;
    Recompose();
}

void TTabControl::SetTabIcon(const QString &resourceName)
{
    m_icon = resourceName;
    Recompose();
}

void TTabControl::SetFirstTab(bool first)
{
    // The outline is chosen only in SetBounds, so this must come before SetBounds to take effect
    // there; AddTab keeps that order.
    m_first = first;
    Recompose();
}

void TTabControl::SetSelected(bool selected)
{
    m_selected = selected;
    Recompose();
}

void TTabControl::Compose(GdiPlusPainter &g)
{
    g.SetFont(QStringLiteral("微软雅黑"), 10);
    const QString picture = m_selected ? (m_first ? QStringLiteral("FIRST1") : QStringLiteral("SEL"))
                                       : (m_first ? QStringLiteral("FIRST") : QStringLiteral("NOSEL"));
    g.DrawImageResource(picture, 0, 0, W(), H());
    // The caption ends 40 pixels from the right edge: a 60-pixel caption on a 160-wide tab starts
    // at x 60.
    const int x = W() - g.MeasureText(m_caption).width() - 40;
    g.DrawText(m_caption, x, 3, m_selected ? 0xFF397AE0 : 0xFFFFFFFF);
    // Icon names of one character or less mean no icon; the unselected look uses the same name
    // with "1" appended.
    if (m_icon.size() > 1)
        g.DrawImageResource(m_selected ? m_icon : m_icon + QStringLiteral("1"), 20, 4, 16, 16);
}

void TTabControl::MousePressed(QMouseEvent *)
{
    // The tab does not select itself; the receiver decides. raise lifts it above its overlapping
    // neighbours.
    emit TabClick(m_caption, this);
    Recompose();
    raise();
}

TManageTTab::TManageTTab(QWidget *window, int x, int y) : QObject(window), m_window(window), m_x(x), m_y(y) {}

TTabControl *TManageTTab::AddTab(const QString &caption, const QString &icon, QWidget *page)
{
    auto *tab = new TTabControl(m_window);
    tab->SetCaption(caption);
    const int n = int(m_tabs.size());
    // The first tab added gets the first-tab pictures and outline.
    tab->SetFirstTab(n == 0);
    // 160-pixel tabs every 150 pixels: each overlaps its left neighbour by 10.
    tab->SetBounds(m_x + 150 * n, m_y, 160, 25);
    tab->SetTabIcon(icon);
    // Only the caption is passed on, so tabs sharing a caption all select the first of them.
    connect(tab, &TTabControl::TabClick, this, [this](const QString &c, TTabControl *) { TabClicked(c); });
    m_tabs.append(tab);
    m_pages.append(page);
    return tab;
}

void TManageTTab::SelectTab(int index)
{
    // Out-of-range indexes are ignored and leave the selection unchanged.
    if (index < 0 || index >= m_tabs.size())
        return;
    m_selected = index;
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabs[i]->SetSelected(i == index);
    // The selected tab is raised so it overlaps both neighbours.
    m_tabs[index]->raise();
}

void TManageTTab::TabClicked(const QString &caption)
{
    for (int i = 0; i < m_tabs.size(); ++i) {
        if (m_tabs[i]->Caption() != caption)
            continue;
        SelectTab(i);
        // A null page is allowed; then only the selection changes.
        if (QWidget *page = m_pages[i]) {
            page->move(0, page->y());
            page->raise();
        }
        // m_onSelect is optional and receives the index after the selection and the page have
        // changed.
        if (m_onSelect)
            m_onSelect(i);
        return;
    }
}
