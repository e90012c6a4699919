#pragma once
// Texts that go into a script run in the map page. Escaped text stays inside its string literal
// whatever it holds, and the page receives exactly the characters it was given.
#include <QString>

// The text's characters for use between either kind of quote: backslash, both quotes, line breaks,
// the other control characters, U+2028/U+2029 and "<" (so "</script>" can never appear) become escape
// sequences; everything else is kept.
QString JsEscape(const QString &text);

// The text as a complete literal in the given quote character (' or ").
QString JsStringLiteral(const QString &text, QChar quote = QLatin1Char('\''));
