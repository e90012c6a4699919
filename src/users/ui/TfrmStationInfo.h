#pragma once
// "站点信息": the station's own record, shown on opening and written back with "确定". Both exchanges run
// on a worker; "确定" is offered only once a read succeeded, so a failed read never sends empty fields
// over the server's record. A failed read says why, and the button reads "重试" until a read succeeds.
#include "controls/TBorderlessDialog.h"
#include "users/TStationInfoServer.h"

#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class T360Button;

class TfrmStationInfo : public TBorderlessDialog
{
    Q_OBJECT
public:
    explicit TfrmStationInfo(QWidget *owner);
    ~TfrmStationInfo() override;

    QLabel *lblStationId = nullptr;
    QLineEdit *edtStationName = nullptr;
    QLineEdit *edtManager = nullptr;
    QLineEdit *edtPhone = nullptr;
    QLineEdit *edtCity = nullptr;
    QLabel *lblOperatorId = nullptr;
    QLabel *lblOperatorName = nullptr;
    QLabel *lblOperatorPhone = nullptr;
    QPlainTextEdit *memRemark = nullptr;
    T360Button *btnOk = nullptr;
    T360Button *btnExit = nullptr;
    QLabel *lblReadError = nullptr; // why the last read failed; hidden after a good one

    // Reads the logged-in station's record into the fields (on showing); the fields fill when it arrives.
    void LoadStationInfo();
    // Sends the fields; after a failed read it reads again instead. Ignored while an exchange runs.
    void btnOkClick();
    bool Busy() const { return m_busy; }
    bool ReadSucceeded() const { return m_readOk; }
    // The first failed length check's message, empty when all pass.
    QString CheckFields() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void SetBusy(bool busy);
    void Saved(bool ok, const QString &name, const QString &city);
    void ShowReadResult(TStationInfoServer::ReadResult result);

    std::shared_ptr<TStationInfoServer> m_server;
    bool m_loaded = false;
    bool m_readOk = false;
    bool m_busy = false;
};
