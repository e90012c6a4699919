/*
 * Converts between QString and the GBK bytes of fixed-size wire fields. Writing encodes with ToGbk
 * and cuts with GbkCutLength, so a field never ends in half a character. Reading stops at the
 * first zero byte, drops a lone lead byte at the end and decodes the rest.
 */
#include "net/WireText.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <cstring>

namespace {
bool IsLeadByte(unsigned char b)
{
    // This is the GBK lead-byte range. Such a byte starts a two-byte character, so the scan below
    // steps over the byte after it without testing it.
    return b >= 0x81 && b <= 0xFE;
}
} // namespace

QByteArray ToGbk(const QString &text)
{
    if (text.isEmpty())
        return {};
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

qsizetype GbkCutLength(const QByteArray &gbk, qsizetype maxBytes)
{
    qsizetype pos = 0;
    const qsizetype end = qMin(gbk.size(), maxBytes);
    while (pos < end) {
        const qsizetype step = IsLeadByte(static_cast<unsigned char>(gbk[pos])) ? 2 : 1;
        // A pair that would straddle the limit is left out. For bytes 41 B0 A1 B0 and maxBytes 4,
        // the scan stops at 3.
        if (pos + step > end)
            break;
        pos += step;
    }
    return pos;
}

QString FromGbk(const char *p, qsizetype maxLen)
{
    if (!p || maxLen <= 0)
        return {};
    const void *zero = std::memchr(p, 0, size_t(maxLen));
    const qsizetype len = zero ? static_cast<const char *>(zero) - p : maxLen;
    if (len == 0)
        return {};
    // This is a view over the caller's bytes, used only to find the cut, so the decoder is given
    // whole characters alone.
    const QByteArray bytes = QByteArray::fromRawData(p, len);
    const qsizetype whole = GbkCutLength(bytes, len);
    QStringDecoder decoder("GBK");
    return decoder.decode(QByteArrayView(p, whole));
}

int GbkByteLength(const QString &text)
{
    return int(ToGbk(text).size());
}

QString TrimControl(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

void SetBytes(char *field, size_t size, const QByteArray &gbk)
{
    if (!field || size == 0)
        return;
    std::memset(field, 0, size);
    const qsizetype n = GbkCutLength(gbk, qsizetype(size));
    if (n > 0)
        std::memcpy(field, gbk.constData(), size_t(n));
}

void SetText(char *field, size_t size, const QString &text)
{
    SetBytes(field, size, ToGbk(text));
}
