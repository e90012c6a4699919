/*
 * Manages the station's login users through a list, an edit form and a second tab holding the role
 * editor, which shares the same server object. Each server exchange runs on a worker through
 * RunServerTask, and TaskBusy counts those still running, keeping Save, Delete and Refresh
 * disabled until the count returns to zero. m_users holds the last list fetched, in row order, and
 * the form tracks the chosen user by row and data ID. Saving and deleting reload the list in the
 * same task and hand it to ShowUsers.
 */
#include "users/ui/TfrmUserManage.h"

#include "controls/MessageBoxes.h"
#include "controls/ShowMessageUnit.h"
#include "controls/T360Button.h"
#include "controls/TTabControl.h"
#include "net/WireText.h"
#include "platform/ServerTask.h"
#include "session/Session.h"
#include "users/TRoleManage.h"
#include "users/UserRules.h"
#include "users/ui/TframeRoleEditor.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTreeWidget>

namespace {
// The pages start at y 63, and the tab strip sits 25 pixels above them at y 38.
constexpr int WindowWidth = 780;
constexpr int WindowHeight = 560;
constexpr int PageTop = 63;

// The eye over the password column: open while passwords are shown, struck through while hidden.
QIcon EyeIcon(bool open)
{
    // The picture is 22 by 16 pixels on a transparent background. The lid is two quadratic curves
    // from (2,8) to (20,8), one bulging up and one down, with a filled pupil at the centre.
    QPixmap picture(22, 16);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour(48, 133, 197);
    p.setPen(QPen(colour, 1.6));
    QPainterPath lid;
    lid.moveTo(2, 8);
    lid.quadTo(11, -1, 20, 8);
    lid.quadTo(11, 17, 2, 8);
    p.drawPath(lid);
    p.setBrush(colour);
    p.drawEllipse(QPointF(11, 8), 2.8, 2.8);
    // The closed state adds a red stroke from the lower left to the upper right across the eye.
    if (!open) {
        p.setPen(QPen(QColor(200, 40, 40), 1.8));
        p.drawLine(QPointF(4, 14), QPointF(18, 2));
    }
    return QIcon(picture);
}

// The 56-pixel caption sits on the left and the edit starts at x + 60, 4 pixels past it; only the
// edit is returned.
QLineEdit *Field(QWidget *parent, const QString &caption, int x, int y, int width)
{
    auto *label = new QLabel(caption, parent);
    label->setGeometry(x, y, 56, 26);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *edit = new QLineEdit(parent);
    edit->setGeometry(x + 60, y, width, 26);
    return edit;
}

T360Button *Button(QWidget *parent, const QString &caption, int x, int y)
{
    auto *button = new T360Button(parent);
    button->SetCaption(caption);
    button->SetBounds(x, y, 100, 32);
    return button;
}
} // namespace

TfrmUserManage::TfrmUserManage(QWidget *owner)
    : TBorderlessDialog(owner, WindowWidth, WindowHeight, QStringLiteral("用户信息管理")),
      m_server(std::make_shared<TLoginUserServer>())
{
    setModal(true);
    tsUsers = new QWidget(this);
    tsUsers->setGeometry(0, PageTop, WindowWidth, WindowHeight - PageTop);
    tsUsers->setAutoFillBackground(true);
    tsUsers->setStyleSheet(
        QStringLiteral("QGroupBox { border: 1px solid rgb(180,196,206); border-radius: 3px;"
                       " margin-top: 9px; }"
                       "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; }"));
    BuildUserPage();
    // The role editor receives the same server object, so both tabs exchange over one channel.
    frmRoles = new TframeRoleEditor(this, m_server);
    frmRoles->setGeometry(0, PageTop, WindowWidth, WindowHeight - PageTop);

    // Both pages occupy the same rectangle; ShowTab raises the chosen one above the other.
    tabManage = new TManageTTab(this, 10, PageTop - 25);
    tabManage->AddTab(QStringLiteral("全部用户"), QString(), tsUsers);
    tabManage->AddTab(QStringLiteral("角色管理"), QString(), frmRoles);
    // Choosing the second tab on the strip itself refreshes the role editor through ShowRole, just
    // as ShowTab does.
    tabManage->SetOnSelect([this](int index) {
        if (index == 1)
            frmRoles->ShowRole();
    });
    connect(frmRoles, &TframeRoleEditor::BackClicked, this, [this] { ShowTab(0); });
    // A renamed role changes the names the combo shows; FillRoleChoice keeps the current index.
    connect(frmRoles, &TframeRoleEditor::RoleNamesChanged, this, [this] { FillRoleChoice(cbbRole); });

    // ClearFields runs after the combo is filled and resets it to no choice, so the form starts
    // without a role.
    FillRoleChoice(cbbRole);
    ClearFields();
    ShowTab(0);
}

