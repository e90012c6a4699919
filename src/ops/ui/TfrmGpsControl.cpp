/*
 * A dialog for one GPS instrument, with a command tab whose five panels show one at a time and a
 * log tab that lists the station's operation log. Each Send button checks its input and shows a
 * green or red message. It then queues the instrument frame and an operation record as jobs on the
 * single instrument thread, and each job builds its own TControlCode connection. A job's
 * completion is handed by PostCall to the application object. It runs only while the dialog still
 * exists, lowers m_pending and gets the job's result through shared pointers.
 */
#include "ops/ui/TfrmGpsControl.h"

#include "controls/MessageBoxes.h"
#include "controls/T360Button.h"
#include "net/WireText.h"
#include "ops/InstrumentFrame.h"
#include "ops/TControlCode.h"
#include "platform/Handover.h"
#include "session/Session.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTabWidget>
#include <memory>

// Red marks refused input; green marks a command that has been queued.
const QColor TfrmGpsControl::MessageRed{255, 0, 0};
const QColor TfrmGpsControl::MessageGreen{0, 128, 0};

namespace {

// The text is built once on first use and shared by every page.
const QString &OkText()
{
    static const QString text = QStringLiteral("发送完成!");
    return text;
}

const QString &BadInputText()
{
    static const QString text = QStringLiteral("输入数据不符合要求!");
    return text;
}

// The sensor kinds of the free calibration: a load column, or a bending beam between two supports.
QPixmap SensorPicture(bool column)
{
    // The picture is drawn at run time in the 120 by 90 size of the label that shows it. The
    // transparent fill keeps the dialog's background around the shape.
    QPixmap pm(120, 90);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor steel(0x8A, 0x9B, 0xA8);
    const QColor dark(0x4A, 0x5A, 0x66);
    p.setPen(QPen(dark, 1.5));
    // The column is an upright rounded body with a cap and a base plate. Otherwise the drawing is
    // a beam resting on two blocks with a load point above it.
    if (column) {
        p.setBrush(steel);
        p.drawRoundedRect(QRectF(45, 18, 30, 56), 4, 4);
        p.setBrush(dark);
        p.drawEllipse(QRectF(52, 8, 16, 12));
        p.drawRect(QRectF(35, 74, 50, 8));
    } else {
        p.setBrush(dark);
        p.drawRect(QRectF(10, 60, 16, 20));
        p.drawRect(QRectF(94, 60, 16, 20));
        p.setBrush(steel);
        p.drawRoundedRect(QRectF(8, 44, 104, 16), 3, 3);
        p.setBrush(dark);
        p.drawEllipse(QRectF(54, 30, 12, 14));
    }
    return pm;
}

QLabel *NewLabel(QWidget *parent, const QString &text, int x, int y, int w, int h)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(x, y, w, h);
    return label;
}

QLineEdit *NewEdit(QWidget *parent, const QString &text, int x, int y, int w)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setGeometry(x, y, w, 26);
    return edit;
}

T360Button *NewButton(QWidget *parent, const QString &caption, int x, int y, int w, int h = 30)
{
    // These buttons are drawn controls sized with SetBounds, and their clicks arrive as
    // TDrawnControl::Click.
    auto *button = new T360Button(parent);
    button->SetCaption(caption);
    button->SetBounds(x, y, w, h);
    return button;
}

QGroupBox *NewGroup(QWidget *parent, const QString &title, int x, int y, int w, int h)
{
    auto *group = new QGroupBox(title, parent);
    group->setGeometry(x, y, w, h);
    return group;
}
} // namespace

