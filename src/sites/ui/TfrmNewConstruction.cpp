/*
 * Creates a new site through a borderless dialog with fields for name, manager, phone, creation
 * time and remark. Save builds the input, lets TNewSiteFlow check it, asks for confirmation and
 * has the flow prepare a request. Submit then sends the request on a worker and hands the reply to
 * the flow's Apply. A NotCreated result offers to send the same request again, which calls Submit
 * anew. The window stays open afterwards for further sites.
 */
#include "sites/ui/TfrmNewConstruction.h"

#include "controls/Fonts.h"
#include "controls/MessageBoxes.h"
#include "controls/ShowMessageUnit.h"
#include "controls/T360Button.h"
#include "net/DayNumber.h"
#include "platform/Now.h"
#include "platform/ServerTask.h"
#include "session/Session.h"
#include "sites/SiteTasks.h"
#include "sites/TNewSiteFlow.h"
#include "sites/ui/SiteUi.h"
#include "sync/ConstructionServerUnit.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {
// Rows are 36 apart from 60, so the remark box on row 4 starts at 204.
constexpr int RowH = 36, FirstRow = 60;
}

TfrmNewConstruction::TfrmNewConstruction(QWidget *owner, TTreeManage &tree)
    : TBorderlessDialog(owner, 440, 400, QStringLiteral("创建新工地")), m_tree(tree),
      m_server(std::make_shared<TConstructionServer>()),
      m_flow(std::make_unique<TNewSiteFlow>(tree, LoginInfo().StationId))
{
    const QStringList captions{QStringLiteral("工地名称:"), QStringLiteral("工地负责人:"), QStringLiteral("电话号码:"),
                               QStringLiteral("创建日期:"), QStringLiteral("备注:")};
    for (int row = 0; row < captions.size(); ++row)
        PlaceLabel(this, captions.at(row), QRect(30, FirstRow + row * RowH, 100, 24));
    edtName = PlaceEdit(this, QRect(130, FirstRow, 270, 24));
    edtManager = PlaceEdit(this, QRect(130, FirstRow + RowH, 270, 24));
    edtPhone = PlaceEdit(this, QRect(130, FirstRow + 2 * RowH, 270, 24));
    // The picker shows date and time down to the second, and is set to the current time at
    // construction and again at each showing.
    dtpCreate = new QDateTimeEdit(this);
    dtpCreate->setGeometry(130, FirstRow + 3 * RowH, 190, 24);
    dtpCreate->setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    dtpCreate->setFont(UiFont(13));
    memRemark = new QPlainTextEdit(this);
    memRemark->setGeometry(130, FirstRow + 4 * RowH, 270, 110);
    memRemark->setFont(UiFont(13));

    btnSave = PlaceButton(this, QStringLiteral("保存"), QRect(100, 352, 100, 28));
    btnExit = PlaceButton(this, QStringLiteral("退出"), QRect(240, 352, 100, 28));
    connect(btnSave, &TDrawnControl::Click, this, [this] { Save(); });
    connect(btnExit, &TDrawnControl::Click, this, &TfrmNewConstruction::reject);
    dtpCreate->setDateTime(Now());
}

TfrmNewConstruction::~TfrmNewConstruction() = default;

void TfrmNewConstruction::showEvent(QShowEvent *event)
{
    TBorderlessDialog::showEvent(event);
    // Setting the time again at each showing means a window reopened later starts at that moment,
    // not at the time it was built.
    dtpCreate->setDateTime(Now());
}

// Refuses in order: a save in flight, a failed field check, a declined question, then a request
// the flow will not prepare. It returns true once Submit has started.
bool TfrmNewConstruction::Save()
{
    if (m_running)
        return false;
    STNewSiteInput in;
    in.Name = edtName->text();
    in.Manager = edtManager->text();
    in.Phone = edtPhone->text();
    in.Remark = memRemark->toPlainText();
    in.CreateDate = DateTimeToDayNumber(dtpCreate->dateTime());
    // Check is static and looks at the input alone; Content and Second are the two lines shown.
    STSiteRefusal refusal = TNewSiteFlow::Check(in);
    if (refusal.Refused()) {
        TfrmShowMessage::Show(this, QStringLiteral("提示"), refusal.Content, refusal.Second, TfrmShowMessage::OkOnly);
        return false;
    }
    if (!AskYesNo(this, TNewSiteFlow::Question(in)))
        return false;
    TNewSiteFlow::Request request;
    // Any result other than Created from Prepare is shown as the duplicate refusal, whatever the
    // actual result was.
    if (m_flow->Prepare(in, request) != TNewSiteFlow::Created) {
        refusal = TNewSiteFlow::Refusal(TNewSiteFlow::Duplicate);
        TfrmShowMessage::Show(this, QStringLiteral("提示"), refusal.Content, refusal.Second, TfrmShowMessage::OkOnly);
        return false;
    }
    Submit(request);
    return true;
}

void TfrmNewConstruction::Submit(const TNewSiteFlow::Request &request)
{
    // Each retry is a new call here with the same request, so m_running is set again for every
    // attempt.
    m_running = true;
    const std::shared_ptr<TConstructionServer> server = m_server;
    TTreeManage *tree = &m_tree;
    // The station id is read on this thread and captured, so the worker does not read the login
    // itself.
    const QString stationId = LoginInfo().StationId;
    RunServerTask<TNewSiteFlow::Reply>(
        this,
        [server, tree, stationId, request](TaskCancel &cancel) {
            cancel.OnCancel([server] { server->Channel().Cancel(); });
            ReconnectOnNextExchange(server->Channel());
            return TNewSiteFlow::Send(*server, *tree, stationId, request, cancel);
        },
        [this, request](TNewSiteFlow::Reply reply) {
            m_running = false;
            // Apply turns the reply into a result; Refusal maps that result to texts, and no
            // message is shown when it holds no refusal.
            const TNewSiteFlow::Result result = m_flow->Apply(request, reply);
            const STSiteRefusal shown = TNewSiteFlow::Refusal(result);
            // Only once the site list showed no such site is a second request safe.
            const bool offerRetry = result == TNewSiteFlow::NotCreated;
            // A retry happens only when a refusal is shown, the result is NotCreated and the user
            // presses OK; SaveFinished then waits for the next attempt.
            if (shown.Refused() &&
                TfrmShowMessage::Show(this, QStringLiteral("提示"), shown.Content, shown.Second,
                                      offerRetry ? TfrmShowMessage::OkCancel : TfrmShowMessage::OkOnly) ==
                    TfrmShowMessage::mrOk &&
                offerRetry) {
                Submit(request);
                return;
            }
            // Emitted after the last reply of a series of attempts; true only for Created.
            emit SaveFinished(result == TNewSiteFlow::Created);
        },
        TaskOptions{DisableWhileBusy(btnSave), QStringLiteral("创建工地")});
}
