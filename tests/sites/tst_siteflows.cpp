// Site creation, tank moves and instrument replacement against the reference server with demo data:
// what the server accepted shows in the tree, the node data and the map; what it refused changes nothing.
#include "platform/ServerTask.h"
#include "session/Session.h"
#include "sites/SitesFixture.h"
#include "sites/TInstrumentReplaceFlow.h"
#include "sites/TNewSiteFlow.h"
#include "sites/TTankMoveFlow.h"
#include "support/ScriptedPeer.h"
#include "support/TestSupport.h"
#include "support/WireBytes.h"
#include "sync/ConstructionServerUnit.h"
#include "sync/TTankInfoServer.h"

#include <QtTest>

namespace {
// Returns the first site node whose trimmed site name equals name, or nullptr when none matches.
// Each site node must carry data with a Site record, since the record is read without a check. Two
// sites may share one name, and then only one of them is returned.
QStandardItem *SiteNodeNamed(TTreeManage &tree, const QString &name)
{
    for (const auto &[id, node] : tree.SiteNodes()) {
        if (GetTrimmed(TTreeManage::NodeData(node)->Site->siteName) == name)
            return node;
    }
    return nullptr;
}

// Builds the label a node should show after a change: the trimmed site name, then the number of
// child rows in brackets. For example, a site "鄞州万达工地" with two tanks gives "鄞州万达工地[2]".
QString CountText(QStandardItem *node)
{
    const SingleNode *n = TTreeManage::NodeData(node);
    // Only a node with no data is labelled as the unassigned node.
    const QString name = n ? GetTrimmed(n->Site->siteName) : QStringLiteral("未分配工地");
    return name + QLatin1Char('[') + QString::number(node->rowCount()) + QLatin1Char(']');
}

// The three steps of a flow in a row, the exchange on this thread (the windows run it on a worker).
TTankMoveFlow::Result MoveNow(TTankMoveFlow &flow, TTankInfoServer &server, int index)
{
    // Runs a move synchronously: Prepare checks the chosen target and fills the request. Send
    // carries out the exchange, and Apply puts its answer into the tree and the map.
    TTankMoveFlow::Request request;
    const TTankMoveFlow::Result prepared = flow.Prepare(index, request);
    // A prepared result other than Moved means nothing is sent. Examples are NothingChosen for
    // index -1 and AlreadyMoved on a second move from the same flow.
    if (prepared != TTankMoveFlow::Moved)
        return prepared;
    return flow.Apply(request, TTankMoveFlow::Send(server, request));
}

TNewSiteFlow::Result SubmitNow(TNewSiteFlow &flow, TConstructionServer &server, TTreeManage &tree,
                               const STNewSiteInput &input)
{
    // Runs the same three steps for a new site. Send also receives the tree and the station id,
    // because after a lost answer it can consult the station's site list, as createSiteLostAnswer
    // shows.
    TNewSiteFlow::Request request;
    const TNewSiteFlow::Result prepared = flow.Prepare(input, request);
    // A refusal found during preparation, such as Duplicate, returns before any request reaches
    // the server.
    if (prepared != TNewSiteFlow::Created)
        return prepared;
    // The token is never cancelled here, so each exchange runs until it answers or fails.
    TaskCancel cancel;
    return flow.Apply(request, TNewSiteFlow::Send(server, tree, QStringLiteral("10001"), request, cancel));
}

TInstrumentReplaceFlow::Outcome ReplaceNow(TInstrumentReplaceFlow &flow, TTankInfoServer &server, TTreeManage &tree)
{
    // A failed Prepare returns a default Outcome and sends nothing; the tests below only call this
    // after Find has reported Ready.
    TInstrumentReplaceFlow::Request request;
    if (!flow.Prepare(request))
        return {};
    TaskCancel cancel;
    const TInstrumentReplaceFlow::Outcome out = TInstrumentReplaceFlow::Send(server, tree, request, cancel);
    // Apply receives the whole outcome, which carries two flags: whether the move was accepted and
    // whether the replacement was accepted.
    flow.Apply(out);
    return out;
}

// Where every tank node sits and which site its data names, to compare before and after.
QStringList Snapshot(TTreeManage &tree)
{
    // Produces one line per tank node in the form key|parent label|node label|site id, or "-" when
    // the node's data has no site. Comparing two snapshots shows whether any tank changed place,
    // label or site.
    QStringList out;
    for (const auto &[key, node] : tree.TankNodes()) {
        const SingleNode *n = TTreeManage::NodeData(node);
        out << QString::fromLatin1(key) + QLatin1Char('|') + node->parent()->text() + QLatin1Char('|') + node->text() +
                   QLatin1Char('|') + (n->Site ? QString::number(n->Site->siteId) : QStringLiteral("-"));
    }
    return out;
}
} // namespace