TfrmUserManage::~TfrmUserManage() = default;

void TfrmUserManage::BuildUserPage()
{
    lvUser = new QTreeWidget(tsUsers);
    lvUser->setGeometry(10, 4, 760, 262);
    lvUser->setRootIsDecorated(false);
    lvUser->setUniformRowHeights(true);
    lvUser->setSelectionMode(QAbstractItemView::SingleSelection);
    lvUser->setColumnCount(ColumnCount);
    lvUser->setHeaderLabels({QStringLiteral("数据ID"), QStringLiteral("用户ID"), QStringLiteral("用户名"),
                             QStringLiteral("密码"), QStringLiteral("角色"), QStringLiteral("电话"),
                             QStringLiteral("备注")});
    // widths needs one entry per column below colRemark, because the loop stops there and leaves
    // the remark column unsized.
    const int widths[] = {70, 90, 100, 100, 100, 120};
    for (int c = 0; c < colRemark; ++c)
        lvUser->setColumnWidth(c, widths[c]);
    lvUser->header()->setSectionsClickable(true);
    lvUser->header()->setToolTip(QStringLiteral("点击\"密码\"列头显示或隐藏密码"));
    // Only a click on the password column's header toggles the passwords; clicks on other headers
    // do nothing.
    connect(lvUser->header(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == colPassword)
            ShowPasswordClick();
    });
    // The row index is passed instead of the item because rows are built in m_users order, and
    // lvUserClick indexes m_users with it.
    connect(lvUser, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item, int) { lvUserClick(lvUser->indexOfTopLevelItem(item)); });

    grpUser = new QGroupBox(tsUsers);
    grpUser->setGeometry(10, 274, 760, 160);
    edtUserID = Field(grpUser, QStringLiteral("用户ID:"), 10, 30, 160);
    edtUserName = Field(grpUser, QStringLiteral("用户名:"), 250, 30, 160);
    edtPassword = Field(grpUser, QStringLiteral("密码:"), 490, 30, 160);
    auto *roleCaption = new QLabel(QStringLiteral("角色:"), grpUser);
    roleCaption->setGeometry(10, 72, 56, 26);
    roleCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cbbRole = new QComboBox(grpUser);
    cbbRole->setGeometry(70, 72, 160, 26);
    edtPhone = Field(grpUser, QStringLiteral("电话:"), 250, 72, 160);
    edtRemark = Field(grpUser, QStringLiteral("备注:"), 10, 114, 640);
    connect(edtPassword, &QLineEdit::textChanged, this, &TfrmUserManage::edtPasswordChange);
    connect(cbbRole, &QComboBox::activated, this, [this](int) { cbbRoleChange(); });

    btnSave = Button(tsUsers, QStringLiteral("保存"), 310, 444);
    btnDelete = Button(tsUsers, QStringLiteral("删除"), 430, 444);
    btnClear = Button(tsUsers, QStringLiteral("清空"), 550, 444);
    btnRefresh = Button(tsUsers, QStringLiteral("刷新"), 670, 444);
    connect(btnSave, &TDrawnControl::Click, this, [this](TDrawnControl *) { btnSaveClick(); });
    connect(btnDelete, &TDrawnControl::Click, this, [this](TDrawnControl *) { btnDeleteClick(); });
    connect(btnClear, &TDrawnControl::Click, this, [this](TDrawnControl *) { btnClearClick(); });
    connect(btnRefresh, &TDrawnControl::Click, this, [this](TDrawnControl *) { btnRefreshClick(); });
    // At this point no user is loaded yet, so this call only sets the header's eye icon.
    ShowPasswordColumn();
}

