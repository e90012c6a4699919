#pragma once
// Reads the last hours of real-time weights (9838) for tanks the book has too little history of: one
// request at a time, at most one every 2 s, never while a download step runs, each through the worker
// helper (closing the owner cancels it). Its result reaches the book only while both still exist.
#include "forecast/ForecastRule.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

class TForecastBook;

class TaskCancel;

// One blocking 9838 read of a tank's weights between two day numbers (worker thread); nullopt when
// the exchange failed. A cancel, when given, closes its connection at once.
using THistoryReader = std::function<std::optional<std::vector<STWeightPoint>>(const QString &gpsId, double from,
                                                                               double to, TaskCancel *cancel)>;

// A reader over its own connection to ServerHost():ServerPort() for the logged-in station.
THistoryReader ServerHistoryReader(const QString &stationId);
// The same read on a given server, for velk-cli and tests.
std::optional<std::vector<STWeightPoint>> ReadServerHistory(const QString &host, quint16 port, const QString &stationId,
                                                            const QString &gpsId, double from, double to,
                                                            TaskCancel *cancel = nullptr);

class THistoryBackfill : public QObject
{
    Q_OBJECT
public:
    static constexpr int PaceMs = 2000;
    static constexpr double Hours = 24;

    // busy: true while a download step runs.
    THistoryBackfill(TForecastBook &book, THistoryReader reader, std::function<bool()> busy, QObject *parent = nullptr);
    ~THistoryBackfill() override;

    void Start() { m_timer.start(); }
    void Stop() { m_timer.stop(); }
    bool Running() const { return m_running; }
    int ReadsDone() const { return m_reads; }

signals:
    void ReadDone(const QString &gpsId, bool ok);

private:
    void Tick();

    QPointer<TForecastBook> m_book;
    THistoryReader m_reader;
    std::function<bool()> m_busy;
    QTimer m_timer;
    bool m_running = false;
    int m_reads = 0;
};
