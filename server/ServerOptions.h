#pragma once
#include <QString>

struct ServerOptions
{
    QString dbPath;
    QString seed; // "demo", "empty" or empty (keep what the database holds)
    bool simulate = false;
    QString bindAddress = QStringLiteral("127.0.0.1");
    int port = 8098;
    int instrumentPort = 7890;
    int mapPort = 8080;
    int versionPort = 8081;
    int geoPort = 8082;
    QString webRoot;
    QString geoAk = QStringLiteral("Qm7RtXw2LpZk9VbNc4HsJd8FgYe3Ua6T");
    // The map page's base layer: tiles from this URL template, or the offline layer when it is empty.
    QString tileUrl;
    QString tileSubdomains;
    QString tileAttribution;
    int tileMaxZoom = 18;
    QString tileDatum = QStringLiteral("wgs84"); // wgs84, gcj02 or bd09
    QString mapDatum = QStringLiteral("bd09");   // of the positions the client sends (its map service's)
    QString appVersion = QStringLiteral("1.76");
    QString appFile; // the program file served behind AppUrl
    QString appDescript = QStringLiteral("1.修正告警声音;2.统计报表速度优化");
    QString appUpdateTime = QStringLiteral("2024-05-20T10:30:00");
    int readTimeoutMs = 15000;   // inside one exchange, and for each reply to drain
    int idleTimeoutMs = 3600000; // between exchanges once trusted (windows keep their connection open)
    int authTimeoutMs = 30000;   // between exchanges before a valid login or data request
    int sessionTimeoutS = 300;   // a login without heartbeat for this long ends
    bool loginCheck = true;      // station data only for peers with a live login of that station
    int simulateIntervalMs = 5000;
    int maxConnections = 256; // per port
    int maxPerAddress = 64;   // per port and peer address
    int httpDeadlineS = 20;   // to read one whole HTTP request
    int loginDelayMs = 1000;  // first back-off step after repeated failed logins
};
