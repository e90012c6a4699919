#pragma once
// "更换仪表": the new instrument, typed by its GPS ID, takes the old tank's place and data (9828, 9837);
// the old instrument goes to "未分配工地". Stays open after a replacement.
#include "controls/TBorderlessDialog.h"

#include <memory>

class QLineEdit;
class QStandardItem;
class T360Button;
class TDrawnControl;
class TInstrumentReplaceFlow;
class TTankInfoServer;
class TTreeManage;

class TfrmChangeInstrument : public TBorderlessDialog
{
    Q_OBJECT
public:
    TfrmChangeInstrument(QWidget *owner, QStandardItem *oldTankNode, TTreeManage &tree);
    ~TfrmChangeInstrument() override;

    // "确定". Returns whether the server took the tank's data over.
    bool Confirm();
    // The new instrument's GPS ID after a replacement the server accepted; empty otherwise.
    QString NewGpsId() const;
    TInstrumentReplaceFlow &Flow() { return *m_flow; }

    QLineEdit *edtOldGpsId = nullptr;
    QLineEdit *edtOldTankName = nullptr;
    QLineEdit *edtNewGpsId = nullptr;
    T360Button *btnOk = nullptr;
    T360Button *btnExit = nullptr;

private:
    void ButtonClick(TDrawnControl *sender);

    std::unique_ptr<TTankInfoServer> m_server;
    std::unique_ptr<TInstrumentReplaceFlow> m_flow;
};
