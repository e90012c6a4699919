/*
 * Reads the process's own /proc/self/status, takes the VmRSS and VmHWM lines (in kB) and turns
 * them into MB for the status-bar text. Each successful refresh is kept in the object. Trimming
 * calls glibc's malloc_trim, and only where glibc is present.
 */
#include "platform/TTools.h"

#include <QFile>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
// "VmRSS:	   12345 kB" -> kB, or -1.
qint64 FieldKb(const QByteArray &status, const QByteArray &name)
{
    for (const QByteArray &line : status.split('\n')) {
        if (!line.startsWith(name))
            continue;
        // Drops the field name and surrounding blanks: "VmRSS:\t 12345 kB" leaves "12345 kB", and
        // the number before the space is parsed.
        const QByteArray rest = line.mid(name.size()).trimmed();
        const qsizetype space = rest.indexOf(' ');
        bool ok = false;
        const qint64 value = (space < 0 ? rest : rest.left(space)).toLongLong(&ok);
        return ok ? value : -1;
    }
    return -1;
}
} // namespace

bool TTools::ParseStatus(const QByteArray &status, TMemoryFigures &figures)
{
    const qint64 rss = FieldKb(status, "VmRSS:");
    const qint64 hwm = FieldKb(status, "VmHWM:");
    if (rss < 0 || hwm < 0)
        return false;
    // kB to MB: 12345 / 1024.0 = 12.06 MB.
    figures.Current = rss / 1024.0;
    figures.Peak = hwm / 1024.0;
    return true;
}

QString TTools::MemoryText()
{
    QFile file(QStringLiteral("/proc/self/status"));
    TMemoryFigures figures;
    // On failure the text shows zeros and m_figures keeps the figures of the last successful
    // refresh.
    if (!file.open(QIODevice::ReadOnly) || !ParseStatus(file.readAll(), figures))
        return QStringLiteral("内存占用:0.00MB峰值:0.00MB");
    m_figures = figures;
    return QStringLiteral("内存占用:%1MB峰值:%2MB").arg(figures.Current, 0, 'f', 2).arg(figures.Peak, 0, 'f', 2);
}

bool TTools::TrimMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
    return true;
#else
    return false;
#endif
}
