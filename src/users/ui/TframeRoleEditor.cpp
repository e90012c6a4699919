/*
 * Lays out the role editor: a role choice, a rename field, three groups of permission check boxes
 * and a remark, all showing records of the process-wide role manager. Choosing a role copies its
 * permissions into the boxes. Saving or renaming first changes the record in the role manager,
 * then hands a copy of every role to a TRoleSaver that sends them on a worker. The saver's
 * Finished re-enables the buttons and shows the message stored when the save began.
 */
#include "users/ui/TframeRoleEditor.h"

#include "controls/MessageBoxes.h"
#include "controls/T360Button.h"
#include "controls/TCheckBoxControl.h"
#include "net/WireText.h"
#include "session/Session.h"
#include "users/TRoleManage.h"
#include "users/UserRules.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

namespace {
QString PermissionCaption(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("砂浆站信息");
    case 2:
        return QStringLiteral("用户管理");
    case 3:
        return QStringLiteral("告警信息");
    case 4:
        return QStringLiteral("历史信息");
    case 5:
        return QStringLiteral("仓筒信息");
    case 6:
        return QStringLiteral("投放料数据");
    case 7:
        return QStringLiteral("续费");
    case 8:
        return QStringLiteral("声音");
    case 100:
        return QStringLiteral("工地信息详情");
    case 101:
        return QStringLiteral("砂浆罐信息详情");
    case 102:
        return QStringLiteral("重量置零");
    case 103:
        return QStringLiteral("M47参数还原");
    case 104:
        return QStringLiteral("标定/免标定");
    case 105:
        return QStringLiteral("M47锁/开键盘");
    case 106:
        return QStringLiteral("满量程/空罐重");
    case 107:
        return QStringLiteral("创建工地");
    case 108:
        return QStringLiteral("删除工地");
    case 109:
        return QStringLiteral("砂浆罐迁移");
    case 110:
        return QStringLiteral("更换仪表");
    default:
        // Codes without a caption get an empty label.
        return {};
    }
}

T360Button *Button(QWidget *parent, const QString &caption, const QRect &place)
{
    auto *button = new T360Button(parent);
    button->SetCaption(caption);
    button->SetBounds(place.x(), place.y(), place.width(), place.height());
    return button;
}
} // namespace

TframeRoleEditor::TframeRoleEditor(QWidget *parent, std::shared_ptr<TLoginUserServer> server)
    : QWidget(parent), m_saver(std::make_unique<TRoleSaver>(std::move(server)))
{
    setAutoFillBackground(true);
    // Groups as outlines only: the drawn check boxes take their background from the window colour, so no
    // group may paint a panel of its own under them.
    setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid rgb(180,196,206); border-radius: 3px;"
                                 " margin-top: 9px; }"
                                 "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; }"));
    grpRole = new QGroupBox(QStringLiteral("用户角色管理(注意:首次使用备用角色,须点保存初始化)"), this);
    grpRole->setGeometry(10, 4, 760, 428);

    auto *caption = new QLabel(QStringLiteral("角色:"), grpRole);
    caption->setGeometry(16, 30, 44, 26);
    cbbRole = new QComboBox(grpRole);
    cbbRole->setGeometry(60, 30, 160, 26);
    btnRenameRole = Button(grpRole, QStringLiteral("修改角色名称"), QRect(234, 30, 110, 26));
    edtNewRoleName = new QLineEdit(grpRole);
    edtNewRoleName->setGeometry(358, 30, 160, 26);
    btnSaveRoleName = Button(grpRole, QStringLiteral("修改角色名"), QRect(530, 30, 100, 26));
    SetRenameVisible(false);

    // Each group is 30 + 2 × 34 = 98 pixels high, so tops 70, 176 and 282 leave 8 pixels between
    // groups.
    PermissionGroup(QStringLiteral("左侧功能面板"), {1, 2, 3, 4, 5, 6, 7, 8}, 70, 2);
    PermissionGroup(QStringLiteral("远程控制命令"), {102, 103, 104, 105, 106}, 176, 2);
    PermissionGroup(QStringLiteral("菜单右键功能"), {100, 101, 107, 108, 109, 110}, 282, 2);
    // The list is saved in box order, which is code order whatever group a box stands in.
    std::sort(chkPermissions.begin(), chkPermissions.end(),
              [](const TCheckBoxControl *a, const TCheckBoxControl *b) { return a->Tag() < b->Tag(); });

    auto *remark = new QLabel(QStringLiteral("备注:"), grpRole);
    remark->setGeometry(16, 390, 44, 26);
    edtRemark = new QLineEdit(grpRole);
    edtRemark->setGeometry(60, 390, 684, 26);

    btnSave = Button(this, QStringLiteral("保存"), QRect(550, 444, 100, 32));
    btnBack = Button(this, QStringLiteral("返回"), QRect(670, 444, 100, 32));

    // activated fires only on the user's choice, so the index set by FillRoleChoice does not call
    // ShowRole.
    connect(cbbRole, &QComboBox::activated, this, [this](int) { cbbRoleChange(); });
    connect(btnRenameRole, &TDrawnControl::Click, this, [this](TDrawnControl *) { btnRenameRoleClick(); });
    connect(btnSaveRoleName, &TDrawnControl::Click, this, [this](TDrawnControl *) { btnSaveRoleNameClick(); });
    connect(btnSave, &TDrawnControl::Click, this, [this](TDrawnControl *) { btnSaveClick(); });
    connect(btnBack, &TDrawnControl::Click, this, [this](TDrawnControl *) { emit BackClicked(); });
    // The texts shown here are the ones SaveAllRoles stored for the run now ending.
    connect(m_saver.get(), &TRoleSaver::Finished, this, [this](bool ok) {
        ShowSaving(false);
        ShowInformation(this, ok ? m_okText : m_failText);
    });
    FillRoleChoice();
}

