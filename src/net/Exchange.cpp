/*
 * Implements the exchange steps. Each Send function writes its value's bytes, in host byte order,
 * with one call of channel.Send and returns that call's result. Each Receive function reads a
 * fixed byte count and yields the default value, an empty value or false when the bytes do not
 * arrive.
 */
#include "net/Exchange.h"

#include <vector>

namespace {
// None maps to empty: SendAck then writes zero bytes, and ReceiveMarker never matches.
QByteArray MarkerText(AckKind kind)
{
    switch (kind) {
    case AckKind::LowerOk:
        return QByteArrayLiteral("ok");
    case AckKind::UpperOk:
        return QByteArrayLiteral("OK");
    case AckKind::None:
        break;
    }
    return {};
}
} // namespace

bool SendCode(TSocketClientTool &channel, qint16 code)
{
    return channel.Send(&code, qsizetype(sizeof(code)));
}

bool SendInt32(TSocketClientTool &channel, qint32 value)
{
    return channel.Send(&value, qsizetype(sizeof(value)));
}

bool SendFloat64(TSocketClientTool &channel, double value)
{
    return channel.Send(&value, qsizetype(sizeof(value)));
}

bool SendTextField(TSocketClientTool &channel, const QString &text, int size)
{
    // A non-positive size sends nothing and reports failure.
    if (size <= 0)
        return false;
    std::vector<char> field(size_t(size), 0);
    // The vector starts zero-filled, so bytes SetText leaves untouched go out as zeros.
    SetText(field.data(), field.size(), text);
    return channel.Send(field.data(), qsizetype(field.size()));
}

bool SendId10(TSocketClientTool &channel, const QString &text)
{
    char field[10];
    SetText(field, text);
    return channel.Send(field, qsizetype(sizeof(field)));
}

bool SendBareText(TSocketClientTool &channel, const QString &text, bool withZero)
{
    QByteArray bytes = ToGbk(text);
    // E.g. a five-character ASCII station ID goes out as six bytes.
    if (withZero)
        bytes.append('\0');
    return channel.Send(bytes.constData(), bytes.size());
}

bool SendAck(TSocketClientTool &channel, AckKind kind)
{
    const QByteArray marker = MarkerText(kind);
    return channel.Send(marker.constData(), marker.size());
}

qint32 ReceiveInt32(TSocketClientTool &channel, qint32 defaultValue)
{
    qint32 value = defaultValue;
    ReceiveValue(channel, value);
    return value;
}

QString ReceiveText(TSocketClientTool &channel, int size)
{
    if (size <= 0)
        return {};
    std::vector<char> buffer(size_t(size), 0);
    // A short but non-empty read is still decoded from the zero-filled buffer.
    if (channel.Receive(buffer.data(), qsizetype(buffer.size())) <= 0)
        return {};
    return FromGbk(buffer.data(), qsizetype(buffer.size()));
}

QByteArray ReceiveMarkerBytes(TSocketClientTool &channel)
{
    char marker[2] = {};
    // Anything other than exactly two bytes counts as nothing received.
    if (channel.Receive(marker, 2) != 2)
        return {};
    return QByteArray(marker, 2);
}

bool ReceiveMarker(TSocketClientTool &channel, AckKind expected)
{
    const QByteArray want = MarkerText(expected);
    return !want.isEmpty() && ReceiveMarkerBytes(channel) == want;
}

// Limits and acknowledgement come from the table; only stopOnMissingRecord is the caller's choice.
ListOptions ListOptionsFor(const CommandInfo &command, bool stopOnMissingRecord)
{
    ListOptions options;
    options.limited = command.limited;
    options.minCount = command.minCount;
    options.maxCount = command.maxCount;
    options.ack = command.ack;
    options.stopOnMissingRecord = stopOnMissingRecord;
    return options;
}