void TfrmUserManage::FillRoleChoice(QComboBox *box)
{
    // The combo's index is used as the role number when saving, so RoleNameList must list the
    // roles by number. Each entry shows the text between its first and second '=', so "3=X" shows
    // "X". The old index survives when the new list still reaches it; otherwise nothing is chosen.
    const int keep = box->currentIndex();
    box->clear();
    for (const QString &line : RoleManage().RoleNameList())
        box->addItem(line.section(QLatin1Char('='), 1));
    box->setCurrentIndex(keep < box->count() ? keep : -1);
}

void TfrmUserManage::ShowTab(int index)
{
    tabManage->SelectTab(index);
    // Raising is enough here, because both pages stay shown, one above the other.
    QWidget *page = index == 0 ? tsUsers : static_cast<QWidget *>(frmRoles);
    page->raise();
    if (index == 1)
        frmRoles->ShowRole();
}

void TfrmUserManage::showEvent(QShowEvent *event)
{
    TBorderlessDialog::showEvent(event);
    // Users load once, on the first show. Later lists come from Refresh or from the save and
    // delete replies.
    if (!m_loaded) {
        m_loaded = true;
        LoadUsers();
    }
}

void TfrmUserManage::TaskBusy(bool busy)
{
    // A counter is used instead of a flag because tasks can overlap. With a role check and a save
    // running, the count goes 1, 2, 1, 0, and the buttons come back only at 0. Clear is never
    // disabled.
    m_tasks += busy ? 1 : -1;
    const bool idle = m_tasks == 0;
    btnSave->SetEnabled(idle);
    btnDelete->SetEnabled(idle);
    btnRefresh->SetEnabled(idle);
}

void TfrmUserManage::LoadUsers()
{
    // The caption is updated at once from session and login data, before the list arrives.
    SetCaption(UserManageCaption(Session().StationName, LoginInfo().StationId, LoginInfo().UserName,
                                 RoleManage().CurrentRoleName()));
    std::shared_ptr<TLoginUserServer> server = m_server;
    const QString stationId = LoginInfo().StationId;
    RunServerTask<std::vector<STLoginUser>>(
        this,
        [server, stationId](TaskCancel &cancel) {
            cancel.OnCancel([server] { server->Channel().Cancel(); });
            server->LoadUsers(stationId);
            return server->Users();
        },
        [this](std::vector<STLoginUser> users) { ShowUsers(std::move(users)); },
        TaskOptions{[this](bool busy) { TaskBusy(busy); }, QStringLiteral("用户列表")});
}

void TfrmUserManage::ShowUsers(std::vector<STLoginUser> users, bool keepForm)
{
    // m_users is replaced as a whole, so a pointer taken earlier from SelectedUser no longer
    // points into it. The row and manager ID are reset and found again below.
    m_users = std::move(users);
    lvUser->clear();
    m_selectedRow = -1;
    m_managerDataId = -1;
    for (const STLoginUser &u : m_users) {
        auto *item = new QTreeWidgetItem(lvUser);
        item->setText(colDataId, QString::number(u.dataId));
        item->setText(colUserId, GetText(u.userId));
        item->setText(colUserName, GetText(u.userName));
        item->setText(colRole, RoleManage().RoleName(u.roleNumber));
        item->setText(colPhone, GetText(u.phone));
        item->setText(colRemark, GetText(u.remark));
        // The manager is found by user ID, not by role. If no user matches, m_managerDataId stays
        // -1.
        if (IsStationManagerUserId(GetText(u.userId)))
            m_managerDataId = u.dataId;
    }
    ShowPasswordColumn();
    if (!keepForm) {
        ClearFields();
        return;
    }
    // A refused save keeps what was typed, so it can be corrected; the row follows its user.
    for (int row = 0; row < int(m_users.size()); ++row) {
        if (m_selectedDataId != -1 && m_users[size_t(row)].dataId == m_selectedDataId) {
            m_selectedRow = row;
            lvUser->setCurrentItem(lvUser->topLevelItem(row));
            return;
        }
    }
    if (m_selectedDataId != -1)
        ClearFields();
}

