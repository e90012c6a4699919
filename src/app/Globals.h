#pragma once
// Start-up globals every part reads. Set before the login window opens; LoginInfo is filled by the
// login exchange and stays fixed once the main window is open. The server address and ports live in
// net/ServerAddress.h so the channel can reach them without the application layer.
#include "platform/Settings.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <atomic>

struct TLoginInfo
{
    QString StationId;
    QString UserName;
    QString UserId;
    QString Password;
    qint32 RoleNumber = 0;
    qint32 LoginNumber = 0;
};

TLoginInfo &LoginInfo();

struct TStartupGlobals
{
    QString StationName;                          // from the station record after login
    QString StationCity = QStringLiteral("宁波"); // centres the map until the station record says otherwise
    std::atomic<bool> AutoUpdate{true};           // periodic download switched on
    std::atomic<int> RefreshTicks{1};             // a full download runs on every n-th scan tick
    std::atomic<int> TickCount{0};
    int MapLevel = 19;
    int LeftPanelWidth = 249;
    // Server ports beyond the two command ports, map-service host and key, web site (from the settings).
    TServerSettings Server;
};

TStartupGlobals &Globals();

// Guards the download step, the tree update and the AutoUpdate switch.
QMutex &DownloadLock();

// Names of alarm kinds 3 to 6.
QString AlarmKindName(int kind);
