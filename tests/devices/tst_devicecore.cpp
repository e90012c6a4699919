// The device lists as the windows build them from the station tree, the renewal filter, and the
// address read from reverse-geocoding replies.
#include "devices/DeviceRows.h"
#include "devices/DeviceTree.h"
#include "devices/ReNewRows.h"
#include "support/StationServerProcess.h"
#include "support/TestSupport.h"
#include "update/TUpdateSoftware.h"

#include <QtTest>

class TestDeviceCore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { velktest::IsolateSettings(); }

    void allTanksRowsFollowTheTree();
    void allTanksRowTexts();
    void rowTips_data();
    void rowTips();
    void moveSearchGpsId_data();
    void moveSearchGpsId();
    void moveQueryRecord();

    void reNewListTakesEveryTank();
    void reNewFilter_data();
    void reNewFilter();
    void reNewGpsIdField_data();
    void reNewGpsIdField();
    void reNewExpiringSoonestFirst();
    void reNewRowTexts();

    void addressFromStandIn();
    void addressFromRawText_data();
    void addressFromRawText();
};

namespace {
// A day number shared by the sample sites; the second site is created one day later, at Created +
// 1.
const double Created = DateTimeToDayNumber(QDateTime(QDate(2023, 6, 1), QTime(14, 0)));

// Station 宁波砂浆站 -> 东区工地 (100001, 100002), 未分配工地 (100009), 西区工地 (100003)
void BuildSample(DeviceTree &t)
{
    QStandardItem *east = t.site(QStringLiteral("东区工地"), Created);
    t.tank(east, QStringLiteral("100001"), QStringLiteral("1号罐"));
    t.tank(east, QStringLiteral("100002"), QStringLiteral("2号罐"));
    QStandardItem *spare = t.unassigned();
    t.tank(spare, QStringLiteral("100009"), QStringLiteral("9号罐"));
    QStandardItem *west = t.site(QStringLiteral("西区工地"), Created + 1);
    t.tank(west, QStringLiteral("100003"), QStringLiteral("3号罐"));
}
} // namespace

void TestDeviceCore::allTanksRowsFollowTheTree()
{
    DeviceTree t;
    BuildSample(t);
    // The station node itself carries site data here: a top-level node is never listed all the same.
    SiteRecord stationSite{};
    SetText(stationSite.siteName, QStringLiteral("顶层"));
    SingleNode stationData;
    stationData.Kind = SiteNodeKind;
    stationData.Site = &stationSite;
    t.root->setData(QVariant::fromValue(reinterpret_cast<quintptr>(&stationData)), TTreeManage::NodeDataRole);

    const TAllTanksList list = BuildAllTanksList(t.model, t.station);
    QList<int> kinds;
    QStringList names;
    // Site rows are named by SiteName and all others by TankName, so the kind-0 record contributes
    // an empty name.
    for (const STGridData &r : list.Rows) {
        kinds.append(r.Kind);
        names.append(r.Kind == SiteNodeKind ? r.SiteName : r.TankName);
    }
    // The tank under "未分配工地" keeps its place as an empty kind-0 record.
    QCOMPARE(kinds, (QList<int>{2, 3, 3, 0, 2, 3}));
    QCOMPARE(names, (QStringList{QStringLiteral("东区工地"), QStringLiteral("1号罐"), QStringLiteral("2号罐"),
                                 QString(), QStringLiteral("西区工地"), QStringLiteral("3号罐")}));
    // Traced rows: the east site (2), its two tanks (3, 3), the tank under the unassigned item
    // (0), the west site (2), its tank (3). The unassigned item itself gives no row, and the
    // station item, though it carries site data, is not counted, so SiteCount is 2.
    QCOMPARE(list.SiteCount, 2);
    QCOMPARE(AllTanksHeader(list.SiteCount), QStringLiteral("仓桶信息(工地个数:2)"));
}

