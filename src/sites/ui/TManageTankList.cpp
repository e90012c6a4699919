#include "sites/ui/TManageTankList.h"

#include "controls/T360PictureButton.h"
#include "forecast/ui/ForecastUi.h"
#include "net/WireText.h"
#include "tree/TTreeViewManageUnit.h"

#include <QLabel>

namespace {
// Rows are 210 pixels apart and cards 200 high: room for a forecast row of 8 more.
constexpr int ForecastRowHeight = 8;
} // namespace

TManageTankList::TManageTankList(QWidget *panel, TImageList images) : m_panel(panel), m_images(std::move(images)) {}

void TManageTankList::LoadSiteNode(QStandardItem *siteNode)
{
    m_nodes = TankChildren(siteNode);
    BuildCards();
}

void TManageTankList::BuildCards()
{
    for (int j = 0; j < m_nodes.size(); ++j) {
        QStandardItem *node = m_nodes.at(j);
        const SingleNode *n = TTreeManage::NodeData(node);
        auto *card = new T360PictureButton(m_panel, m_images);
        const QRect place = TankCardPlace(j);
        // A few pixels taller than the drawn lines, so the forecast line has its own row below them.
        card->SetBounds(place.x(), place.y(), place.width(), place.height() + ForecastRowHeight);
        card->SetCardColor(TankPanelColour);
        const int picture = TTreeManage::ImageIndex(node);
        card->SetMainPicture(picture);
        card->SetNode(node);
        const STTankCardValues v = TankCardValues(*n, picture);
        card->SetTankData(v.WeightKg, v.TankName, v.VoltageText, v.Signal, v.Flag, v.MillivoltText, v.TimeText,
                          v.GpsNumber, v.StatusText);
        if (n && n->Realtime) {
            if (QLabel *line = AttachForecastLine(card, GetTrimmed(n->Realtime->gpsId))) {
                // Under the "时间" line, not over the tank picture.
                line->setGeometry(2, place.height() - 10, place.width() - 4, ForecastRowHeight + 8);
                line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            }
        }
        card->show();
        m_cards << card;
        m_values << v;
    }
    const int height = TankPanelHeight(int(m_cards.size()));
    m_panel->resize(TankPanelWidth, height);
    if (QWidget *parent = m_panel->parentWidget())
        m_panel->move(TankPanelTopLeft(parent->size(), m_panel->size()));
}

STTankCardValues TManageTankList::Values(const T360PictureButton *card) const
{
    const qsizetype i = m_cards.indexOf(const_cast<T360PictureButton *>(card));
    return i < 0 ? STTankCardValues{} : m_values.at(i);
}

void TManageTankList::SetGpsNumber(T360PictureButton *card, const QString &gps)
{
    const qsizetype i = m_cards.indexOf(card);
    if (i < 0)
        return;
    STTankCardValues &v = m_values[i];
    v.GpsNumber = gps;
    card->SetTankData(v.WeightKg, v.TankName, v.VoltageText, v.Signal, v.Flag, v.MillivoltText, v.TimeText, v.GpsNumber,
                      v.StatusText);
}

void TManageTankList::FollowNode(T360PictureButton *card, QStandardItem *node)
{
    const qsizetype i = m_cards.indexOf(card);
    const SingleNode *n = TTreeManage::NodeData(node);
    if (i < 0 || !n || !n->Realtime || !n->Tank)
        return;
    m_nodes[i] = node;
    card->SetNode(node);
    const int picture = TTreeManage::ImageIndex(node);
    card->SetMainPicture(picture);
    const STTankCardValues v = TankCardValues(*n, picture);
    m_values[i] = v;
    card->SetTankData(v.WeightKg, v.TankName, v.VoltageText, v.Signal, v.Flag, v.MillivoltText, v.TimeText, v.GpsNumber,
                      v.StatusText);
}
