/*
 * Builds an Excel 97-2003 file from the cell maps of the workbook's sheets. ToBytes first runs
 * WorkbookStream, which gathers every text cell into one shared string table. It then writes the
 * globals records, one BOUNDSHEET per sheet with a position patched in later, the SST and EXTSST,
 * and then each sheet's BOF, DIMENSIONS, cell records, WINDOW2 and EOF. BuildCompoundFile pads
 * that stream and wraps it in a compound document whose header, directory, FAT and DIFAT it lays
 * out itself. Save writes the result through QSaveFile.
 */
#include "stats/XlsWriter.h"

#include <QSaveFile>
#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace {

// Record bodies are limited to 8224 bytes; longer string tables go on in CONTINUE records.
constexpr int MaxRecordData = 8224;
// Every cell record refers to this index, so the globals must keep exactly 15 style XFs ahead of
// the single cell XF.
constexpr quint16 CellXf = 15; // first cell XF after the 15 style XFs

// Appends little-endian values to Bytes. Record writes a type, a 16-bit body length and the body,
// so each body passed in must stay within MaxRecordData.
class TByteWriter
{
public:
    QByteArray Bytes;

    void U8(quint8 v) { Bytes.append(char(v)); }
    void U16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        Bytes.append(b, 2);
    }
    void U32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        Bytes.append(b, 4);
    }
    void F64(double v)
    {
        char b[8];
        qToLittleEndian(v, b);
        Bytes.append(b, 8);
    }
    // Writes one 16-bit unit per QChar, so a surrogate pair takes two units, which matches the
    // QString::size counts written as character counts.
    void Utf16(const QString &s)
    {
        for (QChar c : s)
            U16(c.unicode());
    }
    void Record(quint16 type, const QByteArray &data)
    {
        U16(type);
        U16(quint16(data.size()));
        Bytes.append(data);
    }
    // Overwrites four bytes already written at offset at; WorkbookStream uses it to fill in
    // BOUNDSHEET positions once each sheet's offset is known.
    void PatchU32(qsizetype at, quint32 v) { qToLittleEndian(v, Bytes.data() + at); }
};

bool IsLatin1Only(const QString &s)
{
    // An empty string also counts as Latin-1, so it gets the 8-bit flag.
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x100; });
}

// ShortXLUnicodeString: 1-byte length, flag, characters.
void ShortString(TByteWriter &w, const QString &s)
{
    // The length field is one byte, so the name is cut to 255 UTF-16 units; for example, "Arial"
    // becomes 05 00 followed by five single bytes, seven bytes in all.
    const QString t = s.left(255);
    w.U8(quint8(t.size()));
    if (IsLatin1Only(t)) {
        w.U8(0);
        for (QChar c : t)
            w.U8(quint8(c.unicode()));
    } else {
        w.U8(1);
        w.Utf16(t);
    }
}

QByteArray Bof(quint16 kind)
{
    // WorkbookStream passes kind 0x0005 for the globals and 0x0010 for each worksheet.
    TByteWriter w;
    w.U16(0x0600); // BIFF8
    w.U16(kind);
    w.U16(0x0DBB); // build
    w.U16(0x07CC); // year
    w.U32(0);
    w.U32(0x06);
    return w.Bytes;
}

QByteArray Font()
{
    TByteWriter w;
    w.U16(200);    // 10 pt in twips
    w.U16(0);      // attributes
    w.U16(0x7FFF); // automatic colour
    w.U16(400);    // normal weight
    w.U16(0);      // no super/subscript
    w.U8(0);       // no underline
    w.U8(0);       // family
    w.U8(0);       // character set
    w.U8(0);
    ShortString(w, QStringLiteral("Arial"));
    return w.Bytes;
}

QByteArray Xf(bool style)
{
    // Called with true for the 15 style XFs and with false for the one cell XF that CellXf points
    // to.
    TByteWriter w;
    w.U16(0);                       // font
    w.U16(0);                       // number format "General"
    w.U16(style ? 0xFFF5 : 0x0001); // locked; style XF without parent, or cell XF under style 0
    w.U16(0x0020);                  // bottom aligned
    w.U16(style ? 0xF400 : 0x0000); // attribute groups
    w.U32(0);                       // borders
    w.U32(0);
    w.U16(0x20C0); // default pattern colours
    return w.Bytes;
}

