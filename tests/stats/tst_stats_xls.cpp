// The spreadsheet files: the four export layouts and the writer's limits, read back by two independent
// readers (python3-xlrd cell by cell, LibreOffice headless converting to CSV).
#include <QtTest>

#include "StatsRecords.h"
#include "net/DayNumber.h"
#include "stats/StatisticsExport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

namespace {
using Cell = std::pair<int, int>;
using Cells = QMap<Cell, QVariant>; // QString or double

// Checks that the statistics spreadsheet export writes the intended cells, by writing workbooks
// into a temporary directory and reading them back with two outside readers. Each `layouts` row
// pairs a sheet-writing function with the exact cells expected. Each file it saves is recorded in
// `m_written`, so that the later LibreOffice pass can convert the same files to CSV and compare
// them with text built from the same expectations. Further slots test sheet overflow into a second
// sheet, the cell setters' bounds, very large contents, and export file naming.
const QString Python = QStringLiteral("/usr/bin/python3");

// Result of one xlrd read. `Ok` is false unless the script exited normally with code 0. `Values`
// maps (row, column) to a QString or a double.
struct TReadBack
{
    bool Ok = false;
    QString Errors;
    QStringList Sheets;
    Cells Values;
};

// Runs `xls_cells.py` on one sheet and parses its JSON output. The output holds a `sheets` name
// list and `cells` entries of the form [row, col, type, value]. A cell type other than text or
// number becomes the text "<type X>", so it fails any comparison visibly instead of being dropped.
TReadBack ReadWithXlrd(const QString &path, int sheet = 0)
{
    TReadBack result;
    QProcess p;
    p.start(Python, {QStringLiteral(VELK_SOURCE_DIR "/tests/stats/xls_cells.py"), path, QString::number(sheet)});
    // Waits up to 120 s. On timeout, `Ok` stays false and `Errors` explains why.
    if (!p.waitForFinished(120000)) {
        result.Errors = QStringLiteral("xlrd did not finish");
        return result;
    }
    // Stderr is kept even on success, because callers require it to be empty.
    result.Errors = QString::fromUtf8(p.readAllStandardError()).trimmed();
    const QJsonObject root = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    for (const QJsonValue &name : root.value(QStringLiteral("sheets")).toArray())
        result.Sheets << name.toString();
    for (const QJsonValue &v : root.value(QStringLiteral("cells")).toArray()) {
        const QJsonArray c = v.toArray();
        const Cell at{c[0].toInt(), c[1].toInt()};
        if (c[2].toString() == QLatin1String("text"))
            result.Values[at] = c[3].toString();
        else if (c[2].toString() == QLatin1String("number"))
            result.Values[at] = c[3].toDouble();
        else
            result.Values[at] = QStringLiteral("<type %1>").arg(c[2].toString());
    }
    result.Ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return result;
}

// The CSV text LibreOffice should produce for these cells.
QStringList ExpectedCsv(const Cells &cells)
{
    int rows = 0, cols = 0;
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        rows = std::max(rows, it.key().first + 1);
        cols = std::max(cols, it.key().second + 1);
    }
    QStringList lines;
    for (int r = 0; r < rows; ++r) {
        QStringList fields;
        for (int c = 0; c < cols; ++c) {
            const QVariant v = cells.value({r, c});
            if (v.typeId() == QMetaType::Double)
                fields << QString::number(v.toDouble(), 'g', 15);
            else
                fields << v.toString();
        }
        lines << fields.join(QLatin1Char(','));
    }
    return lines;
}

QString Text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Builds a move record from a zero-initialised struct. Every field not set here stays zeroed.
STGetTankMoveData Move(const QString &tank, const QString &gps, const QString &site, const QString &date)
{
    STGetTankMoveData r{};
    SetText(r.tankNumber, tank);
    SetText(r.gpsId, gps);
    SetText(r.siteName, site);
    SetText(r.moveInDate, date);
    return r;
}

