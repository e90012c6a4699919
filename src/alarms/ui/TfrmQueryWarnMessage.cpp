#include "alarms/ui/TfrmQueryWarnMessage.h"

#include "alarms/TWarnMessageServer.h"
#include "app/Globals.h"
#include "app/ui/ShowMessageUnit.h"
#include "controls/Pictures.h"
#include "controls/T360Button.h"
#include "net/DayNumber.h"
#include "net/WireText.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTimeEdit>

TfrmQueryWarnMessage::TfrmQueryWarnMessage(QWidget *owner)
    : TBorderlessDialog(owner, 780, 560, QStringLiteral("历史告警信息查询")),
      m_now([] { return QDateTime::currentDateTime(); }), m_kindImages(KindImageList())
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
    btnQuery = button(QStringLiteral("查询"), 450);
    btnDelete = button(QStringLiteral("删除"), 560);
    btnExit = button(QStringLiteral("退出"), 670);
    connect(btnQuery, &TDrawnControl::Click, this, [this](TDrawnControl *) { btnQueryClick(); });
    connect(btnDelete, &TDrawnControl::Click, this, [this](TDrawnControl *) { btnDeleteClick(); });
    connect(btnExit, &TDrawnControl::Click, this, [this](TDrawnControl *) { reject(); });

    m_server = std::make_unique<TWarnMessageServer>();
}

TfrmQueryWarnMessage::~TfrmQueryWarnMessage() = default;

void TfrmQueryWarnMessage::showEvent(QShowEvent *event)
{
    TBorderlessDialog::showEvent(event);
    const QDateTime now = m_now();
    dtpBeginDate->setDate(now.date());
    dtpBeginTime->setTime(QTime(0, 0, 0));
    dtpEndDate->setDate(now.date());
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
    const QTime t = dtpEndTime->time();
    return DateTimeToDayNumber(QDateTime(dtpEndDate->date(), QTime(t.hour(), t.minute(), t.second())));
}

void TfrmQueryWarnMessage::Query()
{
    const QList<STWarnMessageServer> rows = m_server->QueryHistory(BeginTime(), EndTime(), LoginInfo().StationId);
    for (const STWarnMessageServer &r : rows) {
        const int row = lvWarn->rowCount();
        lvWarn->insertRow(row);
        auto *id = new QTableWidgetItem(QString::number(qint32(r.recordId)));
        const int picture = qint32(r.kind) - 3;
        if (picture >= 0 && picture < m_kindImages.size())
            id->setIcon(QIcon(QPixmap::fromImage(m_kindImages.at(picture))));
        lvWarn->setItem(row, 0, id);
        lvWarn->setItem(row, 1, new QTableWidgetItem(GetText(r.gpsId)));
        lvWarn->setItem(row, 2, new QTableWidgetItem(GetText(r.tankName)));
        lvWarn->setItem(row, 3, new QTableWidgetItem(GetText(r.kindText)));
        lvWarn->setItem(row, 4, new QTableWidgetItem(FormatDayNumber(double(r.raisedAt), u"yyyy-MM-dd HH:mm:ss")));
        lvWarn->setItem(row, 5,
                        new QTableWidgetItem(qint32(r.state) == 1 ? QStringLiteral("忽略") : QStringLiteral("屏蔽")));
    }
}

void TfrmQueryWarnMessage::btnQueryClick()
{
    m_server = std::make_unique<TWarnMessageServer>();
    lvWarn->setRowCount(0);
    Query();
}

void TfrmQueryWarnMessage::btnDeleteClick()
{
    if (TfrmShowMessage::Show(this, QStringLiteral("提示"), QStringLiteral("您要删除当前显示的告警记录吗?")) !=
        TfrmShowMessage::mrOk)
        return;
    m_server = std::make_unique<TWarnMessageServer>();
    // The range now in the pickers, which may differ from the rows shown.
    if (m_server->DeleteHistory(BeginTime(), EndTime(), LoginInfo().StationId) > 0)
        lvWarn->setRowCount(0);
}