QByteArray Window1()
{
    TByteWriter w;
    w.U16(360);
    w.U16(270);
    w.U16(14940);
    w.U16(9150);
    w.U16(0x0038); // scroll bars and tabs shown
    w.U16(0);      // active sheet
    w.U16(0);      // first visible tab
    w.U16(1);      // selected sheets
    w.U16(600);    // tab bar ratio
    return w.Bytes;
}

QByteArray Window2(bool selected)
{
    TByteWriter w;
    w.U16(selected ? 0x06B6 : 0x00B6); // grid, headers, zeros, outline; first sheet selected
    w.U16(0);
    w.U16(0);
    w.U32(0x40); // grid colour: automatic
    w.U16(0);
    w.U16(0);
    w.U32(0);
    return w.Bytes;
}

// Shared string table: collects the distinct texts in first-use order.
struct TStringTable
{
    // Distinct texts in first-use order; a text's position here is its SST index.
    std::vector<QString> Strings;
    std::map<QString, quint32> Index;
    // Counts every Add, duplicates included; the SST header stores it next to the distinct count.
    quint32 Total = 0;

    // For example, Add("a"), Add("b"), Add("a") return 0, 1 and 0, leaving Total at 3 and two
    // stored strings.
    quint32 Add(const QString &s)
    {
        ++Total;
        const auto it = Index.find(s);
        if (it != Index.end())
            return it->second;
        const quint32 i = quint32(Strings.size());
        Strings.push_back(s);
        Index.emplace(s, i);
        return i;
    }
};

// Writes SST (with CONTINUE records as needed) and EXTSST at the end of w. Strings are always
// stored as UTF-16 so a split never has to change the character width.
void WriteStringTable(TByteWriter &w, const TStringTable &sst)
{
    const int n = int(sst.Strings.size());
    // Each EXTSST bucket covers at least 8 strings, with more per bucket once that would exceed
    // 128 buckets: 100 strings give 8 per bucket and 13 buckets, and 2000 strings give 16 per
    // bucket and 125 buckets.
    const int perBucket = std::max(8, (n + 127) / 128);
    struct TBucket
    {
        quint32 StreamPos;
        quint16 RecordOffset;
    };
    std::vector<TBucket> buckets;

    // Start of the record now being filled (SST or CONTINUE); used() measures its body from the
    // 4-byte header on.
    qsizetype recordStart = w.Bytes.size();
    w.U16(0x00FC);
    w.U16(0); // length patched when the record closes
    w.U32(sst.Total);
    w.U32(quint32(n));
    auto used = [&] { return int(w.Bytes.size() - recordStart - 4); };
    // Writes the body size into the open record's length field; it must run before any new record
    // starts and once at the end.
    auto closeRecord = [&] { qToLittleEndian(quint16(used()), w.Bytes.data() + recordStart + 2); };
    auto openContinue = [&] {
        closeRecord();
        recordStart = w.Bytes.size();
        w.U16(0x003C);
        w.U16(0);
    };

    for (int i = 0; i < n; ++i) {
        // The header plus first character take 2 bytes of count, 1 flag byte and 2 bytes of
        // character, so fewer than 5 free bytes moves the whole string to a new CONTINUE record.
        const QString &s = sst.Strings[size_t(i)];
        // The 3-byte header and the first character stay in one record.
        if (MaxRecordData - used() < 5)
            openContinue();
        // Taken after any CONTINUE has opened, so the bucket points at the string's header in the
        // record that really holds it.
        if (i % perBucket == 0)
            buckets.push_back({quint32(w.Bytes.size()), quint16(w.Bytes.size() - recordStart)});
        // SetText caps texts at 32767 units, so the count fits in 16 bits.
        w.U16(quint16(s.size()));
        w.U8(1);
        int pos = 0;
        while (pos < s.size()) {
            // Room is counted in whole characters. With 8223 bytes used it is 0, so the single odd
            // byte is left unused and the string continues in a CONTINUE record that starts with
            // its own flag byte.
            int room = (MaxRecordData - used()) / 2;
            if (room == 0) {
                openContinue();
                w.U8(1); // the rest of this string is UTF-16 too
                room = (MaxRecordData - used()) / 2;
            }
            const int take = std::min(room, int(s.size()) - pos);
            w.Utf16(s.mid(pos, take));
            pos += take;
        }
    }
    closeRecord();

    // EXTSST body: strings per bucket, then 8 bytes per bucket holding the stream position, the
    // offset within its record and a reserved zero.
    TByteWriter ext;
    ext.U16(quint16(perBucket));
    for (const TBucket &b : buckets) {
        ext.U32(b.StreamPos);
        ext.U16(b.RecordOffset);
        ext.U16(0);
    }
    w.Record(0x00FF, ext.Bytes);
}

} // namespace

