// Wire records read from hand-built bytes, GBK text fields, day numbers and the derived displays.
#include "net/DayNumber.h"
#include "net/Records.h"
#include "net/WireText.h"

#include <QTest>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <functional>

namespace {
// One field placed by hand at its documented offset: int -> int32, double -> float64, QString -> GBK text.
struct Field
{
    // Byte position of the field inside the record; Build writes the value starting here.
    int offset;
    // Width of the field in bytes. Build only uses it to assert that encoded text fits; int and
    // double fields are written as 4 and 8 bytes whatever this says.
    int size;
    // The value's QVariant type picks the encoding in Build and is also what the decoded record is
    // compared against. Integer literals become Int, floating literals become Double, and anything
    // else is treated as text.
    QVariant value;
};
// Decodes hand-built bytes through the record type, and writes the record back to bytes.
struct Reader
{
    // Decodes the bytes into the concrete record type and lists its members in the same order as
    // the row's fields, so the list can be compared with Values(fields).
    std::function<QVariantList(const QByteArray &)> read;
    // Decodes the bytes into the record type and encodes that record again. The result is compared
    // byte for byte with the input.
    std::function<QByteArray(const QByteArray &)> roundTrip;
};

// Produces the wire image for one test row. It starts from an all-zero buffer of the record's size
// and writes each field at its offset. Bytes that no field covers, such as gaps between fields or
// trailing space, stay zero, so the round-trip check also covers them.
QByteArray Build(int size, const QList<Field> &fields)
{
    // Zero fill is what makes a short text end with a terminator and unused areas read back as
    // zero.
    QByteArray b(size, '\0');
    for (const Field &f : fields) {
        char *at = b.data() + f.offset;
        // Integers are written as little-endian 32-bit values, so a negative number such as -1
        // becomes four 0xFF bytes.
        if (f.value.typeId() == QMetaType::Int) {
            qToLittleEndian<qint32>(f.value.toInt(), at);
        } else if (f.value.typeId() == QMetaType::Double) {
            // Doubles are written as little-endian 64-bit IEEE values, whatever their alignment
            // within the record.
            qToLittleEndian<double>(f.value.toDouble(), at);
        } else {
            // Text is encoded as GBK and copied without a terminator. The zero bytes already in
            // the buffer terminate it when it is shorter than the field, and a text that exactly
            // fills the field has no terminator at all.
            const QByteArray text = ToGbk(f.value.toString());
            // Catches a test row whose text would spill into the next field. In a release build
            // the assert does nothing.
            Q_ASSERT(text.size() <= f.size);
            std::memcpy(at, text.constData(), size_t(text.size()));
        }
    }
    return b;
}

// Collects the expected values in field order. Each reader lambda must therefore list the record
// members in the same order as its row's fields.
QVariantList Values(const QList<Field> &fields)
{
    QVariantList v;
    for (const Field &f : fields)
        v << f.value;
    return v;
}

// T cannot be deduced from a lambda argument because a lambda is not a std::function. Callers name
// the record type explicitly, as in ReaderOf<SiteRecord>, and the lambda converts to the
// parameter.
template <typename T> Reader ReaderOf(std::function<QVariantList(const T &)> read)
{
    // The read lambda captures the member-listing function by value, so the Reader stays usable
    // after the data function returns.
    return Reader{[read](const QByteArray &bytes) { return read(RecordFromBytes<T>(bytes)); },
                  [](const QByteArray &bytes) { return RecordBytes(RecordFromBytes<T>(bytes)); }};
}

// Returns sizeof as int so that QCOMPARE compares it against the int "size" column with matching
// types.
template <typename T> int RecordSize()
{
    return int(sizeof(T));
}

// Source literals here are UTF-8, including the Chinese text, so they are converted explicitly
// rather than through the locale.
QString S(const char *utf8)
{
    return QString::fromUtf8(utf8);
}
} // namespace

// Registration lets Reader and QList<Field> be used as QTest data columns and read back with
// QFETCH.
Q_DECLARE_METATYPE(Reader)
Q_DECLARE_METATYPE(QList<Field>)

