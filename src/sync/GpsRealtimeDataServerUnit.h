#pragma once
#include <atomic>
// The device channel: GPS and tank downloads, the station size, the single GPS read, and the GPS and
// tank maps they fill. Also owns the coordinate converter the tree reads map positions from.
#include "map/TBDCoord.h"
#include "net/Records.h"
#include "net/TSocketClientTool.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <memory>

// Keys are the trimmed GPS ID bytes, so iteration runs in ascending byte order.
using TGpsMap = std::map<QByteArray, std::unique_ptr<STGpsRealtimeData>>;
using TTankMap = std::map<QByteArray, std::unique_ptr<STTankInfo>>;
// Copies share the records of the maps.
using TGpsMapCopy = std::map<QByteArray, STGpsRealtimeData *>;
using TTankMapCopy = std::map<QByteArray, STTankInfo *>;

QByteArray GpsMapKey(const char *field, qsizetype size);
QByteArray GpsMapKey(const QString &gpsId);

class TGpsRealtimeDataServer
{
public:
    // Connects to ServerHost():ServerPort().
    TGpsRealtimeDataServer(const QString &mapServiceHost, const QString &mapServiceKey);
    TGpsRealtimeDataServer(const QString &host, quint16 port, const QString &mapServiceHost,
                           const QString &mapServiceKey);
    ~TGpsRealtimeDataServer();

    TSocketClientTool &Channel() { return m_channel; }
    TBDCoord &Coord() { return m_coord; }

    // 9825 and, when the GPS list arrived whole, 9843. Returns whether the tank step ran.
    bool DownloadGps();
    void DownloadTanks();
    // The counts the last download received; -1 when none arrived.
    qint32 LastGpsCount() const { return m_lastGpsCount; }
    qint32 LastTankCount() const { return m_lastTankCount; }
    // Whether the last GPS (tank) download received its count and every record it announced.
    bool GpsComplete() const { return m_gpsComplete; }
    bool TanksComplete() const { return m_tanksComplete; }
    qint32 QueryStationSize();                            // 9824; 0 when nothing came back
    STGpsRealtimeData ReadRealtime(const QString &gpsId); // 9856; zeros where nothing arrived

    // A known key keeps its record (and address) and takes the new values.
    STGpsRealtimeData *MergeGps(std::unique_ptr<STGpsRealtimeData> record);
    STTankInfo *MergeTank(std::unique_ptr<STTankInfo> record);

    const TGpsMap &GpsMap() const { return m_gps; }
    const TTankMap &TankMap() const { return m_tanks; }
    STGpsRealtimeData *FindGps(const QString &gpsId) const;
    STTankInfo *FindTank(const QString &gpsId) const;

    void ClearData();
    // Copies both maps; with convert, also queues every uncached position and converts them.
    void CopyMaps(TGpsMapCopy &gpsCopy, TTankMapCopy &tankCopy, bool convert = true);
    // Queues the positions of every GPS unit the converter has not cached and converts them.
    void ConvertPositions();

private:
    TSocketClientTool m_channel;
    std::atomic<qint32> m_lastGpsCount{-1};
    std::atomic<qint32> m_lastTankCount{-1};
    TBDCoord m_coord;
    TGpsMap m_gps;
    TTankMap m_tanks;
    bool m_gpsComplete = false;
    bool m_tanksComplete = false;
};
