/*
 * Connects the forecast book to the main window. It adds two buttons that open the refill and
 * dispatch plans, makes the book and its backfill on first use, and provides free functions that
 * read the current book for tank cards. DataShown must run after each download: the first call
 * that has a tree makes the book, registers it as current and starts the backfill. The plans open
 * only once both a tree and a book exist.
 */
#include "forecast/ui/ForecastUi.h"

#include "controls/T360Button.h"
#include "dispatch/ui/TfrmDispatchPlan.h"
#include "forecast/ForecastFile.h"
#include "forecast/TForecastBook.h"
#include "forecast/THistoryBackfill.h"
#include "forecast/ui/TfrmRefillPlan.h"
#include "platform/Log.h"
#include "session/Session.h"
#include "tree/TTreeViewManageUnit.h"

#include <QLabel>

TForecastUi::TForecastUi(QWidget &buttonBar, std::function<TTreeManage *()> tree, std::function<bool()> downloadBusy,
                         QObject *owner)
    : QObject(owner), m_window(buttonBar.window()), m_tree(std::move(tree)), m_downloadBusy(std::move(downloadBusy))
{
    // The plan opens for whoever may open the tank panel: anyone logged in.
    auto *button = new T360MainButton(&buttonBar);
    button->SetCaption(QStringLiteral("补料计划"));
    button->SetBounds(458, 8, 81, 25);
    button->setObjectName(QStringLiteral("btnRefillPlan"));
    connect(button, &TDrawnControl::Click, this, [this](TDrawnControl *) { OpenPlan(); });
    auto *dispatch = new T360MainButton(&buttonBar);
    dispatch->SetCaption(QStringLiteral("派车计划"));
    dispatch->SetBounds(543, 8, 81, 25);
    dispatch->setObjectName(QStringLiteral("btnDispatchPlan"));
    connect(dispatch, &TDrawnControl::Click, this, [this](TDrawnControl *) { OpenDispatch(); });
}

void TForecastUi::DataShown()
{
    TTreeManage *tree = m_tree();
    // With no tree there is no data yet, so no book is made.
    if (!tree)
        return;
    if (!m_book) {
        TForecastBookOptions options;
        options.FilePath = TForecastFile::DefaultPath();
        // The book is parented to this object and so lives as long as the owner. It is made
        // current right away, so cards attached later find it.
        m_book = new TForecastBook(options, this);
        TForecastBook::SetCurrent(m_book);
        // The station id is read once, here, and the reader keeps that copy.
        m_backfill = new THistoryBackfill(*m_book, ServerHistoryReader(LoginInfo().StationId), m_downloadBusy, this);
        m_backfill->Start();
    }
    m_book->Record(TForecastBook::ReadingsOf(tree->Station()));
}

void TForecastUi::OpenPlan()
{
    TTreeManage *tree = m_tree();
    if (!tree || !m_book) {
        Log(QStringLiteral("补料计划:数据尚未下载"), LogTreeNode);
        return;
    }
    TfrmRefillPlan::Run(m_window, tree->Station(), *m_book);
}

void TForecastUi::OpenDispatch()
{
    TTreeManage *tree = m_tree();
    if (!tree || !m_book) {
        Log(QStringLiteral("派车计划:数据尚未下载"), LogTreeNode);
        return;
    }
    // m_dispatched is passed in from this object, so runs marked as sent survive between openings.
    TfrmDispatchPlan::Run(m_window, tree->Station(), *m_book, m_dispatched);
}

QString ForecastTextFor(const QString &gpsId)
{
    const TForecastBook *book = TForecastBook::Current();
    // With no book, the text is that of an empty forecast at time 0.
    if (!book)
        return ForecastText(TForecast{}, 0);
    return ForecastText(book->Forecast(gpsId), book->Now());
}

QLabel *AttachForecastLine(QWidget *card, const QString &gpsId)
{
    TForecastBook *book = TForecastBook::Current();
    // Without a book, the card gets no line at all.
    if (!book)
        return nullptr;
    auto *label = new QLabel(card);
    label->setObjectName(QStringLiteral("lblForecast"));
    label->setGeometry(card->width() - 136, 106, 134, 18);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("color:#C81E1E; font-size:11px;"));
    // refresh looks up the current book on each call instead of capturing it, so it shows an empty
    // forecast once the book is gone.
    const auto refresh = [label, gpsId] {
        const TForecastBook *b = TForecastBook::Current();
        const TForecast f = b ? b->Forecast(gpsId) : TForecast{};
        label->setText(ForecastLine(f, b ? b->Now() : 0));
        label->setToolTip(ForecastLine(f, b ? b->Now() : 0) +
                          (f.HasTime() ? QStringLiteral(" (消耗%1kg/h)").arg(qRound(f.RateKgPerHour)) : QString()));
    };
    refresh();
    // The label is the connection's context, so the connection ends when the label is deleted.
    QObject::connect(book, &TForecastBook::ForecastsChanged, label, refresh);
    label->show();
    return label;
}
