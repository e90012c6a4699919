/*
 * Builds the left toolbar's picture buttons and keeps one opener per button. A click goes through
 * OpenTool, which checks the role's permission for the button before calling that button's opener
 * with the top-level window as owner. The tree, station model and alarm manager are handed in
 * after construction through the setters. The openers read those members only when a button is
 * clicked, so setting them any time before the first click is enough.
 */
#include "app/ui/TLeftPanel.h"

#include "alarms/TWarnMessageManage.h"
#include "alarms/ui/TfrmQueryWarnMessage.h"
#include "alarms/ui/TfrmSound.h"
#include "alarms/ui/TfrmWarnMessage.h"
#include "controls/MessageBoxes.h"
#include "controls/Pictures.h"
#include "controls/T360Button.h"
#include "devices/ui/TfrmDeviceManage.h"
#include "devices/ui/TfrmReNew.h"
#include "stats/ui/frmMaterielUnit.h"
#include "users/TRoleManage.h"
#include "users/ui/TfrmStationInfo.h"
#include "users/ui/TfrmUserManage.h"

namespace {
// Creates the window on the heap, runs it modally and deletes it when exec returns.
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
        // Buttons are 80 px high and start 88 px apart from y 8, so the third button (index 2)
        // starts at 184.
        button->SetBounds(8, i * 88 + 8, 73, 80);
        button->SetColor(0xFFFF0000);
        // The button's list position becomes the Tool, so the image order, the captions and the
        // enum must keep the same order.
        connect(button, &TDrawnControl::Click, this, [this, i] { OpenTool(Tool(i)); });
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
    m_openers[StationInfo] = [](QWidget *owner) { TfrmStationInfo(owner).exec(); };
    m_openers[Users] = [](QWidget *owner) { TfrmUserManage(owner).exec(); };
    // The alarm window opens only once SetWarnManager has supplied a manager; before that the
    // click does nothing.
    m_openers[Alarms] = [this](QWidget *owner) {
        if (m_warn)
            RunModal<TfrmWarnMessage>(owner, m_warn);
    };
    m_openers[History] = [](QWidget *owner) { RunModal<TfrmQueryWarnMessage>(owner); };
    // m_tree and m_station are read at click time, so they may still be null if SetTree or
    // SetStation has not run.
    m_openers[Devices] = [this](QWidget *owner) { TfrmDeviceManage::Run(owner, m_tree, m_station); };
    m_openers[Materiel] = [](QWidget *owner) { TfrmMateriel(owner).exec(); };
    m_openers[ReNew] = [this](QWidget *owner) { TfrmReNew::Run(owner, m_tree, m_station); };
    m_openers[Sound] = [](QWidget *owner) { RunModal<TfrmSound>(owner); };
}

void TLeftPanel::SetOpener(Tool tool, Opener opener)
{
    // Out-of-range tools and empty openers are ignored, so every slot keeps a callable opener.
    if (tool >= 0 && tool < ButtonCount && opener)
        m_openers.at(size_t(tool)) = std::move(opener);
}

void TLeftPanel::SetAlarmBadge(int count)
{
    m_buttons.at(Alarms)->SetBadge(QString::number(count));
}

void TLeftPanel::OpenTool(Tool tool)
{
    const int index = tool;
    if (index < 0 || index >= ButtonCount)
        return;
    TRoleManage &roles = RoleManage();
    // Permission code is index + 1: Devices (4) needs code 5. On refusal the role manager's text
    // is shown without a parent window.
    if (!roles.HasPermission(index + 1)) {
        ShowInformation(nullptr, roles.DenialText());
        return;
    }
    // The opened window is owned by the top-level window that holds the panel's parent widget.
    m_openers.at(size_t(index))(m_parent->window());
}
