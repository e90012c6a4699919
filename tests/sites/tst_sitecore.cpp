// The figures and rules of the site and tank windows, without a server: card places and panel sizes,
// state words, card values, byte limits, texts, the tank search and what an accepted save does to the
// client's records and the map.
#include "net/DayNumber.h"
#include "sites/SiteDetails.h"
#include "sites/SiteLimits.h"
#include "sites/SitesFixture.h"
#include "sites/TankDetails.h"
#include "sites/TankSearch.h"
#include "tree/TManageTankListUnit.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
// Repeats one Chinese character count times; each counts as two bytes in the length rules, so
// Chinese(10) is 20 bytes.
QString Chinese(int count)
{
    return QString(count, QChar(u'罐'));
}
} // namespace

// Each slot with a _data partner runs once per row added there.
class TestSiteCore : public QObject
{
    Q_OBJECT
private slots:
    void cardPlace_data();
    void cardPlace();
    void panelSize_data();
    void panelSize();
    void stateWord_data();
    void stateWord();
    void cardValues_data();
    void cardValues();
    void byteRules_data();
    void byteRules();
    void wholeNumber_data();
    void wholeNumber();
    void renamedSiteText_data();
    void renamedSiteText();
    void serviceText_data();
    void serviceText();
    void detailsTexts();
    void siteRenameRepublishesMarkers();
    void tankSaveUpdatesClientCopy_data();
    void tankSaveUpdatesClientCopy();
    void searchInTreeOrder();
};

void TestSiteCore::cardPlace_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QRect>("place");
    // Cards sit five to a row, 220 apart across and 210 down from (20, 50): index 4 is 20 + 4×220
    // = 900, index 12 is row 2, column 2, at (460, 470).
    QTest::newRow("first") << 0 << QRect(20, 50, 200, 200);
    QTest::newRow("end of row") << 4 << QRect(900, 50, 200, 200);
    QTest::newRow("second row") << 5 << QRect(20, 260, 200, 200);
    QTest::newRow("third row") << 12 << QRect(460, 470, 200, 200);
}

void TestSiteCore::cardPlace()
{
    QFETCH(int, index);
    QFETCH(QRect, place);
    QCOMPARE(TankCardPlace(index), place);
}

void TestSiteCore::panelSize_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("height");
    // Height goes by rows: 0 to 5 cards take one row's 260, 6 to 10 take 480 and 11 to 15 take
    // 720; no tanks still gets one row.
    QTest::newRow("none") << 0 << 260;
    QTest::newRow("one") << 1 << 260;
    QTest::newRow("full row") << 5 << 260;
    QTest::newRow("six") << 6 << 480;
    QTest::newRow("two full rows") << 10 << 480;
    QTest::newRow("eleven") << 11 << 720;
    QTest::newRow("three full rows") << 15 << 720;
}

void TestSiteCore::panelSize()
{
    QFETCH(int, count);
    QFETCH(int, height);
    QCOMPARE(TankPanelHeight(count), height);
    // Centred, halves rounded toward zero, also when the parent is the smaller one.
    QCOMPARE(TankPanelTopLeft(QSize(1200, 901), QSize(TankPanelWidth, height)), QPoint(45, (901 - height) / 2));
    // The expected x values fit a panel width of 1109: (1200 − 1109) / 2 = 45.5 gives 45, and
    // (1000 − 1109) / 2 = −54.5 gives −54, not −55; likewise (100 − 261) / 2 gives −80.
    QCOMPARE(TankPanelTopLeft(QSize(1000, 100), QSize(TankPanelWidth, 261)), QPoint(-54, -80));
}

void TestSiteCore::stateWord_data()
{
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("word");
    // Icon numbers map to four words; the row names tell which tank state the icon stands for, yet
    // icons 2, 3 and 22 all read 在线 while 20 and 21 read 故障.
    QTest::newRow("offline middle weight reads online") << 2 << QStringLiteral("在线");
    QTest::newRow("shortage online") << 3 << QStringLiteral("在线");
    QTest::newRow("fault") << 4 << QStringLiteral("故障");
    QTest::newRow("arrears") << 5 << QStringLiteral("欠费");
    QTest::newRow("suspended") << 6 << QStringLiteral("停机");
    QTest::newRow("online band") << 12 << QStringLiteral("在线");
    QTest::newRow("offline band low") << 15 << QStringLiteral("离线");
    QTest::newRow("offline band high") << 19 << QStringLiteral("离线");
    QTest::newRow("shortage below -10000") << 20 << QStringLiteral("故障");
    QTest::newRow("offline below -80000") << 21 << QStringLiteral("故障");
    QTest::newRow("shortage near zero") << 22 << QStringLiteral("在线");
    QTest::newRow("offline near zero") << 23 << QStringLiteral("离线");
}