void TestDeviceCore::allTanksRowTexts()
{
    DeviceTree t;
    BuildSample(t);
    const TAllTanksList list = BuildAllTanksList(t.model, t.station);
    // A site row has three texts: name, label and creation date; a tank row has eight, with an
    // empty first column, then name, GPS ID, material, grade, SIM number, move-in date and remark,
    // as DeviceTree::tank filled them in.
    QCOMPARE(AllTanksListRow(list.Rows.at(0)),
             (QStringList{QStringLiteral("东区工地"), QStringLiteral("工地创建时间:"), QStringLiteral("2023-06-01")}));
    QCOMPARE(AllTanksListRow(list.Rows.at(1)),
             (QStringList{QString(), QStringLiteral("1号罐"), QStringLiteral("100001"), QStringLiteral("干混砂浆"),
                          QStringLiteral("M10"), QStringLiteral("1440100001"), QStringLiteral("2024-03-05"),
                          QStringLiteral("备注100001")}));
    // The kind-0 record gives no texts at all.
    QVERIFY(AllTanksListRow(list.Rows.at(3)).isEmpty());
}

void TestDeviceCore::rowTips_data()
{
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("tip");
    // The tip follows the first column: a site name there gives the site tip, while an empty first
    // column takes the tank name from the second.
    QTest::newRow("site row") << QStringList{QStringLiteral("东区工地"), QStringLiteral("工地创建时间:")}
                              << QStringLiteral("工地名:东区工地");
    QTest::newRow("tank row") << QStringList{QString(), QStringLiteral("1号罐")} << QStringLiteral("砂浆罐名:1号罐");
}

void TestDeviceCore::rowTips()
{
    QFETCH(QStringList, columns);
    QFETCH(QString, tip);
    QCOMPARE(AllTanksRowTip(columns), tip);
}

void TestDeviceCore::moveSearchGpsId_data()
{
    QTest::addColumn<QString>("gpsId");
    QTest::addColumn<QString>("refusal");
    // The empty check comes before the length check, and a null result means the ID may be sent;
    // only exactly six characters pass.
    QTest::newRow("empty") << QString() << QStringLiteral("GPSID不能为空!");
    QTest::newRow("5 characters") << QStringLiteral("10000") << QStringLiteral("GPSID长度不为6!");
    QTest::newRow("7 characters") << QStringLiteral("1000011") << QStringLiteral("GPSID长度不为6!");
    QTest::newRow("6 characters") << QStringLiteral("100001") << QString();
}

void TestDeviceCore::moveSearchGpsId()
{
    QFETCH(QString, gpsId);
    QFETCH(QString, refusal);
    QCOMPARE(CheckMoveSearchGpsId(gpsId), refusal);
}

void TestDeviceCore::moveQueryRecord()
{
    const STTankMoveQuery q = MakeTankMoveQuery(QStringLiteral("100001"), QDateTime(QDate(2024, 1, 2), QTime(15, 4, 5)),
                                                QDateTime(QDate(2024, 2, 3), QTime(16, 7, 8)), QStringLiteral("10001"));
    // The record is fixed-width, each field padded with NUL bytes: GPS ID at offset 0 (20 bytes),
    // start at 20 (20), end at 40 (20) and station ID at 60 (10), the times written as yyyy-MM-dd
    // HH:mm:ss.
    const QByteArray bytes = RecordBytes(q);
    QCOMPARE(bytes.mid(0, 20), QByteArray("100001").leftJustified(20, '\0'));
    // The start counts from midnight; the end keeps its time of day.
    QCOMPARE(bytes.mid(20, 20), QByteArray("2024-01-02 00:00:00").leftJustified(20, '\0'));
    QCOMPARE(bytes.mid(40, 20), QByteArray("2024-02-03 16:07:08").leftJustified(20, '\0'));
    QCOMPARE(bytes.mid(60, 10), QByteArray("10001").leftJustified(10, '\0'));
}