bool TXlsSheet::InGrid(int row, int column)
{
    // Bounds match the BIFF8 grid of 65536 rows by 256 columns.
    return row >= 0 && row < MaxRows && column >= 0 && column < MaxColumns;
}

bool TXlsSheet::SetText(int row, int column, const QString &text)
{
    if (!InGrid(row, column))
        return false;
    if (text.isEmpty())
        m_cells.erase({row, column});
    else
        m_cells[{row, column}] = text.left(MaxTextLength);
    return true;
}

bool TXlsSheet::SetAnsiText(int row, int column, const QByteArray &gbk)
{
    QStringDecoder decoder("GBK");
    // When no GBK codec is available, the bytes are taken as Latin-1 instead.
    return SetText(row, column, decoder.isValid() ? decoder(gbk) : QString::fromLatin1(gbk));
}

bool TXlsSheet::SetInt(int row, int column, qint32 value)
{
    if (!InGrid(row, column))
        return false;
    m_cells[{row, column}] = value;
    return true;
}

bool TXlsSheet::SetDouble(int row, int column, double value)
{
    if (!InGrid(row, column))
        return false;
    m_cells[{row, column}] = value;
    return true;
}

void TXlsSheet::Erase(int row, int column)
{
    // Does nothing for a cell that is not stored, including one outside the grid.
    m_cells.erase({row, column});
}

TXlsWorkbook::TXlsWorkbook(int sheetCount)
{
    // Zero or negative counts still give one sheet.
    const int n = std::max(1, sheetCount);
    for (int i = 1; i <= n; ++i)
        m_sheets.push_back(std::make_unique<TXlsSheet>(QStringLiteral("Sheet%1").arg(i)));
}

TXlsSheet *TXlsWorkbook::Sheet(int index)
{
    if (index < 0 || index >= SheetCount())
        return nullptr;
    return m_sheets[size_t(index)].get();
}

TXlsSheet &TXlsWorkbook::AddSheet()
{
    // Numbers from the current count: a workbook with three sheets adds "Sheet4".
    m_sheets.push_back(std::make_unique<TXlsSheet>(QStringLiteral("Sheet%1").arg(m_sheets.size() + 1)));
    return *m_sheets.back();
}