void TestSiteCore::stateWord()
{
    QFETCH(int, icon);
    QFETCH(QString, word);
    QCOMPARE(TankStateWord(icon), word);
}

void TestSiteCore::cardValues_data()
{
    QTest::addColumn<QString>("weight");
    QTest::addColumn<double>("status");
    QTest::addColumn<int>("voltage");
    QTest::addColumn<int>("weightKg");
    QTest::addColumn<QString>("millivolt");
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("flag");
    QTest::addColumn<QString>("voltageText");
    // Across rows the millivolt text follows the weight, one per 8000 kg (40000 gives 5.00, 8000
    // gives 1.00, −8000 gives −1.00, 12 gives 0.00), while signal and flag follow the status: 45
    // and 63 give flag 1, 13.9 gives 0.
    QTest::newRow("40000 kg, locked") << QStringLiteral("40000") << 45.0 << 127 << 40000 << QStringLiteral("5.00") << 13
                                      << 1 << QStringLiteral("10.00");
    QTest::newRow("fraction cut, unlocked")
        << QStringLiteral("12.5") << 13.9 << 200 << 12 << QStringLiteral("0.00") << 13 << 0 << QStringLiteral("-4.41");
    QTest::newRow("negative weight") << QStringLiteral("-8000") << 63.0 << 0 << -8000 << QStringLiteral("-1.00") << 31
                                     << 1 << QStringLiteral("0.00");
    // The tree reads the same text trimmed; the card must show the same weight.
    QTest::newRow("leading blanks") << QStringLiteral("  8000 ") << 13.9 << 200 << 8000 << QStringLiteral("1.00") << 13
                                    << 0 << QStringLiteral("-4.41");
}

void TestSiteCore::cardValues()
{
    QFETCH(QString, weight);
    QFETCH(double, status);
    QFETCH(int, voltage);
    // One site with one tank is enough: every checked value comes from that tank.
    HandTree t;
    t.site(1, 1001, QStringLiteral("鄞州工地"));
    t.tank(QStringLiteral("100001"), QStringLiteral("1号罐  "), 1001, weight, 10, status, voltage);
    t.build();
    // Reads the values from the client's station record for the tank, not from the tree node.
    const STTankCardValues v = TankCardValues(*t.tree->Station().Tank(QStringLiteral("100001")), 2);
    QTEST(v.WeightKg, "weightKg");
    QTEST(v.MillivoltText, "millivolt");
    QTEST(v.Signal, "signal");
    QTEST(v.Flag, "flag");
    QTEST(v.VoltageText, "voltageText");
    // The card keeps the trailing blanks, while the details texts trim them.
    QCOMPARE(v.TankName, QStringLiteral("1号罐  ")); // as stored
    QCOMPARE(v.GpsNumber, QStringLiteral("100001"));
    QCOMPARE(v.StatusText, QStringLiteral("在线"));
    // Ten seconds before Now, the age given to tank() above.
    QCOMPARE(v.TimeText, FormatDayNumber(HandTree::Now - 10 / 86400.0));
}