class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    // Each *_data slot fills the table that QTest runs its matching slot against, once per row.
    void recordsFromBytes_data();
    void recordsFromBytes();
    void textFieldWrite_data();
    void textFieldWrite();
    void textFieldsDoNotBleed();
    void trimControl_data();
    void trimControl();
    void loginRefusal_data();
    void loginRefusal();
    void gpsKeysJoin();
    void statusWord_data();
    void statusWord();
    void voltage_data();
    void voltage();
    void weight_data();
    void weight();
    void dayNumberToText_data();
    void dayNumberToText();
    void dayNumberRoundTrip_data();
    void dayNumberRoundTrip();
};

void TestRecords::recordsFromBytes_data()
{
    // The documented wire size of the record.
    QTest::addColumn<int>("size");
    // sizeof the record type. A mismatch with the wire size means the layout has padding or the
    // wrong field widths.
    QTest::addColumn<int>("structSize");
    QTest::addColumn<QList<Field>>("fields");
    QTest::addColumn<Reader>("reader");

    // The 10 Chinese characters take exactly 20 bytes, so siteName has no terminator and is
    // followed directly by manager at 40. The double ends at 173, which leaves three zero bytes up
    // to 176.
    QTest::newRow("SiteRecord") << 176 << RecordSize<SiteRecord>()
                                << QList<Field>{{0, 4, 123},          {4, 12, S("51001")},
                                                {16, 4, 77},          {20, 20, S("十个汉字十个汉字十个")},
                                                {40, 10, S("张三")},  {50, 15, S("13800000000")},
                                                {65, 100, S("备注")}, {165, 8, 45000.75}}
                                << ReaderOf<SiteRecord>([](const SiteRecord &r) {
                                       return QVariantList{r.dataId,           GetText(r.stationId),
                                                           r.siteId,           GetText(r.siteName),
                                                           GetText(r.manager), GetText(r.phone),
                                                           GetText(r.remark),  r.createDate};
                                   });
    // The weight and the coordinates are text fields, while voltage is an int and the two doubles
    // sit at 48 and 56.
    QTest::newRow("STGpsRealtimeData")
        << 64 << RecordSize<STGpsRealtimeData>()
        << QList<Field>{{0, 10, S("123456")}, {10, 10, S("-1250.5")}, {20, 4, 200}, {24, 12, S("121.55")},
                        {36, 12, S("29.87")}, {48, 8, 45000.5},       {56, 8, 45.0}}
        << ReaderOf<STGpsRealtimeData>([](const STGpsRealtimeData &r) {
               return QVariantList{GetText(r.gpsId),    GetText(r.weight), r.voltage, GetText(r.longitude),
                                   GetText(r.latitude), r.dataTime,        r.status};
           });
    // tankName ends at 34 and the next field starts at 36. The two zero gap bytes between them are
    // covered only by the round-trip comparison.
    QTest::newRow("STTankInfo") << 272 << RecordSize<STTankInfo>()
                                << QList<Field>{{0, 4, 9},
                                                {4, 10, S("123456")},
                                                {14, 20, S("一号罐")},
                                                {36, 4, 5},
                                                {40, 4, 3},
                                                {44, 8, 43831.25},
                                                {52, 8, 46000.0},
                                                {60, 20, S("7")},
                                                {80, 4, 12},
                                                {84, 10, S("x84")},
                                                {94, 20, S("干混砂浆")},
                                                {114, 20, S("M10")},
                                                {134, 25, S("1064800000000")},
                                                {159, 101, S("罐备注")},
                                                {260, 4, 3000},
                                                {264, 8, 45001.5}}
                                << ReaderOf<STTankInfo>([](const STTankInfo &r) {
                                       return QVariantList{r.dataId,
                                                           GetText(r.gpsId),
                                                           GetText(r.tankName),
                                                           r.reserved36,
                                                           r.stateCode,
                                                           r.firstPowerOn,
                                                           r.expiry,
                                                           GetText(r.iconNumber),
                                                           r.siteId,
                                                           GetText(r.reserved84),
                                                           GetText(r.materialName),
                                                           GetText(r.materialGrade),
                                                           GetText(r.simNumber),
                                                           GetText(r.remark),
                                                           r.alarmThreshold,
                                                           r.moveInDate};
                                   });
    // simNumber is the last field, ending exactly at 196, and no field follows it.
    QTest::newRow("STTankInfoUpdate")
        << 196 << RecordSize<STTankInfoUpdate>()
        << QList<Field>{{0, 4, 41},    {4, 20, S("罐A")},  {24, 20, S("砂浆")}, {44, 20, S("M5")},
                        {64, 4, 1500}, {68, 100, S("改")}, {168, 28, S("139")}}
        << ReaderOf<STTankInfoUpdate>([](const STTankInfoUpdate &r) {
               return QVariantList{
                   r.dataId,         GetText(r.tankName), GetText(r.materialName), GetText(r.materialGrade),
                   r.alarmThreshold, GetText(r.remark),   GetText(r.simNumber)};
           });
    // Time fields in this query are plain text, not day numbers.
    QTest::newRow("STTankMoveQuery")
        << 70 << RecordSize<STTankMoveQuery>()
        << QList<Field>{{0, 20, S("123456")},
                        {20, 20, S("2023-03-01 00:00:00")},
                        {40, 20, S("2023-03-15 18:30:00")},
                        {60, 10, S("51001")}}
        << ReaderOf<STTankMoveQuery>([](const STTankMoveQuery &r) {
               return QVariantList{GetText(r.gpsId), GetText(r.startTime), GetText(r.endTime), GetText(r.stationId)};
           });
    QTest::newRow("STGetTankMoveData")
        << 90 << RecordSize<STGetTankMoveData>()
        << QList<Field>{{0, 30, S("仓筒01")},
                        {30, 10, S("123456")},
                        {40, 30, S("东区工地")},
                        {70, 20, S("2023-03-15 08:00:00")}}
        << ReaderOf<STGetTankMoveData>([](const STGetTankMoveData &r) {
               return QVariantList{GetText(r.tankNumber), GetText(r.gpsId), GetText(r.siteName), GetText(r.moveInDate)};
           });
    // remark runs from 154 to the end of the 256-byte record.
    QTest::newRow("STStationInfo") << 256 << RecordSize<STStationInfo>()
                                   << QList<Field>{{0, 4, 3},
                                                   {4, 10, S("51001")},
                                                   {14, 30, S("宁波砂浆站")},
                                                   {44, 20, S("李四")},
                                                   {64, 10, S("hid")},
                                                   {74, 15, S("0574")},
                                                   {89, 10, S("宁波")},
                                                   {99, 10, S("OP1")},
                                                   {109, 30, S("运营商")},
                                                   {139, 15, S("0571")},
                                                   {154, 102, S("站备注")}}
                                   << ReaderOf<STStationInfo>([](const STStationInfo &r) {
                                          return QVariantList{r.recordId,
                                                              GetText(r.stationId),
                                                              GetText(r.stationName),
                                                              GetText(r.manager),
                                                              GetText(r.hiddenField),
                                                              GetText(r.phone),
                                                              GetText(r.city),
                                                              GetText(r.operatorId),
                                                              GetText(r.operatorName),
                                                              GetText(r.operatorPhone),
                                                              GetText(r.remark)};
                                      });
    // permissions is a comma-separated list held as text.
    QTest::newRow("STRoleManage") << 240 << RecordSize<STRoleManage>()
                                  << QList<Field>{{0, 4, 17},
                                                  {4, 20, S("站长")},
                                                  {24, 4, 1},
                                                  {28, 100, S("1,2,3,100,")},
                                                  {128, 10, S("51001")},
                                                  {138, 102, S("角色备注")}}
                                  << ReaderOf<STRoleManage>([](const STRoleManage &r) {
                                         return QVariantList{r.recordId,           GetText(r.roleName),
                                                             r.roleNumber,         GetText(r.permissions),
                                                             GetText(r.stationId), GetText(r.remark)};
                                     });
    // A negative dataId checks that the 32-bit value is read as signed.
    QTest::newRow("STLoginUser")
        << 176 << RecordSize<STLoginUser>()
        << QList<Field>{{0, 4, -1}, {4, 10, S("101")},   {14, 20, S("王五")},  {34, 10, S("pw")},
                        {44, 4, 2}, {48, 15, S("1390")}, {63, 10, S("51001")}, {73, 103, S("用户备注")}}
        << ReaderOf<STLoginUser>([](const STLoginUser &r) {
               return QVariantList{r.dataId,     GetText(r.userId), GetText(r.userName),  GetText(r.password),
                                   r.roleNumber, GetText(r.phone),  GetText(r.stationId), GetText(r.remark)};
           });
    // The double at 58 is not on an 8-byte boundary. This row passes only if the record places it
    // there with no alignment padding.
    QTest::newRow("STWarnMessageServer") << 80 << RecordSize<STWarnMessageServer>()
                                         << QList<Field>{{0, 4, 88}, {4, 10, S("123456")}, {14, 20, S("二号罐")},
                                                         {34, 4, 3}, {38, 20, S("缺料")},  {58, 8, 45000.125},
                                                         {66, 4, 2}, {70, 10, S("51001")}}
                                         << ReaderOf<STWarnMessageServer>([](const STWarnMessageServer &r) {
                                                return QVariantList{
                                                    r.recordId, GetText(r.gpsId),    GetText(r.tankName),
                                                    r.kind,     GetText(r.kindText), r.raisedAt,
                                                    r.state,    GetText(r.stationId)};
                                            });
    QTest::newRow("STOperationLog") << 156 << RecordSize<STOperationLog>()
                                    << QList<Field>{{0, 4, 4},          {4, 10, S("51001")},  {14, 20, S("王五")},
                                                    {34, 10, S("101")}, {44, 100, S("清零")}, {144, 12, S("123456")}}
                                    << ReaderOf<STOperationLog>([](const STOperationLog &r) {
                                           return QVariantList{r.operationType,          GetText(r.stationId),
                                                               GetText(r.userName),      GetText(r.userId),
                                                               GetText(r.operationText), GetText(r.gpsId)};
                                       });
    QTest::newRow("STOperationLogItem")
        << 136 << RecordSize<STOperationLogItem>()
        << QList<Field>{{0, 20, S("王五")}, {20, 8, S("101")}, {28, 100, S("键盘锁定")}, {128, 8, 45000.9}}
        << ReaderOf<STOperationLogItem>([](const STOperationLogItem &r) {
               return QVariantList{GetText(r.userName), GetText(r.userId), GetText(r.operationText), r.time};
           });
    QTest::newRow("STTankMoveLog")
        << 80 << RecordSize<STTankMoveLog>()
        << QList<Field>{{0, 30, S("一号罐")}, {30, 10, S("123456")}, {40, 30, S("未分配工地")}, {70, 10, S("51001")}}
        << ReaderOf<STTankMoveLog>([](const STTankMoveLog &r) {
               return QVariantList{GetText(r.tankName), GetText(r.gpsId), GetText(r.siteName), GetText(r.stationId)};
           });
    // discharge is negative here and remaining equals fill plus discharge (120000 - 80000 =
    // 40000). Only the stored values are compared, though.
    QTest::newRow("STStatisticsOfConstruction")
        << 32 << RecordSize<STStatisticsOfConstruction>()
        << QList<Field>{{0, 20, S("东区工地")}, {20, 4, 120000}, {24, 4, -80000}, {28, 4, 40000}}
        << ReaderOf<STStatisticsOfConstruction>([](const STStatisticsOfConstruction &r) {
               return QVariantList{GetText(r.siteName), r.fill, r.discharge, r.remaining};
           });
    QTest::newRow("STStatisticsOfYear") << 20 << RecordSize<STStatisticsOfYear>()
                                        << QList<Field>{{0, 12, S("2023")}, {12, 4, 5000000}, {16, 4, -4000000}}
                                        << ReaderOf<STStatisticsOfYear>([](const STStatisticsOfYear &r) {
                                               return QVariantList{GetText(r.year), r.fill, r.discharge};
                                           });
    QTest::newRow("STStatisticsOfTank") << 88 << RecordSize<STStatisticsOfTank>()
                                        << QList<Field>{{0, 32, S("东区工地")}, {32, 4, 4},     {36, 30, S("仓筒01")},
                                                        {66, 10, S("123456")},  {76, 4, 30000}, {80, 4, -25000},
                                                        {84, 4, 5000}}
                                        << ReaderOf<STStatisticsOfTank>([](const STStatisticsOfTank &r) {
                                               return QVariantList{
                                                   GetText(r.siteName),  r.tankCount, GetText(r.tankNumber),
                                                   GetText(r.gpsNumber), r.fill,      r.discharge,
                                                   r.remaining};
                                           });
    // The offsets imply two arrays of 25 ints each: fill[0] at 0, fill[24] at 96, discharge at 100
    // to 196, and remaining at 200, giving 204 bytes. Only the first and last elements are set and
    // the rest stay zero.
    QTest::newRow("STStatisticsOfDay")
        << 204 << RecordSize<STStatisticsOfDay>()
        << QList<Field>{{0, 4, 11}, {96, 4, 24}, {100, 4, -12}, {196, 4, -25}, {200, 4, 999}}
        << ReaderOf<STStatisticsOfDay>([](const STStatisticsOfDay &r) {
               return QVariantList{r.fill[0], r.fill[24], r.discharge[0], r.discharge[24], r.remaining};
           });
    // This row uses two arrays of 12 ints, each 48 bytes, followed by remaining at 96, giving 100
    // bytes.
    QTest::newRow("STStatisticsOfMonth")
        << 100 << RecordSize<STStatisticsOfMonth>()
        << QList<Field>{{0, 4, 1}, {44, 4, 12}, {48, 4, -1}, {92, 4, -12}, {96, 4, 777}}
        << ReaderOf<STStatisticsOfMonth>([](const STStatisticsOfMonth &r) {
               return QVariantList{r.fill[0], r.fill[11], r.discharge[0], r.discharge[11], r.remaining};
           });
    // The smallest record: an int followed directly by a double at offset 4, with no padding.
    QTest::newRow("STWeightSample") << 12 << RecordSize<STWeightSample>()
                                    << QList<Field>{{0, 4, -350}, {4, 8, 45000.0416666}}
                                    << ReaderOf<STWeightSample>([](const STWeightSample &r) {
                                           return QVariantList{r.value, r.time};
                                       });
    // The user name fills all 10 bytes with no terminator, which checks that decoding stops at the
    // field width.
    QTest::newRow("STLoginRequest")
        << 30 << RecordSize<STLoginRequest>()
        << QList<Field>{{0, 10, S("51001")}, {10, 10, S("abcdefghij")}, {20, 10, S("pw")}}
        << ReaderOf<STLoginRequest>([](const STLoginRequest &r) {
               return QVariantList{GetText(r.stationId), GetText(r.userName), GetText(r.password)};
           });
    // loginNumber is negative to check signed reading at the last field.
    QTest::newRow("STLoginReply")
        << 28 << RecordSize<STLoginReply>()
        << QList<Field>{{0, 10, S("admin")}, {10, 10, S("101")}, {20, 4, 1}, {24, 4, -100}}
        << ReaderOf<STLoginReply>([](const STLoginReply &r) {
               return QVariantList{GetText(r.userName), GetText(r.userId), r.roleNumber, r.loginNumber};
           });
}