// Each test builds its own ServerTree against the one demo server that initTestCase starts, and
// reaches it through its own protocol client.
class TestSiteFlows : public QObject
{
    Q_OBJECT
    StationServerProcess m_server;

private slots:
    void initTestCase();
    void moveTargets();
    void moveToSite();
    void moveToUnassigned();
    void refusedMoveChangesNothing();
    void createSite();
    void createSiteRefusals();
    void createSiteLostAnswer_data();
    void createSiteLostAnswer();
    void replaceInstrumentChecks();
    void replaceInstrumentFindsTheSiteById();
    void replaceInstrument();
};

void TestSiteFlows::initTestCase()
{
    // The station id "10001" is the same one the flows and the site-list request use. If the demo
    // server does not start, every test in the class fails.
    velktest::IsolateSettings();
    LoginInfo().StationId = QStringLiteral("10001");
    QVERIFY(StartDemoServer(m_server));
}

void TestSiteFlows::moveTargets()
{
    // Checks the target list a move window offers, and the labels it shows for the tank's current
    // place.
    ServerTree s(m_server);
    QVERIFY(s.start());
    TTankInfoServer server(s.server.host(), s.server.protocolPort());
    // 100001 belongs to a site, 100010 to none.
    TTankMoveFlow withSite(*s.tree, s.node(QStringLiteral("100001")), QStringLiteral("10001"));
    // A tank that stands in a site is offered every site plus "未分配工地", which comes last. With
    // three sites, for example, the list would hold four entries.
    QCOMPARE(withSite.Targets().size(), qsizetype(s.tree->SiteNodes().size() + 1));
    QCOMPARE(withSite.Targets().last(), QStringLiteral("未分配工地"));
    QCOMPARE(withSite.CurrentSiteNameText(), QStringLiteral("鄞州万达工地"));
    QCOMPARE(withSite.TankNameText(), QStringLiteral("1号罐"));
    TTankMoveFlow without(*s.tree, s.node(QStringLiteral("100010")), QStringLiteral("10001"));
    // A tank already under "未分配工地" is offered only the sites, and its current site shows as "无".
    QCOMPARE(without.Targets().size(), qsizetype(s.tree->SiteNodes().size()));
    QVERIFY(!without.Targets().contains(QStringLiteral("未分配工地")));
    QCOMPARE(without.CurrentSiteIdText(), QStringLiteral("无"));
    QCOMPARE(without.CurrentSiteNameText(), QStringLiteral("无"));
    // Index -1 means nothing was chosen, so the move is refused before any exchange.
    QCOMPARE(MoveNow(without, server, -1), TTankMoveFlow::NothingChosen);
    QCOMPARE(TTankMoveFlow::RefusalText(TTankMoveFlow::NothingChosen), QStringLiteral("目标工地名称不能为空!"));
}

