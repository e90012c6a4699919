// The handled-alarm cache file: any bytes read without harm; whatever was read writes back and reads
// again to the same list.
#include "FuzzTarget.h"

#include "alarms/SerialWarnMessageUnit.h"

VELK_FUZZ_TARGET(cache)
{
    const QByteArray file(reinterpret_cast<const char *>(data), qsizetype(size));
    const THandledListRead read = DecodeHandledList(file);
    VELK_FUZZ_CHECK(read.Complete || !read.Error.isEmpty());
    const QByteArray written = EncodeHandledList(read.Items);
    const THandledListRead again = DecodeHandledList(written);
    VELK_FUZZ_CHECK(again.Complete);
    VELK_FUZZ_CHECK(again.Items.size() == read.Items.size());
    VELK_FUZZ_CHECK(EncodeHandledList(again.Items) == written);

    // Record by record from every offset, as a reader resynchronising would.
    for (qsizetype start = 0; start < qMin<qsizetype>(file.size(), 64); ++start) {
        qsizetype pos = start;
        TSerialWarnMessage one;
        if (one.ReadFrom(file, pos)) {
            VELK_FUZZ_CHECK(pos > start && pos <= file.size());
        } else {
            VELK_FUZZ_CHECK(pos == start);
        }
    }
    return 0;
}
