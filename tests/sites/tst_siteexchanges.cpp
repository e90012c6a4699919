// The site and tank windows' server exchanges under a peer that stalls or trickles: the window keeps
// painting with its busy sign, closing it ends the exchange at once and leaves the client's data as it
// was. Also the site creation's retry and record key, and the tank card after an instrument replacement.
#include "controls/MessageBoxes.h"
#include "controls/T360Button.h"
#include "controls/T360PictureButton.h"
#include "platform/ServerTask.h"
#include "session/Session.h"
#include "sites/SiteDeletion.h"
#include "sites/SitesFixture.h"
#include "sites/ui/SiteUi.h"
#include "sites/ui/TManageTankList.h"
#include "sites/ui/TfrmChangeInstrument.h"
#include "sites/ui/TfrmConstructionDatails.h"
#include "sites/ui/TfrmGpsDetails.h"
#include "sites/ui/TfrmMoveConstruction.h"
#include "sites/ui/TfrmNewConstruction.h"
#include "sites/ui/TfrmShowTank.h"
#include "support/ScriptedPeer.h"
#include "support/TestSupport.h"
#include "support/WireBytes.h"
#include "sync/TDataCycle.h"
#include "users/TRoleManage.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QtTest>

using namespace velktest;

namespace {
constexpr int Endless = 1 << 20; // a read that only the client's close ends

// Answers every message window with OK and every question with yes, and records what they said.
class Answers
{
public:
    // What the message windows and notices said (the Yes/No questions apart).
    QStringList shown() const
    {
        QStringList out;
        for (const TShownBox &box : m_boxes.Shown())
            if (box.Buttons != TBoxButtons::YesNo)
                out << box.Text;
        return out;
    }

private:
    TTestBoxes m_boxes;
};

// Two sites, two tanks in the first, a spare instrument under "未分配工地".
void Station(HandTree &t)
{
    t.site(1, 1001, QStringLiteral("鄞州万达工地"));
    t.site(2, 1002, QStringLiteral("海曙天一工地"));
    t.tank(QStringLiteral("100010"), QStringLiteral("1号罐"), 1001, QStringLiteral("7000"));
    t.tank(QStringLiteral("100011"), QStringLiteral("2号罐"), 1001, QStringLiteral("9000"));
    t.tank(QStringLiteral("100020"), QStringLiteral("新表"), 0, QStringLiteral("8000"));
    t.build();
}

// Everything of the client's data these windows may change: nodes (text and place) and records.
QStringList Snapshot(HandTree &t)
{
    QStringList out;
    std::function<void(QStandardItem *)> walk = [&](QStandardItem *parent) {
        for (int row = 0; row < parent->rowCount(); ++row) {
            QStandardItem *child = parent->child(row);
            const SingleNode *n = TTreeManage::NodeData(child);
            out << parent->text() + QStringLiteral(" > ") + child->text() +
                       (n && n->Site ? QStringLiteral(" @") + GetText(n->Site->siteName) : QString());
            walk(child);
        }
    };
    walk(t.model.invisibleRootItem());
    for (const SingleNode *s : t.tree->SiteCollection().Nodes()) {
        const SiteRecord &r = *s->Site;
        out << QStringLiteral("site %1 %2 %3 %4 %5 %6")
                   .arg(r.dataId)
                   .arg(r.siteId)
                   .arg(GetText(r.siteName), GetText(r.manager), GetText(r.phone))
                   .arg(double(r.createDate));
    }
    for (const QString &id : {QStringLiteral("100010"), QStringLiteral("100011"), QStringLiteral("100020")}) {
        const STTankInfo &k = *t.tree->Data().GpsServer().FindTank(id);
        out << QStringLiteral("tank %1 %2 %3 %4 %5")
                   .arg(id, GetText(k.tankName), GetText(k.materialName), GetText(k.remark))
                   .arg(qint32(k.alarmThreshold));
    }
    out << QStringLiteral("markers %1 deleted %2").arg(t.map.markers.size()).arg(t.map.deleted.size());
    return out;
}

// Runs a 5 ms timer on the GUI thread for ms milliseconds; returns the largest gap between its ticks.
// The channel's wait for a reply (TSocketClientTool::TimeoutMs): a frozen window or a close that waits
// for the exchange shows as a pause this long, whatever the machine's load.
constexpr int ExchangeWaitMs = 15000;

qint64 LargestGap(int ms, int *ticks)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, largest = 0;
    *ticks = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        largest = std::max(largest, now - last);
        last = now;
        ++*ticks;
    });
    timer.start();
    QTest::qWait(ms);
    timer.stop();
    return std::max(largest, clock.elapsed() - last);
}