void TestSiteFlows::moveToSite()
{
    ServerTree s(m_server);
    QVERIFY(s.start());
    TTankInfoServer server(s.server.host(), s.server.protocolPort());
    QStandardItem *node = s.node(QStringLiteral("100001"));
    QStandardItem *oldSite = node->parent();
    const int oldCount = oldSite->rowCount();
    TTankMoveFlow flow(*s.tree, node, QStringLiteral("10001"));
    const int index = int(flow.Targets().indexOf(QStringLiteral("海曙天一工地")));
    QStandardItem *target = SiteNodeNamed(*s.tree, QStringLiteral("海曙天一工地"));
    const int targetCount = target->rowCount();

    QCOMPARE(MoveNow(flow, server, index), TTankMoveFlow::Moved);
    QCOMPARE(node->parent(), target);
    // The node is moved, not copied: the target gains one row and the old site loses one.
    QCOMPARE(target->child(target->rowCount() - 1), node);
    QCOMPARE(target->rowCount(), targetCount + 1);
    QCOMPARE(oldSite->rowCount(), oldCount - 1);
    QCOMPARE(target->text(), CountText(target));
    QCOMPARE(oldSite->text(), CountText(oldSite));
    QCOMPARE(s.data(QStringLiteral("100001"))->Site, TTreeManage::NodeData(target)->Site);
    const QString weight = s.db(QStringLiteral("SELECT weight FROM gps_units WHERE gps_id = '100001'")).toString();
    // The removed marker is named from the old site and the tank label, which includes the weight
    // the server stores for this instrument.
    QCOMPARE(s.map.deleted, QStringList{QStringLiteral("鄞州万达工地</br>1号罐(%1kg)").arg(weight)});
    QCOMPARE(GetText(s.map.markers.last().SiteName), QStringLiteral("海曙天一工地"));
    // The server holds the move and its log line.
    const qint32 targetId = TTreeManage::NodeData(target)->Site->siteId;
    QCOMPARE(s.db(QStringLiteral("SELECT site_id FROM tanks WHERE gps_id = '100001'")).toInt(), targetId);
    // The move log (9854) has no reply, so the server may store it a moment after the flow returns.
    QTRY_COMPARE(
        s.db(QStringLiteral("SELECT site_name FROM tank_moves WHERE gps_id = '100001' ORDER BY id DESC")).toString(),
        QStringLiteral("海曙天一工地"));
    // One move per opening.
    QCOMPARE(MoveNow(flow, server, 0), TTankMoveFlow::AlreadyMoved);
}

void TestSiteFlows::moveToUnassigned()
{
    ServerTree s(m_server);
    QVERIFY(s.start());
    TTankInfoServer server(s.server.host(), s.server.protocolPort());
    QStandardItem *node = s.node(QStringLiteral("100002"));
    QStandardItem *oldSite = node->parent();
    TTankMoveFlow flow(*s.tree, node, QStringLiteral("10001"));
    QCOMPARE(MoveNow(flow, server, int(flow.Targets().size()) - 1), TTankMoveFlow::Moved);
    QStandardItem *unassigned = s.tree->UnassignedNode();
    QCOMPARE(node->parent(), unassigned);
    QCOMPARE(unassigned->text(), CountText(unassigned));
    QCOMPARE(oldSite->text(), CountText(oldSite));
    // Under "未分配工地" the node data holds no site, and the server stores site id 0.
    QCOMPARE(s.data(QStringLiteral("100002"))->Site, nullptr);
    QCOMPARE(GetText(s.map.markers.last().SiteName), QStringLiteral("未分配工地"));
    QCOMPARE(s.db(QStringLiteral("SELECT site_id FROM tanks WHERE gps_id = '100002'")).toInt(), 0);
}

void TestSiteFlows::refusedMoveChangesNothing()
{
    ServerTree s(m_server);
    QVERIFY(s.start());
    // The target site disappears on the server behind the client's back, so the server refuses the move.
    QStandardItem *target = SiteNodeNamed(*s.tree, QStringLiteral("北仑港区工地"));
    // A second client deletes the site on the server, so the tree still lists it and the window
    // still offers it.
    TConstructionServer other(s.server.host(), s.server.protocolPort());
    QVERIFY(other.DeleteSiteOnServer(TTreeManage::NodeData(target)->Site->dataId) > 0);

    TTankInfoServer server(s.server.host(), s.server.protocolPort());
    QStandardItem *node = s.node(QStringLiteral("100005"));
    SiteRecord *site = s.data(QStringLiteral("100005"))->Site;
    const QStringList before = Snapshot(*s.tree);
    const QStringList siteTexts{node->parent()->text(), target->text()};
    TTankMoveFlow flow(*s.tree, node, QStringLiteral("10001"));
    QCOMPARE(MoveNow(flow, server, int(flow.Targets().indexOf(QStringLiteral("北仑港区工地")))),
             TTankMoveFlow::Refused);

    QCOMPARE(Snapshot(*s.tree), before);
    QCOMPARE(s.data(QStringLiteral("100005"))->Site, site);
    QCOMPARE((QStringList{node->parent()->text(), target->text()}), siteTexts);
    QVERIFY(s.map.deleted.isEmpty());
    QVERIFY(s.map.markers.isEmpty());
    QCOMPARE(s.db(QStringLiteral("SELECT site_id FROM tanks WHERE gps_id = '100005'")).toInt(), site->siteId);
    QCOMPARE(s.db(QStringLiteral("SELECT COUNT(*) FROM tank_moves WHERE gps_id = '100005' AND site_name = ?"),
                  {QStringLiteral("北仑港区工地")})
                 .toInt(),
             0);
    // A refusal does not use up the one move of the window.
    QCOMPARE(MoveNow(flow, server, int(flow.Targets().size()) - 1), TTankMoveFlow::Moved);
}