void TestRecords::recordsFromBytes()
{
    QFETCH(int, size);
    QFETCH(int, structSize);
    QFETCH(QList<Field>, fields);
    QFETCH(Reader, reader);

    // Sizes are compared first, so a layout mismatch is reported before the decode is attempted.
    QCOMPARE(structSize, size);
    const QByteArray bytes = Build(size, fields);
    // Every field is checked at once. The first differing list element identifies which offset or
    // type disagrees.
    QCOMPARE(reader.read(bytes), Values(fields));
    // Writing the record back gives the same bytes, gaps and padding included.
    QCOMPARE(reader.roundTrip(bytes), bytes);
}

void TestRecords::textFieldWrite_data()
{
    QTest::addColumn<int>("fieldSize");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");

    // Every byte of the field after the text is set to zero.
    QTest::newRow("short text is zero-filled") << 10 << S("51001") << QByteArray("51001\0\0\0\0\0", 10);
    // A text of exactly the field width leaves no room for a terminator and none is written.
    QTest::newRow("exactly the field, no terminator") << 10 << S("abcdefghij") << QByteArray("abcdefghij");
    // Excess characters are dropped rather than written past the field.
    QTest::newRow("longer text cut to the field") << 10 << S("abcdefghijk") << QByteArray("abcdefghij");
    // Each Chinese character is two bytes in GBK. Two characters fill 4 of the 5 bytes, the third
    // would need bytes 5 and 6, so it is dropped and byte 5 becomes zero.
    QTest::newRow("cut before a half Chinese character") << 5 << S("中文字") << QByteArray::fromHex("d6d0cec400");
    QTest::newRow("Chinese exactly filling the field") << 4 << S("中文") << QByteArray::fromHex("d6d0cec4");
    // 'a' plus one Chinese character uses 3 bytes, and the second character would straddle the
    // boundary, so byte 4 is zero.
    QTest::newRow("mixed, cut at the boundary") << 4 << S("a中文") << QByteArray::fromHex("61d6d000");
    // An empty text still clears the whole field.
    QTest::newRow("empty text") << 3 << QString() << QByteArray(3, '\0');
}

