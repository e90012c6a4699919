/*
 * A dialog that reads the station's alarm history for a time range into a six-column table and
 * deletes it. When it is first shown, it picks the span from midnight to now and queries at once.
 * The query and the delete each run as a server task, and the busy state of that task disables
 * both buttons. m_shown records the range of the rows on show and whether they arrived in full.
 * The delete uses that range rather than the pickers, and refuses a partial list. The query and
 * delete buttons each start from a fresh server object.
 */
#include "alarms/ui/TfrmQueryWarnMessage.h"

#include "alarms/TWarnMessageServer.h"
#include "controls/Pictures.h"
#include "controls/ShowMessageUnit.h"
#include "controls/T360Button.h"
#include "net/DayNumber.h"
#include "net/TSocketClientTool.h"
#include "net/WireText.h"
#include "platform/Now.h"
#include "platform/ServerTask.h"
#include "session/Session.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTimeEdit>

TfrmQueryWarnMessage::TfrmQueryWarnMessage(QWidget *owner)
    : TBorderlessDialog(owner, 780, 560, QStringLiteral("历史告警信息查询")), m_kindImages(KindImageList())
{
    auto *lblFrom = new QLabel(QStringLiteral("告警时间:从"), this);
    lblFrom->setGeometry(12, 46, 80, 24);
    dtpBeginDate = new QDateEdit(this);
    dtpBeginDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpBeginDate->setCalendarPopup(true);
    dtpBeginDate->setGeometry(92, 46, 110, 24);
    dtpBeginTime = new QTimeEdit(this);
    dtpBeginTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    dtpBeginTime->setGeometry(206, 46, 90, 24);
    auto *lblTo = new QLabel(QStringLiteral("到"), this);
    lblTo->setGeometry(304, 46, 20, 24);
    dtpEndDate = new QDateEdit(this);
    dtpEndDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpEndDate->setCalendarPopup(true);
    dtpEndDate->setGeometry(326, 46, 110, 24);
    dtpEndTime = new QTimeEdit(this);
    dtpEndTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    dtpEndTime->setGeometry(440, 46, 90, 24);

    lvWarn = new QTableWidget(0, 6, this);
    lvWarn->setGeometry(10, 80, 760, 420);
    lvWarn->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("GPSID"), QStringLiteral("砂浆罐名"),
                                       QStringLiteral("告警类型"), QStringLiteral("告警时间"),
                                       QStringLiteral("处理方式")});
    // The widths add up to 748 px, inside the 760 px table.
    const int widths[] = {100, 100, 100, 100, 150, 198};
    for (int i = 0; i < 6; ++i)
        lvWarn->setColumnWidth(i, widths[i]);
    lvWarn->verticalHeader()->hide();
    lvWarn->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvWarn->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvWarn->setShowGrid(true);
    lvWarn->setIconSize(QSize(16, 16));

    auto button = [this](const QString &caption, int left) {
        auto *b = new T360Button(this);
        b->SetCaption(caption);
        b->SetBounds(left, 512, 100, 36);
        return b;
    };
    // The three buttons share one row, 110 px apart.
    btnQuery = button(QStringLiteral("查询"), 450);
    btnDelete = button(QStringLiteral("删除"), 560);
    btnExit = button(QStringLiteral("退出"), 670);
    connect(btnQuery, &TDrawnControl::Click, this, [this](TDrawnControl *) { btnQueryClick(); });
    connect(btnDelete, &TDrawnControl::Click, this, [this](TDrawnControl *) { btnDeleteClick(); });
    connect(btnExit, &TDrawnControl::Click, this, [this](TDrawnControl *) { reject(); });

    // This first server object serves the query made when the dialog first opens.
    m_server = std::make_shared<TWarnMessageServer>();
}

TfrmQueryWarnMessage::~TfrmQueryWarnMessage() = default;

void TfrmQueryWarnMessage::showEvent(QShowEvent *event)
{
    TBorderlessDialog::showEvent(event);
    // Shown again (restored, brought back): the rows and the pickers stay as the user left them.
    if (m_opened)
        return;
    // The flag is set before the query, so later show events do nothing.
    m_opened = true;
    const QDateTime now = Now();
    dtpBeginDate->setDate(now.date());
    dtpBeginTime->setTime(QTime(0, 0, 0));
    dtpEndDate->setDate(now.date());
    // The milliseconds are dropped, so the end matches what the picker shows.
    dtpEndTime->setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    Query();
}

// To whole seconds, as the pickers show them.
double TfrmQueryWarnMessage::BeginTime() const
{
    const QTime t = dtpBeginTime->time();
    return DateTimeToDayNumber(QDateTime(dtpBeginDate->date(), QTime(t.hour(), t.minute(), t.second())));
}

double TfrmQueryWarnMessage::EndTime() const
{
    // Like BeginTime, this ignores milliseconds.
    const QTime t = dtpEndTime->time();
    return DateTimeToDayNumber(QDateTime(dtpEndDate->date(), QTime(t.hour(), t.minute(), t.second())));
}

void TfrmQueryWarnMessage::SetBusy(bool busy)
{
    m_busy = busy;
    // Only the query and delete buttons are disabled. Exit stays usable while a task runs.
    btnQuery->SetEnabled(!busy);
    btnDelete->SetEnabled(!busy);
}