// Writes the header texts across row 0.
void Headers(Cells &cells, const QStringList &headers)
{
    for (int c = 0; c < headers.size(); ++c)
        cells[{0, c}] = headers[c];
}

using SheetWriter = std::function<void(TXlsWorkbook &)>;
} // namespace

// Registers the writer type so that a std::function can travel in a QTest data column.
Q_DECLARE_METATYPE(SheetWriter)

class TestStatsXls : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // `layouts` fills this map and `libreOfficeReadsLayouts` consumes it. The second slot
    // therefore depends on the first having run before it.
    QMap<QString, Cells> m_written; // file -> cells, for the LibreOffice pass

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(QFile::exists(Python), "no /usr/bin/python3 (scripts/setup installs it with python3-xlrd)");
    }

    // Each row gives a writer and its complete expected cell map. Amounts are stored in
    // thousandths, so 1500 reads back as 1.5, and a negative discharge such as -2000 appears as
    // 2.0.
    void layouts_data()
    {
        QTest::addColumn<SheetWriter>("write");
        QTest::addColumn<Cells>("expected");

        {
            STStatisticsOfConstruction a{};
            SetText(a.siteName, Text("东城工地"));
            a.fill = 1500;
            a.discharge = -2000;
            a.remaining = -300;
            Cells e;
            Headers(e, {Text("工地名称"), Text("充料量(吨)"), Text("放料量(吨)"), Text("罐内余料(吨)")});
            e[{1, 0}] = Text("东城工地");
            e[{1, 1}] = 1.5;
            e[{1, 2}] = 2.0;
            e[{1, 3}] = -0.3;
            e[{2, 0}] = Text("合计");
            e[{2, 1}] = 1.5;
            e[{2, 2}] = 2.0;
            e[{2, 3}] = -0.3;
            // The total row repeats the single site's values, and -300 stays negative as -0.3.
            QTest::newRow("site statistics")
                << SheetWriter([a](TXlsWorkbook &s) { WriteSiteStatisticsSheet(s, {a}); }) << e;
        }
        {
            Cells e;
            Headers(e, {Text("工地名称"), Text("充料量(吨)"), Text("放料量(吨)"), Text("罐内余料(吨)")});
            e[{1, 0}] = Text("合计");
            e[{1, 1}] = 0.0;
            e[{1, 2}] = 0.0;
            e[{1, 3}] = 0.0;
            // With no sites, only the header and a zero total row are written.
            QTest::newRow("site statistics, empty list")
                << SheetWriter([](TXlsWorkbook &s) { WriteSiteStatisticsSheet(s, {}); }) << e;
        }
        {
            // Site rows leave zero amounts empty; tank rows write a real 0. Sums include site rows.
            const std::vector<STStatisticsOfTank> rows{
                TankRow(Text(" 西区工地 "), 2, {}, {}, 1000, 0, 0),
                TankRow({}, 0, Text(" 1号罐 "), Text("10001"), 0, -2500, 300),
                TankRow(Text("   "), 0, Text("2号罐"), Text("10002 "), 500, 0, -100)};
            // Names are trimmed, and a whitespace-only site name leaves its cell empty. The totals
            // include the site row: fill is 1000+0+500 = 1500 → 1.5, and remaining is 0+300-100 =
            // 200 → 0.2.
            Cells e;
            Headers(e, {Text("工地名称"), Text("仓桶数量"), Text("桶号"), Text("GPSID"), Text("充料量(吨)"),
                        Text("放料量(吨)"), Text("罐内余料(吨)")});
            e[{1, 0}] = Text("西区工地");
            e[{1, 1}] = 2.0;
            e[{1, 4}] = 1.0;
            e[{2, 2}] = Text("1号罐");
            e[{2, 3}] = Text("10001");
            e[{2, 4}] = 0.0;
            e[{2, 5}] = 2.5;
            e[{2, 6}] = 0.3;
            e[{3, 2}] = Text("2号罐");
            e[{3, 3}] = Text("10002");
            e[{3, 4}] = 0.5;
            e[{3, 5}] = 0.0;
            e[{3, 6}] = -0.1;
            e[{4, 3}] = Text("合计(含工地行)"); // the site rows are in this sum
            e[{4, 4}] = 1.5;
            e[{4, 5}] = 2.5;
            e[{4, 6}] = 0.2;
            QTest::newRow("tank statistics")
                << SheetWriter([rows](TXlsWorkbook &s) { WriteTankStatisticsSheet(s, rows); }) << e;
        }
        {
            // The day numbers carry a time of day, yet only the date is expected in the cells.
            // Even 23:59:59 still gives 2024-01-02.
            const double created = DateTimeToDayNumber(QDateTime(QDate(2023, 4, 5), QTime(9, 30)));
            const double moved = DateTimeToDayNumber(QDateTime(QDate(2024, 1, 2), QTime(23, 59, 59)));
            TAllTanksExportRow site;
            site.Kind = 2;
            site.SiteName = Text("北区工地");
            site.CreationDate = created;
            TAllTanksExportRow tank;
            tank.Kind = 3;
            tank.GpsNumber = Text("20001");
            tank.TankName = Text("3号罐");
            tank.MaterialName = Text("干混砂浆");
            tank.MaterialGrade = Text("M10");
            tank.CardNumber = Text("8986001");
            tank.MoveInDate = moved;
            tank.Remark = Text("备注,含逗号");
            tank.SiteName = Text("not shown in tank rows");
            // The expected map gives this row no cells, so row 3 exists only as a gap before row
            // 4.
            TAllTanksExportRow none; // kind 0: an empty row
            TAllTanksExportRow bare = tank;
            bare.Remark.clear();
            bare.CardNumber.clear();
            Cells e;
            // The remark contains a comma, so the LibreOffice pass must quote it. The quotes are
            // stripped before comparing, which lets ExpectedCsv's plain join match.
            Headers(e, {Text("工地名称"), Text("砂浆罐名"), Text("GPS编号"), Text("物料名"), Text("规格"), Text("卡号"),
                        Text("迁入日期"), Text("备注")});
            e[{1, 0}] = Text("北区工地");
            e[{1, 1}] = Text("工地创建日期");
            e[{1, 2}] = Text("2023-04-05");
            const QVariant tankCells[] = {Text("3号罐"),   Text("20001"),      Text("干混砂浆"),   Text("M10"),
                                          Text("8986001"), Text("2024-01-02"), Text("备注,含逗号")};
            for (int c = 0; c < 7; ++c)
                e[{2, c + 1}] = tankCells[c];
            // The bare row cleared its card and remark, so only indices 0–3 and 5 of the tank
            // cells appear in row 4.
            for (int c : {0, 1, 2, 3, 5})
                e[{4, c + 1}] = tankCells[c];
            QTest::newRow("all tanks") << SheetWriter([=](TXlsWorkbook &s) {
                WriteAllTanksSheet(s, {site, tank, none, bare});
            }) << e;
        }
        {
            // The second move has no site, so its site cell stays empty. Both date texts are
            // expected to be written unchanged.
            const std::vector<STGetTankMoveData> moves{
                Move(Text("5号罐"), Text("30001"), Text("东城工地"), Text("2024-03-01 10:00:00")),
                Move(Text("5号罐"), Text("30001"), {}, Text("2024-02-01"))};
            Cells e;
            Headers(e, {Text("仓筒编号"), Text("GPSID"), Text("工地名称"), Text("迁入日期")});
            e[{1, 0}] = Text("5号罐");
            e[{1, 1}] = Text("30001");
            e[{1, 2}] = Text("东城工地");
            e[{1, 3}] = Text("2024-03-01 10:00:00");
            e[{2, 0}] = Text("5号罐");
            e[{2, 1}] = Text("30001");
            e[{2, 3}] = Text("2024-02-01");
            QTest::newRow("tank moves") << SheetWriter([moves](TXlsWorkbook &s) { WriteTankMovesSheet(s, moves); })
                                        << e;
        }
    }
    // Files are named layout0.xls, layout1.xls and so on from the map size, so every data row gets
    // its own file. The key lists are compared first, so an extra or missing cell fails before any
    // value check.
    void layouts()
    {
        QFETCH(SheetWriter, write);
        QFETCH(Cells, expected);
        TXlsWorkbook book(0);
        write(book);
        const QString path = m_dir.filePath(QStringLiteral("layout%1.xls").arg(m_written.size()));
        QVERIFY(book.Save(path));
        m_written[path] = expected;

        const TReadBack back = ReadWithXlrd(path);
        QVERIFY2(back.Ok, qPrintable(back.Errors));
        QCOMPARE(back.Errors, QString());
        QCOMPARE(back.Sheets, QStringList{QStringLiteral("Sheet1")});
        QCOMPARE(back.Values.keys(), expected.keys());
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            const QVariant got = back.Values.value(it.key());
            // A number must come back as a numeric cell. Text that merely looks equal is rejected.
            if (it->typeId() == QMetaType::Double) {
                QVERIFY2(got.typeId() == QMetaType::Double, qPrintable(got.toString()));
                QCOMPARE(got.toDouble(), it->toDouble());
            } else {
                QCOMPARE(got.toString(), it->toString());
            }
        }
    }

    // A second reader: LibreOffice converts every file written above to CSV.
    void libreOfficeReadsLayouts()
    {
        // The file list is converted in a single LibreOffice run. The `-env:UserInstallation`
        // option points the conversion at a profile inside the temporary directory.
        const QString office = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
        QVERIFY2(!office.isEmpty(), "libreoffice is not installed (scripts/setup installs it)");
        QVERIFY(!m_written.isEmpty());
        const QString out = m_dir.filePath(QStringLiteral("csv"));
        QProcess p;
        QStringList args{QStringLiteral("--headless"),
                         QStringLiteral("-env:UserInstallation=file://") + m_dir.filePath(QStringLiteral("profile")),
                         QStringLiteral("--convert-to"),
                         QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"),
                         QStringLiteral("--outdir"),
                         out};
        args << m_written.keys();
        p.start(office, args);
        QVERIFY(p.waitForFinished(300000));
        for (auto it = m_written.begin(); it != m_written.end(); ++it) {
            // LibreOffice names each output after the input's base name, for example layout2.xls →
            // layout2.csv.
            QFile csv(QDir(out).filePath(QFileInfo(it.key()).completeBaseName() + QStringLiteral(".csv")));
            QVERIFY2(csv.open(QIODevice::ReadOnly), qPrintable(csv.fileName()));
            QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'));
            // Trailing blank lines are dropped, along with carriage returns and quotes, so that
            // only the cell contents are compared.
            while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
                lines.removeLast();
            for (QString &line : lines) {
                line.remove(QLatin1Char('\r'));
                line.remove(QLatin1Char('"')); // quoting is LibreOffice's business
            }
            QCOMPARE(lines, ExpectedCsv(it.value()));
        }
    }

    // A list longer than one sheet goes on in "Sheet2" under the same headers; no row is lost.
    void longListGoesOnInSheet2()
    {
        // Only tank numbers T1… are set. In Sheet1, row 65535 holds T65535, so each sheet carries
        // that many data rows under its header row. Sheet2 continues at T65536 and ends at row
        // 1000 with the last number.
        const int count = TSheetRows::RowsPerSheet + 1000;
        std::vector<STGetTankMoveData> moves(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            moves[size_t(i)] = STGetTankMoveData{};
            SetText(moves[size_t(i)].tankNumber, QStringLiteral("T%1").arg(i + 1));
        }
        TXlsWorkbook book(0);
        WriteTankMovesSheet(book, moves);
        QCOMPARE(book.SheetCount(), 2);
        const QString path = m_dir.filePath(QStringLiteral("long.xls"));
        QVERIFY(book.Save(path));

        const TReadBack first = ReadWithXlrd(path, 0);
        QVERIFY2(first.Ok, qPrintable(first.Errors));
        QCOMPARE(first.Sheets, (QStringList{QStringLiteral("Sheet1"), QStringLiteral("Sheet2")}));
        QCOMPARE(first.Values.value({0, 0}).toString(), QStringLiteral("仓筒编号"));
        QCOMPARE(first.Values.value({65535, 0}).toString(), QStringLiteral("T65535"));
        const TReadBack second = ReadWithXlrd(path, 1);
        QVERIFY2(second.Ok, qPrintable(second.Errors));
        QCOMPARE(second.Values.value({0, 0}).toString(), QStringLiteral("仓筒编号"));
        QCOMPARE(second.Values.value({0, 3}).toString(), QStringLiteral("迁入日期"));
        QCOMPARE(second.Values.value({1, 0}).toString(), QStringLiteral("T65536"));
        QCOMPARE(second.Values.value({1000, 0}).toString(), QStringLiteral("T%1").arg(count));
        // The last key is {1000, 0}. This proves nothing lies beyond that row and that the unset
        // columns stay empty.
        QCOMPARE(second.Values.keys().last(), (Cell{1000, 0}));

        // A list that just fills one sheet puts its total row on the next.
        std::vector<STStatisticsOfConstruction> sites(static_cast<size_t>(TSheetRows::RowsPerSheet));
        for (auto &site : sites) {
            site = STStatisticsOfConstruction{};
            site.fill = 1000;
        }
        // Each site has a fill of 1000 (1.0 ton). The total moves to Sheet2 row 1, below repeated
        // headers, and equals the site count. The cells are read from memory, where `at` and
        // `std::get` throw if a cell is missing or has the wrong type.
        TXlsWorkbook totals(0);
        WriteSiteStatisticsSheet(totals, sites);
        QCOMPARE(totals.SheetCount(), 2);
        const auto &cells = totals.Sheet(1)->Cells();
        QCOMPARE(std::get<QString>(cells.at({1, 0})), QStringLiteral("合计"));
        QCOMPARE(std::get<double>(cells.at({1, 1})), double(TSheetRows::RowsPerSheet));
        QCOMPARE(std::get<QString>(cells.at({0, 1})), QStringLiteral("充料量(吨)"));
    }

    void writerCells()
    {
        // The argument 0 still yields one sheet, named "Sheet1", while an argument of 3 reaches
        // "Sheet3".
        TXlsWorkbook book(0);
        QCOMPARE(book.SheetCount(), 1);
        QCOMPARE(book.Sheet(0)->Name(), QStringLiteral("Sheet1"));
        QCOMPARE(book.Sheet(1), nullptr);
        QCOMPARE(TXlsWorkbook(3).Sheet(2)->Name(), QStringLiteral("Sheet3"));
        TXlsSheet &s = *book.Sheet(0);
        QVERIFY(s.SetText(0, 0, QStringLiteral("x")));
        QVERIFY(s.SetText(0, 0, QString())); // an empty text erases
        QVERIFY(s.Cells().empty());
        QVERIFY(s.SetAnsiText(1, 1, QByteArray("\xB9\xA4\xB5\xD8"))); // GBK "工地"
        QCOMPARE(std::get<QString>(s.Cells().at({1, 1})), Text("工地"));
        // The setters return false outside rows 0–65535 and columns 0–255, and for negative
        // indices.
        QVERIFY(!s.SetInt(65536, 0, 1));
        QVERIFY(!s.SetDouble(0, 256, 1));
        QVERIFY(!s.SetText(-1, 0, QStringLiteral("x")));
    }

    // Large contents: a string table over many CONTINUE records, a string that crosses record
    // boundaries, integers beyond the compact range, and a file big enough to need extra FAT index sectors.
    void writerLimits()
    {
        // The texts vary by index and by r % 37 repeated characters, so all 3000 are distinct and
        // the string table spans several records. The 20003-character text crosses record
        // boundaries.
        TXlsWorkbook book(1);
        TXlsSheet &s = *book.Sheet(0);
        Cells expected;
        for (int r = 0; r < 3000; ++r) {
            const QString t = Text("工地") + QString::number(r) + QString(r % 37, QChar(0x4E2D));
            s.SetText(r, 0, t);
            expected[{r, 0}] = t;
        }
        const QString longText = QString(20000, QChar(0x7F50)) + QStringLiteral("end");
        s.SetText(0, 1, longText);
        expected[{0, 1}] = longText;
        // These values sit on both sides of the ±2^29 boundary and at the 32-bit extremes. Each
        // one reads back as a double.
        const qint32 ints[] = {0, 1, -1, (1 << 29) - 1, -(1 << 29), 1 << 29, INT32_MAX, INT32_MIN};
        for (int i = 0; i < 8; ++i) {
            s.SetInt(i, 2, ints[i]);
            expected[{i, 2}] = double(ints[i]);
        }
        // Every row in columns 3–11 is filled to make the file large, but only rows where r % 4096
        // is 4095 are checked, giving 16 rows × 9 columns. Sixteenths are exact binary fractions,
        // so exact comparison is valid.
        for (int r = 0; r < 65536; ++r)
            for (int c = 3; c < 12; ++c) {
                s.SetDouble(r, c, r + c / 16.0);
                if (r % 4096 == 4095)
                    expected[{r, c}] = r + c / 16.0;
            }
        const QString path = m_dir.filePath(QStringLiteral("limits.xls"));
        QVERIFY(book.Save(path));
        // 109 × 128 × 512 bytes is 7,143,424 bytes.
        QVERIFY(QFileInfo(path).size() > 109 * 128 * 512); // past what the header's FAT index holds

        const TReadBack back = ReadWithXlrd(path);
        QVERIFY2(back.Ok, qPrintable(back.Errors));
        QCOMPARE(back.Errors, QString());
        // The count is 3000 texts in column 0, the long text, 8 integers, and every double cell.
        QCOMPARE(back.Values.size(), 3000 + 1 + 8 + 65536 * 9);
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(back.Values.value(it.key()), it.value());
    }

    void exportFileName()
    {
        // The file name is yyyyMMddHHmmss, and milliseconds are dropped. Here 07:08:09.100 plus
        // 800 ms is still second 09.
        const QDateTime t(QDate(2024, 5, 6), QTime(7, 8, 9, 100));
        QCOMPARE(ExportFilePath(QStringLiteral("/home/u/Desktop"), t),
                 QStringLiteral("/home/u/Desktop/20240506070809.xls"));
        // Two exports in one second share the name.
        QCOMPARE(ExportFilePath(QStringLiteral("/d"), t), ExportFilePath(QStringLiteral("/d"), t.addMSecs(800)));
        // Saving over an existing file replaces it.
        const QString path = m_dir.filePath(QStringLiteral("twice.xls"));
        TXlsWorkbook first;
        first.Sheet(0)->SetText(0, 0, QStringLiteral("first"));
        QVERIFY(first.Save(path));
        TXlsWorkbook second;
        second.Sheet(0)->SetDouble(0, 0, 2);
        QVERIFY(second.Save(path));
        // The second save must leave exactly one numeric cell, with no trace of the first file's
        // text.
        QCOMPARE(ReadWithXlrd(path).Values, (Cells{{{0, 0}, 2.0}}));
        // Saving into a directory that does not exist reports failure.
        QVERIFY(!second.Save(m_dir.filePath(QStringLiteral("missing/dir/x.xls"))));
    }
};

// The tests need no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(TestStatsXls)
#include "tst_stats_xls.moc"
