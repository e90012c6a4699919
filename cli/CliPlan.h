#pragma once
// velk-cli plan: the refill plan of the station from one download and the last N hours of weights.
#include <QString>
#include <QStringList>

struct TPlanArgs
{
    int Hours = 24;
    QStringList GpsIds; // empty: every tank
};

// "[--hours N] [GPSID...]"; false with the reason on a bad argument.
bool ParsePlanArgs(const QStringList &args, TPlanArgs &out, QString &why);
// Runs after the login; returns the exit code (0 ok, 4 server unreachable).
int RunPlan(const TPlanArgs &args, bool json, const QString &host, quint16 port, const QString &mapService,
            const QString &mapKey, int timeoutMs);