void TestSiteFlows::createSite()
{
    ServerTree s(m_server);
    QVERIFY(s.start());
    TConstructionServer server(s.server.host(), s.server.protocolPort());
    TNewSiteFlow flow(*s.tree, QStringLiteral("10001"));
    STNewSiteInput in;
    // The blanks around the name are trimmed: the node and the server's row both use "新建工地".
    in.Name = QStringLiteral(" 新建工地 ");
    in.Manager = QStringLiteral("张工");
    in.CreateDate = 45000.5;
    QStandardItem *root = s.tree->RootNode();
    const int rows = root->rowCount();
    QCOMPARE(SubmitNow(flow, server, *s.tree, in), TNewSiteFlow::Created);
    QStandardItem *node = flow.CreatedNode();
    QVERIFY(node);
    QCOMPARE(node->text(), QStringLiteral("新建工地[0]"));
    // The new site goes just above "未分配工地", so the unassigned node stays last under the root.
    QCOMPARE(node->row() + 1, s.tree->UnassignedNode()->row()); // directly above "未分配工地"
    QCOMPARE(root->rowCount(), rows + 1);
    QCOMPARE(TTreeManage::ImageIndex(node), 7);
    const SiteRecord &r = *TTreeManage::NodeData(node)->Site;
    // The record carries the server's own key, so details and deletion reach this site.
    QCOMPARE(r.dataId,
             s.db(QStringLiteral("SELECT data_id FROM sites WHERE name = ?"), {QStringLiteral("新建工地")}).toInt());
    QCOMPARE(r.siteId,
             s.db(QStringLiteral("SELECT site_id FROM sites WHERE name = ?"), {QStringLiteral("新建工地")}).toInt());
    QCOMPARE(GetText(r.manager), QStringLiteral("张工"));
    QCOMPARE(s.tree->SiteNodes().at(r.siteId), node);
    // A tree update does not add it a second time.
    s.tree->UpdateSites();
    QCOMPARE(root->rowCount(), rows + 1);
}

void TestSiteFlows::createSiteRefusals()
{
    ServerTree s(m_server);
    QVERIFY(s.start());
    TConstructionServer server(s.server.host(), s.server.protocolPort());
    TNewSiteFlow flow(*s.tree, QStringLiteral("10001"));
    const int sites = s.db(QStringLiteral("SELECT COUNT(*) FROM sites")).toInt();
    const int rows = s.tree->RootNode()->rowCount();

    // A known site's name with blanks around it.
    STNewSiteInput known;
    // The duplicate is found by the trimmed name, so blanks around a known name do not get past
    // the check.
    known.Name = QStringLiteral("  海曙天一工地 ");
    QCOMPARE(SubmitNow(flow, server, *s.tree, known), TNewSiteFlow::Duplicate);
    QCOMPARE(TNewSiteFlow::Refusal(TNewSiteFlow::Duplicate).Content, QStringLiteral("工地名已存在,不能重复创建!"));

    // A site the server has but this tree does not: the server answers -1 and no node appears.
    SiteRecord elsewhere{};
    SetText(elsewhere.stationId, QStringLiteral("10001"));
    SetText(elsewhere.siteName, QStringLiteral("外部工地"));
    // The site is created directly on the server, so the tree does not know it and the flow cannot
    // find a duplicate locally.
    QVERIFY(TConstructionServer(s.server.host(), s.server.protocolPort()).CreateSite(elsewhere) > 0);
    STNewSiteInput outside;
    outside.Name = QStringLiteral("外部工地");
    QCOMPARE(SubmitNow(flow, server, *s.tree, outside), TNewSiteFlow::NotConfirmed);
    QCOMPARE(flow.CreatedNode(), nullptr);
    QCOMPARE(s.tree->RootNode()->rowCount(), rows);
    // The server's -1 answer never becomes a node key.
    QVERIFY(!s.tree->SiteNodes().count(-1));
    QVERIFY(TNewSiteFlow::Refusal(TNewSiteFlow::NotConfirmed).Refused());
    // A failure is not remembered: the retry asks the server again (which refuses the name again here).
    QCOMPARE(SubmitNow(flow, server, *s.tree, outside), TNewSiteFlow::NotConfirmed);
    QVERIFY(flow.Submitted().isEmpty());
    // Only the site created directly adds a row on the server; the two refused attempts add none.
    QCOMPARE(s.db(QStringLiteral("SELECT COUNT(*) FROM sites")).toInt(), sites + 1);

    // Checks before the question.
    STNewSiteInput empty;
    QCOMPARE(TNewSiteFlow::Check(empty).Content, QStringLiteral("工地名称不能为空!"));
    STNewSiteInput blanks;
    blanks.Name = QStringLiteral("   ");
    // Check does not refuse a name made only of blanks. The question quotes the name exactly as
    // typed, blanks included.
    QVERIFY(!TNewSiteFlow::Check(blanks).Refused());
    QCOMPARE(TNewSiteFlow::Question(known), QStringLiteral("要创建[  海曙天一工地 ]工地名吗?"));
    STNewSiteInput letters;
    letters.Name = QStringLiteral("新工地");
    letters.Phone = QStringLiteral("0574-abc");
    // A phone number with letters is refused, and the reason appears in the second line of the
    // refusal.
    QCOMPARE(TNewSiteFlow::Check(letters).Second, QStringLiteral("电话号码只能填数字"));
    letters.Phone = QStringLiteral("0574-87654321");
    QVERIFY(!TNewSiteFlow::Check(letters).Refused());
}

