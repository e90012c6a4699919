/*
 * Dialog that replaces an instrument. It shows the old GPS ID and tank name read-only and takes
 * the new GPS ID. Confirm checks the input through the flow, asks the user, prepares a request,
 * runs Send as a server task and applies the outcome when it finishes, emitting ReplaceFinished.
 * m_running blocks a second Confirm until the finish callback clears it.
 */
#include "sites/ui/TfrmChangeInstrument.h"

#include "controls/Fonts.h"
#include "controls/MessageBoxes.h"
#include "controls/T360Button.h"
#include "platform/ServerTask.h"
#include "sites/SiteTasks.h"
#include "sites/TInstrumentReplaceFlow.h"
#include "sites/ui/SiteUi.h"
#include "sync/TTankInfoServer.h"

#include <QLabel>
#include <QLineEdit>

TfrmChangeInstrument::TfrmChangeInstrument(QWidget *owner, QStandardItem *oldTankNode, TTreeManage &tree)
    : TBorderlessDialog(owner, 560, 330, QStringLiteral("更换仪表")), m_tree(tree),
      m_server(std::make_shared<TTankInfoServer>()), m_flow(std::make_unique<TInstrumentReplaceFlow>(tree, oldTankNode))
{
    const QStringList notes{
        QStringLiteral("1.选中旧仪表（复制数据：罐号、物料名、归格、缺料报警值、备注）"),
        QStringLiteral("2.仪表更换后,旧仪表将进入[未分配工地]的节点中.旧仪表请返还给供应商"),
        QStringLiteral("3.注意:新仪表来源于[未分配工地]节点下的仪表,旧表卡号不会覆盖新表卡号"),
    };
    for (int i = 0; i < notes.size(); ++i) {
        QLabel *note = PlaceLabel(this, notes.at(i), QRect(24, 46 + i * 24, 520, 22), 12);
        note->setStyleSheet(QStringLiteral("color: rgb(48,133,197);"));
    }
    PlaceLabel(this, QStringLiteral("旧的仪表GPSID:"), QRect(40, 136, 130, 24));
    PlaceLabel(this, QStringLiteral("旧的砂浆罐名称:"), QRect(40, 172, 130, 24));
    PlaceLabel(this, QStringLiteral("新的仪表GPSID:"), QRect(40, 208, 130, 24));
    edtOldGpsId = PlaceEdit(this, QRect(170, 136, 180, 24));
    edtOldGpsId->setReadOnly(true);
    edtOldTankName = PlaceEdit(this, QRect(170, 172, 180, 24));
    edtOldTankName->setReadOnly(true);
    edtNewGpsId = PlaceEdit(this, QRect(170, 208, 180, 24));
    PlaceLabel(this, QStringLiteral("(请输入新仪表GPSID编号)"), QRect(356, 208, 190, 24), 12);
    // Both fields are filled from the flow once, at construction.
    edtOldGpsId->setText(m_flow->OldGpsId());
    edtOldTankName->setText(m_flow->OldTankName());

    btnOk = PlaceButton(this, QStringLiteral("确定"), QRect(150, 276, 100, 28));
    btnExit = PlaceButton(this, QStringLiteral("退出"), QRect(310, 276, 100, 28));
    connect(btnOk, &TDrawnControl::Click, this, [this] { Confirm(); });
    connect(btnExit, &TDrawnControl::Click, this, &TfrmChangeInstrument::reject);
}

TfrmChangeInstrument::~TfrmChangeInstrument() = default;

QString TfrmChangeInstrument::NewGpsId() const
{
    return m_flow->NewGpsId();
}

bool TfrmChangeInstrument::Confirm()
{
    // A second click while a replacement runs sends nothing.
    if (m_running)
        return false;
    const QString typed = edtNewGpsId->text();
    const TInstrumentReplaceFlow::Check check = m_flow->Find(typed);
    if (check != TInstrumentReplaceFlow::Ready) {
        // A failed check shows its message and sends nothing.
        ShowInformation(this, m_flow->CheckText(check, typed));
        return false;
    }
    if (!AskYesNo(this, m_flow->Question()))
        return false;
    TInstrumentReplaceFlow::Request request;
    // A failed Prepare returns without a message.
    if (!m_flow->Prepare(request))
        return false;
    m_running = true;
    // The worker captures the shared server, a tree pointer and the request by value, not the
    // dialog.
    const std::shared_ptr<TTankInfoServer> server = m_server;
    TTreeManage *tree = &m_tree;
    RunServerTask<TInstrumentReplaceFlow::Outcome>(
        this,
        [server, tree, request](TaskCancel &cancel) {
            // Cancelling the task cancels the server channel, so a pending exchange ends.
            cancel.OnCancel([server] { server->Channel().Cancel(); });
            ReconnectOnNextExchange(server->Channel());
            return TInstrumentReplaceFlow::Send(*server, *tree, request, cancel);
        },
        [this](TInstrumentReplaceFlow::Outcome out) {
            // Cleared on completion, so another Confirm can start.
            m_running = false;
            m_flow->Apply(out);
            emit ReplaceFinished(out.Moved, out.Replaced);
        },
        TaskOptions{DisableWhileBusy(btnOk), QStringLiteral("更换仪表")});
    return true;
}