void TestRecords::textFieldWrite()
{
    QFETCH(int, fieldSize);
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);

    // A guard byte after the field shows nothing is written past it.
    QByteArray buffer(fieldSize + 1, '\x7f');
    // The buffer starts filled with 0x7f, so any byte SetText leaves untouched would show up in
    // the comparison.
    SetText(buffer.data(), size_t(fieldSize), text);
    // Compares only the field part; the guard byte is checked next.
    QCOMPARE(buffer.left(fieldSize), expected);
    QCOMPARE(buffer.at(fieldSize), '\x7f');
    // Reading gives the text as far as it fitted.
    QVERIFY(text.startsWith(FromGbk(buffer.constData(), fieldSize)));
}

void TestRecords::textFieldsDoNotBleed()
{
    // A 10-byte user name without terminator; the password still starts at byte 20.
    STLoginRequest login{};
    // These SetText overloads take the field array directly, so the field size comes from the
    // array rather than being passed.
    SetText(login.stationId, S("51001"));
    SetText(login.userName, S("abcdefghij"));
    SetText(login.password, S("secret"));
    // RecordBytes gives the record's bytes in wire order, which lets the field boundaries be
    // checked by offset.
    const QByteArray bytes = RecordBytes(login);
    QCOMPARE(bytes.mid(0, 10), QByteArray("51001\0\0\0\0\0", 10));
    QCOMPARE(bytes.mid(10, 10), QByteArray("abcdefghij"));
    QCOMPARE(bytes.mid(20, 6), QByteArray("secret"));
    // GetText stops at the field width, so the unterminated user name does not pick up the
    // password's bytes.
    QCOMPARE(GetText(login.userName), S("abcdefghij"));
    QCOMPARE(GetText(login.password), S("secret"));

    // A field that ends on the first byte of a Chinese character, followed by a field that starts with
    // bytes that would complete it: each decodes on its own.
    STTankMoveLog log{};
    // The first 29 bytes are 'a' with no terminator, so only the width bounds the text.
    std::memset(log.tankName, 'a', sizeof(log.tankName));
    log.tankName[29] = char(0xD6); // lead byte of 中 left alone
    std::memcpy(log.gpsId,
                "\xD0"
                "23456",
                6); // a byte that would complete it, then digits
    // The incomplete character at the end of the field is dropped, and only the 29 letters remain.
    QCOMPARE(GetText(log.tankName), QString(29, QLatin1Char('a')));
    // The trailing byte at the start of gpsId is not joined with the lead byte from tankName,
    // because each field decodes on its own.
    QVERIFY(!GetText(log.gpsId).contains(S("中")));
    QVERIFY(GetText(log.gpsId).endsWith(S("23456")));

    // A site name of exactly 20 bytes ends at byte 40.
    SiteRecord site{};
    SetText(site.siteName, S("十个汉字十个汉字十个"));
    SetText(site.manager, S("张三"));
    QCOMPARE(GetText(site.siteName), S("十个汉字十个汉字十个"));
    QCOMPARE(GetText(site.manager), S("张三"));
    // GbkByteLength counts two bytes per Chinese character and one per ASCII character, so the
    // 10-character name needs 20 bytes and "a中" needs 3.
    QCOMPARE(GbkByteLength(S("十个汉字十个汉字十个")), 20);
    QCOMPARE(GbkByteLength(S("a中")), 3);
}

