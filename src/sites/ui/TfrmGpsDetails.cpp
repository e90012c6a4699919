/*
 * Shows every known value for one tank in a borderless dialog, lets its name, material, grade,
 * alarm threshold, SIM number and remark be edited, and on request looks up the address of its map
 * position. The constructor builds two columns of read-only labels and a block of edits. Fill then
 * writes them from the tank node and keeps the map longitude and latitude in m_lng and m_lat. Save
 * validates, asks for confirmation and runs the server update plus the local copy on a worker,
 * while LookupAddress runs the map query on another. m_saving and m_lookupRunning each allow only
 * one such task at a time.
 */
#include "sites/ui/TfrmGpsDetails.h"

#include "controls/Fonts.h"
#include "controls/ShowMessageUnit.h"
#include "controls/T360Button.h"
#include "forecast/ui/ForecastUi.h"
#include "map/TBDCoord.h"
#include "net/DayNumber.h"
#include "net/ServerAddress.h"
#include "platform/ServerTask.h"
#include "session/Session.h"
#include "sites/SiteLimits.h"
#include "sites/SiteTasks.h"
#include "sites/TankDetails.h"
#include "sites/ui/SiteUi.h"
#include "sync/TTankInfoServer.h"
#include "tree/TTreeViewManageUnit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
// Read-only rows are RowH apart from FirstRow: row 7 sits at 84 + 7 * 30 = 294, and the address
// line on row 8 sits at 324.
constexpr int RowH = 30, FirstRow = 84;

// Caption at x, value label right of it; unit (if any) after the value.
QLabel *Field(QWidget *w, const QString &caption, int x, int row, int captionW, int valueW, const QString &unit = {})
{
    // Caption, value and unit share one row y; the value begins where the caption ends, so x 30
    // with caption width 80 puts the value at 110.
    const int y = FirstRow + row * RowH;
    PlaceLabel(w, caption, QRect(x, y, captionW, 22));
    QLabel *value = PlaceLabel(w, QString(), QRect(x + captionW, y, valueW, 22));
    // Only weight and voltage pass a unit; the other fields get just a caption and a value.
    if (!unit.isEmpty())
        PlaceLabel(w, unit, QRect(x + captionW + valueW, y, 30, 22));
    return value;
}
} // namespace

// m_server and m_coord are shared_ptrs, so copies captured by workers keep them alive; the map
// client is built from the configured host and key.
TfrmGpsDetails::TfrmGpsDetails(QWidget *owner, SingleNode *tank, QStandardItem *tankNode, TTreeManage &tree)
    : TBorderlessDialog(owner, 660, 556, QStringLiteral("设备详情")), m_tank(tank), m_node(tankNode), m_tree(tree),
      m_server(std::make_shared<TTankInfoServer>()),
      m_coord(std::make_shared<TBDCoord>(ServerConfig().MapServiceHost, ServerConfig().MapServiceKey))
{
    QLabel *heading = PlaceLabel(this, QStringLiteral("砂浆罐详细信息"), QRect(0, 44, 660, 28), 16);
    heading->setAlignment(Qt::AlignCenter);

    // Two columns at x 30 and x 330, each filling rows 0 to 7.
    lblGpsId = Field(this, QStringLiteral("GPSID:"), 30, 0, 80, 190);
    lblLng = Field(this, QStringLiteral("GPS经度:"), 30, 1, 80, 190);
    lblLat = Field(this, QStringLiteral("纬度:"), 30, 2, 80, 190);
    lblWeight = Field(this, QStringLiteral("重   量:"), 30, 3, 80, 120, QStringLiteral("kg"));
    lblVoltage = Field(this, QStringLiteral("电压:"), 30, 4, 80, 120, QStringLiteral("mV"));
    lblDataTime = Field(this, QStringLiteral("数据时间:"), 30, 5, 80, 190);
    lblSignal = Field(this, QStringLiteral("信号:"), 30, 6, 80, 190);
    lblLock = Field(this, QStringLiteral("锁键:"), 30, 7, 80, 190);

    lblDataId = Field(this, QStringLiteral("数据ID:"), 330, 0, 110, 190);
    lblTankGpsId = Field(this, QStringLiteral("GPSID:"), 330, 1, 110, 190);
    lblService = Field(this, QStringLiteral("服务状态:"), 330, 2, 110, 190);
    lblFirstOnline = Field(this, QStringLiteral("首次通电时间:"), 330, 3, 110, 190);
    lblExpiry = Field(this, QStringLiteral("到期时间:"), 330, 4, 110, 190);
    lblSiteName = Field(this, QStringLiteral("工地名称:"), 330, 5, 110, 190);
    lblDeviceState = Field(this, QStringLiteral("设备状态:"), 330, 6, 110, 190);
    lblForecast = Field(this, QStringLiteral("预计缺料:"), 330, 7, 110, 190);

    lblAddress = PlaceLabel(this, QStringLiteral("地理位置: "), QRect(30, FirstRow + 8 * RowH, 520, 22));
    // The lookup button hides itself when clicked and comes back at each showing, so there is one
    // lookup per showing.
    btnLookup = new QPushButton(QStringLiteral("查看"), this);
    btnLookup->setGeometry(560, FirstRow + 8 * RowH - 2, 70, 26);
    btnLookup->setFont(UiFont(13));
    connect(btnLookup, &QPushButton::clicked, this, &TfrmGpsDetails::LookupAddress);

    // The edit block starts 12 pixels below the address row and its rows are 36 apart, so the
    // threshold row is at editTop + 36 and its Kg unit shares that y.
    const int editTop = FirstRow + 9 * RowH + 12;
    // Places a caption 80 wide and an edit right after it, and returns the edit.
    auto edit = [this, editTop](const QString &caption, int x, int row, int width) {
        PlaceLabel(this, caption, QRect(x, editTop + row * 36, 80, 24));
        return PlaceEdit(this, QRect(x + 80, editTop + row * 36, width, 24));
    };
    edtTankName = edit(QStringLiteral("砂浆罐名:"), 30, 0, 190);
    edtMaterial = edit(QStringLiteral("物料名:"), 330, 0, 190);
    edtMaterialGrade = edit(QStringLiteral("规格:"), 30, 1, 190);
    edtThreshold = edit(QStringLiteral("余量报警:"), 330, 1, 160);
    PlaceLabel(this, QStringLiteral("Kg"), QRect(575, editTop + 36, 30, 24));
    edtSim = edit(QStringLiteral("SIM卡号:"), 30, 2, 190);
    // Only the three text fields carry the length tooltip; threshold and SIM have none.
    for (QLineEdit *e : {edtTankName, edtMaterial, edtMaterialGrade})
        e->setToolTip(QStringLiteral("不多于10个汉字"));
    PlaceLabel(this, QStringLiteral("备注:"), QRect(330, editTop + 72, 80, 24));
    memRemark = new QPlainTextEdit(this);
    memRemark->setGeometry(410, editTop + 72, 220, 50);
    memRemark->setFont(UiFont(13));

    btnSave = PlaceButton(this, QStringLiteral("保存"), QRect(190, 510, 100, 28));
    btnExit = PlaceButton(this, QStringLiteral("退出"), QRect(370, 510, 100, 28));
    connect(btnSave, &TDrawnControl::Click, this, [this] { Save(); });
    connect(btnExit, &TDrawnControl::Click, this, &TfrmGpsDetails::reject);
    // Fill runs once all the widgets it writes into exist.
    Fill();
}

