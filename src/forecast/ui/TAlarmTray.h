#pragma once
// The desktop tray: an icon with the open alarm count, one notification per new shortage alarm (and per
// fault alarm, a kind the tree does not raise today; paced, see TAlarmPacer) that opens the alarm window when clicked, and the choice to keep
// running in the tray when the main window is closed. Where the desktop has no tray, nothing of this
// exists and the main window behaves as before.
#include "forecast/TAlarmPacer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <functional>

class QSystemTrayIcon;
class QWidget;
class TWarnMessageManage;

class TAlarmTray : public QObject
{
    Q_OBJECT
public:
    // Setting "CloseToTray": 0 or missing = ask, 1 = keep running in the tray, 2 = exit.
    static inline const QString CloseSetting = QStringLiteral("CloseToTray");

    // window is the main window (shown, hidden, and the receiver of the alarm count message);
    // openAlarms opens the alarm window, exit runs the main window's own exit.
    TAlarmTray(QWidget &window, TWarnMessageManage &alarms, std::function<void()> openAlarms,
               std::function<void()> exit);
    ~TAlarmTray() override;

    static bool Available();
    // Tests on a desktop without a tray: a tray is made all the same (it shows nowhere; Shown() records
    // what it would have said).
    static void SetStandInForTests(bool on);
    bool Active() const { return m_icon != nullptr; }
    // The main window's exit: true when the window went to the tray instead (nothing else to do).
    bool KeepInTray();
    // Looks for alarms that were not there at the last look; notifies them.
    void CheckNewAlarms();
    void SetCount(int count);
    QSystemTrayIcon *Icon() const { return m_icon; }
    // Notifications shown so far (tests).
    const std::vector<STAlarmNote> &Shown() const { return m_shown; }

    // Replaces the question at closing (tests): returns 1 (tray) or 2 (exit), remember as said.
    using CloseQuestion = std::function<int(bool &remember)>;
    void SetCloseQuestion(CloseQuestion question) { m_question = std::move(question); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Show(const std::vector<STAlarmNote> &notes);
    void OpenAlarms();
    int AskClose(bool &remember);

    QPointer<QWidget> m_main;
    TWarnMessageManage &m_alarms;
    std::function<void()> m_openAlarms;
    std::function<void()> m_exit;
    QSystemTrayIcon *m_icon = nullptr;
    TAlarmPacer m_pacer;
    QElapsedTimer m_clock;
    QTimer m_tick;
    QSet<QString> m_seen;
    std::vector<STAlarmNote> m_shown;
    CloseQuestion m_question;
    int m_count = 0;
    bool m_quitting = false;
};