void TestDeviceCore::reNewListTakesEveryTank()
{
    DeviceTree t;
    BuildSample(t);
    const TReNewList list = BuildReNewList(t.model, t.station);
    QStringList ids;
    // Rows follow the tree order, so 100009 stands between the two sites' tanks.
    for (const STReNewGridData &r : list.Rows)
        ids.append(r.GpsNumber);
    // Tanks without a site are listed here too.
    QCOMPARE(ids, (QStringList{QStringLiteral("100001"), QStringLiteral("100002"), QStringLiteral("100009"),
                               QStringLiteral("100003")}));
    // Each coordinate entry reads gpsId=lng,lat, with the values of the DeviceTree constructor's
    // fixed lookup.
    QCOMPARE(list.Coords.first(), QStringLiteral("100001=121.550000,29.870000"));
    const STReNewCoord pos = ReNewCoordOf(list.Coords, QStringLiteral("100009"));
    QCOMPARE(pos.Lng, QStringLiteral("121.550000"));
    QCOMPARE(pos.Lat, QStringLiteral("29.870000"));
    // An ID that is not in the list gives an empty coordinate.
    QVERIFY(ReNewCoordOf(list.Coords, QStringLiteral("999999")).Lng.isEmpty());
}

void TestDeviceCore::reNewFilter_data()
{
    QTest::addColumn<double>("expiryOffset"); // days from now; NaN: expiry time 0
    QTest::addColumn<qint64>("remaining");
    QTest::addColumn<QStringList>("listedUnder");
    const QString half = QStringLiteral("半年"), three = QStringLiteral("三个月"), month = QStringLiteral("一个月"),
                  d15 = QStringLiteral("15天"), expired = QStringLiteral("过期"), all = QStringLiteral("全部"),
                  soon = QStringLiteral("即将到期(30天内)");
    // Traced at now = 45000.25: RemainingDays truncates toward zero (200.3 gives 200, -0.5 gives
    // 0, -1.5 gives -1, expiry 0 gives -45000.25, so -45000). 半年 and 三个月 take 200 days but not 45;
    // 一个月 and 15天 take at least 30 or 15 days left (14.9 fails 15天); 过期 takes only a negative
    // count; 即将到期 takes time left above zero up to 30 days (30.0 in, 30.1 and -0.5 out).
    QTest::newRow("200 days") << 200.3 << qint64(200) << QStringList{half, three, month, d15, all};
    QTest::newRow("45 days") << 45.5 << qint64(45) << QStringList{month, d15, all};
    QTest::newRow("30 days exactly") << 30.0 << qint64(30) << QStringList{month, d15, all, soon};
    QTest::newRow("30.1 days") << 30.1 << qint64(30) << QStringList{month, d15, all};
    QTest::newRow("20 days") << 20.2 << qint64(20) << QStringList{d15, all, soon};
    QTest::newRow("14.9 days") << 14.9 << qint64(14) << QStringList{all, soon};
    QTest::newRow("half a day left") << 0.5 << qint64(0) << QStringList{all, soon};
    QTest::newRow("expired half a day") << -0.5 << qint64(0) << QStringList{all};
    QTest::newRow("expired 1.5 days") << -1.5 << qint64(-1) << QStringList{expired, all};
    QTest::newRow("expiry 0") << qQNaN() << qint64(-45000) << QStringList{expired, all};
}

void TestDeviceCore::reNewFilter()
{
    QFETCH(double, expiryOffset);
    QFETCH(qint64, remaining);
    QFETCH(QStringList, listedUnder);
    const double now = 45000.25;
    STReNewGridData r;
    r.GpsNumber = QStringLiteral("100001");
    r.ExpiryTime = qIsNaN(expiryOffset) ? 0 : now + expiryOffset;
    QCOMPARE(RemainingDays(r.ExpiryTime, now), remaining);
    QStringList listed;
    const QStringList items = ReNewFilterItems();
    for (int i = 0; i < items.size(); ++i)
        if (ReNewFilterAccepts(i, r, QStringLiteral("999999"), now))
            listed.append(items.at(i));
    // listed is built in item order, so the expected lists follow the order of ReNewFilterItems.
    QCOMPARE(listed, listedUnder);
}

