#pragma once
// The tank panel laid over the map: the tanks of one site as cards; a click on a card's action label
// opens the matching tank window after its permission check.
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QStandardItem;
class TDrawnControl;
class TManageTankList;
class TTreeManage;
class TWinButtonClose;
class T360PictureButton;

// The windows a card opens, replaceable in tests. Each runs modally.
struct TTankPanelWindows
{
    std::function<void(QWidget *owner, int page, const QString &gpsId, const QString &tankName)> Instrument;
    std::function<void(QWidget *owner, const QString &stationId, const QString &tankName, const QString &gpsId)> Curve;
    std::function<void(QWidget *owner, QStandardItem *tankNode)> Details;
    // Returns the new GPS ID after a replacement, empty when there was none.
    std::function<QString(QWidget *owner, QStandardItem *tankNode)> ChangeInstrument;
};

class TfrmShowTank : public QWidget
{
    Q_OBJECT
public:
    // A child of the map area; caption = the site name as stored.
    TfrmShowTank(QWidget *mapArea, QStandardItem *siteNode, TTreeManage &tree);
    ~TfrmShowTank() override;

    // Builds the cards, sizes and centres the panel. Runs once, at the first showing.
    void LoadCards();
    // What a click on a card does for an action region (T360PictureButton::Region).
    void CardAction(T360PictureButton *card, int region);
    TTankPanelWindows &Windows() { return m_windows; }
    TManageTankList *CardList() const { return m_list.get(); }

    // Instrument command page of a region, -1 for the others; permission code, 0 for none.
    static int InstrumentPage(int region);
    static int PermissionCode(int region);

    QLabel *lblCaption = nullptr;
    TWinButtonClose *btnClose = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void CardClick(TDrawnControl *sender);

    QStandardItem *m_siteNode;
    TTreeManage &m_tree;
    std::unique_ptr<TManageTankList> m_list;
    TTankPanelWindows m_windows;
    bool m_dragging = false;
    QPoint m_dragOffset;
};