TfrmGpsDetails::~TfrmGpsDetails() = default;

// Each showing resets the address line and brings the lookup button back, so an address from an
// earlier showing does not stay on screen.
void TfrmGpsDetails::showEvent(QShowEvent *event)
{
    TBorderlessDialog::showEvent(event);
    btnLookup->show();
    lblAddress->setText(QStringLiteral("地理位置: "));
}

// The texts come from MakeTankDetailsTexts with today's day number, so time-based texts are
// reckoned against the moment Fill runs.
void TfrmGpsDetails::Fill()
{
    // With no tank node nothing is written, and m_lng and m_lat stay empty.
    if (!m_tank)
        return;
    const STTankDetailsTexts t = MakeTankDetailsTexts(*m_tank, NowDayNumber());
    lblGpsId->setText(t.GpsId);
    lblLng->setText(t.Lng);
    lblLat->setText(t.Lat);
    lblWeight->setText(t.Weight);
    lblVoltage->setText(t.Voltage);
    lblDataTime->setText(t.DataTime);
    lblSignal->setText(t.Signal);
    lblLock->setText(t.Lock);
    lblDataId->setText(t.DataId);
    lblTankGpsId->setText(t.TankGpsId);
    lblService->setText(t.Service);
    lblFirstOnline->setText(t.FirstOnline);
    lblExpiry->setText(t.Expiry);
    lblSiteName->setText(t.SiteName);
    lblDeviceState->setText(t.DeviceState);
    // The forecast needs realtime data; without it the line stays empty.
    lblForecast->setText(m_tank->Realtime ? ForecastTextFor(GetTrimmed(m_tank->Realtime->gpsId)) : QString());
    edtTankName->setText(t.TankName);
    edtMaterial->setText(t.Material);
    edtMaterialGrade->setText(t.MaterialGrade);
    memRemark->setPlainText(t.Remark);
    edtThreshold->setText(t.Threshold);
    edtSim->setText(t.Sim);
    // The map position comes from the station's tank list by the node's GPS id, not from the node;
    // if no tank matches, the coordinates keep their earlier values, which are empty on a first
    // fill.
    if (const TStationTank *tank = m_tree.Station().Tank(TTreeManage::GpsIdOf(m_node))) {
        m_lng = tank->MapLng;
        m_lat = tank->MapLat;
    }
}

// Shows a refusal with a fixed title line and the given detail as its second text.
void TfrmGpsDetails::Refuse(const QString &second)
{
    TfrmShowMessage::Show(this, QStringLiteral("提示"), QStringLiteral("更新砂浆罐信息时,发现数据不合格"), second,
                          TfrmShowMessage::OkOnly);
}