// The page is clamped into range, so a page above it shows the last panel and a negative one shows
// the first.
TfrmGpsControl::TfrmGpsControl(QWidget *owner, int page, const QString &gpsId, const QString &tankName)
    : TBorderlessDialog(owner, 620, 470, PageTitle(page)), m_page(qBound(0, page, PageCount - 1))
{
    SetText(m_gpsId, gpsId);
    SetText(m_tankName, tankName);

    pgcControl = new QTabWidget(this);
    pgcControl->setGeometry(10, 42, 600, 374);
    tsCommand = new QWidget;
    tsLog = new QWidget;
    pgcControl->addTab(tsCommand, QStringLiteral("控制指令"));
    pgcControl->addTab(tsLog, QStringLiteral("操作日志"));

    // The panels must be built before the click connections below, because those connections read
    // the button pointers these calls set.
    BuildCalibrationPage(NewPage(PageCalibration, false));
    BuildZeroPage(NewPage(PageZero, true));
    BuildRangePage(NewPage(PageRange, false));
    BuildRestorePage(NewPage(PageRestore, true));
    BuildKeyboardPage(NewPage(PageKeyboard, true));
    // Every panel is built, but only the chosen one is visible, and ShowMessage writes to that
    // panel's message label.
    for (int i = 0; i < PageCount; ++i)
        pnlPages[i]->setVisible(i == m_page);

    memoLog = new QPlainTextEdit(tsLog);
    memoLog->setGeometry(6, 6, 582, 330);
    memoLog->setReadOnly(true);

    btnExit = NewButton(this, QStringLiteral("退出"), 510, 426, 100, 34);

    // Tab 1 is the log tab. It is queried again each time it is chosen, so it shows the log as of
    // the last switch.
    connect(pgcControl, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1)
            ShowOperationLog();
    });
    connect(btnExit, &TDrawnControl::Click, this, [this](TDrawnControl *) { reject(); });
    // Binds a button to a handler member; the control passed by Click is ignored.
    auto onClick = [this](T360Button *button, void (TfrmGpsControl::*handler)()) {
        connect(button, &TDrawnControl::Click, this, [this, handler](TDrawnControl *) { (this->*handler)(); });
    };
    onClick(btnCalibrate, &TfrmGpsControl::btnCalibrateClick);
    onClick(btnFreeCalibrate, &TfrmGpsControl::btnFreeCalibrateClick);
    onClick(btnZero, &TfrmGpsControl::btnZeroClick);
    onClick(btnZeroRange, &TfrmGpsControl::btnZeroRangeClick);
    onClick(btnFullRange, &TfrmGpsControl::btnFullRangeClick);
    onClick(btnEmptyWeight, &TfrmGpsControl::btnEmptyWeightClick);
    onClick(btnRestore, &TfrmGpsControl::btnRestoreClick);
    onClick(btnLock, &TfrmGpsControl::btnLockClick);
    onClick(btnUnlock, &TfrmGpsControl::btnUnlockClick);
    onClick(btnReadState, &TfrmGpsControl::btnReadStateClick);
    onClick(btnLockAll, &TfrmGpsControl::btnLockAllClick);
}

QString TfrmGpsControl::PageTitle(int page)
{
    switch (page) {
    case PageCalibration:
        return QStringLiteral("GPS云服务指令--标定/免标定");
    case PageZero:
        return QStringLiteral("GPS云服务指令--重量置零");
    case PageRange:
        return QStringLiteral("GPS云服务指令--满量程/空罐重量");
    case PageRestore:
        return QStringLiteral("GPS云服务指令--M47参数还原");
    case PageKeyboard:
        return QStringLiteral("GPS云服务指令--锁键盘");
    default:
        return {};
    }
}

QWidget *TfrmGpsControl::NewPage(int index, bool withTankName)
{
    // Each panel covers the command tab and carries the GPS ID line, the tank name where asked,
    // and a bold message line at the bottom.
    auto *page = new QWidget(tsCommand);
    page->setGeometry(0, 0, 594, 342);
    NewLabel(page, QStringLiteral("GPS ID:"), 20, 10, 60, 24);
    lblGpsIds[index] = NewLabel(page, GetTrimmed(m_gpsId), 80, 10, 150, 24);
    if (withTankName) {
        NewLabel(page, QStringLiteral("罐名称:"), 250, 10, 60, 24);
        const QString name = GetTrimmed(m_tankName);
        // A tank name that is blank after trimming spaces and control characters shows as 未命名.
        lblTankNames[index] = NewLabel(page, name.isEmpty() ? QStringLiteral("未命名") : name, 310, 10, 260, 24);
    }
    lblMessages[index] = NewLabel(page, QString(), 20, 306, 560, 26);
    QFont bold = lblMessages[index]->font();
    bold.setBold(true);
    lblMessages[index]->setFont(bold);
    pnlPages[index] = page;
    return page;
}

