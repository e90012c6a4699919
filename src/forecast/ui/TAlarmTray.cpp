/*
 * Runs the system tray for new-alarm notes and for keeping the program running when the window
 * closes. The event filter catches the main window's alarm-count message; it updates the tooltip
 * and calls CheckNewAlarms, which compares the open alarms by key with the last look and offers
 * the new notifiable ones to the pacer. A 5 s timer calls the pacer's Tick to release summaries.
 * KeepInTray settles a close from the stored setting or by asking. Without a tray the constructor
 * returns early and m_icon stays null, so the filter, timer and menu are never set up.
 */
#include "forecast/ui/TAlarmTray.h"

#include "alarms/TWarnMessageManage.h"
#include "net/DayNumber.h"
#include "platform/AppMessages.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>

namespace {
// Shortage and fault alarms are worth a desktop notification; arrears and deactivation are not news.
bool Notifiable(int kind)
{
    return kind == 3 || kind == 4;
}

QString AlarmKey(const STWarnMessage &m)
{
    // The key joins the gps id, kind and time (eight decimals), so the same alarm seen again
    // matches, while a new alarm on the same tank at another time does not.
    return QStringLiteral("%1|%2|%3").arg(m.gpsId().trimmed()).arg(int(m.Kind)).arg(m.Time, 0, 'f', 8);
}
} // namespace

namespace {
bool g_standIn = false;
}

void TAlarmTray::SetStandInForTests(bool on)
{
    g_standIn = on;
}

bool TAlarmTray::Available()
{
    // When the test switch is on, this is true even without a real tray.
    return g_standIn || QSystemTrayIcon::isSystemTrayAvailable();
}

TAlarmTray::TAlarmTray(QWidget &window, TWarnMessageManage &alarms, std::function<void()> openAlarms,
                       std::function<void()> exit)
    : QObject(&window), m_main(&window), m_alarms(alarms), m_openAlarms(std::move(openAlarms)), m_exit(std::move(exit))
{
    // The clock starts even without a tray; the pacer's times are milliseconds elapsed from this
    // point.
    m_clock.start();
    if (!Available())
        return;
    m_icon = new QSystemTrayIcon(QIcon(QStringLiteral(":/velk/app.svg")), this);
    auto *menu = new QMenu(&window);
    menu->addAction(QStringLiteral("显示主窗口"), this, [this] {
        if (m_main) {
            m_main->show();
            m_main->raise();
            m_main->activateWindow();
        }
    });
    menu->addAction(QStringLiteral("告警信息"), this, &TAlarmTray::OpenAlarms);
    menu->addAction(QStringLiteral("退出"), this, [this] {
        if (m_main) {
            m_main->show();
            m_quitting = true; // the exit asked for here is not turned into the tray again
            if (m_exit)
                m_exit();
            // Cleared once m_exit returns, so a later close asks or hides again as usual.
            m_quitting = false;
        }
    });
    m_icon->setContextMenu(menu);
    connect(m_icon, &QSystemTrayIcon::messageClicked, this, &TAlarmTray::OpenAlarms);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && m_main) {
            m_main->show();
            m_main->raise();
        }
    });
    SetCount(m_alarms.Count());
    m_icon->show();
    // The filter watches the window's events to catch the custom count message.
    window.installEventFilter(this);
    m_tick.setInterval(5000);
    // Every 5 s the pacer may release a waiting summary. When none is due, Show gets an empty
    // list.
    connect(&m_tick, &QTimer::timeout, this, [this] { Show(m_pacer.Tick(m_clock.elapsed())); });
    m_tick.start();
}

TAlarmTray::~TAlarmTray() = default;

bool TAlarmTray::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Type(WM_WARN_COUNT)) {
        SetCount(int(static_cast<AppMessageEvent *>(event)->wParam));
        CheckNewAlarms();
    }
    // The event is passed on, not consumed.
    return QObject::eventFilter(watched, event);
}

void TAlarmTray::SetCount(int count)
{
    m_count = count;
    if (m_icon)
        m_icon->setToolTip(count > 0 ? QStringLiteral("岚拓云 - 未处理告警%1条").arg(count) : QStringLiteral("岚拓云"));
}

void TAlarmTray::CheckNewAlarms()
{
    if (!m_icon || !m_main)
        return;
    std::vector<STAlarmNote> fresh;
    QSet<QString> now;
    // On the first call m_seen is empty, so every open notifiable alarm counts as new and goes
    // through the pacer.
    for (const STWarnMessage &m : m_alarms.OpenList()) {
        const QString key = AlarmKey(m);
        now.insert(key);
        // Keys of non-notifiable alarms still go into now, so those alarms are never notified
        // later either.
        if (m_seen.contains(key) || !Notifiable(m.Kind))
            continue;
        const QString gps = m.gpsId().trimmed();
        const QString name = m.tankName().trimmed();
        const QString kind = m.Kind == 3 ? QStringLiteral("缺料告警") : QStringLiteral("设备故障");
        fresh.push_back({kind + QStringLiteral(": ") + (name.isEmpty() ? gps : name),
                         QStringLiteral("GPSID:%1  %2").arg(gps, FormatDayNumber(m.Time)), false});
    }
    // m_seen is replaced, not extended: an alarm that leaves the open list and comes back with the
    // same key notifies again.
    m_seen = now;
    Show(m_pacer.Offer(fresh, m_clock.elapsed()));
}

void TAlarmTray::Show(const std::vector<STAlarmNote> &notes)
{
    for (const STAlarmNote &n : notes) {
        // Recorded even without an icon, so Shown() lists every note.
        m_shown.push_back(n);
        if (m_icon)
            m_icon->showMessage(n.Title, n.Text, QSystemTrayIcon::Warning, 10000);
    }
}

void TAlarmTray::OpenAlarms()
{
    if (!m_main)
        return;
    m_main->show();
    m_main->raise();
    if (m_openAlarms)
        m_openAlarms();
}

int TAlarmTray::AskClose(bool &remember)
{
    if (m_question)
        return m_question(remember);
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示"),
                    QStringLiteral("关闭主窗口后,是否在系统托盘中继续运行并提醒新的告警?"), QMessageBox::NoButton,
                    m_main);
    QPushButton *tray = box.addButton(QStringLiteral("托盘运行"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("退出系统"), QMessageBox::RejectRole);
    auto *check = new QCheckBox(QStringLiteral("记住我的选择"), &box);
    box.setCheckBox(check);
    box.exec();
    remember = check->isChecked();
    // Any ending other than the tray button, including the exit button, gives 2.
    return box.clickedButton() == tray ? 1 : 2;
}

bool TAlarmTray::KeepInTray()
{
    // m_quitting lets the tray menu's own exit go through instead of hiding.
    if (!m_icon || !m_main || m_quitting)
        return false;
    // A stored 1 or 2 skips the question. Any other value, or no value, asks.
    int choice = ReadSettingInt(CloseSetting).value_or(0);
    if (choice != 1 && choice != 2) {
        bool remember = false;
        choice = AskClose(remember);
        // Only a remembered choice is stored; otherwise the question comes again next time.
        if (remember)
            WriteSettingInt(CloseSetting, choice);
    }
    if (choice != 1)
        return false;
    m_main->hide();
    m_icon->showMessage(QStringLiteral("岚拓云"), QStringLiteral("程序在系统托盘中继续运行"),
                        QSystemTrayIcon::Information, 3000);
    return true;
}
