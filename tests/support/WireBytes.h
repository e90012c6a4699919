#pragma once
// Bytes as they travel on the wire, for scripted peers and expected requests: a value or record as it
// lies in memory, a command code, a 32-bit integer, a double, a 10-byte ID field.
#include "net/WireText.h"

#include <QByteArray>
#include <QString>

namespace velktest {
template <typename T> QByteArray Bytes(const T &value)
{
    return QByteArray(reinterpret_cast<const char *>(&value), qsizetype(sizeof(T)));
}

inline QByteArray Code(qint16 code)
{
    return Bytes(code);
}

inline QByteArray Int32(qint32 value)
{
    return Bytes(value);
}

inline QByteArray Float64(double value)
{
    return Bytes(value);
}

inline QByteArray Id10(const QString &id)
{
    char field[10];
    SetText(field, id);
    return QByteArray(field, 10);
}
} // namespace velktest
