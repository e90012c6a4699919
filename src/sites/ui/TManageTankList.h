#pragma once
// The tank cards of one site node on the tank panel: one card per tank child, five to a row; sizes and
// centres the panel for their number. The cards are built once and their values follow every change of
// the station model while the panel is open: a weight shown as current must be current.
#include "controls/T360Button.h"
#include "tree/TManageTankListUnit.h"

#include <QList>

class QStandardItem;
class T360PictureButton;
class TStationModel;
struct TStationChanges;

class TManageTankList
{
public:
    // The cards are owned by the panel (their parent), which frees them.
    TManageTankList(QWidget *panel, TImageList images, const TStationModel &station);

    void LoadSiteNode(QStandardItem *siteNode);
    void BuildCards();

    const QList<T360PictureButton *> &Cards() const { return m_cards; }
    const QList<QStandardItem *> &Nodes() const { return m_nodes; }
    STTankCardValues Values(const T360PictureButton *card) const;
    // Shows another GPS number on a card (after an instrument replacement) and redraws it.
    void SetGpsNumber(T360PictureButton *card, const QString &gps);
    // After an instrument replacement: the card stands for the new instrument's node (its commands go to
    // that unit) and shows its values.
    void FollowNode(T360PictureButton *card, QStandardItem *node);
    // The cards of the changed tanks take their new values.
    void Follow(const TStationChanges &changes);

private:
    void ShowValues(int index);

    QWidget *m_panel;
    const TStationModel &m_station;
    TImageList m_images;
    QList<QStandardItem *> m_nodes;
    QList<T360PictureButton *> m_cards;
    QList<STTankCardValues> m_values;
};