void TestRecords::trimControl_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Blanks are removed only at the ends; the inner space between the Chinese words stays.
    QTest::newRow("blanks") << S("  工地 一 ") << S("工地 一");
    // Tab, 0x01, space, CR, LF and 0x1f are all stripped from the ends.
    QTest::newRow("control codes") << S("\t\x01 123456\r\n\x1f") << S("123456");
    // A text made only of such codes trims to an empty string.
    QTest::newRow("only control") << S(" \t ") << QString();
    // '!' is code 33, just above space, and is not trimmed, so codes up to 32 are the ones
    // removed.
    QTest::newRow("code 33 kept") << S("!ok!") << S("!ok!");
}

void TestRecords::trimControl()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(TrimControl(text), expected);
}

void TestRecords::loginRefusal_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<bool>("refused");
    // Only the exact lower-case marker followed by zero bytes counts as a refusal.
    QTest::newRow("!ok and zeros") << QByteArray("!ok\0\0\0\0\0\0\0", 10) << true;
    // The marker comparison is case sensitive.
    QTest::newRow("upper case is a user name") << QByteArray("!OK\0\0\0\0\0\0\0", 10) << false;
    // A longer text that merely begins with the marker is an ordinary name.
    QTest::newRow("longer text") << QByteArray("!okay\0\0\0\0\0", 10) << false;
    QTest::newRow("user name") << QByteArray("admin\0\0\0\0\0", 10) << false;
    // An all-zero name is not a refusal, so an empty reply is not treated as one.
    QTest::newRow("nothing received") << QByteArray(10, '\0') << false;
}