void TestSiteCore::byteRules_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("texts"); // name, then the others in each window's order
    QTest::addColumn<int>("refused");       // index of the first refused rule, -1 none
    QTest::addColumn<QString>("message");
    // Empty message for rows where no rule refuses.
    const QString none;
    // Tank details: each field is refused from 20 (remark 100, SIM 25) bytes on.
    QTest::newRow("tank name 9 characters")
        << u"tank"_s << QStringList{Chinese(9), u""_s, u""_s, u""_s, u""_s} << -1 << none;
    // Ten characters are 20 bytes, the first size refused, while nine (18 bytes) pass.
    QTest::newRow("tank name 10 characters") << u"tank"_s << QStringList{Chinese(10), u""_s, u""_s, u""_s, u""_s} << 0
                                             << QStringLiteral("砂浆罐名称太长,不能超过20个字符(1个汉字相当于2个字符)");
    QTest::newRow("material 19 letters") << u"tank"_s << QStringList{u""_s, QString(19, u'a'), u""_s, u""_s, u""_s}
                                         << -1 << none;
    QTest::newRow("material grade 10 characters")
        << u"tank"_s << QStringList{u""_s, u""_s, Chinese(10), u""_s, u""_s} << 2
        << QStringLiteral("规格太长,不能超过20个字符(1个汉字相当于2个字符)");
    QTest::newRow("remark 50 characters") << u"tank"_s << QStringList{u""_s, u""_s, u""_s, Chinese(50), u""_s} << 3
                                          << QStringLiteral("备注文字太长,不能超过100个字符(汉字相当于2个字符)");
    QTest::newRow("SIM 24 digits") << u"tank"_s << QStringList{u""_s, u""_s, u""_s, u""_s, QString(24, u'1')} << -1
                                   << none;
    // Digits count one byte each: 24 pass and 25 are refused.
    QTest::newRow("SIM 25 digits") << u"tank"_s << QStringList{u""_s, u""_s, u""_s, u""_s, QString(25, u'1')} << 4
                                   << QStringLiteral("物联网卡号过长,不能超过20个数字");
    // Material (index 1) and grade (index 2) are both 20 bytes; FirstTooLong reports only the
    // earlier one.
    QTest::newRow("first failing rule wins")
        << u"tank"_s << QStringList{u""_s, Chinese(10), Chinese(10), u""_s, u""_s} << 1
        << QStringLiteral("物料名称太长,不能超过20个字符(1个汉字相当于2个字符)");
    // Site creation: the name keeps a byte for its terminating zero.
    QTest::newRow("new site 9 characters") << u"new"_s << QStringList{Chinese(9), u""_s, u""_s, u""_s} << -1 << none;
    // Ten characters (20 bytes) are refused for a new site's name, as one byte is kept for the
    // zero; the manager likewise fails at 5 characters, 10 bytes.
    QTest::newRow("new site 10 characters") << u"new"_s << QStringList{Chinese(10), u""_s, u""_s, u""_s} << 0
                                            << QStringLiteral("工地名称长度不能超过20个字符!(1个汉字相当于2个字符)");
    QTest::newRow("new site manager 5 characters")
        << u"new"_s << QStringList{u"a"_s, Chinese(5), u""_s, u""_s} << 1
        << QStringLiteral("工地负责人长度不能超过10个字符!(1个汉字相当于2个字符)");
    QTest::newRow("new site phone 14 digits")
        << u"new"_s << QStringList{u"a"_s, u""_s, QString(14, u'1'), u""_s} << -1 << none;
    // Site details: a text of exactly its field's size fits.
    QTest::newRow("details name 10 characters")
        << u"details"_s << QStringList{Chinese(10), u""_s, u""_s, u""_s} << -1 << none;
    // Ten characters (20 bytes) fit in the details window, eleven (22 bytes) do not.
    QTest::newRow("details name 11 characters")
        << u"details"_s << QStringList{Chinese(11), u""_s, u""_s, u""_s} << 0
        << QStringLiteral("工地名称太长,不能超过20个字符(1个汉字相当于2个字符)");
    // Blanks around the name are not counted, so two blanks on each side plus 20 bytes still pass.
    QTest::newRow("details name blanks around")
        << u"details"_s << QStringList{u"  "_s + Chinese(10) + u"  "_s, u""_s, u""_s, u""_s} << -1 << none;
    QTest::newRow("details phone 16 digits") << u"details"_s << QStringList{u"a"_s, u""_s, QString(16, u'1'), u""_s}
                                             << 2 << QStringLiteral("电话号码太长,不能超过15个数字");
}

void TestSiteCore::byteRules()
{
    QFETCH(QString, window);
    QFETCH(QStringList, texts);
    QFETCH(int, refused);
    QFETCH(QString, message);
    QList<STByteRule> rules;
    if (window == QLatin1String("tank"))
        rules = TankDetailsRules(texts[0], texts[1], texts[2], texts[3], texts[4]);
    else if (window == QLatin1String("new"))
        rules = NewSiteRules(texts[0], texts[1], texts[2], texts[3]);
    else
        rules = SiteDetailsRules(texts[0], texts[1], texts[2], texts[3]);
    // −1 when every rule fits; otherwise the index into the window's rule list, whose order
    // matches the texts' order in each row.
    const int bad = FirstTooLong(rules);
    QCOMPARE(bad, refused);
    if (bad >= 0)
        QCOMPARE(rules.at(bad).Message, message);
}