// Checks run in order: text lengths, then the threshold as a whole number, then its sign, then a
// confirmation. Each failure returns false with nothing sent. After that it starts the worker and
// returns true.
bool TfrmGpsDetails::Save()
{
    if (m_saving)
        return false;
    const QList<STByteRule> rules = TankDetailsRules(edtTankName->text(), edtMaterial->text(), edtMaterialGrade->text(),
                                                     memRemark->toPlainText(), edtSim->text());
    // Index of the first rule the texts break, or a negative value when all fit.
    const int bad = FirstTooLong(rules);
    if (bad >= 0) {
        Refuse(rules.at(bad).Message);
        return false;
    }
    // The local copy needs a whole number; anything else would be sent as some other value.
    const std::optional<qint32> threshold = WholeNumber(edtThreshold->text());
    // An empty optional means the text was not accepted as a whole number.
    if (!threshold) {
        Refuse(QStringLiteral("余量报警值必须是整数(单位Kg)"));
        return false;
    }
    // A weight below zero never comes, so such a threshold would silence the tank's shortage alarm.
    if (*threshold < 0) {
        Refuse(QStringLiteral("余量报警值不能小于0(单位Kg)"));
        return false;
    }
    // Any answer but OK in the confirmation ends the save here, with nothing sent.
    if (TfrmShowMessage::Show(this, QStringLiteral("提示"), QStringLiteral("要更新砂浆罐信息吗?")) !=
        TfrmShowMessage::mrOk)
        return false;
    STTankInput in;
    // The data id is read back from the label Fill wrote.
    in.DataId = lblDataId->text().toInt();
    in.TankName = edtTankName->text();
    in.Material = edtMaterial->text();
    in.MaterialGrade = edtMaterialGrade->text();
    in.Remark = memRemark->toPlainText();
    in.Sim = edtSim->text();
    in.Threshold = *threshold;
    // request is what the server receives; in is captured as well, so the same values can be
    // copied into the local record.
    const STTankInfoUpdate request = BuildTankUpdate(in);
    // The tank record is found again by its key on the worker: the window holds no pointer there.
    const QString key = m_tank && m_tank->Tank ? GetText(m_tank->Tank->gpsId) : QString();
    const std::shared_ptr<TTankInfoServer> server = m_server;
    TTreeManage *tree = &m_tree;
    // Set just before the task starts, so a second Save is refused by the check at the top.
    m_saving = true;
    RunServerTask<bool>(
        this,
        [server, tree, request, in, key](TaskCancel &cancel) {
            // Cancelling the task cancels the channel, so a blocked exchange ends.
            cancel.OnCancel([server] { server->Channel().Cancel(); });
            ReconnectOnNextExchange(server->Channel());
            // A refused update returns before the local write.
            if (!server->UpdateTankInfo(request))
                return false;
            // Under the records lock the tank is found by key; if none matches, the copy is
            // skipped and the task still reports acceptance.
            return WriteRecordsLocked(cancel, [tree, &in, &key] {
                if (STTankInfo *held = tree->Data().GpsServer().FindTank(key))
                    CopyTankUpdate(*held, in);
            });
        },
        [this](bool accepted) {
            // Cleared before any dialog, so another save is possible after either outcome.
            m_saving = false;
            if (accepted) {
                TfrmShowMessage::Show(this, QStringLiteral("提示"), QStringLiteral("砂浆罐信息更新成功!"), {},
                                      TfrmShowMessage::OkOnly);
                // The node's display is refreshed only after an accepted save.
                ShowTankUpdate(m_tree, m_node);
            }
            emit SaveFinished(accepted);
        },
        TaskOptions{DisableWhileBusy(btnSave), QStringLiteral("砂浆罐详情保存")});
    return true;
}

void TfrmGpsDetails::LookupAddress()
{
    // The button hides even when a lookup is already running, so a repeated click cannot start
    // another.
    btnLookup->hide();
    // One lookup at a time; only the reply handler clears the flag.
    if (m_lookupRunning)
        return;
    m_lookupRunning = true;
    // The map service may take its whole time-out; the window keeps working meanwhile.
    const std::shared_ptr<TBDCoord> coord = m_coord;
    // The position is copied from m_lng and m_lat as they stand now; a later Fill does not change
    // a lookup that is already running.
    const STCoord position{m_lng, m_lat};
    RunServerTask<QString>(
        this,
        [coord, position](TaskCancel &cancel) {
            // Closing the window cancels the task; the lookup then closes its connection at once.
            return coord->LookupAddress(position, [&cancel] { return cancel.IsCancelled(); });
        },
        [this](QString address) {
            m_lookupRunning = false;
            // The reply is appended to the fixed caption exactly as it comes back.
            lblAddress->setText(QStringLiteral("地理位置: ") + address);
        },
        TaskOptions{{}, QStringLiteral("地址查询")});
}
