#pragma once
// The alarm commands: report a handled alarm (9831), read (9832) and delete (9833) the history.
// Each object has its own connection, made by its first exchange.
#include "net/Records.h"

#include <QList>
#include <QString>
#include <memory>

class TSocketClientTool;
struct STWarnMessage;

// How a history read went: what the server announced and whether every announced record arrived.
struct TWarnHistoryOutcome
{
    qint32 announced = 0;
    bool complete = false;
    bool capped = false; // more records than HistoryRowCap were announced; the first ones were read
};

class TWarnMessageServer
{
public:
    // The most history rows one read takes in: a list beyond it is a mistaken range, not something a
    // user reads row by row, and it would keep the window busy for minutes (80 bytes and one
    // acknowledgement per row).
    static constexpr qint32 HistoryRowCap = 10000;

    TWarnMessageServer(); // the configured server address and command port
    TWarnMessageServer(const QString &host, quint16 port);
    ~TWarnMessageServer();
    TWarnMessageServer(const TWarnMessageServer &) = delete;
    TWarnMessageServer &operator=(const TWarnMessageServer &) = delete;

    bool IsConnected() const;
    TSocketClientTool &Channel() { return *m_channel; }

    // True when the server answered "ok".
    bool ReportHandled(const STWarnMessageServer &record);
    // The records in the order received, at most HistoryRowCap (a log line says when the server announced
    // more; the connection is then closed, the rest of the reply being unread). Empty when the request
    // could not be sent.
    QList<STWarnMessageServer> QueryHistory(double begin, double end, const QString &stationId,
                                            TWarnHistoryOutcome *outcome = nullptr);
    // The number of deleted records as the server says; 0 when the request could not be sent.
    qint32 DeleteHistory(double begin, double end, const QString &stationId);

private:
    std::unique_ptr<TSocketClientTool> m_channel;
};

// The 9831 record of a handled alarm.
STWarnMessageServer MakeWarnReport(const QString &gpsId, const QString &tankName, int kind, const QString &kindText,
                                   double time, qint32 state, const QString &stationId);
