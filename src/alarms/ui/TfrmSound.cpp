/*
 * Builds the "声音管理" dialog from two groups of the same shape, shortage and fault, each with an
 * enable box, test and stop buttons, a speaker picture and a tip line, plus a permanent-disable
 * box, "一键屏蔽声音" and exit. Every action goes to one TAlarmSound, the one passed in or AlarmSound()
 * when none is given. Tune 3 belongs to the shortage group and tune 5 to the fault group. Stop
 * takes no tune number, so both stop buttons make the same call. The picture label keeps its
 * enabled look in a dynamic property that ShowsEnabled reads back, and each showing of the window
 * reloads the disable box from the stored setting.
 */
#include "alarms/ui/TfrmSound.h"

#include "alarms/TAlarmSound.h"
#include "controls/T360Button.h"
#include "controls/TCheckBoxControl.h"
#include "platform/Settings.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {
// A loudspeaker; the disabled look is grey and struck through.
QPixmap SpeakerPicture(bool enabled)
{
    // 48 by 48, the same size as the picture label that BuildGroup places.
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor body = enabled ? QColor(0x30, 0x85, 0xC5) : QColor(0xA7, 0xA7, 0xA7);
    QPainterPath speaker;
    // The body is a box from x 8 to 16 between y 18 and 30, widening into a cone that reaches x 26
    // from y 9 to 39.
    speaker.moveTo(8, 18);
    speaker.lineTo(16, 18);
    speaker.lineTo(26, 9);
    speaker.lineTo(26, 39);
    speaker.lineTo(16, 30);
    speaker.lineTo(8, 30);
    speaker.closeSubpath();
    p.fillPath(speaker, body);
    p.setPen(QPen(body, 3));
    if (enabled) {
        // Angles are in sixteenths of a degree, so each wave starts at -50° and spans 100°,
        // centred on the right side; the larger rectangle draws the outer wave.
        p.drawArc(QRectF(22, 14, 14, 20), -50 * 16, 100 * 16);
        p.drawArc(QRectF(22, 8, 22, 32), -50 * 16, 100 * 16);
    } else {
        // A red diagonal from bottom left to top right across the grey speaker.
        p.setPen(QPen(QColor(0xE0, 0x30, 0x30), 4));
        p.drawLine(6, 42, 42, 6);
    }
    return pm;
}

// The tune still runs (silently), so "停止" behaves as with a device.
QString NoDeviceText(const QString &tune)
{
    // The tune name follows the message directly, with no separator.
    return QStringLiteral("没有可用的声音设备,无法播放") + tune;
}
} // namespace

// A null sound falls back to AlarmSound(), so m_sound is never null; the dialog does not own it.
TfrmSound::TfrmSound(QWidget *owner, TAlarmSound *sound)
    : TBorderlessDialog(owner, 460, 420, QStringLiteral("声音管理")), m_sound(sound ? sound : &AlarmSound())
{
    // Group tops at 45 and 175, each 120 high, leave y 310 free for the disable box.
    BuildGroup(45, QStringLiteral("缺料声音"), chkShortageEnable, btnShortageTest, btnShortageStop, imgShortage,
               lblShortageTip);
    BuildGroup(175, QStringLiteral("故障声音"), chkFaultEnable, btnFaultTest, btnFaultStop, imgFault, lblFaultTip);

    chkSoundDisable = new TCheckBoxControl(this);
    chkSoundDisable->SetCaption(QStringLiteral("永久停用声音报警"));
    chkSoundDisable->setToolTip(QStringLiteral("选中后停用声音报警"));
    chkSoundDisable->SetBounds(20, 310, 200, 26);

    btnMuteAll = new T360Button(this);
    btnMuteAll->SetCaption(QStringLiteral("一键屏蔽声音"));
    btnMuteAll->SetBounds(200, 366, 120, 36);
    btnExit = new T360Button(this);
    btnExit->SetCaption(QStringLiteral("退出"));
    btnExit->SetBounds(330, 366, 110, 36);

    connect(btnShortageTest, &TDrawnControl::Click, this, [this](TDrawnControl *) { btnShortageTestClick(); });
    connect(btnShortageStop, &TDrawnControl::Click, this, [this](TDrawnControl *) { btnShortageStopClick(); });
    connect(btnFaultTest, &TDrawnControl::Click, this, [this](TDrawnControl *) { btnFaultTestClick(); });
    connect(btnFaultStop, &TDrawnControl::Click, this, [this](TDrawnControl *) { btnFaultStopClick(); });
    // OnCheckChange passes the new checked state straight to the handler.
    connect(chkShortageEnable, &TCheckBoxControl::OnCheckChange, this, &TfrmSound::chkShortageEnableClick);
    connect(chkFaultEnable, &TCheckBoxControl::OnCheckChange, this, &TfrmSound::chkFaultEnableClick);
    connect(chkSoundDisable, &TCheckBoxControl::OnCheckChange, this, &TfrmSound::chkSoundDisableClick);
    connect(btnMuteAll, &TDrawnControl::Click, this, [this](TDrawnControl *) { btnMuteAllClick(); });
    connect(btnExit, &TDrawnControl::Click, this, [this](TDrawnControl *) { reject(); });
}