void TfrmUserManage::ShowPasswordColumn()
{
    const auto &users = m_users;
    // An empty password is one the server withheld: no mask pretends to know it.
    for (int row = 0; row < lvUser->topLevelItemCount() && row < int(users.size()); ++row) {
        const QString password = GetText(users[size_t(row)].password);
        lvUser->topLevelItem(row)->setText(colPassword, m_showPassword || password.isEmpty() ? password : PasswordMask);
    }
    lvUser->headerItem()->setIcon(colPassword, EyeIcon(m_showPassword));
}

const STLoginUser *TfrmUserManage::SelectedUser() const
{
    const auto &users = m_users;
    if (m_selectedRow < 0 || m_selectedRow >= int(users.size()))
        return nullptr;
    return &users[size_t(m_selectedRow)];
}

void TfrmUserManage::lvUserClick(int row)
{
    const auto &users = m_users;
    // Both bounds are checked, so a click is ignored while the rows and m_users disagree.
    if (row < 0 || row >= int(users.size()) || row >= lvUser->topLevelItemCount())
        return;
    const STLoginUser &u = users[size_t(row)];
    m_selectedRow = row;
    lvUser->setCurrentItem(lvUser->topLevelItem(row));
    grpUser->setTitle(UserGroupCaption(u.dataId));
    m_selectedDataId = u.dataId;
    edtUserID->setText(GetText(u.userId));
    edtUserName->setText(GetText(u.userName));
    const QString password = GetText(u.password);
    edtPassword->setText(m_showPassword || password.isEmpty() ? password : PasswordMask);
    edtPassword->setPlaceholderText(password.isEmpty() ? UnknownPasswordHint : QString());
    // The role is found from the row's text, which ShowUsers wrote from RoleName, and that role
    // number becomes the combo index.
    cbbRole->setCurrentIndex(RoleManage().RoleNumberOf(lvUser->topLevelItem(row)->text(colRole)));
    edtPhone->setText(GetText(u.phone));
    edtRemark->setText(GetText(u.remark));
    // This is set last on purpose. Setting edtPassword above fires edtPasswordChange, which copies
    // a shown password but skips a mask; this assignment makes the stored password the one to send
    // in both cases.
    m_passwordToSend = GetText(u.password);
}

void TfrmUserManage::edtPasswordChange(const QString &text)
{
    // The mask is never a password.
    if (!IsMaskedPassword(text))
        m_passwordToSend = text;
}

void TfrmUserManage::ShowPasswordClick()
{
    m_showPassword = !m_showPassword;
    ShowPasswordColumn();
    // The field shows what would be saved, so hiding and showing never changes it.
    if (m_showPassword)
        edtPassword->setText(m_passwordToSend);
    else if (!edtPassword->text().isEmpty())
        edtPassword->setText(PasswordMask);
}

void TfrmUserManage::ClearFields()
{
    edtUserID->clear();
    edtUserName->clear();
    // Clearing the password fires edtPasswordChange with empty text; m_passwordToSend is cleared
    // again below regardless.
    edtPassword->clear();
    edtPassword->setPlaceholderText(QString());
    m_passwordToSend.clear();
    cbbRole->setCurrentIndex(-1);
    edtPhone->clear();
    edtRemark->clear();
    grpUser->setTitle(UserGroupCaption(-1));
    m_selectedDataId = -1;
    m_selectedRow = -1;
    lvUser->setCurrentItem(nullptr);
}

void TfrmUserManage::Message(const QString &text)
{
    TfrmShowMessage::Show(this, QStringLiteral("提示"), text, QString(), TfrmShowMessage::OkOnly);
}