// One started exchange: the window (or owner) that closing ends, and its busy sign.
struct Started
{
    QObject *owner = nullptr;
    std::function<bool()> busy;
    bool ok = false;
};

enum Exchange { SiteDetails, TankDetails, TankMove, InstrumentReplace, SiteCreate, SiteDelete };

Started Start(Exchange kind, HandTree &t)
{
    Started s;
    switch (kind) {
    case SiteDetails: {
        QStandardItem *site = t.siteNode(1001);
        auto *w = new TfrmConstructionDatails(nullptr, TTreeManage::NodeData(site), site, *t.tree);
        w->show();
        w->edtName->setText(QStringLiteral("万达新城工地"));
        w->edtManager->setText(QStringLiteral("李四"));
        s.ok = w->Save();
        s.busy = [w] { return !w->btnSave->Enabled() && w->SaveRunning(); };
        s.owner = w;
        break;
    }
    case TankDetails: {
        QStandardItem *node = t.node(QStringLiteral("100010"));
        auto *w = new TfrmGpsDetails(nullptr, TTreeManage::NodeData(node), node, *t.tree);
        w->show();
        w->edtTankName->setText(QStringLiteral("新一号罐"));
        w->memRemark->setPlainText(QStringLiteral("改过"));
        s.ok = w->Save();
        s.busy = [w] { return !w->btnSave->Enabled() && w->SaveRunning(); };
        s.owner = w;
        break;
    }
    case TankMove: {
        auto *w = new TfrmMoveConstruction(nullptr, t.node(QStringLiteral("100010")), *t.tree);
        w->show();
        w->cbTarget->setCurrentIndex(w->cbTarget->findText(QStringLiteral("海曙天一工地")));
        s.ok = w->Save();
        s.busy = [w] { return !w->btnSave->Enabled() && w->MoveRunning(); };
        s.owner = w;
        break;
    }
    case InstrumentReplace: {
        auto *w = new TfrmChangeInstrument(nullptr, t.node(QStringLiteral("100010")), *t.tree);
        w->show();
        w->edtNewGpsId->setText(QStringLiteral("100020"));
        s.ok = w->Confirm();
        s.busy = [w] { return !w->btnOk->Enabled() && w->ReplaceRunning(); };
        s.owner = w;
        break;
    }
    case SiteCreate: {
        auto *w = new TfrmNewConstruction(nullptr, *t.tree);
        w->show();
        w->edtName->setText(QStringLiteral("新建工地"));
        s.ok = w->Save();
        s.busy = [w] { return !w->btnSave->Enabled() && w->SaveRunning(); };
        s.owner = w;
        break;
    }
    case SiteDelete: {
        // The main tree owns the deletion; a plain object stands in for it.
        auto *owner = new QObject;
        auto busy = std::make_shared<bool>(false);
        s.ok = StartSiteDeletion(owner, *t.tree, t.siteNode(1001), [busy](bool on) { *busy = on; }, {}).IsValid();
        s.busy = [busy] { return *busy; };
        s.owner = owner;
        break;
    }
    }
    return s;
}
} // namespace

class TestSiteExchanges : public QObject
{
    Q_OBJECT
    enum Answer { Stalled, Trickled, Late };

private slots:
    void initTestCase()
    {
        velktest::IsolateSettings();
        LoginInfo().StationId = QStringLiteral("10001");
    }

