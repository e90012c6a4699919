/*
 * Moves one tank to another site through a borderless dialog that shows where the tank is now and
 * offers the targets listed by TTankMoveFlow. Save has the flow prepare a request from the chosen
 * index and shows any refusal text. Only a request that is ready is sent on a worker, and the
 * reply goes back to the flow's Apply, which decides whether the tank moved. After a move the save
 * button stays disabled for the rest of the window's life.
 */
#include "sites/ui/TfrmMoveConstruction.h"

#include "controls/Fonts.h"
#include "controls/ShowMessageUnit.h"
#include "controls/T360Button.h"
#include "platform/ServerTask.h"
#include "session/Session.h"
#include "sites/SiteTasks.h"
#include "sites/TTankMoveFlow.h"
#include "sites/ui/SiteUi.h"
#include "sync/TTankInfoServer.h"

#include <QComboBox>
#include <QLabel>

TfrmMoveConstruction::TfrmMoveConstruction(QWidget *owner, QStandardItem *tankNode, TTreeManage &tree)
    : TBorderlessDialog(owner, 420, 300, QStringLiteral("迁移砂浆罐")), m_server(std::make_shared<TTankInfoServer>()),
      m_flow(std::make_unique<TTankMoveFlow>(tree, tankNode, LoginInfo().StationId))
{
    const QStringList captions{QStringLiteral("GPSID:"), QStringLiteral("砂浆罐名称:"),
                               QStringLiteral("当前所在工地ID:"), QStringLiteral("当前所在工地名:"),
                               QStringLiteral("目标工地:")};
    for (int row = 0; row < captions.size(); ++row)
        PlaceLabel(this, captions.at(row), QRect(30, 56 + row * 34, 130, 24));
    lblGpsId = PlaceLabel(this, m_flow->GpsIdText(), QRect(160, 56, 230, 24));
    lblTankName = PlaceLabel(this, m_flow->TankNameText(), QRect(160, 90, 230, 24));
    lblSiteId = PlaceLabel(this, m_flow->CurrentSiteIdText(), QRect(160, 124, 230, 24));
    lblSiteName = PlaceLabel(this, m_flow->CurrentSiteNameText(), QRect(160, 158, 230, 24));
    cbTarget = new QComboBox(this);
    cbTarget->setGeometry(160, 190, 230, 26);
    cbTarget->setFont(UiFont(13));
    cbTarget->addItems(m_flow->Targets());
    // No target is chosen at opening, so saving without a choice hands index -1 to Prepare.
    cbTarget->setCurrentIndex(-1);

    btnSave = PlaceButton(this, QStringLiteral("保存"), QRect(90, 250, 100, 28));
    btnExit = PlaceButton(this, QStringLiteral("退出"), QRect(230, 250, 100, 28));
    connect(btnSave, &TDrawnControl::Click, this, [this] { Save(); });
    connect(btnExit, &TDrawnControl::Click, this, &TfrmMoveConstruction::reject);
}

TfrmMoveConstruction::~TfrmMoveConstruction() = default;

bool TfrmMoveConstruction::Save()
{
    // A disabled button, as after a completed move, or a move in flight refuses the call, even
    // when Save is called directly.
    if (!btnSave->Enabled() || m_running)
        return false;
    TTankMoveFlow::Request request;
    // Prepare fills request and returns a result; any result other than Moved means nothing is
    // sent.
    const TTankMoveFlow::Result result = m_flow->Prepare(cbTarget->currentIndex(), request);
    const QString text = TTankMoveFlow::RefusalText(result);
    // Any non-empty refusal text is shown; the result alone decides whether to go on.
    if (!text.isEmpty())
        TfrmShowMessage::Show(this, QStringLiteral("提示"), text, {}, TfrmShowMessage::OkOnly);
    if (result != TTankMoveFlow::Moved)
        return false;
    m_running = true;
    const std::shared_ptr<TTankInfoServer> server = m_server;
    RunServerTask<bool>(
        this,
        [server, request](TaskCancel &cancel) {
            cancel.OnCancel([server] { server->Channel().Cancel(); });
            ReconnectOnNextExchange(server->Channel());
            // The worker uses only the server and the captured request, not the window.
            return TTankMoveFlow::Send(*server, request);
        },
        [this, request](bool accepted) {
            m_running = false;
            // Apply receives the server's answer and settles the outcome, so moved can be false
            // even though the exchange ran.
            const bool moved = m_flow->Apply(request, accepted) == TTankMoveFlow::Moved;
            // One move per opening.
            if (moved)
                btnSave->SetEnabled(false);
            emit MoveFinished(moved);
        },
        TaskOptions{DisableWhileBusy(btnSave), QStringLiteral("砂浆罐迁移")});
    return true;
}
