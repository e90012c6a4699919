#pragma once
// Where every connection goes. Set once at start-up (login); the reconnection test reads it too.
#include <QString>
#include <QtGlobal>

inline constexpr quint16 DefaultServerPort = 8098;
inline constexpr quint16 DefaultInstrumentPort = 7890;

QString ServerHost();
quint16 ServerPort();
quint16 InstrumentPort();
void SetServerAddress(const QString &host, quint16 port = DefaultServerPort,
                      quint16 instrumentPort = DefaultInstrumentPort);
