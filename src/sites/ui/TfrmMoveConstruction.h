#pragma once
// "迁移砂浆罐": one tank to another site or to "未分配工地" (9828, then 9854). One move per opening. The
// exchange runs on a worker while "保存" is disabled; closing the window ends it.
#include "controls/TBorderlessDialog.h"

#include <memory>

class QComboBox;
class QStandardItem;
class T360Button;
class TDrawnControl;
class TTankInfoServer;
class TTankMoveFlow;
class TTreeManage;

class TfrmMoveConstruction : public TBorderlessDialog
{
    Q_OBJECT
public:
    TfrmMoveConstruction(QWidget *owner, QStandardItem *tankNode, TTreeManage &tree);
    ~TfrmMoveConstruction() override;

    // "保存": starts the move; false when nothing was sent. MoveFinished tells whether the tank moved.
    bool Save();
    bool MoveRunning() const { return m_running; }
    TTankMoveFlow &Flow() { return *m_flow; }

    QLabel *lblGpsId = nullptr;
    QLabel *lblTankName = nullptr;
    QLabel *lblSiteId = nullptr;
    QLabel *lblSiteName = nullptr;
    QComboBox *cbTarget = nullptr;
    T360Button *btnSave = nullptr;
    T360Button *btnExit = nullptr;

signals:
    void MoveFinished(bool moved);

private:
    std::shared_ptr<TTankInfoServer> m_server; // shared with a move under way
    std::unique_ptr<TTankMoveFlow> m_flow;
    bool m_running = false;
};