void TestSiteCore::wholeNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << u"6000"_s << true << 6000;
    QTest::newRow("blanks") << u" 12 "_s << true << 12;
    QTest::newRow("negative") << u"-5"_s << true << -5;
    QTest::newRow("letters") << u"abc"_s << false << 0;
    // The whole trimmed text must be a number, so a fraction or trailing letters are refused, not
    // cut.
    QTest::newRow("fraction") << u"12.5"_s << false << 0;
    QTest::newRow("leading digits") << u"12kg"_s << false << 0;
    QTest::newRow("empty") << u""_s << false << 0;
    QTest::newRow("sign only") << u"-"_s << false << 0;
    // One past 2147483647, the largest 32-bit int, so it is refused rather than wrapped.
    QTest::newRow("beyond int32") << u"2147483648"_s << false << 0;
}

void TestSiteCore::wholeNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    // An empty optional means refused; the value is checked only when accepted.
    const std::optional<qint32> v = WholeNumber(text);
    QCOMPARE(v.has_value(), ok);
    if (ok)
        QTEST(int(*v), "value");
}

void TestSiteCore::renamedSiteText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("old");
    QTest::addColumn<QString>("shown");
    // The typed text replaces everything before the first '[' of the old text and is kept
    // untrimmed; with no bracket the whole old text is appended, so 新工地 and 旧工地 give 新工地旧工地.
    QTest::newRow("count kept") << u"新工地"_s << u"旧工地[3]"_s << u"新工地[3]"_s;
    QTest::newRow("typed as is") << u" 新工地"_s << u"旧工地[0]"_s << u" 新工地[0]"_s;
    QTest::newRow("no bracket: whole old text") << u"新工地"_s << u"旧工地"_s << u"新工地旧工地"_s;
    QTest::newRow("first bracket") << u"新"_s << u"a[b][2]"_s << u"新[b][2]"_s;
}

void TestSiteCore::renamedSiteText()
{
    QFETCH(QString, typed);
    QFETCH(QString, old);
    QTEST(RenamedSiteText(typed, old), "shown");
}

void TestSiteCore::serviceText_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("weight");
    QTest::addColumn<QString>("text");
    // State 1 gives the normal-service text whatever the weight; for other states a weight of
    // 6000, or one that is not whole like 12.5, reads as shortage, while 7000 leaves the state's
    // own text, empty for state 3.
    QTest::newRow("normal service wins") << 1 << u"100"_s << u"GPS正常服务"_s;
    QTest::newRow("low weight") << 4 << u"6000"_s << u"缺料报警"_s;
    QTest::newRow("weight not an integer") << 3 << u"12.5"_s << u"缺料报警"_s;
    QTest::newRow("fault") << 4 << u"7000"_s << u"设备故障"_s;
    QTest::newRow("arrears") << 5 << u"7000"_s << u"欠费停机"_s;
    QTest::newRow("disabled") << 6 << u"7000"_s << u"停用"_s;
    QTest::newRow("other") << 3 << u"7000"_s << u""_s;
}

void TestSiteCore::serviceText()
{
    QFETCH(int, state);
    QFETCH(QString, weight);
    QTEST(TankServiceText(state, weight), "text");
}

void TestSiteCore::detailsTexts()
{
    HandTree t;
    t.site(1, 1001, QStringLiteral("  鄞州工地 "));
    t.tank(QStringLiteral("100001"), QStringLiteral(" 1号罐 "), 1001, QStringLiteral("40000"), 119, 45.0, 127);
    t.tank(QStringLiteral("100002"), QString(), 0, QStringLiteral("12.5"), 120, 13.0, 200);
    t.build();
    // Built from the tree node's data at the fixed Now; tank 100001 is 119 seconds old and 100002
    // is 120.
    const STTankDetailsTexts a = MakeTankDetailsTexts(*TTreeManage::NodeData(t.node(QStringLiteral("100001"))), t.Now);
    // Millivolt text with the voltage text in brackets, the same figures as the card gives for
    // weight 40000 and voltage 127.
    QCOMPARE(a.Voltage, QStringLiteral("5.00(10.00)"));
    QCOMPARE(a.Signal, QStringLiteral("13"));
    QCOMPARE(a.Lock, QStringLiteral("已加锁"));
    // 119 seconds still counts as online while 120 seconds (tank 100002) is offline, so the cut
    // lies at two minutes.
    QCOMPARE(a.DeviceState, QStringLiteral("GPS在线")); // 1 minute 59 seconds
    // Site and tank names come out trimmed.
    QCOMPARE(a.SiteName, QStringLiteral("鄞州工地"));
    QCOMPARE(a.TankName, QStringLiteral("1号罐"));
    QCOMPARE(a.FirstOnline, QStringLiteral("未通电"));
    // The longitude is cut to ten characters; this one is exactly ten long.
    QCOMPARE(a.Lng, QStringLiteral("121.550000").left(10));
    const STTankDetailsTexts b = MakeTankDetailsTexts(*TTreeManage::NodeData(t.node(QStringLiteral("100002"))), t.Now);
    QCOMPARE(b.DeviceState, QStringLiteral("GPS离线"));
    QCOMPARE(b.Lock, QStringLiteral("未加锁"));
    QCOMPARE(b.SiteName, QString()); // no site: nothing
    // Weight 12.5 gives 0.00 and voltage 200 gives −4.41, as on the card.
    QCOMPARE(b.Voltage, QStringLiteral("0.00(-4.41)"));
}

