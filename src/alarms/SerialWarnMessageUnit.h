#pragma once
// The handled-alarm cache file: an int32 count followed by one stand-alone component-stream
// record per alarm ("TPF0", class "TSerialWarnMessage", property "WMsg" with seven values).
#include "alarms/STWarnMessage.h"

#include <QByteArray>
#include <QList>

class TSerialWarnMessage
{
public:
    TSerialWarnMessage() = default;
    explicit TSerialWarnMessage(const STWarnMessage &message) : WMsg(message) {}

    // Appends one whole record.
    void WriteTo(QByteArray &out) const;
    // Reads one record starting at pos and moves pos past it. On a malformed or cut-off record
    // it returns false, leaves pos and WMsg untouched and says why in error.
    bool ReadFrom(const QByteArray &in, qsizetype &pos, QString *error = nullptr);

    STWarnMessage WMsg;
};

// Value-type bytes of the component stream.
enum StreamValueType : quint8 {
    vaNull = 0,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaString = 6,
    vaLString = 12,
    vaDate = 17,
    vaUTF8String = 20,
};

QByteArray EncodeHandledList(const QList<STWarnMessage> &list);

struct THandledListRead
{
    QList<STWarnMessage> Items; // the records that could be read, in file order
    bool Complete = true;       // false when the data ended early or a record was malformed
    QString Error;
};
THandledListRead DecodeHandledList(const QByteArray &data);
