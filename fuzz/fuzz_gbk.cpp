// GBK text fields: two fields side by side decode independently (nothing of one runs into the other),
// and a text written into a field is cut only at a character boundary and reads back as written.
#include "FuzzTarget.h"

#include "net/WireText.h"

VELK_FUZZ_TARGET(gbk)
{
    if (size < 1)
        return 0;
    const QByteArray buffer(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype split = buffer.isEmpty() ? 0 : qsizetype(data[0]) % (buffer.size() + 1);

    // Decoding the first field alone or followed by the second gives the same text.
    const QString first = FromGbk(buffer.constData(), split);
    const QByteArray alone = buffer.left(split);
    VELK_FUZZ_CHECK(FromGbk(alone.constData(), alone.size()) == first);
    const QString second = FromGbk(buffer.constData() + split, buffer.size() - split);
    const QByteArray secondAlone = buffer.mid(split);
    VELK_FUZZ_CHECK(FromGbk(secondAlone.constData(), secondAlone.size()) == second);

    // Writing the second text into a field the size of the first.
    if (split > 0) {
        QByteArray field(split + 4, char(0x55));
        SetText(field.data(), size_t(split), second);
        VELK_FUZZ_CHECK(field.right(4) == QByteArray(4, char(0x55))); // nothing written past the field
        qsizetype used = 0;
        while (used < split && field.at(used) != 0)
            ++used;
        const QByteArray written = field.left(used);
        const QByteArray encoded = ToGbk(second);
        VELK_FUZZ_CHECK(encoded.startsWith(written));
        VELK_FUZZ_CHECK(GbkCutLength(encoded, used) == used); // never half a double-byte character
        for (qsizetype i = used; i < split; ++i)
            VELK_FUZZ_CHECK(field.at(i) == 0);
        if (encoded.size() <= split)
            VELK_FUZZ_CHECK(written == encoded);
        // What the client wrote, the client reads back.
        VELK_FUZZ_CHECK(ToGbk(FromGbk(written.constData(), written.size())) == written);
        VELK_FUZZ_CHECK(GbkByteLength(second) == encoded.size());
    }
    const QString trimmed = TrimControl(second);
    VELK_FUZZ_CHECK(trimmed.isEmpty() || (trimmed.front().unicode() > 32 && trimmed.back().unicode() > 32));
    return 0;
}
