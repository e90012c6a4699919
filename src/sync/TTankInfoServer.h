#pragma once
// Single tank requests on a connection of the window that creates the object.
#include "net/Records.h"
#include "net/TSocketClientTool.h"

#include <QList>
#include <QString>

class TTankInfoServer
{
public:
    // Connects to ServerHost():ServerPort().
    TTankInfoServer();
    TTankInfoServer(const QString &host, quint16 port);
    ~TTankInfoServer();

    TSocketClientTool &Channel() { return m_channel; }

    bool UpdateTankInfo(const STTankInfoUpdate &record);                // 9827: reply = 1
    bool MoveTank(qint32 tankDataId, qint32 siteId);                    // 9828: reply > 0
    bool ReplaceInstrument(qint32 newTankDataId, qint32 oldTankDataId); // 9837: reply = 1
    bool LogTankMove(const STTankMoveLog &record);                      // 9854: no reply, always true
    // 9855: the move history, kept by the object until the next query.
    const QList<STGetTankMoveData> &QueryTankMoves(const STTankMoveQuery &query);
    const QList<STGetTankMoveData> &TankMoves() const { return m_moves; }
    // Whether the last move query received its count and every record it announced.
    bool MovesComplete() const { return m_movesComplete; }

private:
    TSocketClientTool m_channel;
    QList<STGetTankMoveData> m_moves;
    bool m_movesComplete = false;
};
