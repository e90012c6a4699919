#pragma once
// Reading one request of the command port: the 2-byte code, then that command's fields. Kept apart from
// the socket so the reader can be driven from memory as well.
#include "net/CommandTable.h"
#include "net/WireText.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtEndian>
#include <cstring>

// Where request bytes come from; a read fails on time-out, end of stream, error or stop.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // Exactly n bytes.
    virtual bool readExact(char *out, int n, int timeoutMs) = 0;
    // At least one byte (within timeoutMs), then more until the peer falls quiet for quietMs; at most max.
    virtual bool readUntilQuiet(QByteArray &out, int max, int timeoutMs, int quietMs) = 0;
    // Why the last read failed: "time-out", "closed", "error", "stopping" or "malformed".
    virtual const char *lastError() const = 0;

    // Bytes up to and including a zero byte, at most max.
    bool readUntilZero(QByteArray &out, int max, int timeoutMs)
    {
        out.clear();
        char c = 0;
        while (out.size() < max) {
            if (!readExact(&c, 1, timeoutMs))
                return false;
            out.append(c);
            if (c == 0)
                return true;
        }
        m_malformed = true;
        return false;
    }
    bool malformed() const { return m_malformed; }

private:
    bool m_malformed = false;
};

// The fields of one request, in the order the command table gives them.
struct RequestFields
{
    QList<QByteArray> raw;
    QByteArray bytes(int i) const { return i >= 0 && i < raw.size() ? raw[i] : QByteArray(); }
    qint32 int32(int i) const
    {
        const QByteArray b = bytes(i);
        return b.size() >= 4 ? qFromLittleEndian<qint32>(b.constData()) : 0;
    }
    double float64(int i) const
    {
        const QByteArray b = bytes(i);
        if (b.size() < 8)
            return 0;
        double v = 0;
        std::memcpy(&v, b.constData(), 8); // little-endian hosts only, like the records themselves
        return v;
    }
    // GBK text up to its first zero byte, trimmed of blanks and control characters.
    QString text(int i) const
    {
        const QByteArray b = bytes(i);
        return TrimControl(FromGbk(b.constData(), b.size()));
    }
};

namespace request_detail {
constexpr int kBareStationLength = 5;
constexpr int kMaxBareStationNul = 11;
constexpr int kMaxBareGps = 10;
constexpr int kQuietMs = 150;
} // namespace request_detail

enum class RequestStatus {
    Ok,
    Idle,           // no first byte within the idle time (or the peer left between requests)
    TruncatedCode,  // one byte of the code, then nothing
    UnknownCommand, // a code outside the table
    TruncatedField, // a field did not arrive whole
};

struct Request
{
    qint16 code = 0;
    const CommandInfo *info = nullptr;
    RequestFields fields;
};

// Reads one request; idleMs bounds the wait for its first byte, readMs each later read.
inline RequestStatus ReadRequest(ByteSource &in, int idleMs, int readMs, Request &out)
{
    using namespace request_detail;
    out = Request{};
    char code[2];
    if (!in.readExact(code, 1, idleMs))
        return RequestStatus::Idle;
    if (!in.readExact(code + 1, 1, readMs))
        return RequestStatus::TruncatedCode;
    out.code = qFromLittleEndian<qint16>(code);
    out.info = FindCommand(out.code);
    if (!out.info)
        return RequestStatus::UnknownCommand;
    for (WireField field : out.info->request) {
        QByteArray b;
        int size = 0;
        switch (field) {
        case WireField::None:
            return RequestStatus::Ok;
        case WireField::StationId10:
        case WireField::GpsId10:
            size = 10;
            break;
        case WireField::StationIdBare:
            size = kBareStationLength;
            break;
        case WireField::StationIdBareNul:
            if (!in.readUntilZero(b, kMaxBareStationNul, readMs))
                return RequestStatus::TruncatedField;
            break;
        case WireField::GpsIdBare:
            // No length on the wire: the client waits for the reply, so the text ends where the bytes stop.
            if (!in.readUntilQuiet(b, kMaxBareGps, readMs, kQuietMs))
                return RequestStatus::TruncatedField;
            break;
        case WireField::Int32:
            size = 4;
            break;
        case WireField::Float64:
            size = 8;
            break;
        case WireField::Record:
            size = out.info->requestRecordSize;
            break;
        }
        if (size > 0) {
            b.resize(size);
            if (!in.readExact(b.data(), size, readMs))
                return RequestStatus::TruncatedField;
        }
        out.fields.raw.append(b);
    }
    return RequestStatus::Ok;
}
