#pragma once
// Weight-curve queries: 9836 (weight changes) and 9838 (real-time weights) into a buffer of 4096 samples.
#include "net/Records.h"
#include "net/TSocketClientTool.h"

#include <QString>
#include <memory>

class TGetWeightCurveFromServer
{
public:
    static constexpr int SampleCapacity = 4096;

    // Opens its own connection (or uses the given one) with the channel's default time-out.
    explicit TGetWeightCurveFromServer(std::shared_ptr<TSocketClientTool> socket = {});
    ~TGetWeightCurveFromServer();
    TGetWeightCurveFromServer(const TGetWeightCurveFromServer &) = delete;
    TGetWeightCurveFromServer &operator=(const TGetWeightCurveFromServer &) = delete;

    // Number of samples now in Samples(); 0 when the exchange failed, the count itself when it is
    // 0 or negative. A count above the buffer's capacity is refused (0) and the connection closed,
    // since the rest of that reply can no longer be framed.
    qint32 QueryChangeCurve(qint32 pointCapacity, double start, double end, const QString &stationId,
                            const QString &gpsNumber);
    qint32 QueryRealtimeCurve(qint32 pointCapacity, double start, double end, const QString &stationId,
                              const QString &gpsNumber);
    const STWeightSample *Samples() const { return m_samples.get(); }
    TSocketClientTool &Channel() { return *m_channel; }

private:
    qint32 Query(qint16 command, qint32 pointCapacity, double start, double end, const QString &stationId,
                 const QString &gpsNumber);

    std::shared_ptr<TSocketClientTool> m_channel;
    std::unique_ptr<STWeightSample[]> m_samples;
};
