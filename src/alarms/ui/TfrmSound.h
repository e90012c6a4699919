#pragma once
// "声音管理": test and stop both tunes, end a tune for this run, switch the alarm sound off for good.
#include "controls/TBorderlessDialog.h"

class QLabel;
class T360Button;
class TAlarmSound;
class TCheckBoxControl;

class TfrmSound : public TBorderlessDialog
{
    Q_OBJECT
public:
    explicit TfrmSound(QWidget *owner, TAlarmSound *sound = nullptr);

    TCheckBoxControl *chkShortageEnable = nullptr;
    T360Button *btnShortageTest = nullptr;
    T360Button *btnShortageStop = nullptr;
    QLabel *imgShortage = nullptr;
    QLabel *lblShortageTip = nullptr;
    TCheckBoxControl *chkFaultEnable = nullptr;
    T360Button *btnFaultTest = nullptr;
    T360Button *btnFaultStop = nullptr;
    QLabel *imgFault = nullptr;
    QLabel *lblFaultTip = nullptr;
    TCheckBoxControl *chkSoundDisable = nullptr;
    T360Button *btnMuteAll = nullptr;
    T360Button *btnExit = nullptr;

    void btnShortageTestClick();
    void btnShortageStopClick();
    void btnFaultTestClick();
    void btnFaultStopClick();
    void chkShortageEnableClick(bool checked);
    void chkFaultEnableClick(bool checked);
    void chkSoundDisableClick(bool checked);
    void btnMuteAllClick();
    // Whether the picture of a group shows the enabled look.
    static bool ShowsEnabled(const QLabel *picture);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BuildGroup(int top, const QString &title, TCheckBoxControl *&check, T360Button *&test, T360Button *&stop,
                    QLabel *&picture, QLabel *&tip);
    static void SetPicture(QLabel *picture, bool enabled);

    TAlarmSound *m_sound;
};
