#pragma once
// The tool window ("主功能菜单:") that pops up above the status bar: minimise, clock synchronisation
// with the server, a writable download folder, the periodic-download switch, the app download codes
// and the map zoom level.
#include "controls/TBorderlessDialog.h"

#include <QDateTime>
#include <QPointer>
#include <functional>

class QLabel;
class QLineEdit;
class QTabWidget;
class QThread;
class T360PicButton;
class TCheckBoxControl;
class TDrawnControl;

class TfrmMainMenu : public TBorderlessDialog
{
    Q_OBJECT
public:
    // Sets the local clock; the default asks the system (and does nothing without the right to).
    using ClockSetter = std::function<bool(const QDateTime &)>;

    TfrmMainMenu(QObject *mainWindow, int stationSize);
    ~TfrmMainMenu() override;

    // "自动更新数据(更新周期:" + (size div 50 + 1) + "分钟)"
    static QString AutoUpdateCaption(int stationSize);
    // A QR code of the text, size x size pixels; a null image when it cannot be encoded.
    static QImage QrCodeImage(const QString &text, int size);
    // The configured app addresses (settings "AndroidAppUrl", "IosAppUrl").
    static QString AndroidAppUrl();
    static QString IosAppUrl();

    void SetClockSetter(ClockSetter setter) { m_setClock = std::move(setter); }
    // Places the window above the status bar of a screen of this height.
    void PlaceAboveStatusBar();

    // Actions of the page "常规" and the map level box.
    void btnMinimizeClick();
    void btnTimeSyncClick();
    void btnWritableClick();
    void CheckBox1Click(bool checked);
    void edtMapLevelChange(const QString &text);
    void ShowMapLevel();
    // Whether a clock synchronisation is still under way.
    bool TimeSyncRunning() const { return m_timeSyncRunning; }

    QTabWidget *PageControl1 = nullptr;
    T360PicButton *btnMinimize = nullptr;
    T360PicButton *btnTimeSync = nullptr;
    T360PicButton *btnWritable = nullptr;
    TCheckBoxControl *CheckBox1 = nullptr;
    QLabel *imgAndroid = nullptr;
    QLabel *imgApple = nullptr;
    QLineEdit *edtMapLevel = nullptr;

signals:
    // After a clock synchronisation ended (tests wait on it); set tells whether the clock was set.
    void TimeSyncDone(bool set);

protected:
    void showEvent(QShowEvent *event) override;
    void CloseButtonClicked() override;

private:
    void ApplyAutoUpdate();
    void BuildGeneralPage(QWidget *page);
    void BuildAppPage(QWidget *page);
    void BuildOtherPage(QWidget *page);

    QPointer<QObject> m_main;
    int m_stationSize;
    ClockSetter m_setClock;
    bool m_timeSyncRunning = false;
    bool m_wantedAutoUpdate = true;
    bool m_applyPending = false;
};
