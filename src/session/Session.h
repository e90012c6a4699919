#pragma once
// The logged-in session every area reads: who is logged in, the station, the download cycle's switches
// and the lock that keeps the download and the tree update apart. LoginInfo is filled by the login
// exchange and stays fixed once the main window is open. The server's address and ports are in
// net/ServerAddress.h (ServerConfig), the one source every connection reads.
#include <QMutex>
#include <QString>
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

struct TSessionState
{
    QString StationName;                          // from the station record after login
    QString StationCity = QStringLiteral("宁波"); // centres the map until the station record says otherwise
    std::atomic<bool> AutoUpdate{true};           // periodic download switched on
    std::atomic<int> TickCount{0};
};

TSessionState &Session();

// Guards the download step, the tree update and the AutoUpdate switch.
QMutex &DownloadLock();