void TfrmGpsControl::BuildCalibrationPage(QWidget *page)
{
    QGroupBox *calibrate = NewGroup(page, QStringLiteral("标定"), 10, 40, 574, 66);
    NewLabel(calibrate, QStringLiteral("当前罐内料重(kg):"), 16, 28, 140, 24);
    edtCalibrateWeight = NewEdit(calibrate, QString(), 160, 26, 140);
    btnCalibrate = NewButton(calibrate, QStringLiteral("发送"), 470, 24, 84);

    QGroupBox *free = NewGroup(page, QStringLiteral("免标定参数"), 10, 114, 574, 186);
    rbColumnSensor = new QRadioButton(QStringLiteral("BTY-C柱式传感器"), free);
    rbColumnSensor->setGeometry(16, 26, 160, 22);
    // The column sensor starts checked and SensorChanged runs once at the end, so the picture is
    // there before any toggle.
    rbColumnSensor->setChecked(true);
    rbBridgeSensor = new QRadioButton(QStringLiteral("QS桥式传感器"), free);
    rbBridgeSensor->setGeometry(190, 26, 150, 22);
    imgSensor = NewLabel(free, QString(), 350, 22, 120, 90);
    NewLabel(free, QStringLiteral("传感器灵敏度:"), 16, 60, 140, 24);
    edtSensitivity = NewEdit(free, QStringLiteral("2.0000"), 160, 58, 140);
    NewLabel(free, QStringLiteral("传感器总量程(kg):"), 16, 94, 140, 24);
    edtTotalRange = NewEdit(free, QStringLiteral("80000"), 160, 92, 140);
    btnFreeCalibrate = NewButton(free, QStringLiteral("发送"), 470, 90, 84);
    QLabel *hint = NewLabel(
        free, QStringLiteral("提示：免标定中传感器总量程默认80000kg,如果只接一只传感器,则传感器总量程为20000kg"), 16,
        128, 540, 48);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: rgb(48,133,197);"));
    // toggled fires on the column button both when it is checked and when it is unchecked. Because
    // the two radio buttons exclude each other, this one connection covers a switch in either
    // direction.
    connect(rbColumnSensor, &QRadioButton::toggled, this, [this](bool) { SensorChanged(); });
    SensorChanged();
}

void TfrmGpsControl::BuildZeroPage(QWidget *page)
{
    btnZero = NewButton(page, QStringLiteral("重量置零"), 20, 50, 140, 36);
    QGroupBox *range = NewGroup(page, QStringLiteral("修改置零范围(默认30%)"), 10, 110, 574, 70);
    NewLabel(range, QStringLiteral("置零范围(%6~100%):"), 16, 30, 150, 24);
    edtZeroRange = NewEdit(range, QStringLiteral("30"), 170, 28, 140);
    btnZeroRange = NewButton(range, QStringLiteral("发送"), 470, 26, 84);
}

void TfrmGpsControl::BuildRangePage(QWidget *page)
{
    QGroupBox *full = NewGroup(page, QStringLiteral("设置满量程"), 10, 40, 574, 70);
    NewLabel(full, QStringLiteral("砂浆罐最大量程:"), 16, 30, 130, 24);
    edtFullRange = NewEdit(full, QStringLiteral("45000"), 150, 28, 140);
    NewLabel(full, QStringLiteral("kg"), 296, 30, 30, 24);
    btnFullRange = NewButton(full, QStringLiteral("发送"), 470, 26, 84);
    QGroupBox *empty = NewGroup(page, QStringLiteral("设置空罐重量"), 10, 124, 574, 70);
    NewLabel(empty, QStringLiteral("空罐重量:"), 16, 30, 130, 24);
    edtEmptyWeight = NewEdit(empty, QStringLiteral("2350"), 150, 28, 140);
    NewLabel(empty, QStringLiteral("kg"), 296, 30, 30, 24);
    btnEmptyWeight = NewButton(empty, QStringLiteral("发送"), 470, 26, 84);
}