// The answer to 9841 is lost: the server may have made the site. The station's site list decides what
// the window says, and only a list without the site lets it offer to send again.
void TestSiteFlows::createSiteLostAnswer_data()
{
    // Each row describes the answer to the create request (an explicit -1 or a closed connection)
    // and the station list the peer then sends. It also gives the result the flow must report.
    QTest::addColumn<bool>("answered"); // the server answered -1 (a refusal)
    QTest::addColumn<int>("listed");    // 2: the list has the new site, 1: only another, 0: no list
    QTest::addColumn<int>("result");
    QTest::newRow("refused") << true << 0 << int(TNewSiteFlow::NotConfirmed);
    QTest::newRow("lost, the site is listed") << false << 2 << int(TNewSiteFlow::Created);
    QTest::newRow("lost, the site is not listed") << false << 1 << int(TNewSiteFlow::NotCreated);
    QTest::newRow("lost, no list") << false << 0 << int(TNewSiteFlow::Unknown);
}

void TestSiteFlows::createSiteLostAnswer()
{
    using namespace velktest;
    QFETCH(bool, answered);
    QFETCH(int, listed);
    QFETCH(int, result);
    // Returns the bytes of one site record of station 10001 with the given keys and name, in the
    // layout the list reply uses.
    auto site = [](qint32 dataId, qint32 siteId, const QString &name) {
        SiteRecord r{};
        r.dataId = dataId;
        r.siteId = siteId;
        SetText(r.stationId, QStringLiteral("10001"));
        SetText(r.siteName, name);
        return Bytes(r);
    };
    QList<ScriptedPeer::Step> create{ScriptedPeer::Read(2 + 176)};
    // An explicit -1 is final: the peer stalls, and the flow asks for no list. So only one
    // connection is accepted.
    if (answered)
        create << ScriptedPeer::Send(Int32(-1)) << ScriptedPeer::Stall();
    else
        create << ScriptedPeer::Close();
    // After a lost answer the client opens a second connection and asks for the station's list.
    // The reply starts with the record count, and the peer then reads two bytes for each record
    // sent.
    QList<ScriptedPeer::Step> list{ScriptedPeer::Expect(Code(9840) + Id10(QStringLiteral("10001")))};
    if (listed == 0)
        list << ScriptedPeer::Close();
    else
        list << ScriptedPeer::Send(Int32(listed) + site(5, 50, QStringLiteral("其他工地")) +
                                   (listed == 2 ? site(707, 77, QStringLiteral("新建工地")) : QByteArray()))
             << ScriptedPeer::Read(2 * listed) << ScriptedPeer::Stall();
    ScriptedPeer peer(ScriptedPeer::PerConnection{}, {create, list});
    HandTree t;
    t.site(1, 1001, QStringLiteral("鄞州万达工地"));
    t.build();
    TConstructionServer server(QStringLiteral("127.0.0.1"), peer.Port());
    TNewSiteFlow flow(*t.tree, QStringLiteral("10001"));
    STNewSiteInput in;
    // The trailing blank is trimmed, so the name matches the listed "新建工地" record.
    in.Name = QStringLiteral("新建工地 ");
    QCOMPARE(int(SubmitNow(flow, server, *t.tree, in)), result);
    QVERIFY2(peer.Failures().isEmpty(), qPrintable(peer.Failures().join(QLatin1Char('\n'))));
    QCOMPARE(peer.Accepted(), answered ? 1 : 2);
    // When the listed site is found, its node carries the server's key from the list, 707, and the
    // name is recorded as submitted.
    if (result == TNewSiteFlow::Created) {
        // The listed site, under the server's own keys.
        QVERIFY(flow.CreatedNode());
        QCOMPARE(flow.CreatedNode()->text(), QStringLiteral("新建工地[0]"));
        QCOMPARE(TTreeManage::NodeData(flow.CreatedNode())->Site->dataId, 707);
        QCOMPARE(flow.Submitted(), QStringList{QStringLiteral("新建工地")});
        return;
    }
    QCOMPARE(flow.CreatedNode(), nullptr);
    QVERIFY(flow.Submitted().isEmpty());
    const STSiteRefusal said = TNewSiteFlow::Refusal(TNewSiteFlow::Result(result));
    QVERIFY(said.Refused());
    // Never "not created" while the site may exist.
    if (result == TNewSiteFlow::Unknown)
        QVERIFY(!said.Second.contains(QStringLiteral("工地未创建")));
}

