#pragma once
// The tree and its markers as velk-cli prints them.
#include "station/StationModel.h"

#include <QJsonObject>
#include <QStandardItemModel>
#include <QString>
#include <memory>

class TSocketClientTool;
class TStationData;
class TTreeManage;

enum ExitCode { ExitOk = 0, ExitUsage = 2, ExitRefused = 3, ExitUnreachable = 4, ExitIncomplete = 5 };

// The reply wait of a channel that is already set up.
void SetReplyWait(TSocketClientTool &channel, int timeoutMs);

// The station's tree and one initial download of it, as the commands that print station data need them.
class TCliStation
{
public:
    // timeoutMs > 0 sets each reply's wait on both channels.
    TCliStation(const QString &host, quint16 port, const QString &mapService, const QString &mapKey, int timeoutMs);
    ~TCliStation();
    // The client's initial load, run to its end.
    void Download();
    // Logs out on both channels, each within the reply wait.
    void Logout();

    QStandardItemModel Model;
    TStationModel Station;
    std::shared_ptr<TStationData> Data;
    std::unique_ptr<TTreeManage> Tree;

private:
    int m_timeoutMs;
};

// The tree's sites and tanks in tree order, each tank as the station model evaluated it.
QJsonObject TreeToJson(TTreeManage &tree, bool countsOnly);
QString TreeToText(TTreeManage &tree, bool countsOnly);
