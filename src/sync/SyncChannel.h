#pragma once
// Small steps the download and heartbeat code share.
#include <QByteArray>
#include <QString>

class TSocketClientTool;

inline QString BoolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Posted, never sent-and-waited: the sender may hold DownloadLock while the GUI thread wants it.
void PostDownloadProgress(qint64 wParam, qint64 lParam);

// The rest of a list whose count was out of range is still on the way; a fresh connection keeps it
// from being read as the reply of the next exchange.
void ReopenAfterBadCount(TSocketClientTool &channel, qint32 count);

// 9847 with the login number; the 2 bytes of the reply as received (fewer when they did not arrive).
// Holds the channel's exchange lock. Returns false when the channel is not connected.
bool SendHeartbeat(TSocketClientTool &channel, QByteArray *reply);

// The reply the reference server gives a heartbeat of a login it no longer knows. Other servers may
// answer any 2 bytes; only these exact ones mean the session is gone.
inline const QByteArray HeartbeatUnknownLogin = QByteArrayLiteral("no");
