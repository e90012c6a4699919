#pragma once
// "工地详情": one site's data, editable, saved with 9842 on the window's own connection.
#include "controls/TBorderlessDialog.h"

#include <memory>

class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QStandardItem;
class T360Button;
class TConstructionServer;
class TDrawnControl;
class TTreeManage;
struct SingleNode;

class TfrmConstructionDatails : public TBorderlessDialog
{
    Q_OBJECT
public:
    TfrmConstructionDatails(QWidget *owner, SingleNode *site, QStandardItem *siteNode, TTreeManage &tree);
    ~TfrmConstructionDatails() override;

    // "保存". Returns whether the server accepted the change.
    bool Save();

    QLabel *lblHeading = nullptr;
    QLabel *lblDataId = nullptr;
    QLabel *lblStationId = nullptr;
    QLabel *lblSiteId = nullptr;
    QLineEdit *edtName = nullptr;
    QLineEdit *edtManager = nullptr;
    QLineEdit *edtPhone = nullptr;
    QPlainTextEdit *memRemark = nullptr;
    QDateTimeEdit *dtpCreate = nullptr;
    T360Button *btnSave = nullptr;
    T360Button *btnExit = nullptr;

private:
    void Fill();
    void ButtonClick(TDrawnControl *sender);

    SingleNode *m_site;
    QStandardItem *m_siteNode;
    TTreeManage &m_tree;
    std::unique_ptr<TConstructionServer> m_server;
    QString m_oldName;
};