void TestSiteCore::siteRenameRepublishesMarkers()
{
    HandTree t;
    t.site(1, 1001, QStringLiteral("鄞州工地"));
    t.site(2, 1002, QStringLiteral("海曙工地"));
    t.tank(QStringLiteral("100001"), QStringLiteral("1号罐"), 1001, QStringLiteral("30000"));
    // With no name, this tank's labels use its GPS ID.
    t.tank(QStringLiteral("100002"), QString(), 1001, QStringLiteral("500"));
    t.tank(QStringLiteral("100003"), QStringLiteral("3号罐"), 1001, QStringLiteral("7000"));
    t.tank(QStringLiteral("100004"), QStringLiteral("4号罐"), 1002, QStringLiteral("7000"));
    t.build();
    STSiteInput in;
    in.DataId = 1;
    in.SiteId = 1001;
    in.Name = QStringLiteral(" 万达工地 ");
    in.Manager = QStringLiteral("王建军");
    in.CreateDate = 45000.25;
    const SiteRecord sent = BuildSiteRecord(in);
    // Renames site 1001 in the client: the markers of its three tanks are removed and republished
    // under the new name, and tank 100004 at site 1002 is left alone.
    ApplySiteUpdate(*t.tree, t.siteNode(1001), sent);

    // Each removed label is the old site name, "</br>", the tank name or GPS ID, and the weight in
    // kg, in GPS order.
    QCOMPARE(t.map.deleted,
             (QStringList{QStringLiteral("鄞州工地</br>1号罐(30000kg)"), QStringLiteral("鄞州工地</br>100002(500kg)"),
                          QStringLiteral("鄞州工地</br>3号罐(7000kg)")}));
    QCOMPARE(t.map.markers.size(), 3);
    for (const STTankMarker &m : t.map.markers)
        QCOMPARE(GetText(m.SiteName), QStringLiteral("万达工地"));
    const SiteRecord &held = *TTreeManage::NodeData(t.siteNode(1001))->Site;
    // The name held by the node is trimmed.
    QCOMPARE(GetText(held.siteName), QStringLiteral("万达工地"));
    QCOMPARE(GetText(held.manager), QStringLiteral("王建军"));
    // Copied out first: QCOMPARE takes its arguments by reference, and a reference cannot bind to
    // a member of a packed struct.
    const double created = held.createDate; // packed field
    QCOMPARE(created, 45000.25);
}

void TestSiteCore::tankSaveUpdatesClientCopy_data()
{
    QTest::addColumn<qint32>("siteId");
    QTest::addColumn<QString>("typedName");
    QTest::addColumn<QString>("nodeText");
    QTest::addColumn<QString>("removed");
    QTest::newRow("leading blanks stored trimmed")
        << 1001 << QStringLiteral("  新罐 ") << QStringLiteral("新罐(7000kg)")
        << QStringLiteral("鄞州工地</br>1号罐(7000kg)");
    // A name of blanks only trims to empty, so the node shows the GPS ID with the weight.
    QTest::newRow("empty name shows the GPS ID") << 1001 << QStringLiteral("   ") << QStringLiteral("100001(7000kg)")
                                                 << QStringLiteral("鄞州工地</br>1号罐(7000kg)");
    // A tank with site 0 is labelled under the unassigned-site name, both in the removed label and
    // in the new marker.
    QTest::newRow("tank without site") << 0 << QStringLiteral("新罐") << QStringLiteral("新罐(7000kg)")
                                       << QStringLiteral("未分配工地</br>1号罐(7000kg)");
}

