#pragma once
// Warnings and errors kept for reading after the fact (implemented with the log routine in Log.cpp):
// lines that Log() gets with category LogServerIoError and Qt's warning, critical and fatal messages are
// appended to the file at path, whether or not the debug window listens. When the file would pass half
// of maxBytes it becomes path + ".1" (replacing the older one), so both together stay within maxBytes.
#include <QString>

inline constexpr qint64 LogFileMaxBytes = 10 * 1024 * 1024;

// Returns false when the file cannot be opened.
bool OpenLogFile(const QString &path, qint64 maxBytes = LogFileMaxBytes);
void CloseLogFile();
// Appends one line (time stamp behind, as in the debug window) when a log file is open; from any thread.
void WriteLogFile(const QString &text);
