#pragma once
// "创建新工地": a new site on the server (9841) and its node above "未分配工地". Stays open after a
// creation; remembers the names it created while open. The exchange runs on a worker while "保存" is
// disabled; closing the window ends it.
#include "controls/TBorderlessDialog.h"
#include "sites/TNewSiteFlow.h"

#include <memory>

class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class T360Button;
class TConstructionServer;
class TDrawnControl;
class TTreeManage;

class TfrmNewConstruction : public TBorderlessDialog
{
    Q_OBJECT
public:
    TfrmNewConstruction(QWidget *owner, TTreeManage &tree);
    ~TfrmNewConstruction() override;

    // "保存": checks, asks and starts the creation; false when nothing was sent. SaveFinished tells
    // whether the site was created.
    bool Save();
    bool SaveRunning() const { return m_running; }
    TNewSiteFlow &Flow() { return *m_flow; }

    QLineEdit *edtName = nullptr;
    QLineEdit *edtManager = nullptr;
    QLineEdit *edtPhone = nullptr;
    QDateTimeEdit *dtpCreate = nullptr;
    QPlainTextEdit *memRemark = nullptr;
    T360Button *btnSave = nullptr;
    T360Button *btnExit = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

signals:
    void SaveFinished(bool created);

private:
    // Sends the prepared request; a lost answer with no such site listed offers to send it again.
    void Submit(const TNewSiteFlow::Request &request);
    TTreeManage &m_tree;
    std::shared_ptr<TConstructionServer> m_server; // shared with a creation under way
    std::unique_ptr<TNewSiteFlow> m_flow;
    bool m_running = false;
};
