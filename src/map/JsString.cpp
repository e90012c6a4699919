#include "map/JsString.h"

namespace {
void AppendUnicodeEscape(QString &out, char16_t code)
{
    out += QStringLiteral("\\u");
    out += QString::number(code, 16).rightJustified(4, QLatin1Char('0'));
}
} // namespace

QString JsEscape(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8 + 2);
    for (const QChar ch : text) {
        const char16_t code = ch.unicode();
        switch (code) {
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\'':
            out += QStringLiteral("\\'");
            break;
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'<':
        case u'>':
        case 0x2028:
        case 0x2029:
        case 0x7F:
            AppendUnicodeEscape(out, code);
            break;
        default:
            // Only the C0 controls below 0x20 are escaped here; every other code unit, surrogates
            // included, is copied unchanged.
            if (code < 0x20)
                AppendUnicodeEscape(out, code);
            else
                out += ch;
        }
    }
    return out;
}

QString JsStringLiteral(const QString &text, QChar quote)
{
    return quote + JsEscape(text) + quote;
}
