#pragma once
// The "角色管理" tab: one role's permission boxes, its remark and its name. Role 0 is shown read-only.
// Every save sends all roles of the role manager, on a worker; its buttons are disabled while it runs.
#include "users/TLoginUserServer.h"

#include <QList>
#include <QWidget>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class T360Button;
class TCheckBoxControl;

class TframeRoleEditor : public QWidget
{
    Q_OBJECT
public:
    TframeRoleEditor(QWidget *parent, std::shared_ptr<TLoginUserServer> server);
    ~TframeRoleEditor() override;

    QGroupBox *grpRole = nullptr;
    QComboBox *cbbRole = nullptr;
    T360Button *btnRenameRole = nullptr; // "修改角色名称": shows or hides the two below
    QLineEdit *edtNewRoleName = nullptr;
    T360Button *btnSaveRoleName = nullptr;    // "修改角色名"
    QList<TCheckBoxControl *> chkPermissions; // tagged with their codes, in code order
    QLineEdit *edtRemark = nullptr;
    T360Button *btnSave = nullptr;
    T360Button *btnBack = nullptr;

    // The role names from the role manager, one per role; the selection is kept.
    void FillRoleChoice();
    // The chosen role's boxes and remark (on showing the tab).
    void ShowRole();
    void cbbRoleChange();
    void btnRenameRoleClick();
    void btnSaveRoleNameClick();
    void btnSaveClick();
    // The ticked boxes' codes, each followed by ",".
    QString CheckedPermissions() const;
    bool Saving() const { return m_saver->Running(); }

signals:
    // A role was renamed: the user form's role choice needs the new names.
    void RoleNamesChanged();
    void BackClicked();

private:
    QGroupBox *PermissionGroup(const QString &title, const QList<int> &codes, int top, int rows);
    void SetRenameVisible(bool visible);
    void SaveAllRoles(const QString &okText, const QString &failText);
    void ShowSaving(bool saving);

    std::unique_ptr<TRoleSaver> m_saver;
    int m_position = 0;
    QString m_okText;
    QString m_failText;
};
