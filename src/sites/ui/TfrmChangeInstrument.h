#pragma once
// "更换仪表": the new instrument, typed by its GPS ID, takes the old tank's place and data (9828, 9837);
// the old instrument goes to "未分配工地". Stays open after a replacement. The two requests run on a
// worker while "确定" is disabled; closing the window ends them.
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

    // "确定": checks, asks and starts the replacement; false when nothing was sent. ReplaceFinished tells
    // what the server accepted.
    bool Confirm();
    bool ReplaceRunning() const { return m_running; }
    // The new instrument's GPS ID once it took the old one's place (a request accepted); empty otherwise.
    QString NewGpsId() const;
    TInstrumentReplaceFlow &Flow() { return *m_flow; }

    QLineEdit *edtOldGpsId = nullptr;
    QLineEdit *edtOldTankName = nullptr;
    QLineEdit *edtNewGpsId = nullptr;
    T360Button *btnOk = nullptr;
    T360Button *btnExit = nullptr;

signals:
    void ReplaceFinished(bool moved, bool replaced);

private:
    TTreeManage &m_tree;
    std::shared_ptr<TTankInfoServer> m_server; // shared with a replacement under way
    std::unique_ptr<TInstrumentReplaceFlow> m_flow;
    bool m_running = false;
};
