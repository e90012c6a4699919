/*
 * Shows one site's tanks as cards on a panel laid over the map, which the user drags by its
 * background. The constructor builds the caption and close button and fills m_windows with modal
 * windows, which can be replaced before a card is clicked. LoadCards builds the cards at the first
 * showing and wires each card's Click to CardClick. CardClick passes the region under the mouse to
 * CardAction, which checks the tank data and the region's permission code, then opens the matching
 * window.
 */
#include "sites/ui/TfrmShowTank.h"

#include "controls/Fonts.h"
#include "controls/MessageBoxes.h"
#include "controls/Pictures.h"
#include "controls/T360Button.h"
#include "controls/T360PictureButton.h"
#include "ops/ui/TfrmGpsControl.h"
#include "session/Session.h"
#include "sites/ui/TManageTankList.h"
#include "sites/ui/TfrmChangeInstrument.h"
#include "sites/ui/TfrmGpsDetails.h"
#include "stats/ui/frmCurveUnit.h"
#include "tree/TTreeViewManageUnit.h"
#include "users/TRoleManage.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {
const QColor PanelColour(227, 238, 253); // Windows colour 16641763
const QColor BandColour(48, 133, 197);   // Windows colour 12944688
constexpr int BandHeight = 33;
} // namespace

TfrmShowTank::TfrmShowTank(QWidget *mapArea, QStandardItem *siteNode, TTreeManage &tree)
    : QWidget(mapArea), m_siteNode(siteNode), m_tree(tree)
{
    // The panel is deleted when it closes, the close button included, and the card list goes with
    // it.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(TankPanelWidth, TankPanelHeight(0));
    setFont(UiFont(13));
    lblCaption = new QLabel(QStringLiteral("工地名:"), this);
    lblCaption->setGeometry(12, 7, 600, 20);
    lblCaption->setFont(UiFont(15));
    QPalette captionColour = lblCaption->palette();
    captionColour.setColor(QPalette::WindowText, QColor(225, 231, 231));
    lblCaption->setPalette(captionColour);
    const SingleNode *site = TTreeManage::NodeData(siteNode);
    // Without site data on the node, the caption keeps its placeholder text and no window title is
    // set.
    if (site && site->Site) {
        setWindowTitle(GetText(site->Site->siteName));
        lblCaption->setText(windowTitle());
    }
    btnClose = new TWinButtonClose(this);
    // The width never changes (only the height follows the cards), so the "X" keeps its place.
    btnClose->SetBounds(TankPanelWidth - 28, 5, 24, 24);
    btnClose->SetColor(0xFF3085C5);
    connect(btnClose, &TDrawnControl::Click, this, [this](TDrawnControl *) { close(); });

    m_windows.Instrument = [](QWidget *owner, int page, const QString &gpsId, const QString &tankName) {
        TfrmGpsControl(owner, page, gpsId, tankName).exec();
    };
    // Callers pass station, tank name, GPS ID; TfrmWeightCurve receives them as station, GPS ID,
    // tank name.
    m_windows.Curve = [](QWidget *owner, const QString &stationId, const QString &tankName, const QString &gpsId) {
        TfrmWeightCurve(owner, stationId, gpsId, tankName).exec();
    };
    m_windows.Details = [this](QWidget *owner, QStandardItem *node) {
        TfrmGpsDetails(owner, TTreeManage::NodeData(node), node, m_tree).exec();
    };
    m_windows.ChangeInstrument = [this](QWidget *owner, QStandardItem *node) {
        TfrmChangeInstrument window(owner, node, m_tree);
        window.exec();
        return window.NewGpsId();
    };
}

// The destructor is defined here, where TManageTankList is a complete type, so the unique_ptr can
// delete it; the header only forward-declares it.
TfrmShowTank::~TfrmShowTank() = default;

void TfrmShowTank::LoadCards()
{
    // showEvent runs on every showing; this guard keeps the cards and their Click connections from
    // being made twice.
    if (m_list)
        return;
    m_list = std::make_unique<TManageTankList>(this, TankImageList(128), m_tree.Station());
    m_list->LoadSiteNode(m_siteNode);
    for (T360PictureButton *card : m_list->Cards())
        connect(card, &TDrawnControl::Click, this, &TfrmShowTank::CardClick);
}

void TfrmShowTank::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    LoadCards();
}