void TestDeviceCore::reNewGpsIdField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("listed");
    QTest::newRow("preset, same unit") << QStringLiteral("100001") << true;
    QTest::newRow("other unit") << QStringLiteral("100002") << false;
    QTest::newRow("empty field") << QString() << true;
    QTest::newRow("leading blank") << QStringLiteral(" 100001") << false;
}

void TestDeviceCore::reNewGpsIdField()
{
    QFETCH(QString, field);
    QFETCH(bool, listed);
    STReNewGridData r;
    r.GpsNumber = QStringLiteral("100001");
    r.ExpiryTime = 45000 + 100;
    // NoFilter and FilterByGpsId agree on every row: an empty field or the exact ID lists the
    // tank, any other text does not, a leading blank included, so the field is compared untrimmed.
    QCOMPARE(ReNewFilterAccepts(NoFilter, r, field, 45000), listed);
    // The item that leads back to the GPS ID search after another item was chosen.
    QCOMPARE(ReNewFilterItems().at(FilterByGpsId), QStringLiteral("按GPSID查找"));
    QCOMPARE(ReNewFilterAccepts(FilterByGpsId, r, field, 45000), listed);
}

void TestDeviceCore::reNewExpiringSoonestFirst()
{
    const double now = 45000.25;
    std::vector<STReNewGridData> rows(5);
    // Offsets from now for IDs 100001 to 100005. The expiring filter keeps the three with time
    // left in (0, 30], which are 25, 3 and 0.2, drops 40 and the expired -2, and sorts by expiry:
    // 0.2 (100005), 3 (100002), 25 (100001).
    const double offsets[] = {25, 3, 40, -2, 0.2};
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].GpsNumber = QString::number(100001 + int(i));
        rows[i].ExpiryTime = now + offsets[i];
    }
    QStringList order;
    // ReNewFiltered hands back pointers into rows, which has to outlive their use.
    for (const STReNewGridData *r : ReNewFiltered(rows, FilterExpiring, QString(), now))
        order << r->GpsNumber;
    QCOMPARE(order, (QStringList{QStringLiteral("100005"), QStringLiteral("100002"), QStringLiteral("100001")}));
    // Other filters keep the list order.
    order.clear();
    for (const STReNewGridData *r : ReNewFiltered(rows, FilterAll, QString(), now))
        order << r->GpsNumber;
    QCOMPARE(order.size(), 5);
    QCOMPARE(order.first(), QStringLiteral("100001"));
}

void TestDeviceCore::reNewRowTexts()
{
    STReNewGridData r;
    r.GpsNumber = QStringLiteral("100001");
    r.TankName = QStringLiteral("1号罐");
    r.SimNumber = QStringLiteral("1440100001");
    r.PowerOnTime = DateTimeToDayNumber(QDateTime(QDate(2023, 1, 2), QTime(8, 9, 10)));
    // Power-on time is shown to the second; this row sets no expiry and its fifth column reads
    // 未通电, and the sixth, the address, is empty until a lookup fills it.
    QCOMPARE(ReNewListRow(r),
             (QStringList{QStringLiteral("100001"), QStringLiteral("1号罐"), QStringLiteral("1440100001"),
                          QStringLiteral("2023-01-02 08:09:10"), QStringLiteral("未通电"), QString()}));
    // The header puts the row count in brackets.
    QCOMPARE(ReNewHeader(3), QStringLiteral("GPS续费管理(3)"));
}

