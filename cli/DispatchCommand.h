#pragma once
// velk-cli dispatch: which truck leaves when for which tanks, from one download, the forecasts of the
// last 24 hours of weights and the fleet given on the command line.
#include "dispatch/DispatchPlanner.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

struct TDispatchArgs
{
    TDispatchSettings Settings;
    QStringList GpsIds; // empty: every tank
};

// "--trucks N --payload KG --speed KMH --from LAT,LNG [--hours H] [GPSID...]"; false with the reason on a bad or
// missing argument.
bool ParseDispatchArgs(const QStringList &args, TDispatchArgs &out, QString &why);
// Runs after the login; returns the exit code (0 ok, 4 server unreachable, 5 a list cut short: the plan
// is printed all the same).
int RunDispatch(const TDispatchArgs &args, bool json, const QString &host, quint16 port, const QString &mapService,
                const QString &mapKey, int timeoutMs);

QJsonObject DispatchPlanToJson(const STDispatchPlan &plan, const TDispatchSettings &settings);
QString DispatchPlanToText(const STDispatchPlan &plan, const TDispatchSettings &settings);