void TfrmShowTank::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The panel colour goes down first, then the band across the top. The caption (y 7 to 27) and
    // the close button (y 5 to 29) sit inside the 33-pixel band.
    p.fillRect(rect(), PanelColour);
    p.fillRect(QRect(0, 0, width(), BandHeight), BandColour);
}

void TfrmShowTank::mousePressEvent(QMouseEvent *event)
{
    // The whole background drags the panel, the band included.
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // The press point is kept in panel coordinates, and each move keeps it under the cursor.
        // Pressed at (40, 10), a mouse at local (50, 15) moves the panel by (10, 5).
        m_dragOffset = event->position().toPoint();
    }
}

void TfrmShowTank::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        move(mapToParent(event->position().toPoint() - m_dragOffset));
}

void TfrmShowTank::mouseReleaseEvent(QMouseEvent *)
{
    // Any button's release ends a drag.
    m_dragging = false;
}

int TfrmShowTank::InstrumentPage(int region)
{
    // No region maps to page 2.
    switch (region) {
    case T360PictureButton::RegionCalibrate:
        return 0;
    case T360PictureButton::RegionZero:
        return 1;
    case T360PictureButton::RegionReset:
        return 3;
    case T360PictureButton::RegionLockKeys:
        return 4;
    default:
        return -1;
    }
}

int TfrmShowTank::PermissionCode(int region)
{
    // The codes go to RoleManage().HasPermission. The curve and details regions return 0, so they
    // open without a check.
    switch (region) {
    case T360PictureButton::RegionCalibrate:
        return 104;
    case T360PictureButton::RegionZero:
        return 102;
    case T360PictureButton::RegionReset:
        return 103;
    case T360PictureButton::RegionLockKeys:
        return 105;
    case T360PictureButton::RegionChangeInstrument:
        return 110;
    default:
        return 0;
    }
}

void TfrmShowTank::CardClick(TDrawnControl *sender)
{
    // Other senders cast to null and are ignored. The action is chosen by where on the card the
    // mouse hovered at the click.
    auto *card = qobject_cast<T360PictureButton *>(sender);
    if (card)
        CardAction(card, card->HoverRegion());
}

void TfrmShowTank::CardAction(T360PictureButton *card, int region)
{
    auto *node = static_cast<QStandardItem *>(card->Node());
    const SingleNode *n = TTreeManage::NodeData(node);
    // A click on no action region, or on a card whose node lacks realtime or tank data, does
    // nothing and shows nothing.
    if (region == T360PictureButton::RegionNone || !n || !n->Realtime || !n->Tank)
        return;
    const int code = PermissionCode(region);
    if (code != 0 && !RoleManage().HasPermission(code)) {
        ShowInformation(this, RoleManage().DenialText());
        return;
    }
    // The dialogs are owned by the top-level window, not by the panel.
    QWidget *owner = window();
    const QString gpsId = GetText(n->Realtime->gpsId);
    const QString tankName = GetText(n->Tank->tankName);
    const int page = InstrumentPage(region);
    // Instrument regions end here whether or not an Instrument window is set.
    if (page >= 0) {
        if (m_windows.Instrument)
            m_windows.Instrument(owner, page, gpsId, tankName);
        return;
    }
    switch (region) {
    case T360PictureButton::RegionCurve:
        if (m_windows.Curve)
            m_windows.Curve(owner, LoginInfo().StationId, tankName, gpsId);
        break;
    case T360PictureButton::RegionDetails:
        if (m_windows.Details)
            m_windows.Details(owner, node);
        break;
    case T360PictureButton::RegionChangeInstrument:
        if (m_windows.ChangeInstrument) {
            // The answer is trimmed, so a blank one counts as no replacement; before the cards are
            // loaded the card is left alone.
            const QString fresh = m_windows.ChangeInstrument(owner, node).trimmed();
            if (!fresh.isEmpty() && m_list) {
                // The old instrument has left the site: the card follows the new one, commands included.
                QStandardItem *replacement = m_tree.FindTankNode(fresh);
                // When the tree has no node for the new ID, or finds the same node, the card keeps
                // its node and only shows the new number.
                if (replacement && replacement != node)
                    m_list->FollowNode(card, replacement);
                else
                    m_list->SetGpsNumber(card, fresh);
            }
        }
        break;
    default:
        break;
    }
}
