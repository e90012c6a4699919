// The reverse-geocoding reply is sliced by the positions of four key words; any text must slice safely.
#include "FuzzTarget.h"

#include "map/TBDCoord.h"

VELK_FUZZ_TARGET(address)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString address = TBDCoord::SliceAddress(text);
    // Two slices of the text; with the key words out of order they may overlap, never reach outside it.
    VELK_FUZZ_CHECK(address.isEmpty() || address.size() <= 2 * text.size() + 2);
    VELK_FUZZ_CHECK(address.isEmpty() || address.endsWith(QLatin1Char(')')));
    return 0;
}
