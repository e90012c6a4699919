/*
 * Shows the open alarms as rows that the operator ignores or shields, and reports each choice to
 * the server. The rows are built once from the manager's open list, and each row keeps a copy of
 * its alarm. A choice is given to the manager at once. ReportNext then reports rows one at a time
 * through a worker task, and each success removes its row and starts the next report. The first
 * failure ends the run with the remaining rows kept. While a run is under way the rows are
 * disabled and new choices return at once. The count is posted only when a run ends without
 * failure.
 */
#include "alarms/ui/TframeWarmMessageList.h"

#include "alarms/TWarnMessageManage.h"
#include "alarms/TWarnMessageServer.h"
#include "controls/TMessageTitleControl.h"
#include "net/DayNumber.h"
#include "net/TSocketClientTool.h"
#include "platform/AppMessages.h"
#include "platform/ServerTask.h"
#include "session/Session.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

TframeWarmMessageList::TframeWarmMessageList(QWidget *parent, TWarnMessageManage *manager, TImageList images)
    : QScrollArea(parent), m_manager(manager), m_content(new QWidget)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(m_content);
    setWidgetResizable(false);

    const QList<STWarnMessage> open = m_manager->OpenList();
    // The content is 26 + 704 + 4 = 734 px wide and 51 px per row high. Three alarms give 153 px,
    // and an empty list gives 1 px.
    m_content->resize(RowLeft + RowWidth + 4, qMax(1, int(open.size()) * RowStep));
    for (const STWarnMessage &alarm : open) {
        auto *row = new TMessageTitleControl(m_content, images);
        row->SetImageIndex(alarm.Kind);
        row->SetWarning(alarm.kindText(), alarm.gpsId(), alarm.tankName(), DayNumberToDateTime(alarm.Time),
                        QString::number(alarm.Serial));
        // Rows are 50 px high and 51 px apart, leaving a 1 px gap.
        row->SetBounds(RowLeft, int(m_rows.size()) * RowStep, RowWidth, RowHeight);
        connect(row, &TMessageTitleControl::OnDoWith, this,
                [this](int action, const QString &gpsId) { DoWith(action, gpsId); });
        m_rows.append({row, alarm});
    }
    // The server object is shared with the report tasks, so a task keeps it alive even after this
    // widget is gone.
    m_server = std::make_shared<TWarnMessageServer>();
    // The wheel scrolls the list wherever the pointer is.
    qApp->installEventFilter(this);
}

TframeWarmMessageList::~TframeWarmMessageList()
{
    qApp->removeEventFilter(this);
}

QList<TMessageTitleControl *> TframeWarmMessageList::Rows() const
{
    QList<TMessageTitleControl *> rows;
    for (const TRow &r : m_rows)
        rows.append(r.control);
    return rows;
}

void TframeWarmMessageList::RemoveRow(qsizetype index)
{
    // The row may be the sender of the click being handled.
    TMessageTitleControl *control = m_rows.at(index).control;
    // The row is hidden at once, so it disappears even before it is deleted.
    control->hide();
    control->deleteLater();
    m_rows.removeAt(index);
}

void TframeWarmMessageList::Relayout()
{
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        m_rows.at(i).control->SetBounds(RowLeft, int(i) * RowStep, RowWidth, RowHeight);
    m_content->resize(m_content->width(), qMax(1, int(m_rows.size()) * RowStep));
}

void TframeWarmMessageList::SetBusy(bool busy)
{
    // BusyChanged is emitted only when the state really changes.
    if (m_busy == busy)
        return;
    m_busy = busy;
    m_content->setEnabled(!busy);
    emit BusyChanged(busy);
}

void TframeWarmMessageList::DoWith(int choice, const QString &gpsId)
{
    if (m_busy)
        return;
    // The manager drops the open alarm and saves the handled list before the server hears of it.
    // Only the row waits for the report.
    m_manager->HandleWarnMessage(gpsId, choice);
    SetBusy(true);
    ReportNext(false, choice, gpsId);
}

void TframeWarmMessageList::IgnoreAll()
{
    if (m_busy)
        return;
    SetBusy(true);
    ReportNext(true, WarnIgnored, QString());
}

void TframeWarmMessageList::ReportNext(bool all, qint32 state, const QString &gpsId)
{
    qsizetype index = -1;
    // With all set, the first row is taken each time, since every report that succeeds removes its
    // row. Otherwise every row with that GPS ID is reported in turn.
    for (qsizetype i = 0; i < m_rows.size() && index < 0; ++i) {
        if (all || m_rows.at(i).alarm.gpsId() == gpsId)
            index = i;
    }
    if (index < 0) {
        EndRun(true);
        return;
    }
    const STWarnMessage a = m_rows.at(index).alarm;
    if (all)
        m_manager->HandleWarnMessage(a.gpsId(), WarnIgnored);
    const STWarnMessageServer record =
        MakeWarnReport(a.gpsId(), a.tankName(), a.Kind, a.kindText(), a.Time, state, LoginInfo().StationId);
    TMessageTitleControl *control = m_rows.at(index).control;
    std::shared_ptr<TWarnMessageServer> server = m_server;
    RunServerTask<bool>(
        this,
        [server, record](TaskCancel &cancel) {
            cancel.OnCancel([server] { server->Channel().Cancel(); });
            return server->ReportHandled(record);
        },
        [this, control, all, state, gpsId](bool ok) {
            // A failed report keeps this row and the ones after it; the server has not learnt of them.
            if (!ok) {
                EndRun(false);
                return;
            }
            // The row is found again by its control, and is skipped if it is no longer in the
            // list.
            for (qsizetype i = 0; i < m_rows.size(); ++i) {
                if (m_rows.at(i).control == control) {
                    RemoveRow(i);
                    break;
                }
            }
            ReportNext(all, state, gpsId);
        },
        TaskOptions{{}, QStringLiteral("告警处理上报")});
}

void TframeWarmMessageList::EndRun(bool posted)
{
    Relayout(); // no gap where the reported rows were
    SetBusy(false);
    if (posted)
        m_manager->PostCount(int(m_rows.size()));
}

bool TframeWarmMessageList::event(QEvent *e)
{
    // WM_WARN_IGNORE_ALL arrives as an event of that type, and is consumed here.
    if (e->type() == QEvent::Type(WM_WARN_IGNORE_ALL)) {
        IgnoreAll();
        return true;
    }
    return QScrollArea::event(e);
}

bool TframeWarmMessageList::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::Wheel && watched->isWidgetType()) {
        QScrollBar *bar = verticalScrollBar();
        const int delta = static_cast<QWheelEvent *>(e)->angleDelta().y();
        // Each wheel event moves one single step, whatever the size of its delta. A negative delta
        // scrolls down.
        bar->setValue(bar->value() + (delta < 0 ? bar->singleStep() : -bar->singleStep()));
        return true;
    }
    return QScrollArea::eventFilter(watched, e);
}