    void neverFrozen_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("requestBytes"); // what the first request sends, code included
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("answer");
        const struct
        {
            const char *name;
            Exchange kind;
            int request;
            QByteArray reply;
        } rows[] = {
            {"site details save", SiteDetails, 2 + 176, Int32(1)},
            {"tank details save", TankDetails, 2 + 196, Int32(1)},
            {"tank move", TankMove, 2 + 8, Int32(1)},
            {"instrument replacement", InstrumentReplace, 2 + 8, Int32(1)},
            {"site creation", SiteCreate, 2 + 176, Int32(55)},
            {"site deletion", SiteDelete, 2 + 4, Int32(1)},
        };
        for (const auto &r : rows) {
            QTest::addRow("%s, stalled", r.name) << int(r.kind) << r.request << r.reply << int(Stalled);
            QTest::addRow("%s, trickled", r.name) << int(r.kind) << r.request << r.reply << int(Trickled);
            QTest::addRow("%s, late", r.name) << int(r.kind) << r.request << r.reply << int(Late);
        }
    }

    void neverFrozen()
    {
        QFETCH(int, kind);
        QFETCH(int, requestBytes);
        QFETCH(QByteArray, reply);
        QFETCH(int, answer);
        // Stalled: the request is read and nothing ever comes back. Trickled: the reply, one byte every
        // 300 ms. Either way the peer then reads until the client closes. Late: all of the reply but its
        // last byte at once, the last one 50 ms after the peer saw the close.
        QList<ScriptedPeer::Step> script{ScriptedPeer::Read(requestBytes)};
        if (answer == Trickled)
            script << ScriptedPeer::SendSlowly(reply, 300);
        if (answer == Late)
            script << ScriptedPeer::Send(reply.left(reply.size() - 1)) << ScriptedPeer::AwaitClose()
                   << ScriptedPeer::Sleep(50) << ScriptedPeer::Send(reply.right(1));
        else
            script << ScriptedPeer::Read(Endless);
        ScriptedPeer peer(script);
        QVERIFY(peer.Port() != 0);
        SetServerAddress(QStringLiteral("127.0.0.1"), peer.Port());
        HandTree t;
        Station(t);
        const QStringList before = Snapshot(t);
        Answers answers;

        Started s = Start(Exchange(kind), t);
        // Closed before the tree goes, also when a check below fails.
        std::unique_ptr<QObject> owner(s.owner);
        QVERIFY(s.ok);
        int ticks = 0;
        const qint64 gap = LargestGap(400, &ticks);
        // A GUI thread that waited on the exchange would stand still until its time-out.
        QVERIFY2(gap < ExchangeWaitMs / 3, qPrintable(QStringLiteral("largest GUI gap %1 ms").arg(gap)));
        QVERIFY(ticks >= 4); // it kept ticking (a loaded machine merges 5 ms ticks)
        QCOMPARE(peer.Accepted(), 1);
        QVERIFY(s.busy());
        QCOMPARE(ServerTasks::Running(), 1);

        QElapsedTimer closing;
        closing.start();
        owner.reset();
        QVERIFY(ServerTasks::WaitAll(ExchangeWaitMs / 3));
        QVERIFY2(closing.elapsed() < ExchangeWaitMs / 3, qPrintable(QString::number(closing.elapsed())));
        QVERIFY(peer.WaitFinished(1, 2000)); // the peer saw the connection close
        // Whatever still arrives is not applied.
        QTest::qWait(100);
        QCOMPARE(Snapshot(t), before);
        QVERIFY(answers.shown().isEmpty() || Exchange(kind) == TankDetails); // only the question, if any
    }

    // While the tank-move window holds the tree still, a tick sends the heartbeats (no download), so the
    // server keeps the session.
    void heartbeatsWhileTreeHeld()
    {
        LoginInfo().LoginNumber = 4711;
        ScriptedPeer peer({ScriptedPeer::Expect(Code(9847) + Int32(4711)), ScriptedPeer::Send("ok")});
        const QString host = QStringLiteral("127.0.0.1");
        QStandardItemModel model;
        auto data = std::make_shared<TStationData>(host, peer.Port(), QStringLiteral("127.0.0.1:1"),
                                                   TServerSettings().MapServiceKey);
        TStationModel station;
        TTreeManage tree(&model, *data, station);
        TDataCycle cycle(data, tree);
        // Before the first load a tick does nothing.
        QSignalSpy beats(&cycle, &TDataCycle::HeartbeatStarted);
        cycle.tmrScanGpsTimer();
        QCOMPARE(beats.count(), 0);
        // Loaded (the scan timer runs), then held by the window.
        cycle.ScanTimer().start();
        cycle.SetDataReady(false);
        const int tick = Session().TickCount;
        cycle.tmrScanGpsTimer();
        QCOMPARE(beats.count(), 1);
        QVERIFY(!cycle.DownloadRunning());
        QCOMPARE(int(Session().TickCount), tick);
        QVERIFY(peer.WaitFinished(2, 5000)); // one heartbeat on each channel
        QVERIFY(peer.Failures().isEmpty());
        cycle.ScanTimer().stop();
    }

    // A retry after "创建工地失败!" goes to the server again, and the new node carries the record key the
    // server's site list gives it.
    void siteCreationRetry()
    {
        SiteRecord other{};
        other.dataId = 1;
        other.siteId = 1001;
        SetText(other.siteName, QStringLiteral("鄞州万达工地"));
        SiteRecord created{};
        created.dataId = 77;
        created.siteId = 55;
        SetText(created.siteName, QStringLiteral("新建工地"));
        ScriptedPeer peer(
            {ScriptedPeer::Read(2 + 176), ScriptedPeer::Send(Int32(-1)), ScriptedPeer::Read(2 + 176),
             ScriptedPeer::Send(Int32(55)), ScriptedPeer::Expect(Code(9840) + Id10(QStringLiteral("10001"))),
             ScriptedPeer::Send(Int32(2) + Bytes(other)), ScriptedPeer::Expect("ok"),
             ScriptedPeer::Send(Bytes(created)), ScriptedPeer::Expect("ok"), ScriptedPeer::Read(Endless)});
        SetServerAddress(QStringLiteral("127.0.0.1"), peer.Port());
        HandTree t;
        Station(t);
        Answers answers;
        TfrmNewConstruction w(nullptr, *t.tree);
        w.show();
        w.edtName->setText(QStringLiteral("新建工地"));
        QSignalSpy finished(&w, &TfrmNewConstruction::SaveFinished);
        QVERIFY(w.Save());
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.last().first().toBool(), false);
        QCOMPARE(answers.shown(), QStringList{QStringLiteral("创建工地失败!")});
        QVERIFY(!t.tree->SiteNodes().count(55));

        QVERIFY(w.Save());
        QTRY_COMPARE(finished.count(), 2);
        QCOMPARE(answers.shown(), QStringList{QStringLiteral("创建工地失败!")}); // not "工地名已存在"
        QCOMPARE(finished.last().first().toBool(), true);
        QVERIFY(t.tree->SiteNodes().count(55));
        const SingleNode *n = TTreeManage::NodeData(t.tree->SiteNodes().at(55));
        QCOMPARE(n->Site->dataId, 77);
        QCOMPARE(t.tree->SiteNodes().at(55)->text(), QStringLiteral("新建工地[0]"));
        QVERIFY(peer.Failures().isEmpty());
        // Created now: the same name again is a duplicate.
        QVERIFY(!w.Save());
        QCOMPARE(answers.shown().last(), QStringLiteral("工地名已存在,不能重复创建!"));
    }

    // The server created the site but its list does not show it: no node under a made-up key, so no
    // deletion can send the wrong one; the site comes with the next download.
    void siteCreationUnknownKey()
    {
        ScriptedPeer peer({ScriptedPeer::Read(2 + 176), ScriptedPeer::Send(Int32(55)), ScriptedPeer::Read(2 + 10),
                           ScriptedPeer::Send(Int32(0)), ScriptedPeer::Read(Endless)});
        SetServerAddress(QStringLiteral("127.0.0.1"), peer.Port());
        HandTree t;
        Station(t);
        Answers answers;
        const int sites = t.tree->SiteCollection().Size();
        TfrmNewConstruction w(nullptr, *t.tree);
        w.show();
        w.edtName->setText(QStringLiteral("新建工地"));
        QSignalSpy finished(&w, &TfrmNewConstruction::SaveFinished);
        QVERIFY(w.Save());
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(finished.first().first().toBool());
        QVERIFY(answers.shown().isEmpty());
        QVERIFY(!t.tree->SiteNodes().count(55));
        QCOMPARE(t.tree->SiteCollection().Size(), sites);
        QVERIFY(!t.tree->SiteCollection().Find(55));

        // A site record without its key is refused for deletion, before anything is sent.
        SiteRecord unknown{};
        unknown.siteId = 55;
        SingleNode site;
        site.Kind = SiteNodeKind;
        site.Site = &unknown;
        QVERIFY(!SiteDeletionRefusal(&site).isEmpty());
        unknown.dataId = 77;
        QVERIFY(SiteDeletionRefusal(&site).isEmpty());
    }

    // "换表" from the tank panel: the card follows the instrument that now stands in the site, and the
    // old one goes to "未分配工地" as soon as either request was accepted.
    void replacementOutcomes_data()
    {
        QTest::addColumn<qint32>("move");    // 9828's reply
        QTest::addColumn<qint32>("replace"); // 9837's reply
        QTest::addColumn<bool>("swapped");   // new instrument in the site, old one unassigned
        QTest::addColumn<QString>("newText");
        QTest::newRow("both accepted") << 1 << 1 << true << QStringLiteral("1号罐(8000kg)");
        QTest::newRow("move only") << 1 << 0 << true << QStringLiteral("新表(8000kg)");
        QTest::newRow("takeover only") << 0 << 1 << true << QStringLiteral("1号罐(8000kg)");
        QTest::newRow("both refused") << 0 << 0 << false << QStringLiteral("新表(8000kg)");
    }

    void replacementOutcomes()
    {
        QFETCH(qint32, move);
        QFETCH(qint32, replace);
        QFETCH(bool, swapped);
        QFETCH(QString, newText);
        ScriptedPeer peer({ScriptedPeer::Expect(Code(9828) + Int32(100020) + Int32(1001)),
                           ScriptedPeer::Send(Int32(move)),
                           ScriptedPeer::Expect(Code(9837) + Int32(100020) + Int32(100010)),
                           ScriptedPeer::Send(Int32(replace)), ScriptedPeer::Read(Endless)});
        SetServerAddress(QStringLiteral("127.0.0.1"), peer.Port());
        HandTree t;
        Station(t);
        TRoleManage &roles = RoleManage();
        roles.Clear();
        STRoleManage role{};
        role.roleNumber = 1;
        SetText(role.permissions, QStringLiteral("104,110"));
        roles.AddRole(role);
        roles.SetCurrentRole(1);
        Answers answers;
        QStandardItem *oldNode = t.node(QStringLiteral("100010"));
        QStandardItem *newNode = t.node(QStringLiteral("100020"));
        QStandardItem *site = t.siteNode(1001);

        QWidget mapArea;
        mapArea.resize(1300, 900);
        TfrmShowTank panel(&mapArea, site, *t.tree);
        panel.LoadCards();
        QStringList commanded;
        panel.Windows().Instrument = [&](QWidget *, int, const QString &gps, const QString &) { commanded << gps; };
        panel.Windows().ChangeInstrument = [&](QWidget *, QStandardItem *node) {
            TfrmChangeInstrument window(nullptr, node, *t.tree);
            window.show();
            window.edtNewGpsId->setText(QStringLiteral("100020"));
            QSignalSpy finished(&window, &TfrmChangeInstrument::ReplaceFinished);
            if (!window.Confirm() || !finished.wait(5000))
                return QString();
            return window.NewGpsId();
        };
        T360PictureButton *card = panel.CardList()->Cards().first();
        QCOMPARE(card->Node(), static_cast<void *>(oldNode));
        panel.CardAction(card, T360PictureButton::RegionChangeInstrument);
        QVERIFY(peer.Failures().isEmpty());

        QCOMPARE(oldNode->parent(), swapped ? t.tree->UnassignedNode() : site);
        QCOMPARE(newNode->parent(), swapped ? site : t.tree->UnassignedNode());
        QCOMPARE(newNode->text(), newText);
        QCOMPARE(site->text(), QStringLiteral("鄞州万达工地[2]"));
        QCOMPARE(t.tree->UnassignedNode()->text(), QStringLiteral("未分配工地[1]"));
        // The card's commands go to the instrument that stands in the site now.
        QCOMPARE(card->Node(), static_cast<void *>(swapped ? newNode : oldNode));
        QCOMPARE(panel.CardList()->Values(card).GpsNumber,
                 swapped ? QStringLiteral("100020") : QStringLiteral("100010"));
        panel.CardAction(card, T360PictureButton::RegionCalibrate);
        QCOMPARE(commanded, QStringList{swapped ? QStringLiteral("100020") : QStringLiteral("100010")});
    }
};

QTEST_MAIN(TestSiteExchanges)
#include "tst_siteexchanges.moc"