void TestSiteFlows::replaceInstrumentChecks()
{
    ServerTree s(m_server);
    QVERIFY(s.start());
    TTankInfoServer server(s.server.host(), s.server.protocolPort());
    TInstrumentReplaceFlow flow(*s.tree, s.node(QStringLiteral("100011")));
    QCOMPARE(flow.OldGpsId(), QStringLiteral("100011"));
    QCOMPARE(flow.SiteName(), QStringLiteral("鄞州万达工地"));
    QCOMPARE(flow.Find(QStringLiteral("100011")), TInstrumentReplaceFlow::SameAsOld);
    QCOMPARE(flow.CheckText(TInstrumentReplaceFlow::SameAsOld, QString()),
             QStringLiteral("新仪表的GPSID和旧仪表的GPSID不能相同!"));
    // Find trims the input before it searches.
    QCOMPARE(flow.Find(QStringLiteral(" 100020 ")), TInstrumentReplaceFlow::Ready);
    // Each press searches anew.
    QCOMPARE(flow.Find(QStringLiteral("999999")), TInstrumentReplaceFlow::NotFound);
    QCOMPARE(flow.CheckText(TInstrumentReplaceFlow::NotFound, QStringLiteral("999999")),
             QStringLiteral("新仪表GPSID:999999不存在,请您核对!"));
    QCOMPARE(flow.Question(), QStringLiteral("要更换仪表100011的相关信息吗?"));
    // An instrument standing in another site is refused by name: taking it would leave that site's
    // tank without its instrument and two tanks with one name.
    QStandardItem *other = s.node(QStringLiteral("100021"));
    QVERIFY(other->parent() != s.tree->UnassignedNode());
    const QString otherSite = GetTrimmed(TTreeManage::NodeData(other->parent())->Site->siteName);
    // An instrument that stands in another site is refused, and the message names that site.
    QCOMPARE(flow.Find(QStringLiteral("100021")), TInstrumentReplaceFlow::NotUnassigned);
    QCOMPARE(flow.CheckText(TInstrumentReplaceFlow::NotUnassigned, QStringLiteral("100021")),
             QStringLiteral("新仪表GPSID:100021属于工地[") + otherSite +
                 QStringLiteral("],新仪表须来源于[未分配工地]节点下的仪表!"));
}