QByteArray TXlsWorkbook::WorkbookStream() const
{
    TStringTable sst;
    // The texts of all sheets go into one table before anything is written, because the SST must
    // appear in the globals before any sheet. stringIndex remembers each text cell's SST index by
    // (row, column).
    std::vector<std::map<std::pair<int, int>, quint32>> stringIndex(m_sheets.size());
    for (size_t s = 0; s < m_sheets.size(); ++s)
        for (const auto &[at, value] : m_sheets[s]->Cells())
            if (const QString *text = std::get_if<QString>(&value))
                stringIndex[s][at] = sst.Add(*text);

    TByteWriter w;
    w.Record(0x0809, Bof(0x0005));
    {
        TByteWriter cp;
        cp.U16(1200); // texts are UTF-16
        w.Record(0x0042, cp.Bytes);
    }
    w.Record(0x003D, Window1());
    {
        TByteWriter zero;
        zero.U16(0);
        w.Record(0x0022, zero.Bytes); // dates count from 1900
    }
    // Five identical Arial FONT records.
    for (int i = 0; i < 5; ++i)
        w.Record(0x0031, Font());
    // Fifteen style XFs, then the cell XF at index 15 (CellXf).
    for (int i = 0; i < 15; ++i)
        w.Record(0x00E0, Xf(true));
    w.Record(0x00E0, Xf(false));
    {
        TByteWriter st;
        st.U16(0x8000); // built-in style "Normal" on XF 0
        st.U8(0);
        st.U8(0xFF);
        w.Record(0x0293, st.Bytes);
    }
    std::vector<qsizetype> sheetPosFields;
    for (const auto &sheet : m_sheets) {
        TByteWriter bs;
        bs.U32(0); // stream position of the sheet's BOF, patched below
        bs.U8(0);  // visible
        bs.U8(0);  // worksheet
        ShortString(bs, sheet->Name());
        // Points at the position field, 4 bytes past the record header, so it can be patched once
        // the sheet's BOF offset is known.
        sheetPosFields.push_back(w.Bytes.size() + 4);
        w.Record(0x0085, bs.Bytes);
    }
    // The SST follows the BOUNDSHEETs, and an EOF record closes the globals substream.
    WriteStringTable(w, sst);
    w.Record(0x000A, {});

    for (size_t s = 0; s < m_sheets.size(); ++s) {
        // The BOUNDSHEET field gets the stream offset where this sheet's BOF is about to go.
        w.PatchU32(sheetPosFields[s], quint32(w.Bytes.size()));
        const auto &cells = m_sheets[s]->Cells();
        w.Record(0x0809, Bof(0x0010));
        {
            // Row and column ends are one past the last used index; an empty sheet gives all
            // zeros. Rows come from the first and last map keys because keys sort by row, but
            // columns need a scan: cells (2,5) and (7,1) give rows 2 to 8 and columns 1 to 6.
            int rowMin = 0, rowMax = 0, colMin = 0, colMax = 0;
            if (!cells.empty()) {
                rowMin = cells.begin()->first.first;
                rowMax = cells.rbegin()->first.first + 1;
                colMin = TXlsSheet::MaxColumns;
                for (const auto &entry : cells) {
                    colMin = std::min(colMin, entry.first.second);
                    colMax = std::max(colMax, entry.first.second + 1);
                }
            }
            TByteWriter dim;
            dim.U32(quint32(rowMin));
            dim.U32(quint32(rowMax));
            dim.U16(quint16(colMin));
            dim.U16(quint16(colMax));
            dim.U16(0);
            w.Record(0x0200, dim.Bytes);
        }
        for (const auto &[at, value] : cells) {
            TByteWriter c;
            c.U16(quint16(at.first));
            c.U16(quint16(at.second));
            c.U16(CellXf);
            if (std::holds_alternative<QString>(value)) {
                c.U32(stringIndex[s][at]);
                w.Record(0x00FD, c.Bytes); // LABELSST
            } else if (const qint32 *i = std::get_if<qint32>(&value); i && *i >= -(1 << 29) && *i < (1 << 29)) {
                c.U32((quint32(*i) << 2) | 0x2); // RK: integer, not scaled by 100
                w.Record(0x027E, c.Bytes);
            } else {
                // A non-null i means an integer outside the RK range, written as a double.
                c.F64(i ? double(*i) : std::get<double>(value));
                w.Record(0x0203, c.Bytes); // NUMBER
            }
        }
        // Only the first sheet is marked selected, matching sheet 0 as active in WINDOW1.
        w.Record(0x023E, Window2(s == 0));
        w.Record(0x000A, {});
    }
    return w.Bytes;
}

