#pragma once
// "站点信息": the station's own record, shown on opening and written back with "确定".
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

    // Reads the logged-in station's record into the fields (on showing).
    void LoadStationInfo();
    void btnOkClick();
    // The first failed length check's message, empty when all pass.
    QString CheckFields() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<TStationInfoServer> m_server;
    bool m_loaded = false;
};
