/*
 * Shows the logged-in station's record in a fixed-layout dialog and writes the edited fields back.
 * LoadStationInfo and btnOkClick each hand one server exchange to RunServerTask, and that task's
 * busy callback drives SetBusy. The read's reply fills every field and sets m_readOk, which
 * decides whether "确定" saves or reads again. ShowReadResult turns the read's outcome into the red
 * error line and the button caption, and Saved copies a saved name and city into the session and
 * notifies the main window.
 */
#include "users/ui/TfrmStationInfo.h"

#include "controls/ShowMessageUnit.h"
#include "controls/T360Button.h"
#include "net/WireText.h"
#include "platform/AppMessages.h"
#include "platform/ServerTask.h"
#include "session/Session.h"
#include "users/UserRules.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {
constexpr int LabelX = 24;
constexpr int FieldX = 150;
constexpr int FieldWidth = 190;
constexpr int RowTop = 50;
constexpr int RowStep = 34;

// Rows are 34 pixels apart starting at y 50: row 3 lands at 50 + 3 * 34 = 152.
int RowY(int row)
{
    return RowTop + row * RowStep;
}

// The right-aligned caption fills the gap left of the field column: its width is 150 - 24 - 4 =
// 122, so it ends 4 pixels before the field starts.
QLabel *Caption(QWidget *parent, const QString &text, int row)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(LabelX, RowY(row), FieldX - LabelX - 4, 26);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// Only the edit is returned. The caption and the grey hint to its right, at x 150 + 190 + 8 = 348,
// are owned by parent and never touched again.
QLineEdit *Field(QWidget *parent, const QString &caption, const QString &hint, int row)
{
    Caption(parent, caption, row);
    auto *edit = new QLineEdit(parent);
    edit->setGeometry(FieldX, RowY(row), FieldWidth, 26);
    auto *note = new QLabel(hint, parent);
    note->setGeometry(FieldX + FieldWidth + 8, RowY(row), 120, 26);
    note->setStyleSheet(QStringLiteral("color: rgb(128,128,128);"));
    return edit;
}

// This read-only value label is 120 pixels wider than an edit, since no hint sits beside it.
QLabel *Shown(QWidget *parent, const QString &caption, int row)
{
    Caption(parent, caption, row);
    auto *value = new QLabel(parent);
    value->setGeometry(FieldX, RowY(row), FieldWidth + 120, 26);
    return value;
}

void Notice(QWidget *parent, const QString &text)
{
    TfrmShowMessage::Show(parent, QStringLiteral("提示"), text, QString(), TfrmShowMessage::OkOnly);
}
} // namespace

// Rows 0 to 7 take y 50 to 288. The remark caption sits at row 8 (y 322) with its editor below it
// from 350 to 414, which leaves y 420 for the error line and 454 for the buttons in the 500-high
// dialog.
TfrmStationInfo::TfrmStationInfo(QWidget *owner)
    : TBorderlessDialog(owner, 480, 500, QStringLiteral("站点信息")), m_server(std::make_shared<TStationInfoServer>())
{
    lblStationId = Shown(this, QStringLiteral("砂浆站点ID:"), 0);
    edtStationName = Field(this, QStringLiteral("砂浆站点名称:"), QStringLiteral("不多于15个汉字"), 1);
    edtManager = Field(this, QStringLiteral("砂浆站负责人:"), QStringLiteral("不多于10个汉字"), 2);
    edtPhone = Field(this, QStringLiteral("联系电话:"), QStringLiteral("少于15位数字"), 3);
    edtCity = Field(this, QStringLiteral("所在城市:"), QStringLiteral("不多于5个汉字"), 4);
    lblOperatorId = Shown(this, QStringLiteral("所属运营商ID:"), 5);
    lblOperatorName = Shown(this, QStringLiteral("运营商名称:"), 6);
    lblOperatorPhone = Shown(this, QStringLiteral("运营商电话:"), 7);
    auto *remark = new QLabel(QStringLiteral("备注(最多50个汉字):"), this);
    remark->setGeometry(LabelX, RowY(8), 200, 26);
    memRemark = new QPlainTextEdit(this);
    memRemark->setGeometry(LabelX, RowY(8) + 28, 432, 64);

    btnOk = new T360Button(this);
    btnOk->SetCaption(QStringLiteral("确定"));
    btnOk->SetBounds(240, 454, 100, 34);
    btnExit = new T360Button(this);
    btnExit->SetCaption(QStringLiteral("退出"));
    btnExit->SetBounds(356, 454, 100, 34);
    connect(btnOk, &TDrawnControl::Click, this, [this](TDrawnControl *) { btnOkClick(); });
    connect(btnExit, &TDrawnControl::Click, this, [this](TDrawnControl *) { reject(); });
    btnOk->SetEnabled(false); // until the record was read
    lblReadError = new QLabel(this);
    lblReadError->setGeometry(LabelX, 420, 432, 24);
    lblReadError->setStyleSheet(QStringLiteral("color: rgb(200,30,30);"));
    // The error line stays hidden until ShowReadResult reports a failure. SetBusy reads its
    // visibility to decide whether the button may offer a retry.
    lblReadError->hide();
}

