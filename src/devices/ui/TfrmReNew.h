#pragma once
// "续费管理": the GPS units of all tanks with their SIM card and service dates, a filter by the
// service time left or one GPS ID, and the street address of each tank's last map position on request.
#include "controls/TBorderlessDialog.h"
#include "devices/ReNewRows.h"

#include <QPointer>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class TStationModel;
class T360Button;

class TfrmReNew : public TBorderlessDialog
{
    Q_OBJECT
public:
    static constexpr int LookupTimeoutMs = 10000;
    static constexpr qint64 MaxReplyBytes = 256 * 1024;

    explicit TfrmReNew(QWidget *owner);
    ~TfrmReNew() override;

    static void Run(QWidget *owner, QTreeView *tree, const TStationModel *station);
    void SetTreeView(QTreeView *tree);
    void SetTreeModel(const QStandardItemModel *model) { m_model = model; }
    void SetStation(const TStationModel *station) { m_station = station; }
    void BuildList();
    void btnOkClick();
    // The lookup button of a list row (null when the row has none).
    QPushButton *LookupButton(int row) const;
    // Starts the address lookup of a row, as its button does.
    void LookupAddress(int row);
    int PendingLookups() const { return m_pending; }

    const TReNewList &Data() const { return m_data; }

    QTreeWidget *lvReNew = nullptr;
    QLineEdit *edtGpsId = nullptr;
    QComboBox *cbbRemain = nullptr;
    T360Button *btnOk = nullptr;
    T360Button *btnExit = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void AddRow(const STReNewGridData &r);
    void LookupFinished(const QString &address, bool ok, const QString &error, QPointer<QWidget> cell);

    const QStandardItemModel *m_model = nullptr;
    const TStationModel *m_station = nullptr;
    TReNewList m_data;
    int m_pending = 0;
    bool m_built = false;
};
