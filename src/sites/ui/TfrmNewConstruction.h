#pragma once
// "创建新工地": a new site on the server (9841) and its node above "未分配工地". Stays open after a
// creation; remembers the names submitted while open.
#include "controls/TBorderlessDialog.h"

#include <memory>

class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class T360Button;
class TConstructionServer;
class TDrawnControl;
class TNewSiteFlow;
class TTreeManage;

class TfrmNewConstruction : public TBorderlessDialog
{
    Q_OBJECT
public:
    TfrmNewConstruction(QWidget *owner, TTreeManage &tree);
    ~TfrmNewConstruction() override;

    // "保存". Returns whether a site was created.
    bool Save();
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

private:
    void ButtonClick(TDrawnControl *sender);

    std::unique_ptr<TConstructionServer> m_server;
    std::unique_ptr<TNewSiteFlow> m_flow;
};
