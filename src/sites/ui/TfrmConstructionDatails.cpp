/*
 * Shows one site record in a borderless dialog and lets its name, manager, phone, remark and
 * creation date be edited and saved. The constructor lays out fixed rows and fills them from the
 * record through Fill. Save validates the edits, renames the tree node at once, then runs the
 * server update and the local copy on a worker through RunServerTask. m_running and
 * m_textBeforeSave link Save to the destructor: a window closed while its save runs puts the
 * node's earlier text back. Callers learn the outcome only through SaveFinished.
 */
#include "sites/ui/TfrmConstructionDatails.h"

#include "controls/Fonts.h"
#include "controls/ShowMessageUnit.h"
#include "controls/T360Button.h"
#include "net/DayNumber.h"
#include "platform/ServerTask.h"
#include "sites/SiteDetails.h"
#include "sites/SiteLimits.h"
#include "sites/SiteTasks.h"
#include "sites/ui/SiteUi.h"
#include "sync/ConstructionServerUnit.h"
#include "tree/TTreeViewManageUnit.h"
#include "users/UserRules.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {
// Row grid shared by captions and values: row n sits at y = FirstRow + n * RowH, so row 3 (the
// name) starts at 86 + 3 * 34 = 188.
constexpr int LabelX = 30, ValueX = 150, ValueW = 280, RowH = 34, FirstRow = 86;

// Caption rectangle for a row, 118 wide from LabelX, so it ends at 148, just before ValueX.
QRect LabelAt(int row)
{
    return QRect(LabelX, FirstRow + row * RowH, 118, 24);
}
// Value rectangle on the same row as LabelAt, starting at ValueX; the date picker passes a
// narrower width of 160.
QRect ValueAt(int row, int width = ValueW)
{
    return QRect(ValueX, FirstRow + row * RowH, width, 24);
}
} // namespace

// Each window creates its own server object, held in a shared_ptr so the worker's captured copy
// keeps it alive if the window goes first.
TfrmConstructionDatails::TfrmConstructionDatails(QWidget *owner, SingleNode *site, QStandardItem *siteNode,
                                                 TTreeManage &tree)
    : TBorderlessDialog(owner, 470, 480, QStringLiteral("工地详情")), m_site(site), m_siteNode(siteNode), m_tree(tree),
      m_server(std::make_shared<TConstructionServer>())
{
    // The heading starts empty; Fill writes the site name into it.
    lblHeading = PlaceLabel(this, QString(), QRect(0, 44, 470, 28), 16);
    lblHeading->setAlignment(Qt::AlignCenter);

    const QStringList captions{QStringLiteral("数据ID:"),      QStringLiteral("砂浆站点ID:"),
                               QStringLiteral("工地ID:"),      QStringLiteral("工地名称:"),
                               QStringLiteral("工地负责人:"),  QStringLiteral("电话号码:"),
                               QStringLiteral("工地创建时间:")};
    // Captions fill rows 0 to 6 in the same order as the value widgets placed below; the remark
    // caption sits on row 7 and is placed separately.
    for (int row = 0; row < captions.size(); ++row)
        PlaceLabel(this, captions.at(row), LabelAt(row));
    // The ids are labels, not edits: Save reads them back from these texts, so only Fill sets
    // them.
    lblDataId = PlaceLabel(this, QString(), ValueAt(0));
    lblStationId = PlaceLabel(this, QString(), ValueAt(1));
    lblSiteId = PlaceLabel(this, QString(), ValueAt(2));

    edtName = PlaceEdit(this, ValueAt(3));
    edtName->setToolTip(QStringLiteral("不多于10个汉字"));
    edtName->setPlaceholderText(QStringLiteral("不多于10个汉字"));
    edtManager = PlaceEdit(this, ValueAt(4));
    edtManager->setToolTip(QStringLiteral("不多于5个汉字"));
    edtManager->setPlaceholderText(QStringLiteral("不多于5个汉字"));
    edtPhone = PlaceEdit(this, ValueAt(5));
    edtPhone->setToolTip(QStringLiteral("少于15个数字"));
    edtPhone->setPlaceholderText(QStringLiteral("少于15个数字"));

    dtpCreate = new QDateTimeEdit(this);
    dtpCreate->setGeometry(ValueAt(6, 160));
    dtpCreate->setDisplayFormat(QStringLiteral("yyyy-MM-dd "));
    dtpCreate->setCalendarPopup(true);
    dtpCreate->setFont(UiFont(13));

    PlaceLabel(this, QStringLiteral("备注(50个汉字以内):"), QRect(LabelX, FirstRow + 7 * RowH, 200, 24));
    memRemark = new QPlainTextEdit(this);
    memRemark->setGeometry(LabelX, FirstRow + 7 * RowH + 26, 400, 72);
    memRemark->setFont(UiFont(13));

    // These limits only restrain typing; Save runs the length checks again before anything is
    // sent.
    LimitTyping(edtName, SiteFieldLimit::Name);
    LimitTyping(edtManager, SiteFieldLimit::Manager);
    LimitTyping(edtPhone, SiteFieldLimit::Phone);
    LimitTyping(memRemark, SiteFieldLimit::Remark);

    btnSave = PlaceButton(this, QStringLiteral("保存"), QRect(110, 432, 100, 28));
    btnExit = PlaceButton(this, QStringLiteral("退出"), QRect(260, 432, 100, 28));
    // Save's bool result is dropped here; the outcome of a click reaches callers through
    // SaveFinished.
    connect(btnSave, &TDrawnControl::Click, this, [this] { Save(); });
    connect(btnExit, &TDrawnControl::Click, this, &TfrmConstructionDatails::reject);
    // Fill runs last, after every widget it writes into exists.
    Fill();
}