void TfrmGpsControl::BuildRestorePage(QWidget *page)
{
    btnRestore = NewButton(page, QStringLiteral("一键还原"), 20, 50, 140, 36);
}

void TfrmGpsControl::BuildKeyboardPage(QWidget *page)
{
    btnLock = NewButton(page, QStringLiteral("加锁"), 20, 50, 110, 36);
    btnUnlock = NewButton(page, QStringLiteral("解锁"), 150, 50, 110, 36);
    btnReadState = NewButton(page, QStringLiteral("读状态"), 280, 50, 110, 36);
    // The read-state button and its result label start hidden, and nothing in this file shows
    // them.
    btnReadState->hide();
    lblLockState = NewLabel(page, QString(), 410, 56, 120, 24);
    lblLockState->hide();
    QGroupBox *all = NewGroup(page, QStringLiteral("全部砂浆罐"), 10, 110, 574, 70);
    btnLockAll = NewButton(all, QStringLiteral("锁定全部砂浆罐仪表"), 16, 24, 190, 34);
    NewLabel(all, QStringLiteral("(仅对所有在线的GPS有效)"), 220, 30, 300, 24);
}

void TfrmGpsControl::SensorChanged()
{
    imgSensor->setPixmap(SensorPicture(rbColumnSensor->isChecked()));
}

QString TfrmGpsControl::GpsIdText() const
{
    return GetText(m_gpsId);
}

void TfrmGpsControl::ShowMessage(const QString &text, const QColor &colour)
{
    // The colour goes in through the palette's WindowText role, which is the role a QLabel draws
    // its text with.
    QLabel *label = lblMessages[m_page];
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setText(text);
}

void TfrmGpsControl::Enqueue(std::function<void()> work, std::function<void()> done)
{
    // m_pending is raised on the GUI thread before queueing. It is lowered only by the posted
    // completion, and only while the dialog exists.
    ++m_pending;
    // A guarded pointer is needed because the job can outlive the dialog, and the completion must
    // not touch a deleted one.
    QPointer<TfrmGpsControl> self(this);
    RunInstrumentJob([work = std::move(work), done = std::move(done), self]() {
        // This runs on the instrument queue's thread, after every job queued before it.
        work();
        // The window may have closed meanwhile; the network steps still ran.
        PostCall(QCoreApplication::instance(), [self, done]() {
            if (!self)
                return;
            --self->m_pending;
            if (done)
                done();
        });
    });
}

void TfrmGpsControl::SendFrame(const QByteArray &frame, std::function<void()> done)
{
    Enqueue(
        [frame]() {
            // The connection opens at construction and closes when code leaves scope, so each
            // frame gets its own connection on the worker thread.
            TControlCode code(TControlCode::ModeInstrument);
            // This returns about a second after the frame went out, which spaces it from the next
            // queued job.
            code.SendFrameDetached(frame);
        },
        std::move(done));
}

void TfrmGpsControl::SendOperationRecord(qint32 type, const QString &operation)
{
    // The record, with the login data and GPS ID, is built on the GUI thread and copied into the
    // job.
    const STOperationLog record = OperationLogRecord(type, operation, GpsIdText());
    Enqueue([record]() {
        TControlCode code(TControlCode::ModeData);
        code.SendOperationLog(record);
    });
}

bool TfrmGpsControl::SendParameterCommand(int index, const QString &parameter, const QString &okText,
                                          const QString &failText, bool append)
{
    // The object is constructed unopened. It only encodes the parameter here on the GUI thread;
    // the frame is sent by SendFrame's own connection.
    TControlCode code(TControlCode::ModeInstrument, false);
    const bool taken = code.SetParameter(index, parameter);
    const QString text = taken ? okText : failText;
    // With append, the new text joins the label's current text. If the sensitivity is accepted and
    // the range refused, the label shows "灵敏度发送完成!;总量程输入数据不符合要求!" in red, the colour of the second
    // call.
    ShowMessage(append ? lblMessages[m_page]->text() + text : text, taken ? MessageGreen : MessageRed);
    // Nothing is queued for refused input, such as an empty text or one of more than 6 bytes.
    if (taken)
        SendFrame(InstrumentFrame(m_gpsId, code.GetCode(index)));
    return taken;
}

