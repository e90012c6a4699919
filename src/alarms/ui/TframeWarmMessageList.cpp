#include "alarms/ui/TframeWarmMessageList.h"

#include "alarms/TWarnMessageManage.h"
#include "alarms/TWarnMessageServer.h"
#include "app/Globals.h"
#include "controls/TMessageTitleControl.h"
#include "net/DayNumber.h"
#include "platform/AppMessages.h"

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
    m_content->resize(RowLeft + RowWidth + 4, qMax(1, int(open.size()) * RowStep));
    for (const STWarnMessage &alarm : open) {
        auto *row = new TMessageTitleControl(m_content, images);
        row->SetImageIndex(alarm.Kind);
        row->SetWarning(alarm.kindText(), alarm.gpsId(), alarm.tankName(), DayNumberToDateTime(alarm.Time),
                        QString::number(alarm.Serial));
        row->SetBounds(RowLeft, int(m_rows.size()) * RowStep, RowWidth, RowHeight);
        connect(row, &TMessageTitleControl::OnDoWith, this,
                [this](int action, const QString &gpsId) { DoWith(action, gpsId); });
        m_rows.append({row, alarm});
    }
    m_server = std::make_unique<TWarnMessageServer>();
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

bool TframeWarmMessageList::Report(const TRow &row, qint32 state)
{
    const STWarnMessage &a = row.alarm;
    return m_server->ReportHandled(
        MakeWarnReport(a.gpsId(), a.tankName(), a.Kind, a.kindText(), a.Time, state, LoginInfo().StationId));
}

void TframeWarmMessageList::RemoveRow(qsizetype index)
{
    // The row may be the sender of the click being handled.
    TMessageTitleControl *control = m_rows.at(index).control;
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

void TframeWarmMessageList::DoWith(int choice, const QString &gpsId)
{
    m_manager->HandleWarnMessage(gpsId, choice);
    for (qsizetype i = 0; i < m_rows.size();) {
        if (m_rows.at(i).alarm.gpsId() != gpsId) {
            ++i;
            continue;
        }
        // A failed report keeps this row and the ones after it; the server has not learnt of them.
        if (!Report(m_rows.at(i), choice))
            return;
        RemoveRow(i);
    }
    Relayout();
    m_manager->PostCount(int(m_rows.size()));
}

void TframeWarmMessageList::IgnoreAll()
{
    while (!m_rows.isEmpty()) {
        m_manager->HandleWarnMessage(m_rows.first().alarm.gpsId(), WarnIgnored);
        if (!Report(m_rows.first(), WarnIgnored)) {
            Relayout(); // no gap where the reported rows were
            return;
        }
        RemoveRow(0);
    }
    Relayout();
    m_manager->PostCount(0);
}

bool TframeWarmMessageList::event(QEvent *e)
{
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
        bar->setValue(bar->value() + (delta < 0 ? bar->singleStep() : -bar->singleStep()));
        return true;
    }
    return QScrollArea::eventFilter(watched, e);
}
