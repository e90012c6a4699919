// The station server's request reader on bytes that arrive in pieces of any size: every request it
// accepts has a known code and exactly the fields that command defines, each of its size; it never reads
// past the input, and a stream of any shape ends in a clean refusal.
#include "FuzzTarget.h"

#include "../server/RequestReader.h"

namespace {

// The input in pieces; the first byte seeds the piece sizes. A quiet peer is the end of a piece.
class PieceSource : public ByteSource
{
public:
    PieceSource(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size)
    {
        m_seed = size > 0 ? data[0] : 1;
        nextPiece();
    }
    bool readExact(char *out, int n, int) override
    {
        for (int i = 0; i < n; ++i) {
            if (!take(out[i])) {
                m_error = "closed";
                return false;
            }
        }
        return true;
    }
    bool readUntilQuiet(QByteArray &out, int max, int, int) override
    {
        out.clear();
        char c = 0;
        if (!take(c)) {
            m_error = "closed";
            return false;
        }
        out.append(c);
        // The rest of the current piece, as a peer that then falls quiet.
        while (out.size() < max && m_pos < m_pieceEnd && take(c))
            out.append(c);
        return true;
    }
    const char *lastError() const override { return m_error; }
    std::size_t consumed() const { return m_pos; }

private:
    bool take(char &c)
    {
        if (m_pos >= m_size)
            return false;
        if (m_pos >= m_pieceEnd)
            nextPiece();
        c = char(m_data[m_pos++]);
        return true;
    }
    void nextPiece()
    {
        m_seed = m_seed * 1103515245u + 12345u;
        m_pieceEnd = m_pos + 1 + (m_seed >> 16) % 23;
    }
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    std::size_t m_pieceEnd = 0;
    unsigned m_seed;
    const char *m_error = "";
};

int FieldSize(const CommandInfo &info, WireField f)
{
    switch (f) {
    case WireField::StationId10:
    case WireField::GpsId10:
        return 10;
    case WireField::StationIdBare:
        return 5;
    case WireField::Int32:
        return 4;
    case WireField::Float64:
        return 8;
    case WireField::Record:
        return info.requestRecordSize;
    default:
        return -1; // variable
    }
}

} // namespace

VELK_FUZZ_TARGET(request)
{
    // Skip the seed byte so that it is not also the first byte of the first code.
    if (size < 1)
        return 0;
    PieceSource in(data, size);
    char seed = 0;
    in.readExact(&seed, 1, 0);
    for (int n = 0; n < 1000; ++n) {
        Request r;
        const RequestStatus status = ReadRequest(in, 100, 100, r);
        VELK_FUZZ_CHECK(in.consumed() <= size);
        if (status != RequestStatus::Ok) {
            VELK_FUZZ_CHECK(status != RequestStatus::UnknownCommand || FindCommand(r.code) == nullptr);
            return 0;
        }
        VELK_FUZZ_CHECK(r.info != nullptr && r.info->code == r.code);
        int expected = 0;
        for (WireField f : r.info->request) {
            if (f == WireField::None)
                break;
            const QByteArray b = r.fields.bytes(expected);
            const int fixed = FieldSize(*r.info, f);
            if (fixed >= 0)
                VELK_FUZZ_CHECK(b.size() == fixed);
            else if (f == WireField::GpsIdBare)
                VELK_FUZZ_CHECK(b.size() >= 1 && b.size() <= 10);
            else if (f == WireField::StationIdBareNul)
                VELK_FUZZ_CHECK(!b.isEmpty() && b.size() <= 11 && b.endsWith('\0'));
            // Every reading of a field stays inside it.
            (void)r.fields.text(expected);
            (void)r.fields.int32(expected);
            (void)r.fields.float64(expected);
            ++expected;
        }
        VELK_FUZZ_CHECK(r.fields.raw.size() == expected);
        VELK_FUZZ_CHECK(r.fields.bytes(expected).isEmpty() && r.fields.bytes(-1).isEmpty());
    }
    return 0;
}
