#pragma once
// Where every connection goes: the one source of the server's address, ports, map service and web site.
// Set once at start-up from the settings (LoadStartupSettings); any thread may read it.
#include <QString>
#include <QtGlobal>

inline constexpr quint16 DefaultServerPort = 8098;
inline constexpr quint16 DefaultInstrumentPort = 7890;

// Missing or unusable stored values fall back to these defaults.
struct TServerSettings
{
    QString Host = QStringLiteral("127.0.0.1");
    quint16 Port = DefaultServerPort;               // every command
    quint16 InstrumentPort = DefaultInstrumentPort; // raw instrument packets
    quint16 MapPort = 8080;                         // map page
    quint16 VersionPort = 8081;                     // version handler
    // Base address of the map web service (scheme, host and port) and its access key.
    QString MapServiceHost = QStringLiteral("http://127.0.0.1:8082");
    QString MapServiceKey = QStringLiteral("Qm7RtXw2LpZk9VbNc4HsJd8FgYe3Ua6T");
    QString WebSite = QStringLiteral("http://127.0.0.1:8080/");
};

// A copy (const, so a stray assignment to it does not compile and silently change nothing).
const TServerSettings ServerConfig();
void SetServerConfig(const TServerSettings &config);

QString ServerHost();
quint16 ServerPort();
quint16 InstrumentPort();
// Changes only the host and the two command ports (tests and the reconnection check point them at a peer).
void SetServerAddress(const QString &host, quint16 port = DefaultServerPort,
                      quint16 instrumentPort = DefaultInstrumentPort);
// Points the map-service look-ups elsewhere (tests use their own stand-in).
void SetMapServiceHost(const QString &host);
