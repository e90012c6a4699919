/*
 * Fetches server weight curves to fill in thin tank histories. ReadServerHistory opens its own
 * socket channel for each call and wires any cancel to that channel; Read turns the reply into
 * points sorted by time. THistoryBackfill polls on a timer, picks the first tank that wants
 * history, and runs one read at a time through RunServerTask. On completion it hands the result to
 * the book.
 */
#include "forecast/THistoryBackfill.h"

#include "forecast/TForecastBook.h"
#include "net/ServerAddress.h"
#include "platform/ServerTask.h"
#include "stats/TGetWeightCurveFromServer.h"

#include <algorithm>
#include <cmath>

namespace {
// A day of readings at one a minute fits; the server thins longer series to this count.
constexpr qint32 PointCapacity = 1440;

std::optional<std::vector<STWeightPoint>> Read(TGetWeightCurveFromServer &curve, const QString &stationId,
                                               const QString &gpsId, double from, double to)
{
    if (!curve.Channel().IsConnected())
        return std::nullopt;
    const qint32 n = curve.QueryRealtimeCurve(PointCapacity, from, to, stationId, gpsId);
    // A zero count with the channel dropped is a failed exchange. Zero while still connected is an
    // empty answer, returned as an empty vector.
    if (n == 0 && !curve.Channel().IsConnected())
        return std::nullopt;
    std::vector<STWeightPoint> points;
    for (qint32 i = 0; i < n; ++i) {
        const STWeightSample &s = curve.Samples()[i];
        // Non-finite times are skipped, so the sort has a strict order to work with.
        if (std::isfinite(s.time))
            points.push_back({s.time, s.value});
    }
    std::sort(points.begin(), points.end(),
              [](const STWeightPoint &a, const STWeightPoint &b) { return a.Time < b.Time; });
    return points;
}
} // namespace

THistoryReader ServerHistoryReader(const QString &stationId)
{
    return [stationId](const QString &gpsId, double from, double to, TaskCancel *cancel) {
        return ReadServerHistory(ServerHost(), ServerPort(), stationId, gpsId, from, to, cancel);
    };
}

std::optional<std::vector<STWeightPoint>> ReadServerHistory(const QString &host, quint16 port, const QString &stationId,
                                                            const QString &gpsId, double from, double to,
                                                            TaskCancel *cancel)
{
    auto channel = std::make_shared<TSocketClientTool>();
    if (cancel)
        cancel->OnCancel([channel] { channel->Cancel(); });
    channel->Setup(host, port);
    // A cancel that arrives during Setup returns before the connection is opened.
    if (cancel && cancel->IsCancelled())
        return std::nullopt;
    channel->Open();
    TGetWeightCurveFromServer curve(channel);
    return Read(curve, stationId, gpsId, from, to);
}

THistoryBackfill::THistoryBackfill(TForecastBook &book, THistoryReader reader, std::function<bool()> busy,
                                   QObject *parent)
    : QObject(parent), m_book(&book), m_reader(std::move(reader)), m_busy(std::move(busy))
{
    m_timer.setInterval(PaceMs);
    connect(&m_timer, &QTimer::timeout, this, &THistoryBackfill::Tick);
}

// A read under way keeps only its own copies and ends on its channel's time-outs; its result is dropped.
THistoryBackfill::~THistoryBackfill() = default;

void THistoryBackfill::Tick()
{
    // Skipped while a read runs, while a download step runs, or once the book is gone.
    if (!m_book || m_running || (m_busy && m_busy()))
        return;
    const QStringList wanting = m_book->TanksWantingHistory();
    if (wanting.isEmpty())
        return;
    const QString gps = wanting.first();
    // The tank is marked before the read, so a failed or slow read does not make the next tick
    // pick the same tank.
    m_book->MarkHistoryRead(gps);
    const double to = m_book->Now();
    // Times are day numbers. With Hours 24, from = to - 1.0, one day back.
    const double from = to - Hours / 24.0;
    using TResult = std::optional<std::vector<STWeightPoint>>;
    m_running = true;
    RunServerTask<TResult>(
        this, [reader = m_reader, gps, from, to](TaskCancel &cancel) { return reader(gps, from, to, &cancel); },
        [this, gps](TResult result) {
            m_running = false;
            ++m_reads;
            // A nullopt result adds nothing, and the tank stays marked as read.
            if (result && m_book)
                m_book->AddServerHistory(gps, *result);
            emit ReadDone(gps, result.has_value());
        },
        TaskOptions{{}, QStringLiteral("历史重量读取")});
}
