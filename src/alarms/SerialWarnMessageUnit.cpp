/*
 * Encodes and decodes the handled-alarm cache: a little-endian int32 count followed by one
 * component-stream record per alarm. WriteTo emits the signature, class name, empty component name
 * and property name. It then writes the seven STWarnMessage values in field order, each behind its
 * value-type byte, and ends with two vaNull terminators. ReadFrom walks the same layout with a
 * Cursor, checking every tag and length, and only commits to WMsg and pos once the whole record
 * has parsed. EncodeHandledList and DecodeHandledList wrap the records with the count, and
 * decoding keeps the records read before the first failure.
 */
#include "alarms/SerialWarnMessageUnit.h"

#include "net/WireText.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace {
const QByteArray kSignature = QByteArrayLiteral("TPF0");
const QByteArray kClassName = QByteArrayLiteral("TSerialWarnMessage");
const QByteArray kPropertyName = QByteArrayLiteral("WMsg");

// Four bytes, least significant first, so the file reads the same on any host.
void PutInt32(QByteArray &out, qint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// One length byte, then the bytes. The length is taken modulo 256, so callers pass texts under 256
// bytes, as WriteString and the fixed names do.
void PutShortString(QByteArray &out, const QByteArray &text)
{
    out.append(char(quint8(text.size())));
    out.append(text);
}

// Picks the narrowest tag that holds the value: -5 goes out as vaInt8 then FB, 200 as vaInt16 then
// C8 00, and 40000 as vaInt32 with four bytes.
void WriteInteger(QByteArray &out, qint32 v)
{
    if (v >= -128 && v <= 127) {
        out.append(char(vaInt8));
        out.append(char(qint8(v)));
    } else if (v >= -32768 && v <= 32767) {
        out.append(char(vaInt16));
        char b[2];
        qToLittleEndian(qint16(v), b);
        out.append(b, 2);
    } else {
        out.append(char(vaInt32));
        PutInt32(out, v);
    }
}

// Writes the double's raw bit pattern, little-endian, after a vaDate tag; Cursor::date copies the
// bits back unchanged.
void WriteDate(QByteArray &out, double v)
{
    out.append(char(vaDate));
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    char b[8];
    qToLittleEndian(bits, b);
    out.append(b, 8);
}

// Plain ASCII goes out as it is; anything else as UTF-8 so the file does not depend on the
// code page of the machine that reads it.
void WriteString(QByteArray &out, const QString &text)
{
    // ASCII is judged on the converted bytes: any byte of 0x80 or more sends the whole text down
    // the UTF-8 branch.
    const QByteArray gbk = ToGbk(text);
    const bool ascii = std::all_of(gbk.begin(), gbk.end(), [](char c) { return quint8(c) < 0x80; });
    // ASCII texts of 256 or more bytes need the int32 length of vaLString.
    if (ascii && gbk.size() < 256) {
        out.append(char(vaString));
        PutShortString(out, gbk);
    } else if (ascii) {
        out.append(char(vaLString));
        PutInt32(out, qint32(gbk.size()));
        out.append(gbk);
    } else {
        const QByteArray utf8 = text.toUtf8();
        out.append(char(vaUTF8String));
        PutInt32(out, qint32(utf8.size()));
        out.append(utf8);
    }
}

// Reads forward through a byte array it refers to but does not own, so the array must outlive the
// Cursor. Each reader returns false on short or mistyped data, leaving the position just past
// whatever was already consumed.
class Cursor
{
public:
    Cursor(const QByteArray &data, qsizetype pos) : m_data(data), m_pos(pos) {}
    qsizetype pos() const { return m_pos; }
    QString error;

    // Keeps only the first reason, so a chain of && reads reports where it first went wrong;
    // returning false lets it sit inside those chains.
    bool fail(const QString &why)
    {
        if (error.isEmpty())
            error = why;
        return false;
    }
    // Compares n with the bytes left, so a huge n cannot wrap the sum, and a negative n, such as a
    // corrupt long-string length, fails too. A null out just skips the bytes.
    bool take(qsizetype n, QByteArray *out)
    {
        if (n < 0 || m_data.size() - m_pos < n)
            return fail(QStringLiteral("数据不完整"));
        if (out)
            *out = m_data.mid(m_pos, n);
        m_pos += n;
        return true;
    }
    bool byte(quint8 *v)
    {
        QByteArray b;
        if (!take(1, &b))
            return false;
        *v = quint8(b[0]);
        return true;
    }
    bool int32(qint32 *v)
    {
        QByteArray b;
        if (!take(4, &b))
            return false;
        *v = qFromLittleEndian<qint32>(b.constData());
        return true;
    }
    bool shortString(QByteArray *out)
    {
        quint8 n;
        return byte(&n) && take(n, out);
    }
    // Accepts any of the three widths WriteInteger may choose and sign-extends the value into
    // qint32.
    bool integer(qint32 *v)
    {
        quint8 type;
        if (!byte(&type))
            return false;
        QByteArray b;
        switch (type) {
        case vaInt8:
            if (!take(1, &b))
                return false;
            *v = qint8(b[0]);
            return true;
        case vaInt16:
            if (!take(2, &b))
                return false;
            *v = qFromLittleEndian<qint16>(b.constData());
            return true;
        case vaInt32:
            return int32(v);
        default:
            return fail(QStringLiteral("整数值类型错误(%1)").arg(type));
        }
    }
    // Only a vaDate tag is accepted; the eight bytes are taken as the raw double bits.
    bool date(double *v)
    {
        quint8 type;
        QByteArray b;
        if (!byte(&type))
            return false;
        if (type != vaDate)
            return fail(QStringLiteral("日期值类型错误(%1)").arg(type));
        if (!take(8, &b))
            return false;
        const quint64 bits = qFromLittleEndian<quint64>(b.constData());
        std::memcpy(v, &bits, sizeof bits);
        return true;
    }
    // Short and long strings are decoded as GBK and vaUTF8String as UTF-8, matching the three
    // branches of WriteString.
    bool string(QString *v)
    {
        quint8 type;
        if (!byte(&type))
            return false;
        QByteArray b;
        qint32 n = 0;
        switch (type) {
        case vaString:
            if (!shortString(&b))
                return false;
            *v = FromGbk(b.constData(), b.size());
            return true;
        case vaLString:
            if (!int32(&n) || !take(n, &b))
                return false;
            *v = FromGbk(b.constData(), b.size());
            return true;
        case vaUTF8String:
            if (!int32(&n) || !take(n, &b))
                return false;
            *v = QString::fromUtf8(b);
            return true;
        default:
            return fail(QStringLiteral("字符串值类型错误(%1)").arg(type));
        }
    }
    // Reads exactly as many bytes as the wanted marker and fails if they differ.
    bool expect(const QByteArray &want, const QString &what)
    {
        QByteArray got;
        if (!take(want.size(), &got))
            return false;
        return got == want || fail(what);
    }

private:
    const QByteArray &m_data;
    qsizetype m_pos;
};
} // namespace

