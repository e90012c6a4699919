/*
 * Shows the open alarms through a TframeWarmMessageList, which does the per-row work, inside a
 * panel, with "一键忽略" and exit. The dialog only forwards ignore-all to the frame and disables that
 * button while the frame reports itself busy.
 */
#include "alarms/ui/TfrmWarnMessage.h"

#include "alarms/ui/TframeWarmMessageList.h"
#include "controls/Pictures.h"
#include "controls/T360Button.h"
#include "platform/AppMessages.h"

TfrmWarnMessage::TfrmWarnMessage(QWidget *owner, TWarnMessageManage *manager)
    : TBorderlessDialog(owner, 780, 560, QStringLiteral("砂浆罐告警信息")), m_manager(manager)
{
    pnlWarn = new QWidget(this);
    pnlWarn->setGeometry(10, 45, 760, 450);
    m_frame = new TframeWarmMessageList(pnlWarn, m_manager, KindImageList());
    m_frame->setGeometry(0, 0, 760, 450);

    btnIgnoreAll = new T360Button(this);
    btnIgnoreAll->SetCaption(QStringLiteral("一键忽略"));
    btnIgnoreAll->SetBounds(520, 510, 110, 36);
    connect(btnIgnoreAll, &TDrawnControl::Click, this, [this](TDrawnControl *) { btnIgnoreAllClick(); });
    // The button is disabled while the frame is busy and enabled again when it is not.
    connect(m_frame, &TframeWarmMessageList::BusyChanged, this, [this](bool busy) { btnIgnoreAll->SetEnabled(!busy); });

    btnExit = new T360Button(this);
    btnExit->SetCaption(QStringLiteral("退出"));
    btnExit->SetBounds(650, 510, 110, 36);
    connect(btnExit, &TDrawnControl::Click, this, [this](TDrawnControl *) { reject(); });
}

void TfrmWarnMessage::btnIgnoreAllClick()
{
    // Hands ignore-all to the frame as WM_WARN_IGNORE_ALL through PostAppMessage, with both
    // parameters 0.
    PostAppMessage(m_frame, WM_WARN_IGNORE_ALL, 0, 0);
}