void TfrmGpsControl::SendPlainCommand(int index)
{
    // There is no parameter: the frame carries the code's initial 8 bytes, and the message is
    // shown as soon as the frame is queued.
    ShowMessage(OkText(), MessageGreen);
    SendFrame(InstrumentFrame(m_gpsId, TControlCode::InitialCode(index)));
}

void TfrmGpsControl::btnCalibrateClick()
{
    const QString weight = edtCalibrateWeight->text();
    // An empty weight stops before any frame or record is queued.
    if (weight.isEmpty()) {
        ShowMessage(QStringLiteral("标定重量不能为空!"), MessageRed);
        return;
    }
    SendParameterCommand(TControlCode::CodeCalibrate, weight, OkText(), BadInputText());
    // The record is queued after the frame, so it goes out once the frame's send and its
    // one-second pause are over.
    SendOperationRecord(OpCalibrate, QStringLiteral("GPSID:") + GpsIdText() + QStringLiteral("标定重量参数:") + weight +
                                         QStringLiteral("kg"));
}

void TfrmGpsControl::btnFreeCalibrateClick()
{
    const QString sensitivity = edtSensitivity->text();
    const QString range = edtTotalRange->text();
    // Two frames and then one record are queued, three jobs in this order, and the second message
    // is appended to the first.
    SendParameterCommand(TControlCode::CodeSensitivity, sensitivity, QStringLiteral("灵敏度发送完成!"),
                         QStringLiteral("灵敏度输入数据不符合要求!"));
    SendParameterCommand(TControlCode::CodeTotalRange, range, QStringLiteral("总量程发送完成!"),
                         QStringLiteral(";总量程输入数据不符合要求!"), true);
    SendOperationRecord(OpFreeCalibration, QStringLiteral("GPSID:") + GpsIdText() + QStringLiteral("设置灵敏度:") +
                                               sensitivity + QStringLiteral(",设置传感器总量程:") + range +
                                               QStringLiteral("kg"));
}

void TfrmGpsControl::btnZeroClick()
{
    // Answering No returns with nothing sent and nothing logged.
    if (!AskYesNo(this, QStringLiteral("警惕,此操作将清除当前罐重!要继续吗?")))
        return;
    SendPlainCommand(TControlCode::CodeZero);
    SendOperationRecord(OpZeroOrKeyboard, QStringLiteral("GPSID:") + GpsIdText() + QStringLiteral("置零"));
}

void TfrmGpsControl::btnZeroRangeClick()
{
    // For "30", the zero-range code's parameter becomes "030000". Input such as "5" or "abc" is
    // refused before any code is made.
    const QString value = edtZeroRange->text();
    // The label promises 6 to 100 %; anything else never reaches the instrument.
    if (TControlCode::ZeroRangeAccepted(value))
        SendParameterCommand(TControlCode::CodeZeroRange, value, OkText(), BadInputText());
    else
        ShowMessage(BadInputText(), MessageRed);
    SendOperationRecord(OpZeroRange, QStringLiteral("GPSID:") + GpsIdText() + QStringLiteral("修改置零范围:") + value +
                                         QStringLiteral("%"));
}

void TfrmGpsControl::btnFullRangeClick()
{
    const QString value = edtFullRange->text();
    // Only the length is checked, by SetParameter, which takes 1 to 6 GBK bytes. For example,
    // "45000" passes and "1234567" is refused.
    SendParameterCommand(TControlCode::CodeFullRange, value, OkText(), BadInputText());
    SendOperationRecord(OpFullRange, QStringLiteral("GPSID:") + GpsIdText() + QStringLiteral("设置满量程:") + value +
                                         QStringLiteral("kg"));
}

