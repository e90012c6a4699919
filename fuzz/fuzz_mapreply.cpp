// Replies of the map service's coordinate conversion: any bytes give pairs of finite numbers or nothing,
// and a reply built from known pairs parses back to exactly those pairs, up to the first value that is
// not a number.
#include "FuzzTarget.h"

#include "map/TBDCoord.h"

#include <cmath>
#include <cstring>

namespace {
// A value as the client passes it on: a finite decimal number.
bool FiniteNumber(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}

// Eight bytes of the input as a finite number (all-ones exponent bits would be infinite or NaN).
double FiniteFrom(const std::uint8_t *bytes)
{
    double value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return std::isfinite(value) ? value : double(bytes[0]) - 128.0;
}
} // namespace

VELK_FUZZ_TARGET(mapreply)
{
    const QByteArray reply(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const STCoord &c : TBDCoord::ParseConvertReply(reply))
        VELK_FUZZ_CHECK(FiniteNumber(c.Lng) && FiniteNumber(c.Lat));

    // The same bytes read as up to 64 pairs; a pair whose first byte is 0xFF carries a text instead of y.
    QList<STCoord> expected;
    QByteArray built = QByteArrayLiteral(R"({"status":0,"result":[)");
    bool stopped = false;
    for (std::size_t at = 0; at + 16 <= size && at < 64 * 16; at += 16) {
        const double x = FiniteFrom(data + at);
        const double y = FiniteFrom(data + at + 8);
        if (at > 0)
            built += ',';
        built += R"({"x":)" + QByteArray::number(x, 'g', 17) + R"(,"y":)";
        if (data[at] == 0xFF) {
            built += R"("n/a"})";
            stopped = true;
        } else {
            built += QByteArray::number(y, 'g', 17) + '}';
            if (!stopped)
                expected.append({QString::asprintf("%f", x), QString::asprintf("%f", y)});
        }
    }
    built += "]}";
    const QList<STCoord> parsed = TBDCoord::ParseConvertReply(built);
    VELK_FUZZ_CHECK(parsed.size() == expected.size());
    for (qsizetype i = 0; i < parsed.size() && i < expected.size(); ++i)
        VELK_FUZZ_CHECK(parsed.at(i).Lng == expected.at(i).Lng && parsed.at(i).Lat == expected.at(i).Lat);
    return 0;
}
