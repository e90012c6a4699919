/*
 * Provides the shared building blocks of the statistics views: the button and label factories, and
 * the base view. The base view fixes every view to one size and owns the busy ring that RunQuery
 * turns on and off.
 */
#include "stats/ui/TStatisticsView.h"

#include "controls/T360Button.h"
#include "controls/T360Circle.h"

#include <QLabel>

T360Button *MakeStatsButton(QWidget *owner, const QString &caption, int x, int y, int w, int h)
{
    auto *button = new T360Button(owner);
    button->SetCaption(caption);
    button->SetBounds(x, y, w, h);
    button->SetColor(0xFF3085C5);
    return button;
}

QLabel *MakeStatsLabel(QWidget *owner, const QString &text, int x, int y, int w, int h)
{
    auto *label = new QLabel(text, owner);
    label->setGeometry(x, y, w, h);
    return label;
}

// Each view wraps the window's shared connection in an access object of its own.
TStatisticsView::TStatisticsView(QWidget *parent, std::shared_ptr<TSocketClientTool> socket)
    : QWidget(parent), m_server(std::make_shared<TStatisticsSocketServer>(std::move(socket)))
{
    setFixedSize(ViewWidth, ViewHeight);
    setAutoFillBackground(true);
}

TStatisticsView::~TStatisticsView() = default;

void TStatisticsView::StartBusy()
{
    // Deletes any ring left from an earlier start first, so there is only ever one ring.
    delete m_busy;
    m_busy = new T360Circle(this);
    // The ring is centred across the view and sits 125 above its middle. On a 969 by 503 view it
    // lands at x 459, y 126.
    m_busy->SetBounds(width() / 2 - 25, height() / 2 - 125, 50, 50);
    m_busy->SetCaption(QStringLiteral("0"));
    m_busy->SetColor(0xFFE3EEFD);
    m_busy->show();
    m_busy->raise();
    m_busy->StartCounting();
}

void TStatisticsView::StopBusy()
{
    if (!m_busy)
        return;
    m_busy->StopCounting();
    delete m_busy;
    m_busy = nullptr;
}
