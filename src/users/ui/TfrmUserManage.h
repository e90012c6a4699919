#pragma once
// "用户信息管理": the station's users ("全部用户") and the role editor ("角色管理"). Talks to the server
// through its own connection, made by the first exchange; every exchange runs on a worker while the
// window's own buttons are disabled, and closing the window ends it.
#include "controls/TBorderlessDialog.h"
#include "users/TLoginUserServer.h"

#include <memory>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QTreeWidget;
class T360Button;
class TManageTTab;
class TframeRoleEditor;

class TfrmUserManage : public TBorderlessDialog
{
    Q_OBJECT
public:
    // The password field's hint when the server withheld the stored password.
    static inline const QString UnknownPasswordHint = QStringLiteral("密码未知,保存须输入新密码");

    // List columns; the password column carries the eye in its header.
    enum Column { colDataId, colUserId, colUserName, colPassword, colRole, colPhone, colRemark, ColumnCount };

    explicit TfrmUserManage(QWidget *owner);
    ~TfrmUserManage() override;

    TManageTTab *tabManage = nullptr;
    QWidget *tsUsers = nullptr;
    QTreeWidget *lvUser = nullptr;
    QGroupBox *grpUser = nullptr;
    QLineEdit *edtUserID = nullptr;
    QLineEdit *edtUserName = nullptr;
    QLineEdit *edtPassword = nullptr;
    QComboBox *cbbRole = nullptr;
    QLineEdit *edtPhone = nullptr;
    QLineEdit *edtRemark = nullptr;
    T360Button *btnSave = nullptr;
    T360Button *btnDelete = nullptr;
    T360Button *btnClear = nullptr;
    T360Button *btnRefresh = nullptr;
    TframeRoleEditor *frmRoles = nullptr;

    // Caption, then the users from the server into the list (when they arrive; the fields are cleared then).
    void LoadUsers();
    // A click on the list row at position row.
    void lvUserClick(int row);
    void ShowPasswordClick();
    void btnSaveClick();
    void btnDeleteClick();
    void btnClearClick();
    void btnRefreshClick();
    void cbbRoleChange();
    void ShowTab(int index);

    bool PasswordsShown() const { return m_showPassword; }
    QString PasswordToSend() const { return m_passwordToSend; }
    qint32 SelectedDataId() const { return m_selectedDataId; }
    qint32 ManagerDataId() const { return m_managerDataId; }
    TLoginUserServer &Server() { return *m_server; }
    // An exchange is running; "保存", "删除" and "刷新" wait for it.
    bool Busy() const { return m_tasks > 0; }
    const std::vector<STLoginUser> &Users() const { return m_users; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BuildUserPage();
    void FillRoleChoice(QComboBox *box);
    void ClearFields();
    void ShowPasswordColumn();
    void edtPasswordChange(const QString &text);
    const STLoginUser *SelectedUser() const;
    void Message(const QString &text);
    // keepForm: the fields stay as typed (a refused save) instead of being cleared.
    void ShowUsers(std::vector<STLoginUser> users, bool keepForm = false);
    void TaskBusy(bool busy);

    std::shared_ptr<TLoginUserServer> m_server;
    // The users shown, as read last (the server object's own list belongs to its worker).
    std::vector<STLoginUser> m_users;
    int m_tasks = 0;
    bool m_showPassword = false;
    QString m_passwordToSend;
    int m_selectedRow = -1;
    qint32 m_managerDataId = -1;
    qint32 m_selectedDataId = -1;
    bool m_loaded = false;
};
