#pragma once
// "工地详情": one site's data, editable, saved with 9842 on the window's own connection. The save runs on a
// worker while "保存" is disabled; closing the window ends it.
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

    // "保存": checks the fields and starts the save; false when refused before sending. SaveFinished tells
    // whether the server accepted it.
    bool Save();
    bool SaveRunning() const { return m_running; }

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

signals:
    void SaveFinished(bool accepted);

private:
    void Fill();

    SingleNode *m_site;
    QStandardItem *m_siteNode;
    TTreeManage &m_tree;
    std::shared_ptr<TConstructionServer> m_server; // shared with a save under way
    QString m_textBeforeSave;
    bool m_running = false;
};
