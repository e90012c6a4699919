/*
 * Builds statistics records for the list and export tests. Each helper value-initialises a record
 * with {}, so every field it takes no parameter for stays zero. It writes the text fields through
 * SetText and copies the amounts unchanged, signs included.
 */
#pragma once
// Statistics reply records as the server would send them, for the list and export tests.
#include "net/Records.h"
#include "net/WireText.h"

#include <QString>

inline STStatisticsOfConstruction Site(const QString &name, qint32 fill, qint32 discharge, qint32 remaining)
{
    STStatisticsOfConstruction r{};
    SetText(r.siteName, name);
    r.fill = fill;
    r.discharge = discharge;
    r.remaining = remaining;
    return r;
}

// Builds both the site header rows and the tank rows of the tank list; callers pass empty strings
// for the text cells a row leaves blank.
inline STStatisticsOfTank TankRow(const QString &site, qint32 count, const QString &tank, const QString &gps,
                                  qint32 fill, qint32 discharge, qint32 remaining)
{
    STStatisticsOfTank r{};
    SetText(r.siteName, site);
    r.tankCount = count;
    SetText(r.tankNumber, tank);
    SetText(r.gpsNumber, gps);
    r.fill = fill;
    r.discharge = discharge;
    r.remaining = remaining;
    return r;
}

inline STStatisticsOfYear Year(const QString &year, qint32 fill, qint32 discharge)
{
    STStatisticsOfYear r{};
    SetText(r.year, year);
    r.fill = fill;
    r.discharge = discharge;
    return r;
}
