#pragma once
// The steps every server access class builds its exchanges from. Each send is one write; a fixed reply
// leaves the caller's default in place unless it arrived whole. Hold a ChannelExchange around the whole
// request and reply.
#include "net/CommandRecords.h"
#include "net/CommandTable.h"
#include "net/TSocketClientTool.h"
#include "net/WireText.h"

#include <QByteArray>
#include <QString>
#include <type_traits>
#include <utility>

bool SendCode(TSocketClientTool &channel, qint16 code);
bool SendInt32(TSocketClientTool &channel, qint32 value);
bool SendFloat64(TSocketClientTool &channel, double value);
// The text in a zero-filled field of size bytes.
bool SendTextField(TSocketClientTool &channel, const QString &text, int size);
// The station ID (or any text) in a 10-byte field.
bool SendId10(TSocketClientTool &channel, const QString &text);
// The text's bytes only, optionally followed by one zero byte; nothing is sent for an empty text
// without the zero byte, and the result is false.
bool SendBareText(TSocketClientTool &channel, const QString &text, bool withZero = false);
bool SendAck(TSocketClientTool &channel, AckKind kind);

template <typename T> bool SendRecord(TSocketClientTool &channel, const T &record)
{
    static_assert(std::is_trivially_copyable_v<T>);
    return channel.Send(&record, qsizetype(sizeof(T)));
}

// Overwrites value only when all its bytes arrived; returns whether they did.
template <typename T> bool ReceiveValue(TSocketClientTool &channel, T &value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    T incoming{};
    if (channel.Receive(&incoming, qsizetype(sizeof(T))) != int(sizeof(T)))
        return false;
    value = incoming;
    return true;
}

qint32 ReceiveInt32(TSocketClientTool &channel, qint32 defaultValue);
// A fixed text reply of size bytes (up to its first zero byte); empty when nothing arrived.
QString ReceiveText(TSocketClientTool &channel, int size);
// The 2 bytes of a marker as received; empty when nothing arrived.
QByteArray ReceiveMarkerBytes(TSocketClientTool &channel);
// Exactly "ok" (LowerOk) or "OK" (UpperOk); nothing received is a mismatch.
bool ReceiveMarker(TSocketClientTool &channel, AckKind expected);

struct ListOptions
{
    bool limited = false; // a count outside [minCount, maxCount] reads no record
    qint32 minCount = 0;
    qint32 maxCount = 0;
    AckKind ack = AckKind::None; // sent after each record, also one the caller discarded
    bool stopOnMissingRecord = true;
};

// The options a command of the table asks for.
ListOptions ListOptionsFor(const CommandInfo &command, bool stopOnMissingRecord = true);

struct ListOutcome
{
    qint32 count = 0; // as received; 0 when nothing arrived
    bool outOfRange = false;
    int delivered = 0; // records handed to the callback
};

// Reads an int32 count, then count records of sizeof(T), each into a fresh zero-filled record handed to
// onRecord. A record that does not arrive is dropped; the loop then stops or goes on as asked, and it
// always stops once the channel is closed, since nothing more can arrive.
template <typename T, typename OnRecord>
ListOutcome ReceiveList(TSocketClientTool &channel, const ListOptions &options, OnRecord &&onRecord)
{
    static_assert(std::is_trivially_copyable_v<T>);
    ListOutcome outcome;
    outcome.count = ReceiveInt32(channel, 0);
    if (options.limited && (outcome.count < options.minCount || outcome.count > options.maxCount)) {
        outcome.outOfRange = true;
        return outcome;
    }
    if (outcome.count > 0)
        channel.ExtendExchangeDeadline(TSocketClientTool::RecordAllowanceMs(outcome.count, qint64(sizeof(T))));
    for (qint32 i = 0; i < outcome.count; ++i) {
        T record{};
        if (channel.Receive(&record, qsizetype(sizeof(T))) <= 0) {
            if (options.stopOnMissingRecord || !channel.IsConnected())
                break;
            continue;
        }
        onRecord(record);
        ++outcome.delivered;
        if (options.ack != AckKind::None)
            SendAck(channel, options.ack);
    }
    return outcome;
}

// Reads the reply list of command Code: its record type, count limits and per-record acknowledgement all
// come from the command table.
template <qint16 Code, typename OnRecord>
ListOutcome ReceiveList(TSocketClientTool &channel, OnRecord &&onRecord, bool stopOnMissingRecord = true)
{
    constexpr CommandInfo command = CommandOf<Code>();
    static_assert(command.reply == ReplyShape::CountedList, "the command's reply is no counted list");
    return ReceiveList<ReplyRecordOf<Code>>(channel, ListOptionsFor(command, stopOnMissingRecord),
                                            std::forward<OnRecord>(onRecord));
}
