#include "app/ui/TLeftPanel.h"

#include "alarms/TWarnMessageManage.h"
#include "alarms/ui/TfrmQueryWarnMessage.h"
#include "alarms/ui/TfrmSound.h"
#include "alarms/ui/TfrmWarnMessage.h"
#include "controls/MessageBoxes.h"
#include "controls/Pictures.h"
#include "controls/T360Button.h"
#include "platform/Log.h"
#include "users/TRoleManage.h"

namespace {
template <typename Window, typename... Args> void RunModal(Args &&...args)
{
    auto *window = new Window(std::forward<Args>(args)...);
    window->exec();
    delete window;
}
} // namespace

TLeftPanel::TLeftPanel(QWidget *parent) : QObject(parent), m_parent(parent)
{
    const TImageList images = ToolbarImageList();
    for (int i = 0; i < ButtonCount; ++i) {
        auto *button = new T360PicButton(parent, images);
        button->SetImageIndex(i);
        button->SetCaption(Caption(i));
        button->SetBounds(8, i * 88 + 8, 73, 80);
        button->SetColor(0xFFFF0000);
        button->SetTag(i);
        connect(button, &TDrawnControl::Click, this, [this](TDrawnControl *sender) { ButtonClick(sender->Tag()); });
        m_buttons << button;
    }
    InstallDefaultOpeners();
}

QString TLeftPanel::Caption(int index)
{
    static const std::array<QString, ButtonCount> captions{QStringLiteral("砂浆站信息"), QStringLiteral("用户管理"),
                                                           QStringLiteral("告警信息"),   QStringLiteral("历史信息"),
                                                           QStringLiteral("仓桶信息"),   QStringLiteral("投放料数据"),
                                                           QStringLiteral("续费"),       QStringLiteral("声音")};
    return index >= 0 && index < ButtonCount ? captions.at(size_t(index)) : QString();
}

void TLeftPanel::InstallDefaultOpeners()
{
    m_openers[2] = [this](QWidget *owner) {
        if (m_warn)
            RunModal<TfrmWarnMessage>(owner, m_warn);
    };
    m_openers[3] = [](QWidget *owner) { RunModal<TfrmQueryWarnMessage>(owner); };
    m_openers[7] = [](QWidget *owner) { RunModal<TfrmSound>(owner); };
}

void TLeftPanel::SetOpener(int index, Opener opener)
{
    if (index >= 0 && index < ButtonCount)
        m_openers.at(size_t(index)) = std::move(opener);
}

void TLeftPanel::SetAlarmBadge(int count)
{
    m_buttons.at(2)->SetBadge(QString::number(count));
}

void TLeftPanel::ButtonClick(int index)
{
    if (index < 0 || index >= ButtonCount)
        return;
    TRoleManage &roles = RoleManage();
    if (!roles.HasPermission(index + 1)) {
        ShowInformation(nullptr, roles.DenialText());
        return;
    }
    const Opener &opener = m_openers.at(size_t(index));
    if (!opener) {
        Log(QStringLiteral("窗口尚未提供:") + Caption(index), LogTreeNode);
        return;
    }
    opener(m_parent->window());
}
