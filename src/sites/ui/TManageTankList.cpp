/*
 * Builds one picture card per tank child of a site node, keeping m_nodes, m_cards and m_values
 * index-aligned. Each card's values come from the station model, looked up by the node's GPS ID.
 * The Changed signal redraws the cards of changed or added tanks. SetGpsNumber and FollowNode
 * retarget a card after an instrument replacement.
 */
#include "sites/ui/TManageTankList.h"

#include "controls/T360PictureButton.h"
#include "forecast/ui/ForecastUi.h"
#include "net/WireText.h"
#include "station/StationModel.h"
#include "tree/TTreeViewManageUnit.h"

#include <QLabel>

namespace {
// Rows are 210 pixels apart and cards 200 high: room for a forecast row of 8 more.
constexpr int ForecastRowHeight = 8;

void AttachForecastRow(T360PictureButton *card, const QString &gpsId)
{
    // AttachForecastLine may return null; the card then gets no forecast row.
    if (QLabel *line = AttachForecastLine(card, gpsId)) {
        // Under the "时间" line, not over the tank picture.
        const int height = card->height() - ForecastRowHeight;
        // On a 208-pixel card, for example, the label sits at y 190 with height 16.
        line->setGeometry(2, height - 10, card->width() - 4, ForecastRowHeight + 8);
        line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
}
} // namespace

TManageTankList::TManageTankList(QWidget *panel, TImageList images, const TStationModel &station)
    : m_panel(panel), m_station(station), m_images(std::move(images))
{
    // The panel is the connection context, so the connection ends when the panel is destroyed.
    QObject::connect(&station, &TStationModel::Changed, panel, [this](const TStationChanges &c) { Follow(c); });
}

void TManageTankList::LoadSiteNode(QStandardItem *siteNode)
{
    // The node list is replaced by this site's tank children.
    m_nodes = TankChildren(siteNode);
    BuildCards();
}

void TManageTankList::BuildCards()
{
    for (int j = 0; j < m_nodes.size(); ++j) {
        QStandardItem *node = m_nodes.at(j);
        auto *card = new T360PictureButton(m_panel, m_images);
        const QRect place = TankCardPlace(j);
        // A few pixels taller than the drawn lines, so the forecast line has its own row below them.
        card->SetBounds(place.x(), place.y(), place.width(), place.height() + ForecastRowHeight);
        card->SetCardColor(TankPanelColour);
        const int picture = TTreeManage::ImageIndex(node);
        card->SetMainPicture(picture);
        card->SetNode(node);
        m_cards << card;
        // A default entry is appended first, so that m_values[j] exists for ShowValues.
        m_values << STTankCardValues{};
        // When the model does not know the tank, the card keeps its picture and default values.
        ShowValues(int(j));
        AttachForecastRow(card, TTreeManage::GpsIdOf(node));
        card->show();
    }
    // The panel is sized for the card count and, when it has a parent, placed within it.
    const int height = TankPanelHeight(int(m_cards.size()));
    m_panel->resize(TankPanelWidth, height);
    if (QWidget *parent = m_panel->parentWidget())
        m_panel->move(TankPanelTopLeft(parent->size(), m_panel->size()));
}

STTankCardValues TManageTankList::Values(const T360PictureButton *card) const
{
    // const_cast is used only for the lookup; an unknown card gives default values.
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
    // Ignored for an unknown card or when the model does not know the new node's GPS ID.
    if (i < 0 || !m_station.Tank(TTreeManage::GpsIdOf(node)))
        return;
    m_nodes[i] = node;
    card->SetNode(node);
    ShowValues(int(i));
    // The forecast line follows the new instrument too.
    delete card->findChild<QLabel *>(QStringLiteral("lblForecast"));
    AttachForecastRow(card, TTreeManage::GpsIdOf(node));
}

void TManageTankList::ShowValues(int i)
{
    QStandardItem *node = m_nodes.at(i);
    const TStationTank *tank = m_station.Tank(TTreeManage::GpsIdOf(node));
    if (!tank)
        return;
    T360PictureButton *card = m_cards.at(i);
    const int picture = TTreeManage::ImageIndex(node);
    card->SetMainPicture(picture);
    STTankCardValues &v = m_values[i];
    // Kept before the values are overwritten, so a number set by SetGpsNumber can be restored.
    const QString shownGps = v.GpsNumber;
    v = TankCardValues(*tank, picture);
    // A number the model does not know survives the redraw; one the model knows is replaced by
    // that tank's own number.
    if (!shownGps.isEmpty() && m_station.Tank(shownGps) == nullptr)
        v.GpsNumber = shownGps; // a number set by SetGpsNumber for a unit the model does not know
    card->SetTankData(v.WeightKg, v.TankName, v.VoltageText, v.Signal, v.Flag, v.MillivoltText, v.TimeText, v.GpsNumber,
                      v.StatusText);
}

void TManageTankList::Follow(const TStationChanges &changes)
{
    for (int i = 0; i < m_nodes.size(); ++i) {
        const QString gpsId = TTreeManage::GpsIdOf(m_nodes.at(i));
        // Only changed or added GPS IDs redraw; other cards keep their last values.
        if (changes.Changed.contains(gpsId) || changes.Added.contains(gpsId))
            ShowValues(i);
    }
}