void TestDeviceCore::addressFromStandIn()
{
    // The reverse-geocoding reply comes from the server process started here, on its geo port.
    StationServerProcess server;
    QVERIFY(server.start());
    const QString url = ReverseGeocodeUrl(QStringLiteral("127.0.0.1:") + QString::number(server.geoPort()),
                                          QStringLiteral("Qm7RtXw2LpZk9VbNc4HsJd8FgYe3Ua6T"),
                                          {QStringLiteral("121.550000"), QStringLiteral("29.870000")});
    // The call takes longitude then latitude, but the location parameter of the URL puts latitude
    // first.
    QVERIFY(url.contains(QStringLiteral("location=29.870000,121.550000&")));
    bool ok = false;
    const QByteArray reply = UpdateHttpGet(url, 5000, 1 << 20, &ok);
    QVERIFY(ok);
    // The reply is JSONP: the JSON object sits inside a renderReverse( wrapper that
    // ReNewAddressFromReply has to get past.
    QVERIFY(reply.startsWith("renderReverse&&renderReverse("));

    const QString address = ReNewAddressFromReply(reply);
    // Only the shape is checked: province and city first, a district part, and the description in
    // brackets ending in a distance in metres.
    QVERIFY2(address.startsWith(QStringLiteral("浙江省宁波市")), qPrintable(address));
    QVERIFY2(address.contains(QStringLiteral("区")), qPrintable(address));
    QVERIFY2(address.endsWith(QStringLiteral("米)")), qPrintable(address));
    // The same reply made unreadable as JSON gives the same address by cutting the raw text.
    QByteArray broken = reply;
    // Doubling the comma after status makes the JSON invalid without touching any address value.
    broken.replace("\"status\":0,", "\"status\":0,,");
    QCOMPARE(ReNewAddressFromReply(broken), address);

    // A wrong key: the service's error reply has no address parts, the brackets stay.
    const QString badKeyUrl =
        ReverseGeocodeUrl(QStringLiteral("127.0.0.1:") + QString::number(server.geoPort()), QStringLiteral("wrong"),
                          {QStringLiteral("121.55"), QStringLiteral("29.87")});
    // With no address parts and no description, only the brackets remain.
    QCOMPARE(ReNewAddressFromReply(UpdateHttpGet(badKeyUrl, 5000, 1 << 20, &ok)), QStringLiteral("()"));
}

void TestDeviceCore::addressFromRawText_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("address");
    // The reply stops mid-object and ends in HTML, so only cutting the raw text can read it.
    // Traced: province, city, district, town and street are joined, town and description lose
    // their blanks, and the description goes in brackets; city_level, adcode, street_number and
    // cityCode are left out.
    QTest::newRow("cut values, description trimmed")
        << QByteArray("renderReverse&&renderReverse({\"result\":{\"addressComponent\":{\"province\":\"浙江省\","
                      "\"city\":\"宁波市\",\"city_level\":2,\"district\":\"鄞州区\",\"town\":\" 首南街道\","
                      "\"adcode\":\"330212\",\"street\":\"天童南路\",\"street_number\":\"8号\"},"
                      "\"sematic_description\":\" 南部商务区附近30米 \",\"cityCode\":180 <html>")
        << QStringLiteral("浙江省宁波市鄞州区首南街道天童南路(南部商务区附近30米)");
    // Neither an HTML page nor an empty body has any part or description, which leaves just the
    // brackets.
    QTest::newRow("an error page") << QByteArray("<html><body>502 Bad Gateway</body></html>") << QStringLiteral("()");
    QTest::newRow("empty body") << QByteArray() << QStringLiteral("()");
    // Valid JSON with only a description gives that description alone in brackets.
    QTest::newRow("JSON without the parts")
        << QByteArray("renderReverse&&renderReverse({\"status\":0,\"result\":{\"sematic_description\":\"港口\"}})")
        << QStringLiteral("(港口)");
}

void TestDeviceCore::addressFromRawText()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, address);
    QCOMPARE(ReNewAddressFromReply(reply), address);
}

QTEST_GUILESS_MAIN(TestDeviceCore)
#include "tst_devicecore.moc"
