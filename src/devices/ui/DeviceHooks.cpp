/*
 * Registers openers on two left panel buttons that run the device management and renewal windows.
 */
#include "devices/ui/DeviceHooks.h"

#include "app/ui/TLeftPanel.h"
#include "devices/ui/TfrmDeviceManage.h"
#include "devices/ui/TfrmReNew.h"

namespace {
constexpr int DeviceButton = 4; // "仓桶信息"
constexpr int ReNewButton = 6;  // "续费"
} // namespace

void AttachDeviceWindows(TLeftPanel &panel)
{
    // The lambdas keep the panel pointer, so Tree() is read on each click.
    TLeftPanel *p = &panel;
    panel.SetOpener(DeviceButton, [p](QWidget *owner) { TfrmDeviceManage::Run(owner, p->Tree()); });
    panel.SetOpener(ReNewButton, [p](QWidget *owner) { TfrmReNew::Run(owner, p->Tree()); });
}