void TfrmSound::BuildGroup(int top, const QString &title, TCheckBoxControl *&check, T360Button *&test,
                           T360Button *&stop, QLabel *&picture, QLabel *&tip)
{
    // The group box parents the five controls, so their bounds are relative to it; the reference
    // parameters fill the dialog's public fields.
    auto *group = new QGroupBox(title, this);
    group->setGeometry(15, top, 430, 120);
    check = new TCheckBoxControl(group);
    check->SetCaption(QStringLiteral("启用"));
    // Each group starts checked with the enabled picture, whatever was stored; only the handlers
    // change the look later.
    check->SetChecked(true);
    check->SetBounds(20, 30, 80, 26);
    test = new T360Button(group);
    test->SetCaption(QStringLiteral("测试"));
    test->SetBounds(110, 26, 90, 32);
    stop = new T360Button(group);
    stop->SetCaption(QStringLiteral("停止"));
    stop->SetBounds(210, 26, 90, 32);
    picture = new QLabel(group);
    picture->setGeometry(340, 20, 48, 48);
    SetPicture(picture, true);
    tip = new QLabel(group);
    tip->setGeometry(20, 76, 380, 24);
}

void TfrmSound::SetPicture(QLabel *picture, bool enabled)
{
    picture->setPixmap(SpeakerPicture(enabled));
    // The look is kept on the label itself, so ShowsEnabled needs nothing but the label.
    picture->setProperty("soundEnabled", enabled);
}

bool TfrmSound::ShowsEnabled(const QLabel *picture)
{
    return picture->property("soundEnabled").toBool();
}

void TfrmSound::showEvent(QShowEvent *event)
{
    TBorderlessDialog::showEvent(event);
    // Only the look: the click action does not run.
    chkSoundDisable->SetChecked(ReadSoundEnable());
}

void TfrmSound::btnShortageTestClick()
{
    // Audible is asked after Play to pick the tip. The test button stays disabled until stop is
    // pressed, so the same test cannot be started twice.
    m_sound->Play(3);
    lblShortageTip->setText(m_sound->Audible() ? QStringLiteral("正在播放缺料声音")
                                               : NoDeviceText(QStringLiteral("缺料声音")));
    btnShortageTest->SetEnabled(false);
}

void TfrmSound::btnShortageStopClick()
{
    // Re-enables test even when nothing was playing.
    m_sound->Stop();
    lblShortageTip->setText(QStringLiteral("停止播放缺料声音"));
    btnShortageTest->SetEnabled(true);
}

void TfrmSound::btnFaultTestClick()
{
    m_sound->Play(5);
    lblFaultTip->setText(m_sound->Audible() ? QStringLiteral("正在播放设备故障声音")
                                            : NoDeviceText(QStringLiteral("设备故障声音")));
    btnFaultTest->SetEnabled(false);
}

void TfrmSound::btnFaultStopClick()
{
    m_sound->Stop();
    lblFaultTip->setText(QStringLiteral("停止播放设备故障声音"));
    btnFaultTest->SetEnabled(true);
}

void TfrmSound::chkShortageEnableClick(bool checked)
{
    // EndTune(3) runs whether the box was checked or cleared; the test button and the picture then
    // follow the new state.
    m_sound->EndTune(3);
    btnShortageTest->SetEnabled(checked);
    SetPicture(imgShortage, checked);
}

void TfrmSound::chkFaultEnableClick(bool checked)
{
    m_sound->EndTune(5);
    btnFaultTest->SetEnabled(checked);
    SetPicture(imgFault, checked);
}

void TfrmSound::chkSoundDisableClick(bool checked)
{
    // The checked state is stored as it is, and checking also stops any sound now.
    WriteSoundEnable(checked);
    if (checked)
        m_sound->Stop();
}

void TfrmSound::btnMuteAllClick()
{
    // Muting everything is the operator's own switch-off and holds at the next start too.
    WriteSoundEnable(true);
    // Writes the same stored value as checking the disable box. chkSoundDisable itself is not
    // ticked here; the next showEvent reads the value back into it.
    m_sound->Stop();
    // Nothing plays after Stop, so both test buttons come back and both tips are cleared.
    btnShortageTest->SetEnabled(true);
    btnFaultTest->SetEnabled(true);
    lblShortageTip->clear();
    lblFaultTip->clear();
}