void TSerialWarnMessage::WriteTo(QByteArray &out) const
{
    out.append(kSignature);
    PutShortString(out, kClassName);
    // ReadFrom reads this name but accepts any value, while the class and property names must
    // match.
    PutShortString(out, {}); // no component name
    PutShortString(out, kPropertyName);
    WriteInteger(out, WMsg.Kind);
    WriteString(out, WMsg.gpsId());
    WriteString(out, WMsg.tankName());
    WriteDate(out, WMsg.Time);
    WriteInteger(out, WMsg.State);
    WriteString(out, WMsg.kindText());
    WriteInteger(out, WMsg.Serial);
    out.append(char(vaNull)); // end of properties
    out.append(char(vaNull)); // end of children
}

// Everything is parsed into locals first, so a failure anywhere leaves WMsg and pos as they were.
bool TSerialWarnMessage::ReadFrom(const QByteArray &in, qsizetype &pos, QString *error)
{
    Cursor c(in, pos);
    QByteArray className, componentName, propertyName;
    qint32 kind = 0, state = 0, serial = 0;
    double time = 0;
    QString gpsId, tankName, kindText;
    quint8 end1 = 0xff, end2 = 0xff;
    // One short-circuit chain: the first failing step stops the parse with its reason in c.error.
    // The || c.fail terms turn a wrong name or terminator into a failure with its own reason.
    const bool ok = c.expect(kSignature, QStringLiteral("缺少TPF0标记")) && c.shortString(&className) &&
                    (className == kClassName || c.fail(QStringLiteral("类名错误"))) && c.shortString(&componentName) &&
                    c.shortString(&propertyName) &&
                    (propertyName == kPropertyName || c.fail(QStringLiteral("属性名错误"))) && c.integer(&kind) &&
                    c.string(&gpsId) && c.string(&tankName) && c.date(&time) && c.integer(&state) &&
                    c.string(&kindText) && c.integer(&serial) && c.byte(&end1) && c.byte(&end2) &&
                    ((end1 == vaNull && end2 == vaNull) || c.fail(QStringLiteral("记录结尾错误")));
    if (!ok) {
        if (error)
            *error = c.error;
        return false;
    }
    STWarnMessage m;
    // Kind travels as a full integer but is narrowed to qint8 here; the texts go back through the
    // setters into the fixed fields.
    m.Kind = qint8(kind);
    m.setGpsId(gpsId);
    m.setTankName(tankName);
    m.Time = time;
    m.State = state;
    m.setKindText(kindText);
    m.Serial = serial;
    WMsg = m;
    // pos moves only on success, to just past the second terminator, ready for the next record.
    pos = c.pos();
    return true;
}

// An empty list yields just the four zero bytes of the count.
QByteArray EncodeHandledList(const QList<STWarnMessage> &list)
{
    QByteArray out;
    PutInt32(out, qint32(list.size()));
    for (const STWarnMessage &m : list)
        TSerialWarnMessage(m).WriteTo(out);
    return out;
}

THandledListRead DecodeHandledList(const QByteArray &data)
{
    THandledListRead result;
    Cursor c(data, 0);
    qint32 count = 0;
    // With fewer than four bytes, count stays 0 and the Cursor's reason is used. A negative count
    // is reported with its value instead. Either way Items stays empty.
    if (!c.int32(&count) || count < 0) {
        result.Complete = false;
        result.Error = count < 0 ? QStringLiteral("记录数错误(%1)").arg(count) : c.error;
        return result;
    }
    qsizetype pos = c.pos();
    // Records are read back to back from the shared pos; bytes after the last counted record are
    // ignored.
    for (qint32 i = 0; i < count; ++i) {
        TSerialWarnMessage record;
        QString error;
        // The first bad record ends the loop. Earlier ones stay in Items, and the error names the
        // bad record by its 1-based index.
        if (!record.ReadFrom(data, pos, &error)) {
            result.Complete = false;
            result.Error = QStringLiteral("第%1条记录: %2").arg(i + 1).arg(error);
            break;
        }
        result.Items.append(record.WMsg);
    }
    return result;
}