void TestRecords::loginRefusal()
{
    QFETCH(QByteArray, field);
    QFETCH(bool, refused);
    // The 10 bytes land in userName, which is the reply's first field at offset 0.
    const auto reply = RecordFromBytes<STLoginReply>(field);
    QCOMPARE(IsLoginRefusal(reply.userName), refused);
}

void TestRecords::gpsKeysJoin()
{
    STGpsRealtimeData gps{};
    std::memcpy(gps.gpsId, "123456", 6);
    STTankInfo tank{};
    // The tank's copy of the id has a leading blank, and GpsKey trims it, so the two records
    // match.
    std::memcpy(tank.gpsId, " 123456", 7);
    QCOMPARE(GpsKey(gps), S("123456"));
    // Both overloads must yield the same string for the records to join on it.
    QCOMPARE(GpsKey(tank), GpsKey(gps));
}

void TestRecords::statusWord_data()
{
    QTest::addColumn<double>("status");
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("locked");
    // The status double is truncated to an integer. Its low five bits give the signal and the next
    // bit the keyboard lock, so 45 is 32 + 13: locked with signal 13.
    QTest::newRow("45.0") << 45.0 << 13 << true;
    // 13.9 truncates to 13 and leaves the lock bit clear.
    QTest::newRow("13.9") << 13.9 << 13 << false;
    QTest::newRow("31") << 31.0 << 31 << false;
    // 32 sets only the lock bit, so the signal is 0.
    QTest::newRow("32") << 32.0 << 0 << true;
    // 63.99 truncates to 63 = 32 + 31.
    QTest::newRow("63.99") << 63.99 << 31 << true;
    // NaN and values outside int range give signal 0 and unlocked rather than an undefined
    // conversion.
    QTest::newRow("not a number") << std::nan("") << 0 << false;
    QTest::newRow("beyond int") << 1e300 << 0 << false;
}

