#pragma once
// "远程指令": the remote commands of one tank's weighing instrument, one page per opener, and the
// station's operation log on the second tab. Sends run on the instrument worker, so the window keeps
// painting during the second every packet waits.
#include "controls/TBorderlessDialog.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTabWidget;
class T360Button;
class TControlCode;

class TfrmGpsControl : public TBorderlessDialog
{
    Q_OBJECT
public:
    enum Page { PageCalibration = 0, PageZero = 1, PageRange = 2, PageRestore = 3, PageKeyboard = 4 };
    static constexpr int PageCount = 5;

    TfrmGpsControl(QWidget *owner, int page, const QString &gpsId, const QString &tankName);

    static QString PageTitle(int page);
    int PageIndex() const { return m_page; }
    // Jobs queued by this window that have not reported back yet.
    int PendingJobs() const { return m_pending; }

    QTabWidget *pgcControl = nullptr;
    QWidget *tsCommand = nullptr;
    QWidget *tsLog = nullptr;
    QWidget *pnlPages[PageCount] = {};
    QLabel *lblGpsIds[PageCount] = {};
    QLabel *lblTankNames[PageCount] = {}; // pages 1, 3 and 4 only
    QLabel *lblMessages[PageCount] = {};

    QLineEdit *edtCalibrateWeight = nullptr;
    T360Button *btnCalibrate = nullptr;
    QRadioButton *rbColumnSensor = nullptr;
    QRadioButton *rbBridgeSensor = nullptr;
    QLabel *imgSensor = nullptr;
    QLineEdit *edtSensitivity = nullptr;
    QLineEdit *edtTotalRange = nullptr;
    T360Button *btnFreeCalibrate = nullptr;

    T360Button *btnZero = nullptr;
    QLineEdit *edtZeroRange = nullptr;
    T360Button *btnZeroRange = nullptr;

    QLineEdit *edtFullRange = nullptr;
    T360Button *btnFullRange = nullptr;
    QLineEdit *edtEmptyWeight = nullptr;
    T360Button *btnEmptyWeight = nullptr;

    T360Button *btnRestore = nullptr;

    T360Button *btnLock = nullptr;
    T360Button *btnUnlock = nullptr;
    T360Button *btnReadState = nullptr; // hidden
    QLabel *lblLockState = nullptr;
    T360Button *btnLockAll = nullptr;

    QPlainTextEdit *memoLog = nullptr;
    T360Button *btnExit = nullptr;

    void btnCalibrateClick();
    void btnFreeCalibrateClick();
    void btnZeroClick();
    void btnZeroRangeClick();
    void btnFullRangeClick();
    void btnEmptyWeightClick();
    void btnRestoreClick();
    void btnLockClick();
    void btnUnlockClick();
    void btnReadStateClick();
    void btnLockAllClick();
    void ShowOperationLog();

    static const QColor MessageRed;
    static const QColor MessageGreen;

private:
    void BuildCalibrationPage(QWidget *page);
    void BuildZeroPage(QWidget *page);
    void BuildRangePage(QWidget *page);
    void BuildRestorePage(QWidget *page);
    void BuildKeyboardPage(QWidget *page);
    QWidget *NewPage(int index, bool withTankName);
    void SensorChanged();

    QString GpsIdText() const;
    void ShowMessage(const QString &text, const QColor &colour);
    // One command with a parameter: refused shows failText in red and sends no frame, else okText in green
    // and the frame goes out. Returns whether the parameter was taken.
    bool SendParameterCommand(int index, const QString &parameter, const QString &okText, const QString &failText,
                              bool append = false);
    void SendPlainCommand(int index);
    void SendFrame(const QByteArray &frame, std::function<void()> done = {});
    void SendOperationRecord(qint32 type, const QString &operation);
    void Enqueue(std::function<void()> work, std::function<void()> done = {});

    int m_page = 0;
    char m_gpsId[10] = {};
    char m_tankName[20] = {};
    int m_pending = 0;
};
