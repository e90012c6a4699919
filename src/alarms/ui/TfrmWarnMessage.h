#pragma once
// "砂浆罐告警信息": the open alarms with ignore and shield per row and "一键忽略".
#include "controls/TBorderlessDialog.h"

class QWidget;
class T360Button;
class TWarnMessageManage;
class TframeWarmMessageList;

class TfrmWarnMessage : public TBorderlessDialog
{
    Q_OBJECT
public:
    TfrmWarnMessage(QWidget *owner, TWarnMessageManage *manager);

    TframeWarmMessageList *Frame() const { return m_frame; }
    T360Button *btnIgnoreAll = nullptr;
    T360Button *btnExit = nullptr;

private:
    void btnIgnoreAllClick();

    TWarnMessageManage *m_manager;
    QWidget *pnlWarn = nullptr;
    TframeWarmMessageList *m_frame = nullptr;
};