void TestRecords::statusWord()
{
    QFETCH(double, status);
    QFETCH(int, signal);
    QFETCH(bool, locked);
    STGpsRealtimeData gps{};
    gps.status = status;
    QCOMPARE(SignalStrength(gps), signal);
    QCOMPARE(KeyboardLocked(gps), locked);
}

void TestRecords::voltage_data()
{
    QTest::addColumn<int>("reading");
    QTest::addColumn<QString>("text");
    // Only the low byte of the reading is used, read as signed, so 200 becomes 200 - 256 = -56.
    // The expected texts match a scale where 127 gives 10.00: -56 × 10 / 127 = -4.409, which
    // prints as -4.41.
    QTest::newRow("200 is -56") << 200 << S("-4.41");
    // 100 × 10 / 127 = 7.874, shown with two decimals as 7.87.
    QTest::newRow("100") << 100 << S("7.87");
    QTest::newRow("127") << 127 << S("10.00");
    // 128 is -128 as a signed byte, and -128 × 10 / 127 = -10.079 gives -10.08.
    QTest::newRow("128 is -128") << 128 << S("-10.08");
    // The upper bytes 0x123400 are ignored, and the low byte 0x64 is 100.
    QTest::newRow("only the low byte") << 0x12340064 << S("7.87");
    QTest::newRow("zero") << 0 << S("0.00");
}

