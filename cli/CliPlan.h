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
class TStationModel;
class TForecastBook;
// The readings of the download and the weights of the last hours of each tank (or of those given), read
// at the server's pace; returns how many tanks' weights could not be read.
int ReadPlanHistory(TForecastBook &book, const TStationModel &model, const QString &host, quint16 port, int hours,
                    const QStringList &gpsIds = {});
// Runs after the login; returns the exit code (0 ok, 4 server unreachable).
int RunPlan(const TPlanArgs &args, bool json, const QString &host, quint16 port, const QString &mapService,
            const QString &mapKey, int timeoutMs);
