#pragma once
// Fill and discharge worked out from a station's weight readings, the way its statistics must add up: a
// reading's change is its weight less the unit's reading before it; a rise is a fill, a fall a discharge
// (negative); readings below zero are an instrument's fault states and are left out.
//     ReadingHistory h(server.dbRows(ReadingHistory::Query(), {QStringLiteral("10001")}));
//     const auto [fill, discharge] = h.Between(dayStart, dayStart + 1);
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <utility>

class ReadingHistory
{
public:
    // The station's readings in the order the changes need; binds the station ID.
    static QString Query()
    {
        return QStringLiteral("SELECT w.gps_id, w.time, w.weight FROM weight_samples w JOIN tanks t"
                              " ON t.gps_id = w.gps_id WHERE t.station_id = ? ORDER BY w.gps_id, w.time, w.rowid");
    }
    explicit ReadingHistory(QList<QVariantList> rows) : m_rows(std::move(rows)) {}
    int Size() const { return int(m_rows.size()); }

    // Every change: unit, time, amount.
    void ForEachChange(const std::function<void(const QString &, double, qint64)> &f) const
    {
        QString unit;
        qint64 last = -1;
        for (const QVariantList &r : m_rows) {
            if (r.value(0).toString() != unit) {
                unit = r.value(0).toString();
                last = -1;
            }
            const qint64 w = r.value(2).toLongLong();
            if (w < 0)
                continue;
            if (last >= 0 && w != last)
                f(unit, r.value(1).toDouble(), w - last);
            last = w;
        }
    }
    // Fill and discharge of the changes at times in [from, to), of one unit or, with none given, of all.
    std::pair<qint64, qint64> Between(double from, double to, const QString &gps = QString()) const
    {
        qint64 fill = 0, discharge = 0;
        ForEachChange([&](const QString &unit, double t, qint64 amount) {
            if (t >= from && t < to && (gps.isEmpty() || gps == unit))
                (amount > 0 ? fill : discharge) += amount;
        });
        return {fill, discharge};
    }

private:
    QList<QVariantList> m_rows;
};