void TestRecords::voltage()
{
    QFETCH(int, reading);
    QFETCH(QString, text);
    STGpsRealtimeData gps{};
    gps.voltage = reading;
    // VoltageText formats with exactly two decimals, so zero prints as 0.00.
    QCOMPARE(VoltageText(gps), text);
}

void TestRecords::weight_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<double>("kg");
    // The weight field holds decimal text, not a binary number.
    QTest::newRow("negative decimal") << QByteArray("-1250.5") << -1250.5;
    // Surrounding blanks are ignored before parsing.
    QTest::newRow("blank padded") << QByteArray(" 300 ") << 300.0;
    // All ten bytes are used even though there is no terminator.
    QTest::newRow("all ten bytes") << QByteArray("1234567890") << 1234567890.0;
    // Text that does not parse gives 0 rather than an error.
    QTest::newRow("not a number") << QByteArray("abc") << 0.0;
    QTest::newRow("empty") << QByteArray() << 0.0;
}

void TestRecords::weight()
{
    QFETCH(QByteArray, field);
    QFETCH(double, kg);
    STGpsRealtimeData gps{};
    // SetBytes copies raw bytes into the field, so the exact bytes under test are stored without
    // GBK conversion.
    SetBytes(gps.weight, field);
    QCOMPARE(WeightKg(gps), kg);
}

void TestRecords::dayNumberToText_data()
{
    QTest::addColumn<double>("day");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("file");
    // The integer part counts days from 1899-12-30 and the fraction is the share of a day, so 0.5
    // is noon.
    QTest::newRow("day 0") << 0.0 << S("1899-12-30 00:00:00") << S("18991230000000");
    QTest::newRow("noon") << 0.5 << S("1899-12-30 12:00:00") << S("18991230120000");
    // 45000 days after the epoch is 2023-03-15, and 0.75 of a day is 18:00.
    QTest::newRow("known date") << 45000.75 << S("2023-03-15 18:00:00") << S("20230315180000");
    QTest::newRow("one second before midnight")
        << 43831.0 + 86399.0 / 86400.0 << S("2020-01-01 23:59:59") << S("20200101235959");
    // The value falls a fraction of a second before midnight and is rounded to the nearest second,
    // which carries into the next date.
    QTest::newRow("rounds up to midnight") << 43831.9999999999 << S("2020-01-02 00:00:00") << S("20200102000000");
    // For a negative value the integer part picks the day (-1 is 1899-12-29) and the fraction's
    // magnitude gives the time (0.25 is 06:00). The fraction is not counted back from midnight.
    QTest::newRow("before the epoch") << -1.25 << S("1899-12-29 06:00:00") << S("18991229060000");
    // Invalid or out-of-range numbers give an empty string in both formats.
    QTest::newRow("not a number") << std::nan("") << QString() << QString();
    QTest::newRow("beyond year 9999") << 1e12 << QString() << QString();
}

void TestRecords::dayNumberToText()
{
    QFETCH(double, day);
    QFETCH(QString, display);
    QFETCH(QString, file);
    QCOMPARE(FormatDayNumber(day), display);
    // The file format is the same date and time with no separators: fourteen digits.
    QCOMPARE(FormatDayNumber(day, DayNumberFileFormat), file);
}

void TestRecords::dayNumberRoundTrip_data()
{
    QTest::addColumn<QDateTime>("dateTime");
    QTest::newRow("epoch") << QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    QTest::newRow("afternoon") << QDateTime(QDate(2023, 3, 15), QTime(14, 37, 59));
    QTest::newRow("last second of a year") << QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59));
    QTest::newRow("before the epoch") << QDateTime(QDate(1899, 12, 1), QTime(6, 30, 1));
}

void TestRecords::dayNumberRoundTrip()
{
    QFETCH(QDateTime, dateTime);
    // Only whole-second times are used, so converting to a day number and back returns the same
    // QDateTime.
    const double day = DateTimeToDayNumber(dateTime);
    QCOMPARE(DayNumberToDateTime(day), dateTime);
    // Formatting the day number must agree with Qt's own formatting of the original time in the
    // display format.
    QCOMPARE(FormatDayNumber(day), dateTime.toString(DayNumberDisplayFormat.toString()));
}

// Uses QCoreApplication, so the test runs without a GUI.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
