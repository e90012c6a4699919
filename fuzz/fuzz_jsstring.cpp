// Texts for the map page's scripts: the literal evaluates to exactly the text, and nothing in the text
// reaches the script around it (a canary stays undefined).
#include "FuzzTarget.h"

#include "map/JsString.h"

#include <QJSEngine>

VELK_FUZZ_TARGET(jsstring)
{
    if (size > 4096)
        return 0;
    // Raw UTF-16, so lone surrogates, U+2028 and the like come up too.
    const QString text(reinterpret_cast<const QChar *>(data), qsizetype(size / 2));
    static QJSEngine engine;
    for (QChar quote : {QLatin1Char('\''), QLatin1Char('"')}) {
        const QString literal = JsStringLiteral(text, quote);
        VELK_FUZZ_CHECK(literal.size() >= 2 && literal.front() == quote && literal.back() == quote);
        const QString inner = literal.mid(1, literal.size() - 2);
        for (QChar c : inner)
            VELK_FUZZ_CHECK(c != QLatin1Char('<') && c != QChar(0x2028) && c != QChar(0x2029) &&
                            c != QLatin1Char('\n') && c != QLatin1Char('\r'));
        const QJSValue value = engine.evaluate(QStringLiteral("(") + literal + QLatin1Char(')'));
        VELK_FUZZ_CHECK(!value.isError() && value.isString());
        VELK_FUZZ_CHECK(value.toString() == text);
        // As the map bridge embeds it: inside a call's quoted argument.
        const QJSValue call = engine.evaluate(QStringLiteral("var velkCanary; (function(a){ return a; })(") + quote +
                                              JsEscape(text) + quote + QStringLiteral(")"));
        VELK_FUZZ_CHECK(!call.isError() && call.toString() == text);
        VELK_FUZZ_CHECK(engine.evaluate(QStringLiteral("typeof velkCanary")).toString() == QStringLiteral("undefined"));
    }
    return 0;
}