TfrmConstructionDatails::~TfrmConstructionDatails()
{
    // Closed while the save ran: its outcome is unknown, so the node shows the record's name again.
    if (m_running && m_siteNode)
        m_siteNode->setText(m_textBeforeSave);
}

// Copies the site record into the widgets and trims each text field with GetTrimmed. With no node
// or no record it returns at once and every field stays empty.
void TfrmConstructionDatails::Fill()
{
    if (!m_site || !m_site->Site)
        return;
    const SiteRecord &r = *m_site->Site;
    // The heading is the trimmed name in brackets followed by a fixed suffix; a name A1 gives
    // "(A1)" plus the suffix.
    lblHeading->setText(QLatin1Char('(') + GetTrimmed(r.siteName) + QStringLiteral(")工地信息"));
    lblDataId->setText(QString::number(r.dataId));
    lblStationId->setText(GetTrimmed(r.stationId));
    lblSiteId->setText(QString::number(r.siteId));
    edtName->setText(GetTrimmed(r.siteName));
    edtManager->setText(GetTrimmed(r.manager));
    edtPhone->setText(GetTrimmed(r.phone));
    memRemark->setPlainText(GetTrimmed(r.remark));
    // Through its text form, so the picker holds whole seconds.
    const QString when = FormatDayNumber(r.createDate);
    dtpCreate->setDateTime(QDateTime::fromString(when, QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

// Runs its checks in a fixed order and stops at the first refusal: empty name, then field lengths,
// then phone characters, then a name clash in the tree. Only when all pass does it change the node
// and start the worker. It returns true once the task has started, not when the server accepts.
bool TfrmConstructionDatails::Save()
{
    // A click while a save is running is ignored, so a window has at most one save in flight.
    if (m_running)
        return false;
    if (edtName->text().isEmpty()) {
        TfrmShowMessage::Show(this, QStringLiteral("提示"), QStringLiteral("工地名称不能为空!"), {},
                              TfrmShowMessage::OkOnly);
        return false;
    }
    // Pasted text is not limited while typing: what does not fit its field is refused here, before
    // anything is sent or renamed.
    const QList<STByteRule> rules =
        SiteDetailsRules(edtName->text(), edtManager->text(), edtPhone->text(), memRemark->toPlainText());
    // FirstTooLong gives the index of the first rule that fails, or a negative value; that rule's
    // Message is the text shown.
    const int bad = FirstTooLong(rules);
    QString refused = bad >= 0 ? rules.at(bad).Message : QString();
    // Each later check runs only while refused is still empty, so the message shown is the
    // earliest failure.
    if (refused.isEmpty() && !IsPhoneText(edtPhone->text()))
        refused = QStringLiteral("电话号码只能填数字");
    // m_site may be null, in which case nullptr goes in place of the record.
    if (refused.isEmpty() && SiteNameInUse(m_tree, m_site ? m_site->Site : nullptr, edtName->text()))
        refused = QStringLiteral("工地名已存在,不能重名!");
    if (!refused.isEmpty()) {
        TfrmShowMessage::Show(this, QStringLiteral("提示"), QStringLiteral("更新工地信息时,发现数据不合格"), refused,
                              TfrmShowMessage::OkOnly);
        return false;
    }
    STSiteInput in;
    // The ids come back from the labels Fill wrote; toInt gives 0 for an empty label, as when the
    // window had no record.
    in.DataId = lblDataId->text().toInt();
    in.StationId = lblStationId->text();
    in.SiteId = lblSiteId->text().toInt();
    in.Name = edtName->text();
    in.Manager = edtManager->text();
    in.Phone = edtPhone->text();
    in.Remark = memRemark->toPlainText();
    in.CreateDate = DateTimeToDayNumber(dtpCreate->dateTime());
    // The record is built before the node changes and captured by value in the worker lambda, so
    // edits made in the window afterwards do not reach it.
    const SiteRecord record = BuildSiteRecord(in);

    // The node shows the new name at once; m_textBeforeSave keeps the old text so the destructor
    // can restore it if the window closes during the save.
    if (m_siteNode) {
        m_textBeforeSave = m_siteNode->text();
        m_siteNode->setText(RenamedSiteText(edtName->text(), m_siteNode->text()));
    }
    // Set before the task starts, so a click that arrives during startup is caught by the check at
    // the top.
    m_running = true;
    // Local copies for the capture: the worker lambda holds the server and the tree, not the
    // window.
    const std::shared_ptr<TConstructionServer> server = m_server;
    TTreeManage *tree = &m_tree;
    RunServerTask<bool>(
        this,
        [server, tree, record](TaskCancel &cancel) {
            // Cancelling the task, as closing the window does, cancels the server channel so that
            // a blocked exchange returns.
            cancel.OnCancel([server] { server->Channel().Cancel(); });
            ReconnectOnNextExchange(server->Channel());
            // A refused update returns false before any local write, so the tree keeps the old
            // record.
            if (!server->UpdateSite(record))
                return false;
            // The download merges into the same record: written under its lock.
            return WriteRecordsLocked(cancel, [tree, &record] { CopySiteUpdate(*tree, record); });
        },
        [this](bool accepted) {
            // Cleared first, so the window accepts another save whether or not this one was
            // accepted.
            m_running = false;
            // Refused: the next recount writes the node text from the unchanged record.
            if (accepted) {
                TfrmShowMessage::Show(this, QStringLiteral("提示"), QStringLiteral("工地信息更新成功!"), {},
                                      TfrmShowMessage::OkOnly);
                // The tree is republished for this site node only after the server accepts.
                RepublishSiteTanks(m_tree, m_siteNode);
            }
            // Emitted in both cases; listeners read the flag to tell success from refusal.
            emit SaveFinished(accepted);
        },
        TaskOptions{DisableWhileBusy(btnSave), QStringLiteral("工地详情保存")});
    return true;
}
