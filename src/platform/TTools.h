#pragma once
// The memory tool: the process's resident and peak resident size for the status bar, and trimming.
#include <QString>

struct TMemoryFigures
{
    double Current = 0; // MB
    double Peak = 0;    // MB
};

class TTools
{
public:
    // Refreshes the figures and returns "内存占用:%0.2fMB峰值:%0.2fMB".
    QString MemoryText();
    // The figures of the last refresh.
    TMemoryFigures MemoryFigures() const { return m_figures; }
    // Hands unused heap back to the system. False where that cannot be done.
    static bool TrimMemory();
    // Reads the figures from a /proc/<pid>/status text; false when the fields are missing.
    static bool ParseStatus(const QByteArray &status, TMemoryFigures &figures);

private:
    TMemoryFigures m_figures;
};