TfrmStationInfo::~TfrmStationInfo() = default;

void TfrmStationInfo::showEvent(QShowEvent *event)
{
    // The record is read only on the first show. Reopening keeps the fields as they were, and any
    // later read comes from the button.
    TBorderlessDialog::showEvent(event);
    if (!m_loaded)
        LoadStationInfo();
}

void TfrmStationInfo::SetBusy(bool busy)
{
    // m_busy is stored first because ShowReadResult and both click handlers consult it. While
    // m_readOk is false and the error line is hidden, as before the first reply, the button stays
    // disabled even when idle; after a failed read, the visible line enables it.
    m_busy = busy;
    // After a failed read the button retries the read.
    btnOk->SetEnabled(!busy && (m_readOk || !lblReadError->isHidden()));
}

void TfrmStationInfo::ShowReadResult(TStationInfoServer::ReadResult result)
{
    // why stays empty only for ReadOk. That emptiness both hides the error line and restores the
    // "确定" caption; the label text is set either way but shown only with a reason.
    QString why;
    switch (result) {
    case TStationInfoServer::ReadOk:
        break;
    case TStationInfoServer::NoConnection:
        why = QStringLiteral("无法连接服务器");
        break;
    case TStationInfoServer::NoReply:
        why = QStringLiteral("服务器没有应答或回复不完整");
        break;
    case TStationInfoServer::Refused:
        why = QStringLiteral("服务器没有给出本站的信息(当前登录无权读取)");
        break;
    }
    lblReadError->setText(QStringLiteral("砂浆站信息读取失败:") + why + QStringLiteral(",请点\"重试\""));
    lblReadError->setVisible(!why.isEmpty());
    btnOk->SetCaption(why.isEmpty() ? QStringLiteral("确定") : QStringLiteral("重试"));
    // The button is enabled unless an exchange runs. After a success it saves, and after a failure
    // it reads again.
    btnOk->SetEnabled(!m_busy);
}

void TfrmStationInfo::LoadStationInfo()
{
    // m_loaded is set before the busy check, so a show during an exchange queues no second read;
    // the read is then skipped rather than deferred.
    m_loaded = true;
    if (m_busy)
        return;
    // This carries the record and both outcome values from the worker to the reply handler. result
    // starts as NoReply, which stands unless QueryStationInfo writes another value.
    struct TRead
    {
        STStationInfo record{};
        bool ok = false;
        TStationInfoServer::ReadResult result = TStationInfoServer::NoReply;
    };
    // The worker captures its own shared pointer and a copy of the station ID, so it reads no
    // member of the dialog.
    std::shared_ptr<TStationInfoServer> server = m_server;
    const QString stationId = LoginInfo().StationId;
    RunServerTask<TRead>(
        this,
        [server, stationId](TaskCancel &cancel) {
            cancel.OnCancel([server] { server->Channel().Cancel(); });
            // A retry after a dropped connection makes a new one.
            if (!server->Channel().IsConnected() && !server->Channel().IsCancelled())
                server->Channel().OpenOnFirstExchange();
            TRead read;
            read.record = server->QueryStationInfo(stationId, &read.ok, &read.result);
            return read;
        },
        [this](TRead read) {
            // The fields are filled from the record even when the read failed; only m_readOk keeps
            // such a record from being sent back.
            const STStationInfo &r = read.record;
            lblStationId->setText(GetText(r.stationId));
            edtStationName->setText(GetText(r.stationName));
            edtManager->setText(GetText(r.manager));
            edtPhone->setText(GetText(r.phone));
            edtCity->setText(GetText(r.city));
            lblOperatorId->setText(GetText(r.operatorId));
            lblOperatorName->setText(GetText(r.operatorName));
            lblOperatorPhone->setText(GetText(r.operatorPhone));
            memRemark->setPlainText(GetText(r.remark));
            m_readOk = read.ok;
            ShowReadResult(read.result);
        },
        TaskOptions{[this](bool busy) { SetBusy(busy); }, QStringLiteral("砂浆站信息读取")});
}

