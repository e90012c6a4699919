#include "update/ui/UpdateHooks.h"

#include "app/ui/TfrmMain.h"
#include "net/ServerAddress.h"
#include "session/Session.h"
#include "update/TUpdateSoftware.h"
#include "update/ui/TfrmUpdateSoftware.h"

#include <memory>

void AttachUpdateSoftware(TfrmMain &main)
{
    // Shared by the worker that runs the query and the window that shows its texts.
    auto update = std::make_shared<TUpdateSoftware>(ServerHost(), ServerConfig().VersionPort);
    main.SetVersionQuery([update] { return update->QueryVersions(); });
    main.SetUpdateWindow(
        [update](QWidget *owner, int local, int server) { TfrmUpdateSoftware::Run(owner, *update, local, server); });
}
