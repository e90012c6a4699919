#pragma once
// Text fields on the wire are GBK, zero-filled to the field size. Every field is decoded with its own
// decoder, so a character cut at one field's end never runs into the next field.
#include <QByteArray>
#include <QString>
#include <cstddef>

QByteArray ToGbk(const QString &text);
// Up to the first zero byte or maxLen bytes. A lead byte left alone at the end is dropped.
QString FromGbk(const char *p, qsizetype maxLen);
int GbkByteLength(const QString &text);
// Removes leading and trailing characters with codes 0 to 32.
QString TrimControl(const QString &text);
// Longest prefix of gbk, at most maxBytes long, that ends on a character boundary.
qsizetype GbkCutLength(const QByteArray &gbk, qsizetype maxBytes);

// Zero-fills the field, then copies the text; a text of exactly size bytes goes without terminator,
// a longer one is cut at a character boundary.
void SetText(char *field, size_t size, const QString &text);
// The same for bytes that are already GBK (passed through unchanged, cut to the field).
void SetBytes(char *field, size_t size, const QByteArray &gbk);

template <size_t N> void SetText(char (&field)[N], const QString &text)
{
    SetText(field, N, text);
}
template <size_t N> void SetBytes(char (&field)[N], const QByteArray &gbk)
{
    SetBytes(field, N, gbk);
}
template <size_t N> QString GetText(const char (&field)[N])
{
    return FromGbk(field, qsizetype(N));
}
template <size_t N> QString GetTrimmed(const char (&field)[N])
{
    return TrimControl(FromGbk(field, qsizetype(N)));
}
// The raw bytes up to the first zero byte.
template <size_t N> QByteArray GetBytes(const char (&field)[N])
{
    qsizetype len = 0;
    while (len < qsizetype(N) && field[len] != 0)
        ++len;
    return QByteArray(field, len);
}