// Two sites may carry one name: the new instrument goes to the site the old tank stands in.
void TestSiteFlows::replaceInstrumentFindsTheSiteById()
{
    // The old tank is 2号罐 in the second of the two sites named "同名工地". The request must carry that
    // site's id, 1002, and not that of the first site with the name.
    HandTree t;
    t.site(1, 1001, QStringLiteral("同名工地"));
    t.site(2, 1002, QStringLiteral("同名工地"));
    t.tank(QStringLiteral("100001"), QStringLiteral("1号罐"), 1001, QStringLiteral("9000"));
    t.tank(QStringLiteral("100002"), QStringLiteral("2号罐"), 1002, QStringLiteral("9000"));
    t.tank(QStringLiteral("100009"), QStringLiteral("新表"), 0, QStringLiteral("9000"));
    t.build();
    TInstrumentReplaceFlow flow(*t.tree, t.node(QStringLiteral("100002")));
    QCOMPARE(flow.Find(QStringLiteral("100009")), TInstrumentReplaceFlow::Ready);
    TInstrumentReplaceFlow::Request request;
    QVERIFY(flow.Prepare(request));
    QCOMPARE(request.SiteId, 1002);
    QCOMPARE(request.OldDataId, 100002);
    QCOMPARE(request.NewDataId, 100009);

    // A site without a name is still a site.
    t.tree->ResetData();
    t.tree->AddRootNode(QStringLiteral("宁波砂浆站"));
    t.site(1, 1001, QStringLiteral("同名工地"));
    t.site(2, 1002, QStringLiteral("同名工地"));
    t.site(3, 1003, QStringLiteral("  "));
    t.tank(QStringLiteral("100003"), QStringLiteral("3号罐"), 1003, QStringLiteral("9000"));
    t.tank(QStringLiteral("100009"), QStringLiteral("新表"), 0, QStringLiteral("9000"));
    t.build();
    TInstrumentReplaceFlow blank(*t.tree, t.node(QStringLiteral("100003")));
    QCOMPARE(blank.Find(QStringLiteral("100009")), TInstrumentReplaceFlow::Ready);
    QVERIFY(blank.Prepare(request));
    QCOMPARE(request.SiteId, 1003);
}

void TestSiteFlows::replaceInstrument()
{
    ServerTree s(m_server);
    QVERIFY(s.start());
    TTankInfoServer server(s.server.host(), s.server.protocolPort());
    QStandardItem *oldNode = s.node(QStringLiteral("100021"));
    QStandardItem *newNode = s.node(QStringLiteral("100030"));
    QStandardItem *site = oldNode->parent();
    QStandardItem *unassigned = s.tree->UnassignedNode();
    QCOMPARE(newNode->parent(), unassigned);
    const int siteCount = site->rowCount();
    const int unassignedCount = unassigned->rowCount();

    TInstrumentReplaceFlow flow(*s.tree, oldNode);
    QCOMPARE(flow.Find(QStringLiteral("100030 ")), TInstrumentReplaceFlow::Ready);
    const TInstrumentReplaceFlow::Outcome out = ReplaceNow(flow, server, *s.tree);
    QVERIFY(out.Moved);
    QVERIFY(out.Replaced);
    QCOMPARE(flow.NewGpsId(), QStringLiteral("100030"));

    QCOMPARE(newNode->parent(), site);
    QCOMPARE(oldNode->parent(), unassigned);
    // One node comes in and one goes out, so both row counts, and therefore both labels, stay the
    // same.
    QCOMPARE(site->rowCount(), siteCount);
    QCOMPARE(unassigned->rowCount(), unassignedCount);
    QCOMPARE(site->text(), CountText(site));
    QCOMPARE(unassigned->text(), CountText(unassigned));
    const SingleNode *fresh = s.data(QStringLiteral("100030"));
    QCOMPARE(fresh->Site, TTreeManage::NodeData(site)->Site);
    // The new instrument takes over the old tank's name, "21号罐". Its label shows that name with
    // the new instrument's realtime weight.
    QCOMPARE(GetText(fresh->Tank->tankName), QStringLiteral("21号罐"));
    QCOMPARE(newNode->text(), QStringLiteral("21号罐(") + GetTrimmed(fresh->Realtime->weight) + QStringLiteral("kg)"));
    QCOMPARE(s.data(QStringLiteral("100021"))->Site, nullptr);
    // The new instrument's marker as it stood, under "未分配工地", is the one removed.
    QVERIFY(s.map.deleted.contains(QStringLiteral("未分配工地</br>30号罐(") + GetTrimmed(fresh->Realtime->weight) +
                                   QStringLiteral("kg)")));
    QCOMPARE(s.db(QStringLiteral("SELECT name FROM tanks WHERE gps_id = '100030'")).toString(),
             QStringLiteral("21号罐"));
    QCOMPARE(s.db(QStringLiteral("SELECT site_id FROM tanks WHERE gps_id = '100021'")).toInt(), 0);
}

// The flows are run without any window, so the test needs no GUI application.
QTEST_GUILESS_MAIN(TestSiteFlows)
#include "tst_siteflows.moc"