QByteArray BuildCompoundFile(const QByteArray &workbookStream)
{
    constexpr int SectorSize = 512;
    constexpr quint32 FreeSect = 0xFFFFFFFF, EndOfChain = 0xFFFFFFFE, FatSect = 0xFFFFFFFD, DifSect = 0xFFFFFFFC;
    constexpr quint32 NoStream = 0xFFFFFFFF;

    // Streams under the 4096-byte cut-off would belong in the mini stream; padding the workbook
    // keeps it in ordinary sectors (readers stop at the last EOF record).
    QByteArray stream = workbookStream;
    // The padding counts toward the recorded size; for example, a 1000-byte workbook is stored as
    // 4096 bytes in 8 sectors.
    if (stream.size() < 4096)
        stream.append(QByteArray(4096 - stream.size(), '\0'));
    // The size before sector padding: 5000 bytes are recorded as 5000 but occupy 10 sectors (5120
    // bytes).
    const quint32 streamSize = quint32(stream.size());
    stream.append(QByteArray((SectorSize - stream.size() % SectorSize) % SectorSize, '\0'));

    const quint32 wbSectors = quint32(stream.size() / SectorSize);
    const quint32 dirSectors = 1;
    quint32 fatSectors = 1, difatSectors = 0;
    // Grows the FAT until its 128 entries per sector cover every sector, FAT and DIFAT ones
    // included. The header lists 109 FAT sectors and each DIFAT sector 127 more; 10 workbook
    // sectors, 1 directory and 1 FAT give 12, so 1 FAT sector is enough.
    for (;;) {
        difatSectors = fatSectors > 109 ? (fatSectors - 109 + 126) / 127 : 0;
        const quint32 total = wbSectors + dirSectors + fatSectors + difatSectors;
        if (total <= fatSectors * 128)
            break;
        ++fatSectors;
    }
    // Sector order: workbook from sector 0, then the directory, the FAT and the DIFAT. The file
    // appends them in that same order.
    const quint32 dirStart = wbSectors;
    const quint32 fatStart = dirStart + dirSectors;
    const quint32 difatStart = fatStart + fatSectors;

    // Sized to whole FAT sectors; entries past the last used sector stay FreeSect.
    std::vector<quint32> fat(size_t(fatSectors) * 128, FreeSect);
    for (quint32 i = 0; i < wbSectors; ++i)
        fat[i] = i + 1 < wbSectors ? i + 1 : EndOfChain;
    fat[dirStart] = EndOfChain;
    for (quint32 i = 0; i < fatSectors; ++i)
        fat[fatStart + i] = FatSect;
    for (quint32 i = 0; i < difatSectors; ++i)
        fat[difatStart + i] = DifSect;

    TByteWriter out;
    // Header
    out.Bytes.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    out.Bytes.append(QByteArray(16, '\0'));
    out.U16(0x003E);
    out.U16(0x0003);
    out.U16(0xFFFE);
    out.U16(9); // 512-byte sectors
    out.U16(6); // 64-byte mini sectors
    out.Bytes.append(QByteArray(6, '\0'));
    out.U32(0); // directory sectors (always 0 in version 3)
    out.U32(fatSectors);
    out.U32(dirStart);
    out.U32(0);
    // Mini-stream cut-off, the same 4096 the workbook was padded to.
    out.U32(4096);
    out.U32(EndOfChain); // no mini FAT
    out.U32(0);
    out.U32(difatSectors ? difatStart : EndOfChain);
    out.U32(difatSectors);
    for (quint32 i = 0; i < 109; ++i)
        out.U32(i < fatSectors ? fatStart + i : FreeSect);

    out.Bytes.append(stream);

    // Directory: root and the workbook stream, two unused entries.
    auto entry = [&](const QString &name, quint8 type, quint32 child, quint32 start, quint32 size) {
        TByteWriter e;
        e.Utf16(name);
        e.Bytes.append(QByteArray(64 - e.Bytes.size(), '\0'));
        e.U16(name.isEmpty() ? 0 : quint16((name.size() + 1) * 2));
        e.U8(type);
        e.U8(1); // black
        e.U32(NoStream);
        e.U32(NoStream);
        e.U32(child);
        e.Bytes.append(QByteArray(16 + 4 + 8 + 8, '\0'));
        e.U32(start);
        e.U32(size);
        e.U32(0);
        out.Bytes.append(e.Bytes);
    };
    // Root (type 5) has entry 1, the workbook stream (type 2), as its child and no mini stream.
    entry(QStringLiteral("Root Entry"), 5, 1, EndOfChain, 0);
    entry(QStringLiteral("Workbook"), 2, NoStream, 0, streamSize);
    entry(QString(), 0, NoStream, 0, 0);
    entry(QString(), 0, NoStream, 0, 0);

    // The FAT follows the directory, matching fatStart = dirStart + 1.
    for (quint32 v : fat)
        out.U32(v);
    // Each DIFAT sector holds the next 127 FAT sector numbers and ends with the number of the
    // following DIFAT sector or EndOfChain.
    for (quint32 d = 0; d < difatSectors; ++d) {
        for (quint32 k = 0; k < 127; ++k) {
            const quint32 f = 109 + d * 127 + k;
            out.U32(f < fatSectors ? fatStart + f : FreeSect);
        }
        out.U32(d + 1 < difatSectors ? difatStart + d + 1 : EndOfChain);
    }
    return out.Bytes;
}

QByteArray TXlsWorkbook::ToBytes() const
{
    return BuildCompoundFile(WorkbookStream());
}

bool TXlsWorkbook::Save(const QString &path) const
{
    // QSaveFile replaces the target only on commit, so an early return leaves any existing file
    // unchanged.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = ToBytes();
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}