void TestSiteCore::tankSaveUpdatesClientCopy()
{
    QFETCH(qint32, siteId);
    QFETCH(QString, typedName);
    QFETCH(QString, removed);
    HandTree t;
    t.site(1, 1001, QStringLiteral("鄞州工地"));
    t.tank(QStringLiteral("100001"), QStringLiteral("1号罐"), siteId, QStringLiteral("7000"));
    t.build();
    STTankInput in;
    in.DataId = 100001;
    in.TankName = typedName;
    in.Material = QStringLiteral(" 抹灰砂浆");
    in.Remark = QStringLiteral(" 备注 ");
    in.Sim = QStringLiteral(" 1440574 ");
    in.Threshold = 5000;
    const STTankInfoUpdate request = BuildTankUpdate(in);
    // The request carries the name untouched, while remark and SIM go out trimmed.
    QCOMPARE(GetText(request.tankName), typedName); // sent as typed
    QCOMPARE(GetText(request.remark), QStringLiteral("备注"));
    QCOMPARE(GetText(request.simNumber), QStringLiteral("1440574"));

    QStandardItem *node = t.node(QStringLiteral("100001"));
    // Applies the edit to the client's copy only: the node text, the tank record and one replaced
    // map marker.
    ApplyTankUpdate(*t.tree, node, in);
    QTEST(node->text(), "nodeText");
    QCOMPARE(t.map.deleted, QStringList{removed});
    const STTankInfo &k = *TTreeManage::NodeData(node)->Tank;
    QCOMPARE(GetText(k.tankName), typedName.trimmed());
    QCOMPARE(GetText(k.materialName), QStringLiteral("抹灰砂浆"));
    QCOMPARE(GetText(k.simNumber), QStringLiteral("1440574"));
    // Copied out before comparing, like createDate in the site test.
    const qint32 threshold = k.alarmThreshold;
    QCOMPARE(threshold, 5000);
    QCOMPARE(t.map.markers.size(), 1);
    QCOMPARE(GetText(t.map.markers.first().SiteName),
             siteId ? QStringLiteral("鄞州工地") : QStringLiteral("未分配工地"));
}

void TestSiteCore::searchInTreeOrder()
{
    HandTree t;
    t.site(1, 1001, QStringLiteral("鄞州工地"));
    t.site(2, 1002, QStringLiteral("海曙工地"));
    // Tree order: site 1001 first, then 1002, then unassigned; GPS order inside a site.
    t.tank(QStringLiteral("100005"), QStringLiteral("A12"), 1002, QStringLiteral("7000"));
    t.tank(QStringLiteral("100002"), QStringLiteral("B1 "), 1001, QStringLiteral("7000"));
    t.tank(QStringLiteral("100003"), QStringLiteral("A12"), 1001, QStringLiteral("7000"));
    t.tank(QStringLiteral("100001"), QStringLiteral("C2"), 0, QStringLiteral("7000"));
    t.build();
    QStandardItem *root = t.model.invisibleRootItem();
    // Names come out site by site in tree order, by GPS ID within a site and untrimmed: 100002 and
    // 100003 of site 1001, then 100005, then the unassigned 100001.
    QCOMPARE(TankNamesInTreeOrder(root), (QStringList{u"B1 "_s, u"A12"_s, u"A12"_s, u"C2"_s}));
    QCOMPARE(NamesContaining(TankNamesInTreeOrder(root), QStringLiteral("1")),
             (QStringList{u"B1 "_s, u"A12"_s, u"A12"_s}));
    // Matching is case-sensitive, so "a" finds neither A12; an empty search finds nothing rather
    // than everything.
    QCOMPARE(NamesContaining(TankNamesInTreeOrder(root), QStringLiteral("a")), QStringList{});
    QCOMPARE(NamesContaining(TankNamesInTreeOrder(root), QString()), QStringList{});
    // The first of two equal names in tree order, every time.
    QCOMPARE(FindTankByName(root, QStringLiteral("A12")), t.node(QStringLiteral("100003")));
    // Asked again, the same node, 100003, comes back rather than the other A12 at site 1002.
    QCOMPARE(FindTankByName(root, QStringLiteral("A12")), t.node(QStringLiteral("100003")));
    // Stored blanks must match exactly.
    QCOMPARE(FindTankByName(root, QStringLiteral("B1")), nullptr);
    // "B1" finds nothing and only "B1 " finds tank 100002, so names are compared as stored.
    QCOMPARE(FindTankByName(root, QStringLiteral("B1 ")), t.node(QStringLiteral("100002")));
}

QTEST_GUILESS_MAIN(TestSiteCore)
#include "tst_sitecore.moc"
