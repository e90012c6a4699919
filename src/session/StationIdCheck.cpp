/*
 * Compiles the five-digit pattern once, in a function-local static, and matches each text's UTF-8
 * bytes against it.
 */
#include "session/StationIdCheck.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace {
struct TCompiledPattern
{
    TCompiledPattern()
    {
        int error = 0;
        PCRE2_SIZE offset = 0;
        // Compiled without UTF or UCP options, so \d matches only the ASCII digits 0 to 9.
        code =
            pcre2_compile(reinterpret_cast<PCRE2_SPTR>("^\\d{5}$"), PCRE2_ZERO_TERMINATED, 0, &error, &offset, nullptr);
    }
    ~TCompiledPattern() { pcre2_code_free(code); }
    pcre2_code *code = nullptr;
};
} // namespace

bool IsStationIdText(const QString &text)
{
    static const TCompiledPattern pattern;
    // A failed compile makes every text fail the check.
    if (!pattern.code)
        return false;
    const QByteArray subject = text.toUtf8();
    // Match data is created and freed on each call, so concurrent calls share only the compiled
    // code.
    pcre2_match_data *match = pcre2_match_data_create_from_pattern(pattern.code, nullptr);
    if (!match)
        return false;
    const int rc = pcre2_match(pattern.code, reinterpret_cast<PCRE2_SPTR>(subject.constData()),
                               static_cast<PCRE2_SIZE>(subject.size()), 0, 0, match, nullptr);
    pcre2_match_data_free(match);
    // pcre2_match returns a negative code for both no match and an error, and both give false.
    return rc >= 0;
}