void TfrmUserManage::btnSaveClick()
{
    if (Busy())
        return;
    // The != -1 test keeps a new form from matching when no manager was found, since both values
    // are then -1.
    const bool managerSelected = m_selectedDataId != -1 && m_selectedDataId == m_managerDataId;
    // The server keeps the station manager's account to the station manager.
    if (managerSelected && RoleManage().CurrentRole() != 0) {
        Message(QStringLiteral("只有『站点负责人』本人才能修改『站点负责人』的用户信息!"));
        return;
    }
    // What would be sent: the mask stands for the password to send, which is empty when the server
    // withheld the stored one and nothing was typed.
    const QString password = IsMaskedPassword(edtPassword->text()) ? m_passwordToSend : edtPassword->text();
    const QString refused =
        CheckUserFields({edtUserID->text(), edtUserName->text(), password, edtPhone->text(), edtRemark->text()});
    if (!refused.isEmpty()) {
        Message(refused);
        return;
    }
    const int role = cbbRole->currentIndex();
    // For the manager, a changed role or ID is put back and the save stops; pressing Save again
    // sends the corrected form.
    if (managerSelected) {
        if (role != 0) {
            ShowInformation(this, QStringLiteral("当前选中用户为『站点负责人』,不能修改角色权限!"));
            cbbRole->setCurrentIndex(0);
            return;
        }
        if (edtUserID->text() != StationManagerUserId) {
            ShowInformation(this, QStringLiteral("当前选中用户为『站点负责人』,用户ID不能修改!"));
            edtUserID->setText(StationManagerUserId);
            return;
        }
    }
    const QString stationId = LoginInfo().StationId;
    STLoginUser user{};
    user.dataId = m_selectedDataId;
    SetText(user.userId, edtUserID->text());
    SetText(user.userName, edtUserName->text());
    SetText(user.password, password);
    user.roleNumber = role;
    SetText(user.phone, edtPhone->text());
    SetText(user.stationId, stationId);
    SetText(user.remark, edtRemark->text());
    // Role 0 is usable without asking the server, so this check may come before the usability one.
    if (role == 0 && WouldAddSecondManager(m_users, edtUserID->text(), edtUserName->text())) {
        Message(QStringLiteral("砂浆站只能有且仅有一个『站点负责人』"));
        return;
    }
    // Duplicates are checked against m_users, the list as last fetched, not against the server.
    const QString duplicate = DuplicateUserText(m_users, m_selectedDataId, edtUserID->text(), edtUserName->text());
    if (!duplicate.isEmpty()) {
        Message(duplicate);
        return;
    }
    // The role text is captured now because the combo may change before the reply arrives.
    const QString roleText = cbbRole->currentText();

    struct TSaved
    {
        bool usable = false;
        bool ok = false;
        std::vector<STLoginUser> users;
    };
    std::shared_ptr<TLoginUserServer> server = m_server;
    RunServerTask<TSaved>(
        this,
        [server, stationId, user](TaskCancel &cancel) {
            cancel.OnCancel([server] { server->Channel().Cancel(); });
            TSaved saved;
            // Usability is asked first. An unusable role ends the task before anything is written
            // or reloaded, and the reply handler returns without touching the list.
            saved.usable = server->IsRoleUsable(stationId, user.roleNumber);
            if (!saved.usable)
                return saved;
            // Data ID -1 means the form holds no listed user, so the user is added; otherwise that
            // record is updated. Either way the list is reloaded, whatever the result.
            saved.ok = user.dataId == -1 ? server->AddUser(user) : server->UpdateUser(user);
            server->LoadUsers(stationId);
            saved.users = server->Users();
            return saved;
        },
        [this, roleText, dataId = user.dataId](TSaved saved) {
            if (!saved.usable) {
                ShowInformation(this, QStringLiteral("选中角色为:『") + roleText +
                                          QStringLiteral("』尚未赋与具体权限,不可使用!当前可用角色为:") +
                                          RoleManage().RoleName(0) + QLatin1Char(',') + RoleManage().RoleName(1));
                return;
            }
            const QString what =
                dataId == -1 ? QStringLiteral("用户信息添加")
                             : QStringLiteral("数据ID:") + QString::number(dataId) + QStringLiteral("的用户信息更新");
            if (saved.ok)
                Message(what + QStringLiteral("成功!"));
            else
                TfrmShowMessage::Show(this, QStringLiteral("提示"), what + QStringLiteral("失败!"),
                                      QStringLiteral("服务器拒绝了保存或没有应答"), TfrmShowMessage::OkOnly);
            // A failed save passes keepForm as true, so the typed form survives and its row is
            // reselected.
            ShowUsers(std::move(saved.users), !saved.ok);
        },
        TaskOptions{[this](bool busy) { TaskBusy(busy); }, QStringLiteral("用户保存")});
}