TframeRoleEditor::~TframeRoleEditor() = default;

QGroupBox *TframeRoleEditor::PermissionGroup(const QString &title, const QList<int> &codes, int top, int rows)
{
    auto *group = new QGroupBox(title, grpRole);
    group->setGeometry(16, top, 728, 30 + rows * 34);
    const int columns = 4;
    for (int i = 0; i < codes.size(); ++i) {
        auto *box = new TCheckBoxControl(group);
        box->SetTag(codes[i]);
        box->SetCaption(PermissionCaption(codes[i]));
        // Four columns 176 pixels apart: the fifth code (i = 4) goes to row 1, column 0, at (20,
        // 62).
        box->SetBounds(20 + (i % columns) * 176, 28 + (i / columns) * 34, 168, 26);
        chkPermissions.append(box);
    }
    return group;
}

void TframeRoleEditor::FillRoleChoice()
{
    // The previous position survives the refill; on the first fill the combo is empty,
    // currentIndex is -1 and m_position is used.
    const int keep = cbbRole->currentIndex();
    cbbRole->clear();
    for (const QString &line : RoleManage().RoleNameList())
        cbbRole->addItem(line.section(QLatin1Char('='), 1));
    const int position = keep >= 0 ? keep : m_position;
    if (position < cbbRole->count())
        cbbRole->setCurrentIndex(position);
}

void TframeRoleEditor::ShowRole()
{
    // The combo position serves as the index into the sorted roles here and as the role number in
    // btnSaveClick; these agree while roles are numbered 0, 1, 2… in list order, as the defaults
    // are.
    m_position = cbbRole->currentIndex();
    // Position 0 is the station manager's role, shown read-only.
    const bool editable = m_position != 0;
    for (TCheckBoxControl *box : chkPermissions) {
        box->SetChecked(RoleManage().RoleHasPermission(m_position, box->Tag()));
        box->SetEnabled(editable);
    }
    edtRemark->setText(RoleManage().RoleRemark(m_position));
    edtRemark->setEnabled(editable);
    btnSave->SetEnabled(editable && !Saving());
}

void TframeRoleEditor::ShowSaving(bool saving)
{
    // After a save the button stays off on role 0, the same rule ShowRole applies.
    btnSave->SetEnabled(!saving && m_position != 0);
    btnSaveRoleName->SetEnabled(!saving);
}

void TframeRoleEditor::cbbRoleChange()
{
    ShowRole();
    SetRenameVisible(false);
}

void TframeRoleEditor::SetRenameVisible(bool visible)
{
    edtNewRoleName->setVisible(visible);
    btnSaveRoleName->setVisible(visible);
}

void TframeRoleEditor::btnRenameRoleClick()
{
    // Role 0 cannot be renamed, and -1 means no role is chosen.
    if (cbbRole->currentIndex() <= 0)
        return;
    // A second click on the button hides the field again.
    const bool show = !edtNewRoleName->isVisible();
    if (show)
        edtNewRoleName->setText(cbbRole->currentText());
    SetRenameVisible(show);
}

void TframeRoleEditor::btnSaveRoleNameClick()
{
    // One save at a time: the roles go out in order and each run reports once.
    if (Saving())
        return;
    const int position = cbbRole->currentIndex();
    // An empty name leaves the role as it was, but every role is still sent.
    if (!edtNewRoleName->text().isEmpty())
        RoleManage().RenameRole(position, edtNewRoleName->text());
    FillRoleChoice();
    emit RoleNamesChanged();
    SetRenameVisible(false);
    SaveAllRoles(QStringLiteral("角色名称修改成功!"), QStringLiteral("角色名称修改不成功!"));
}

QString TframeRoleEditor::CheckedPermissions() const
{
    QList<int> ticked;
    for (const TCheckBoxControl *box : chkPermissions) {
        if (box->Checked())
            ticked << box->Tag();
    }
    return PermissionListText(ticked);
}

void TframeRoleEditor::btnSaveClick()
{
    const int position = cbbRole->currentIndex();
    if (Saving() || position <= 0)
        return;
    const QString name = cbbRole->currentText();
    STRoleManage role{};
    SetText(role.roleName, name);
    // The combo position becomes the role number, as ShowRole's comment explains.
    role.roleNumber = position;
    SetText(role.permissions, CheckedPermissions());
    SetText(role.remark, edtRemark->text());
    SetText(role.stationId, LoginInfo().StationId);
    // Only name, permissions and remark reach the stored record; its station ID stays as loaded.
    RoleManage().UpdateRole(role);
    // Every role is sent, not only this one.
    SaveAllRoles(QStringLiteral("『") + name + QStringLiteral("』角色的权限保存成功!"),
                 QStringLiteral("『") + name + QStringLiteral("』角色的权限保存不成功!"));
}

void TframeRoleEditor::SaveAllRoles(const QString &okText, const QString &failText)
{
    m_okText = okText;
    m_failText = failText;
    // Copies are taken now, so edits made while the worker sends do not change what goes out.
    std::vector<STRoleManage> roles;
    for (int i = 0; i < RoleManage().Count(); ++i)
        roles.push_back(RoleManage().Role(i));
    // Start refuses while a run is going on; the buttons are disabled only when a run began.
    if (m_saver->Start(std::move(roles)))
        ShowSaving(true);
}
