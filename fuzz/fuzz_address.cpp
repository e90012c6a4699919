// The reverse-geocoding reply is sliced by the positions of four key words: any text slices safely into
// two pieces of itself, an empty address means a key word is missing (or they stand in an order that
// leaves no room for a slice), and a reply built from two known texts gives back exactly those texts.
#include "FuzzTarget.h"

#include "map/TBDCoord.h"

namespace {
const QString Keys[] = {QStringLiteral("formatted_address"), QStringLiteral("business"),
                        QStringLiteral("sematic_description"), QStringLiteral("cityCode")};

bool HasKeyWord(const QString &text)
{
    for (const QString &key : Keys)
        if (text.contains(key))
            return true;
    return false;
}
} // namespace

VELK_FUZZ_TARGET(address)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString address = TBDCoord::SliceAddress(text);
    const qsizetype a = text.indexOf(Keys[0]);
    const qsizetype b = text.indexOf(Keys[1]);
    const qsizetype c = text.indexOf(Keys[2]);
    const qsizetype d = text.indexOf(Keys[3]);
    const bool missing = a < 0 || b < 0 || c < 0 || d < 0;
    // The place and the description each end three characters (the closing quote, comma and opening
    // quote) before the next key word.
    const bool room = !missing && b >= a + 20 + 3 && d >= c + 22 + 3;
    VELK_FUZZ_CHECK(address.isEmpty() == (missing || !room));
    if (!address.isEmpty()) {
        VELK_FUZZ_CHECK(address.endsWith(QLatin1Char(')')));
        // "place(description)": the place starts after the first key word and its quotes and runs to
        // three characters before "business"; the description likewise between its two key words.
        const qsizetype placeLength = b - 3 - (a + 20);
        const QString place = address.left(placeLength);
        VELK_FUZZ_CHECK(text.mid(a + 20, placeLength) == place);
        VELK_FUZZ_CHECK(address.at(placeLength) == QLatin1Char('('));
        const QString description = address.mid(placeLength + 1, address.size() - placeLength - 2);
        VELK_FUZZ_CHECK(text.mid(c + 22, d - 3 - (c + 22)) == description);
    }

    // A reply as the map service writes it, around two texts taken from the input.
    const qsizetype split = text.isEmpty() ? 0 : qsizetype(data[0]) % (text.size() + 1);
    const QString place = text.left(split);
    const QString description = text.mid(split);
    if (!HasKeyWord(text)) {
        const QString reply = QStringLiteral("renderReverse&&renderReverse({\"status\":0,\"result\":{\"location\":{}"
                                             ",\"formatted_address\":\"") +
                              place + QStringLiteral("\",\"business\":\"\",\"addressComponent\":{},") +
                              QStringLiteral("\"sematic_description\":\"") + description +
                              QStringLiteral("\",\"cityCode\":180}})");
        VELK_FUZZ_CHECK(TBDCoord::SliceAddress(reply) == place + QLatin1Char('(') + description + QLatin1Char(')'));
    }
    return 0;
}
