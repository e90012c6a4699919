#pragma once
// Statistics queries (9829, 9830, 9844, 9845, 9846). The views of one statistics window share one
// connection; every query holds the channel's exchange lock, so they may run on worker threads.
#include "net/Records.h"
#include "net/TSocketClientTool.h"

#include <memory>
#include <vector>

class TStatisticsSocketServer
{
public:
    static constexpr int StatisticsTimeoutMs = 80000;
    // Records a list may announce before its deadline allowance stops growing.
    static constexpr int MaxAllowedRecords = 10000;

    // Shares the given connection (a new one when null); the first object built on it sets it up
    // and opens it. A broken connection is not reopened.
    explicit TStatisticsSocketServer(std::shared_ptr<TSocketClientTool> socket = {});
    ~TStatisticsSocketServer();
    TStatisticsSocketServer(const TStatisticsSocketServer &) = delete;
    TStatisticsSocketServer &operator=(const TStatisticsSocketServer &) = delete;

    STStatisticsOfDay QueryDayStatistics(double day);
    STStatisticsOfMonth QueryMonthStatistics(double day);
    std::vector<STStatisticsOfConstruction> QuerySiteStatistics(double start, double end);
    std::vector<STStatisticsOfYear> QueryYearStatistics(qint32 firstYear, qint32 lastYear);
    std::vector<STStatisticsOfTank> QueryTankStatistics(double start, double end);

    int TankRecordCount() const { return m_tankCount; }
    // Whether the last list query received its count and every record it announced.
    bool LastListComplete() const { return m_lastListComplete; }
    TSocketClientTool &Channel() { return *m_channel; }
    const std::shared_ptr<TSocketClientTool> &Socket() const { return m_channel; }

private:
    // Sends the command and the station ID (characters only); false ends the query.
    bool SendHeader(qint16 command);
    template <typename T> std::vector<T> ReceiveList(std::vector<T> &into, bool acknowledge);

    std::shared_ptr<TSocketClientTool> m_channel;
    std::vector<STStatisticsOfConstruction> m_sites;
    std::vector<STStatisticsOfYear> m_years;
    std::vector<STStatisticsOfTank> m_tanks;
    int m_tankCount = 0;
    bool m_lastListComplete = false;
};
