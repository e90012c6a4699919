#pragma once
// The alarm commands: report a handled alarm (9831), read (9832) and delete (9833) the history.
// Each object has its own connection, opened when it is made.
#include "net/Records.h"

#include <QList>
#include <QString>
#include <memory>

class TSocketClientTool;
struct STWarnMessage;

class TWarnMessageServer
{
public:
    TWarnMessageServer(); // the configured server address and command port
    TWarnMessageServer(const QString &host, quint16 port);
    ~TWarnMessageServer();
    TWarnMessageServer(const TWarnMessageServer &) = delete;
    TWarnMessageServer &operator=(const TWarnMessageServer &) = delete;

    bool IsConnected() const;

    // True when the server answered "ok".
    bool ReportHandled(const STWarnMessageServer &record);
    // The records in the order received; empty when the request could not be sent.
    QList<STWarnMessageServer> QueryHistory(double begin, double end, const QString &stationId);
    // The number of deleted records as the server says; 0 when the request could not be sent.
    qint32 DeleteHistory(double begin, double end, const QString &stationId);

private:
    std::unique_ptr<TSocketClientTool> m_channel;
};

// The 9831 record of a handled alarm.
STWarnMessageServer MakeWarnReport(const QString &gpsId, const QString &tankName, int kind, const QString &kindText,
                                   double time, qint32 state, const QString &stationId);
