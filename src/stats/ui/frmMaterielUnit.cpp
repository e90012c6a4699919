/*
 * Runs the "投放料统计" window. A row of five caption buttons switches among the statistics views
 * stacked in one panel, and all the views share the window's connection. Only the today view is
 * built at start. The others are built on their first selection and kept afterwards, so switching
 * back shows the existing view and its results.
 */
#include "stats/ui/frmMaterielUnit.h"

#include "controls/T360Button.h"
#include "stats/ui/TPeriodViews.h"
#include "stats/ui/TStatisticsListViews.h"

#include <QLabel>
#include <QPushButton>

namespace {
const char *const ViewCaptions[] = {"今日产量统计", "月产量统计", "年产量统计", "工地用料统计", "砂浆罐用料统计"};
}

TfrmMateriel::TfrmMateriel(QWidget *parent, std::shared_ptr<TSocketClientTool> socket)
    : TBorderlessDialog(parent, 969, 582, QStringLiteral("投放料统计")),
      m_socket(socket ? std::move(socket) : std::make_shared<TSocketClientTool>())
{
    CaptionLabel()->setText(QString::fromUtf8(ViewCaptions[0]));

    // The window's own "查询" has no action; both lie under the view panel as they always did.
    btnQuery = MakeStatsButton(this, QStringLiteral("查询"), 705, height() - 42, 121, 26);
    btnExit = MakeStatsButton(this, QStringLiteral("退出"), 832, height() - 42, 121, 26);
    connect(btnExit, &TDrawnControl::Click, this, [this](TDrawnControl *) { reject(); });

    for (int n = 0; n < ViewCount; ++n) {
        auto *button = new QPushButton(QString::fromUtf8(ViewCaptions[n]), this);
        button->setFlat(true);
        // The buttons sit 130 apart from x 12, so the fifth starts at 532. At y 40 to 72 they lie
        // above the panel, which starts at 582 − 503 = 79.
        button->setGeometry(12 + 130 * n, 40, 124, 32);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { color: rgb(48,133,197); border: none; }"
                                             "QPushButton:hover { background: rgb(136,182,214); color: white; }"));
        connect(button, &QPushButton::clicked, this, [this, n] { SelectView(n); });
        m_viewButtons[size_t(n)] = button;
    }

    pnlViews = new QWidget(this);
    pnlViews->setGeometry(0, height() - TStatisticsView::ViewHeight, TStatisticsView::ViewWidth,
                          TStatisticsView::ViewHeight);
    // Raising the panel puts the views over "查询" and "退出", which sit at y 540, inside the panel's
    // area.
    pnlViews->raise();
    m_views[ViewToday] = CreateView(ViewToday);
}

TfrmMateriel::~TfrmMateriel()
{
    // Views end their queries before the shared connection goes.
    for (TStatisticsView *&view : m_views) {
        delete view;
        view = nullptr;
    }
}

TStatisticsView *TfrmMateriel::CreateView(int n)
{
    TStatisticsView *view = nullptr;
    switch (n) {
    case ViewToday:
        view = new TfrmntAmountTime(pnlViews, m_socket);
        break;
    case ViewMonth:
        view = new TfrmntMonth(pnlViews, m_socket);
        break;
    case ViewYear:
        view = new TframeStatisticsOfYear(pnlViews, m_socket);
        break;
    case ViewSite:
        view = new TframeStatisticsConstruction(pnlViews, m_socket);
        break;
    // Any index past the site view builds the tank view. SelectView's range check keeps
    // out-of-range values from reaching here.
    default:
        view = new TframeStatisticsOfTank(pnlViews, m_socket);
        break;
    }
    view->move(0, 0);
    view->show();
    // Raising is enough to show a newly built view, because it covers the earlier ones, which stay
    // visible beneath it.
    view->raise();
    return view;
}

void TfrmMateriel::SelectView(int n)
{
    if (n < 0 || n >= ViewCount)
        return;
    CaptionLabel()->setText(QString::fromUtf8(ViewCaptions[n]));
    // A view that already exists is brought back as it was, with no new query.
    if (m_views[size_t(n)]) {
        ShowView(n);
        return;
    }
    m_views[size_t(n)] = CreateView(n);
}

void TfrmMateriel::ShowView(int n)
{
    // Hides every built view except the chosen one, so only one view is visible after a switch
    // back.
    for (int i = 0; i < ViewCount; ++i)
        if (m_views[size_t(i)])
            m_views[size_t(i)]->setVisible(i == n);
    if (m_views[size_t(n)])
        m_views[size_t(n)]->raise();
}