void TfrmQueryWarnMessage::Query()
{
    if (m_busy)
        return;
    struct TQueried
    {
        QList<STWarnMessageServer> rows;
        TWarnHistoryOutcome outcome;
    };
    // The range is taken when the request is made. m_shown then records what was sent, even if the
    // pickers move during the query.
    const double begin = BeginTime();
    const double end = EndTime();
    std::shared_ptr<TWarnMessageServer> server = m_server;
    const QString stationId = LoginInfo().StationId;
    // The busy callback of the task options turns the buttons off and on around the request.
    RunServerTask<TQueried>(
        this,
        [server, begin, end, stationId](TaskCancel &cancel) {
            cancel.OnCancel([server] { server->Channel().Cancel(); });
            TQueried queried;
            queried.rows = server->QueryHistory(begin, end, stationId, &queried.outcome);
            return queried;
        },
        [this, begin, end](TQueried queried) {
            // A failed request gives an empty list and an incomplete outcome, so the table is
            // cleared and the delete is refused.
            ShowRows(queried.rows);
            // valid is set after every query that finishes, even one that found no rows.
            m_shown = TRange{true, queried.outcome.complete, begin, end};
        },
        TaskOptions{[this](bool busy) { SetBusy(busy); }, QStringLiteral("历史告警查询")});
}

void TfrmQueryWarnMessage::ShowRows(const QList<STWarnMessageServer> &rows)
{
    lvWarn->setRowCount(0);
    for (const STWarnMessageServer &r : rows) {
        const int row = lvWarn->rowCount();
        lvWarn->insertRow(row);
        auto *id = new QTableWidgetItem(QString::number(qint32(r.recordId)));
        // The images start at kind 3: kind 5 takes image 2. A kind without an image shows no icon.
        const int picture = qint32(r.kind) - 3;
        if (picture >= 0 && picture < m_kindImages.size())
            id->setIcon(QIcon(QPixmap::fromImage(m_kindImages.at(picture))));
        lvWarn->setItem(row, 0, id);
        lvWarn->setItem(row, 1, new QTableWidgetItem(GetText(r.gpsId)));
        lvWarn->setItem(row, 2, new QTableWidgetItem(GetText(r.tankName)));
        lvWarn->setItem(row, 3, new QTableWidgetItem(GetText(r.kindText)));
        // The raise time is shown to the second, as the pickers show the range.
        lvWarn->setItem(row, 4, new QTableWidgetItem(FormatDayNumber(double(r.raisedAt), u"yyyy-MM-dd HH:mm:ss")));
        lvWarn->setItem(row, 5,
                        new QTableWidgetItem(qint32(r.state) == 1 ? QStringLiteral("忽略") : QStringLiteral("屏蔽")));
    }
}

void TfrmQueryWarnMessage::btnQueryClick()
{
    if (m_busy)
        return;
    // Each click gets a new server object and so a new connection. The previous object lives on
    // only while a task still holds it.
    m_server = std::make_shared<TWarnMessageServer>();
    Query();
}

void TfrmQueryWarnMessage::btnDeleteClick()
{
    // Only rows the user sees can be deleted, and only by the range they were read for: the pickers may
    // have moved since.
    if (m_busy || !m_shown.valid || lvWarn->rowCount() == 0)
        return;
    // An incomplete list, whether capped, cut short or failed, would delete records the user never
    // saw over the same range.
    if (!m_shown.complete) {
        TfrmShowMessage::Show(this, QStringLiteral("提示"),
                              QStringLiteral("当前显示的告警记录不完整,不能删除,请缩小时间范围后重新查询"), QString(),
                              TfrmShowMessage::OkOnly);
        return;
    }
    // Busy is checked again after the question, since the state may have changed while the dialog
    // waited for the answer.
    if (TfrmShowMessage::Show(this, QStringLiteral("提示"), QStringLiteral("您要删除当前显示的告警记录吗?")) !=
            TfrmShowMessage::mrOk ||
        m_busy)
        return;
    m_server = std::make_shared<TWarnMessageServer>();
    std::shared_ptr<TWarnMessageServer> server = m_server;
    const double begin = m_shown.begin;
    const double end = m_shown.end;
    const QString stationId = LoginInfo().StationId;
    RunServerTask<qint32>(
        this,
        [server, begin, end, stationId](TaskCancel &cancel) {
            cancel.OnCancel([server] { server->Channel().Cancel(); });
            // The stored range is sent, not the pickers, so the server deletes the span whose rows
            // are on show.
            return server->DeleteHistory(begin, end, stationId);
        },
        [this](qint32 deleted) {
            if (deleted > 0) {
                // The table is cleared but m_shown stays, so a second delete returns at once
                // because the table has no rows.
                lvWarn->setRowCount(0);
                TfrmShowMessage::Show(this, QStringLiteral("提示"),
                                      QStringLiteral("告警记录删除完成,共删除%1条!").arg(deleted), QString(),
                                      TfrmShowMessage::OkOnly);
            } else {
                // A count of 0 also covers a request that could not be sent, so the message names
                // both causes.
                TfrmShowMessage::Show(this, QStringLiteral("提示"), QStringLiteral("告警记录删除失败!"),
                                      QStringLiteral("服务器没有删除任何记录,有可能是网络问题或没有删除权限"),
                                      TfrmShowMessage::OkOnly);
            }
        },
        TaskOptions{[this](bool busy) { SetBusy(busy); }, QStringLiteral("历史告警删除")});
}