void TfrmGpsControl::btnEmptyWeightClick()
{
    const QString value = edtEmptyWeight->text();
    SendParameterCommand(TControlCode::CodeEmptyWeight, value, OkText(), BadInputText());
    SendOperationRecord(OpEmptyWeight, QStringLiteral("GPSID:") + GpsIdText() + QStringLiteral("设置空罐重量:") +
                                           value + QStringLiteral("kg"));
}

void TfrmGpsControl::btnRestoreClick()
{
    SendPlainCommand(TControlCode::CodeRestore);
    SendOperationRecord(OpRestore, QStringLiteral("GPSID:") + GpsIdText() + QStringLiteral("一键还原"));
}

void TfrmGpsControl::btnLockClick()
{
    // The confirmation names the GPS ID trimmed of spaces and control characters.
    if (!AskYesNo(this, QStringLiteral("您要锁定当前仪表(") + GetTrimmed(m_gpsId) + QStringLiteral(")键盘吗?")))
        return;
    SendPlainCommand(TControlCode::CodeLockKeyboard);
    SendOperationRecord(OpZeroOrKeyboard, QStringLiteral("GPSID:") + GpsIdText() + QStringLiteral("锁键盘"));
}

void TfrmGpsControl::btnUnlockClick()
{
    SendPlainCommand(TControlCode::CodeUnlockKeyboard);
    SendOperationRecord(OpZeroOrKeyboard, QStringLiteral("GPSID:") + GpsIdText() + QStringLiteral("键盘解锁"));
}

void TfrmGpsControl::btnReadStateClick()
{
    ShowMessage(OkText(), MessageGreen);
    const QByteArray frame = InstrumentFrame(m_gpsId, TControlCode::InitialCode(TControlCode::CodeReadKeyboard));
    // The job writes this value on the worker thread, and the completion reads it after the job
    // has finished.
    auto state = std::make_shared<int>(KeyboardStateUnknown);
    Enqueue(
        [frame, state]() {
            TControlCode code(TControlCode::ModeInstrument);
            *state = code.ReadKeyboardState(frame);
        },
        [this, state]() {
            // An unknown answer leaves the label as it was, and the record below logs whatever
            // text the label holds.
            if (*state == KeyboardStateLocked)
                lblLockState->setText(QStringLiteral("锁定"));
            else if (*state == KeyboardStateUnlocked)
                lblLockState->setText(QStringLiteral("未锁定"));
            // This record is queued from the completion, so it runs after the read job rather than
            // beside it.
            SendOperationRecord(OpZeroOrKeyboard, QStringLiteral("GPSID:") + GpsIdText() +
                                                      QStringLiteral("读键盘状态:") + lblLockState->text());
        });
}

void TfrmGpsControl::btnLockAllClick()
{
    // The frame uses the logged-in station's ID, not this dialog's GPS ID. The notice appears once
    // the send job has finished, and no operation record is queued.
    SendFrame(LockAllFrame(LoginInfo().StationId),
              [this]() { ShowInformation(this, QStringLiteral("锁定键盘命令发送完成")); });
}

void TfrmGpsControl::ShowOperationLog()
{
    // The list is cleared at once, so the old list is not shown while the query waits its turn on
    // the queue.
    memoLog->clear();
    const QString stationId = LoginInfo().StationId;
    auto items = std::make_shared<QList<STOperationLogItem>>();
    auto count = std::make_shared<qint32>(0);
    Enqueue(
        [stationId, items, count]() {
            TControlCode code(TControlCode::ModeData);
            *count = code.QueryOperationLog(stationId, items.get());
        },
        [this, items, count]() {
            // A later request may have filled it meanwhile; the latest answer stands alone.
            memoLog->clear();
            for (const STOperationLogItem &item : *items)
                memoLog->appendPlainText(OperationHistoryLine(item));
            // The closing line gives the count QueryOperationLog returned, and it is added even
            // when no record arrived.
            memoLog->appendPlainText(OperationHistoryClosing(*count));
        });
}