QString TfrmStationInfo::CheckFields() const
{
    // GbkByteLength counts GBK bytes, two per Chinese character. For example, 15 characters make
    // 30 bytes and fail the > 29 test, while 14 make 28 and pass. The checks run in field order
    // and the first failure is the one reported.
    if (GbkByteLength(edtStationName->text()) > 29)
        return QStringLiteral("砂浆站名称不符合要求,须少于15个汉字");
    if (GbkByteLength(edtManager->text()) > 19)
        return QStringLiteral("砂浆站负责人的名字不符合要求,须少于10个汉字");
    if (GbkByteLength(edtPhone->text()) > 14)
        return QStringLiteral("电话不符合要求,长度不能超过14个字符");
    // Length is checked before characters, so a phone that is both too long and non-numeric
    // reports its length.
    if (!IsPhoneText(edtPhone->text()))
        return QStringLiteral("电话不符合要求,只能填数字");
    if (GbkByteLength(edtCity->text()) > 9)
        return QStringLiteral("城市名称,须少于10个汉字");
    if (GbkByteLength(memRemark->toPlainText()) > 99)
        return QStringLiteral("备注内容长度,须少于25个汉字");
    return {};
}

void TfrmStationInfo::btnOkClick()
{
    // The button is disabled during an exchange too; this return guards direct calls.
    if (m_busy)
        return;
    // Without a record read whole the fields are not the server's: sending them would blank its record.
    if (!m_readOk) {
        LoadStationInfo();
        return;
    }
    const QString refused = CheckFields();
    if (!refused.isEmpty()) {
        Notice(this, refused);
        return;
    }
    // The whole record goes back, including the read-only ID and operator labels, so the server
    // receives them exactly as they were read.
    STStationInfo r{};
    SetText(r.stationId, lblStationId->text());
    SetText(r.stationName, edtStationName->text());
    SetText(r.manager, edtManager->text());
    SetText(r.phone, edtPhone->text());
    SetText(r.city, edtCity->text());
    SetText(r.operatorId, lblOperatorId->text());
    SetText(r.operatorName, lblOperatorName->text());
    SetText(r.operatorPhone, lblOperatorPhone->text());
    SetText(r.remark, memRemark->toPlainText());
    // What was sent, not what the fields hold when the answer comes.
    const QString name = TrimControl(edtStationName->text());
    const QString city = TrimControl(edtCity->text());
    std::shared_ptr<TStationInfoServer> server = m_server;
    const QString stationId = LoginInfo().StationId;
    RunServerTask<bool>(
        this,
        [server, stationId, r](TaskCancel &cancel) {
            cancel.OnCancel([server] { server->Channel().Cancel(); });
            return server->UpdateStationInfo(stationId, r);
        },
        [this, name, city](bool ok) { Saved(ok, name, city); },
        TaskOptions{[this](bool busy) { SetBusy(busy); }, QStringLiteral("砂浆站信息保存")});
}

// Only a successful save touches the session. A failure leaves the form as typed, so the user can
// press again.
void TfrmStationInfo::Saved(bool ok, const QString &name, const QString &city)
{
    if (!ok) {
        Notice(this, QStringLiteral("站点信息更新失败!有可是网络问题或服务器在维护"));
        return;
    }
    Notice(this, QStringLiteral("站点信息更新成功!"));
    // Each session value is stored before the message that concerns it. The channel-state message
    // also carries the name itself.
    Session().StationCity = city;
    SendAppMessage(MainWindowHandle(), WM_CENTER_CITY, 0, 0);
    Session().StationName = name;
    SendAppMessage(MainWindowHandle(), WM_CHANNEL_STATE, 0, 1, Session().StationName);
}
