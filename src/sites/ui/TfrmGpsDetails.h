#pragma once
// "设备详情": everything known about one tank, its descriptive fields editable and saved with 9827 on
// the window's own connection; the address of its map position on request. Both run on workers while the
// window keeps working; closing the window ends the save's connection at once.
#include "controls/TBorderlessDialog.h"

#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStandardItem;
class T360Button;
class TBDCoord;
class TDrawnControl;
class TTankInfoServer;
class TTreeManage;
struct SingleNode;

class TfrmGpsDetails : public TBorderlessDialog
{
    Q_OBJECT
public:
    TfrmGpsDetails(QWidget *owner, SingleNode *tank, QStandardItem *tankNode, TTreeManage &tree);
    ~TfrmGpsDetails() override;

    // "保存": checks the fields, asks, and starts the save; false when it went no further. SaveFinished
    // tells whether the server accepted it.
    bool Save();
    bool SaveRunning() const { return m_saving; }
    // "查看": asks the map service on a worker; the address line is filled when the answer comes.
    void LookupAddress();
    bool LookupRunning() const { return m_lookupRunning; }
    TBDCoord &Coord() { return *m_coord; }

    QLabel *lblGpsId = nullptr, *lblLng = nullptr, *lblLat = nullptr, *lblWeight = nullptr, *lblVoltage = nullptr;
    QLabel *lblDataTime = nullptr, *lblSignal = nullptr, *lblLock = nullptr;
    QLabel *lblDataId = nullptr, *lblTankGpsId = nullptr, *lblService = nullptr, *lblFirstOnline = nullptr;
    QLabel *lblExpiry = nullptr, *lblSiteName = nullptr, *lblDeviceState = nullptr, *lblAddress = nullptr;
    QLabel *lblForecast = nullptr; // "预计缺料:" from the forecast book
    QPushButton *btnLookup = nullptr;
    QLineEdit *edtTankName = nullptr, *edtMaterial = nullptr, *edtMaterialGrade = nullptr, *edtThreshold = nullptr;
    QLineEdit *edtSim = nullptr;
    QPlainTextEdit *memRemark = nullptr;
    T360Button *btnSave = nullptr;
    T360Button *btnExit = nullptr;

signals:
    void SaveFinished(bool accepted);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Fill();
    void Refuse(const QString &second);

    SingleNode *m_tank;
    QStandardItem *m_node;
    TTreeManage &m_tree;
    std::shared_ptr<TTankInfoServer> m_server; // shared with a save under way
    std::shared_ptr<TBDCoord> m_coord;         // shared with a lookup that may outlive the window
    bool m_lookupRunning = false;
    bool m_saving = false;
    QString m_lng;
    QString m_lat;
};