void TfrmUserManage::btnDeleteClick()
{
    if (Busy())
        return;
    // Deleting needs both a chosen data ID and a row still within m_users.
    const STLoginUser *selected = m_selectedDataId == -1 ? nullptr : SelectedUser();
    if (!selected) {
        Message(QStringLiteral("未选中要删除用户,请先选择您要删除的用户行!"));
        return;
    }
    // The delete is refused for role number 0, whatever the user ID is.
    if (selected->roleNumber == 0) {
        Message(QStringLiteral("『站点负责人』为系统预留,不能删除!"));
        return;
    }
    // The ID is copied now because selected points into m_users, which ShowUsers replaces when the
    // reply comes.
    const qint32 dataId = selected->dataId;
    const int answer = TfrmShowMessage::Show(this, QStringLiteral("提示"),
                                             QStringLiteral("您要删除数据ID为") + QString::number(dataId) +
                                                 QStringLiteral("的记录吗?"),
                                             QStringLiteral("删除的用户ID:") + GetText(selected->userId) +
                                                 QStringLiteral(" 用户名:") + GetText(selected->userName),
                                             TfrmShowMessage::OkCancel);
    // Busy is read again after the answer, so a task begun while the question was open stops the
    // delete.
    if (answer != TfrmShowMessage::mrOk || Busy())
        return;
    struct TDeleted
    {
        bool ok = false;
        std::vector<STLoginUser> users;
    };
    std::shared_ptr<TLoginUserServer> server = m_server;
    const QString stationId = LoginInfo().StationId;
    RunServerTask<TDeleted>(
        this,
        [server, stationId, dataId](TaskCancel &cancel) {
            cancel.OnCancel([server] { server->Channel().Cancel(); });
            TDeleted deleted;
            deleted.ok = server->DeleteUser(dataId);
            // The list is reloaded even after a failed delete; ShowUsers then clears the form.
            server->LoadUsers(stationId);
            deleted.users = server->Users();
            return deleted;
        },
        [this](TDeleted deleted) {
            Message(deleted.ok ? QStringLiteral("用户删除成功!") : QStringLiteral("用户删除失败!"));
            ShowUsers(std::move(deleted.users));
        },
        TaskOptions{[this](bool busy) { TaskBusy(busy); }, QStringLiteral("用户删除")});
}

void TfrmUserManage::btnClearClick()
{
    ClearFields();
}

void TfrmUserManage::btnRefreshClick()
{
    if (Busy())
        return;
    ClearFields();
    LoadUsers();
}

void TfrmUserManage::cbbRoleChange()
{
    const int role = cbbRole->currentIndex();
    // Roles 0 and 1 need no server check. Other roles are checked in a counted task, which keeps
    // Save disabled until the answer comes. An unusable role only brings a warning and stays
    // chosen; the save's own check later refuses it.
    if (role == 0 || role == 1)
        return; // usable without asking
    std::shared_ptr<TLoginUserServer> server = m_server;
    const QString stationId = LoginInfo().StationId;
    RunServerTask<bool>(
        this,
        [server, stationId, role](TaskCancel &cancel) {
            cancel.OnCancel([server] { server->Channel().Cancel(); });
            return server->IsRoleUsable(stationId, role);
        },
        [this](bool usable) {
            if (!usable)
                ShowInformation(this, QStringLiteral("选中角色尚未赋与具体权限,不能使用!"));
        },
        TaskOptions{[this](bool busy) { TaskBusy(busy); }, QStringLiteral("角色检查")});
}
