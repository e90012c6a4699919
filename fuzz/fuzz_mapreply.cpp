// Replies of the map service: the coordinate-conversion JSON and the reverse-geocoding text.
#include "FuzzTarget.h"

#include "map/TBDCoord.h"

VELK_FUZZ_TARGET(mapreply)
{
    const QByteArray reply(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<STCoord> pairs = TBDCoord::ParseConvertReply(reply);
    for (const STCoord &c : pairs)
        VELK_FUZZ_CHECK(c.Lng.size() + c.Lat.size() <= reply.size() * 4 + 64);
    return 0;
}
