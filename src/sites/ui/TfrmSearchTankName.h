#pragma once
// "按砂浆罐名搜索": finds a tank by its name, with a live list of matching names, and selects its node
// in the tree.
#include "controls/TBorderlessDialog.h"

#include <QStringList>
#include <functional>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QStandardItem;
class QTreeView;
class T360Button;
class TDrawnControl;

class TfrmSearchTankName : public TBorderlessDialog
{
    Q_OBJECT
public:
    explicit TfrmSearchTankName(QWidget *owner);

    // Hands over the tree and takes every tank name in tree order, once.
    void SetTreeView(QTreeView *view);
    // Told of each tank node a search selects (the main window moves the map to it).
    void SetFoundHandler(std::function<void(QStandardItem *)> found) { m_onFound = std::move(found); }
    // "搜索罐名". Returns whether a tank was found.
    bool Search();
    const QStringList &Names() const { return m_names; }

    static const QColor TipGreen;
    static const QColor TipRed;

    QLineEdit *edtSearch = nullptr;
    T360Button *btnClear = nullptr;
    QListWidget *lstNames = nullptr;
    QLineEdit *edtChosen = nullptr;
    T360Button *btnSearch = nullptr;
    T360Button *btnExit = nullptr;
    QCheckBox *chkClose = nullptr;
    QLabel *lblTip = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void SearchTextChanged(const QString &text);
    void SetTip(const QString &text, const QColor &colour);

    QTreeView *m_view = nullptr;
    std::function<void(QStandardItem *)> m_onFound;
    QStringList m_names;
    bool m_found = false;
};
