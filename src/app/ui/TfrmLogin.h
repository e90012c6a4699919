#pragma once
// The login window: station ID, user name, password, remember-me; tests the server port, shows the
// station's name, logs in and loads the roles. Exchanges run on worker threads so the window keeps
// painting; while a login runs the OK button is greyed and the pointer shows busy.
#include "controls/TBorderlessDialog.h"
#include "platform/ServerTask.h"
#include "session/LoginExchange.h"

#include <QImage>
#include <memory>

class QLabel;
class QLineEdit;
class QTimer;
class T360Button;
class TCheckBoxControl;
class TDrawnControl;

class TfrmLogin : public TBorderlessDialog
{
    Q_OBJECT
public:
    explicit TfrmLogin(QWidget *parent = nullptr);
    ~TfrmLogin() override;

    // Failed connection tests so far (all login windows of the run).
    static int ConnectFailureCount();
    // Receive time-out of the window's exchanges; 15000 unless a test shortens it.
    void SetExchangeTimeoutMs(int ms) { m_timeoutMs = ms; }
    bool IsConnected() const { return m_connected; }
    bool IsBusy() const { return m_busy || m_passwordLoading; }
    // Starts another connection test (what a click on the status line does).
    void TestConnection();
    // "确定" (also Enter in the password box) and "退出" (also the close button).
    void OkClicked();
    void ExitClicked();
    // The main window ended because the server refused the held login: the reason in the status line,
    // the password to be typed again.
    void ShowRefusal(const QString &reason);
    // The hint shown when the station-ID box refuses what was typed or pasted.
    static inline const QString StationIdHint = QStringLiteral("站点ID为5位数字");

    QLabel *lblAppVer = nullptr;
    QLineEdit *edtStationID = nullptr;
    QLineEdit *edtUserName = nullptr;
    QLineEdit *edtPassword = nullptr;
    TCheckBoxControl *chkRemember = nullptr;
    T360Button *btnOk = nullptr;
    T360Button *btnExit = nullptr;
    QLabel *lblTip = nullptr;
    QTimer *Timer1 = nullptr;

signals:
    // After each login attempt has been handled (messages shown, values saved); tests wait on it.
    void LoginAttemptDone(TLoginStatus status);
    // After a station-name lookup result reached the status line.
    void StationNameShown(const QString &name);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void CloseButtonClicked() override;

private:
    void LoadStoredValues();
    void RememberClicked(bool checked);
    bool StationIdKeyPress(QKeyEvent *event);
    void StationIdKeyUp(QKeyEvent *event);
    void PasteStationId();
    void ShowStationIdHint();
    void UserNameKeyUp(QKeyEvent *event);
    void PasswordKeyUp(QKeyEvent *event);
    void StartStationLookup();
    void StationLookupDone(quint64 generation, const QString &name);
    void StartLogin();
    void LoginDone(const TLoginOutcome &outcome);
    void SetLoginRunning(bool running);
    void StopExchanges();

    QImage m_background;
    bool m_connected = false;
    bool m_busy = false;
    bool m_passwordLoading = false;
    int m_timeoutMs = 15000;
    // Texts of the running login attempt, as typed when OK was clicked.
    QString m_loginStation, m_loginUser, m_loginPassword;
    TaskHandle m_login;
    TaskHandle m_lookup;
    quint64 m_keyGeneration = 0;  // counts key releases in the station ID box
    bool m_lookupPending = false; // another lookup wanted while one runs
    bool m_closing = false;       // exit or close: results still on their way are dropped
};
