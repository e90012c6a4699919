// The windows of users, station information, alarms and devices against a peer that stalls or trickles:
// the window keeps painting with its busy sign shown, closing it ends the exchange at once (the peer sees
// the connection close, no worker is left), and nothing of a late reply reaches the client's data.
#include "alarms/AlarmTestSupport.h"
#include "alarms/ui/TframeWarmMessageList.h"
#include "alarms/ui/TfrmQueryWarnMessage.h"
#include "alarms/ui/TfrmWarnMessage.h"
#include "controls/MessageBoxes.h"
#include "controls/T360Button.h"
#include "devices/ui/TfrmDeviceManage.h"
#include "net/ServerAddress.h"
#include "net/WireText.h"
#include "platform/ServerTask.h"
#include "session/Session.h"
#include "support/ScriptedPeer.h"
#include "support/TestSupport.h"
#include "support/WireBytes.h"
#include "users/TRoleManage.h"
#include "users/ui/TfrmStationInfo.h"
#include "users/ui/TfrmUserManage.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>
#include <optional>

using namespace velktest;

namespace {
const QString Station = QStringLiteral("10001");
// The channel's wait for a reply (TSocketClientTool::TimeoutMs): a frozen window or a close that waits
// for the exchange shows as a pause this long, whatever the machine's load.
constexpr int ExchangeWaitMs = 15000;
std::optional<TTestBoxes> g_boxes; // message windows and notices, in order

// Stands in for the main window: counts the app messages it gets.
class MessageSink : public QObject
{
public:
    int seen = 0;
    bool event(QEvent *e) override
    {
        if (dynamic_cast<AppMessageEvent *>(e)) {
            ++seen;
            return true;
        }
        return QObject::event(e);
    }
};

STLoginUser User(qint32 dataId, const QString &userId, const QString &name, qint32 role)
{
    STLoginUser u{};
    u.dataId = dataId;
    SetText(u.userId, userId);
    SetText(u.userName, name);
    SetText(u.password, QStringLiteral("pw"));
    u.roleNumber = role;
    SetText(u.stationId, Station);
    return u;
}

QList<ScriptedPeer::Step> UserLoad()
{
    return {ScriptedPeer::Read(12), ScriptedPeer::Send(Int32(2)), ScriptedPeer::Read(12),
            ScriptedPeer::Send(Bytes(User(1, QStringLiteral("101"), QStringLiteral("admin"), 0)) +
                               Bytes(User(2, QStringLiteral("102"), QStringLiteral("oper"), 1)))};
}

STStationInfo StationRecord()
{
    STStationInfo r{};
    SetText(r.stationId, Station);
    SetText(r.stationName, QStringLiteral("宁波砂浆站"));
    SetText(r.city, QStringLiteral("宁波"));
    return r;
}

STWarnMessageServer HistoryRecord()
{
    STWarnMessageServer r{};
    r.recordId = 9;
    r.kind = 3;
    SetText(r.gpsId, QStringLiteral("8001"));
    return r;
}

// One window with one exchange under way, and what it needs around it.
struct TOpened
{
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TManagerFixture> alarms;
    std::unique_ptr<ScriptedPeer> firstPeer; // a window that makes a fresh connection per exchange
    std::unique_ptr<QWidget> window;
    std::function<bool()> busySign; // the window shows that it waits
};

struct TCase
{
    const char *name;
    QList<ScriptedPeer::Step> before; // what the peer answers first, on the same connection
    int request;                      // bytes of the request the peer then reads and leaves unanswered
    QByteArray reply;                 // the answer it trickles instead of stalling
    std::function<void(TOpened &, quint16 port)> open;
};

void WaitUntil(const std::function<bool()> &condition)
{
    QTRY_VERIFY_WITH_TIMEOUT(condition(), 10000);
}

TfrmUserManage *OpenUsers(TOpened &o)
{
    auto *w = new TfrmUserManage(nullptr);
    o.window.reset(w);
    o.busySign = [w] { return w->Busy() && !w->btnSave->Enabled() && !w->btnRefresh->Enabled(); };
    w->show();
    return w;
}

QList<TCase> Cases()
{
    QList<TCase> cases;
    cases << TCase{"user list", {}, 12, Int32(0), [](TOpened &o, quint16) { OpenUsers(o); }};
    cases << TCase{"user save", UserLoad(), 2 + 176, "ok", [](TOpened &o, quint16) {
                       TfrmUserManage *w = OpenUsers(o);
                       WaitUntil([w] { return !w->Busy(); });
                       w->edtUserID->setText(QStringLiteral("201"));
                       w->edtUserName->setText(QStringLiteral("new"));
                       w->edtPassword->setText(QStringLiteral("pw"));
                       w->cbbRole->setCurrentIndex(1);
                       w->btnSaveClick();
                   }};
    cases << TCase{"user delete", UserLoad(), 2 + 4, "ok", [](TOpened &o, quint16) {
                       TfrmUserManage *w = OpenUsers(o);
                       WaitUntil([w] { return !w->Busy(); });
                       w->lvUserClick(1);
                       w->btnDeleteClick();
                   }};
    cases << TCase{"role check", UserLoad(), 2 + 10 + 4, "OK", [](TOpened &o, quint16) {
                       TfrmUserManage *w = OpenUsers(o);
                       WaitUntil([w] { return !w->Busy(); });
                       w->cbbRole->setCurrentIndex(2);
                       w->cbbRoleChange();
                   }};
    const STStationInfo station = StationRecord();
    cases << TCase{"station read", {}, 12, Bytes(station), [](TOpened &o, quint16) {
                       auto *w = new TfrmStationInfo(nullptr);
                       o.window.reset(w);
                       o.busySign = [w] { return w->Busy() && !w->btnOk->Enabled(); };
                       w->show();
                   }};
    cases << TCase{"station save",
                   {ScriptedPeer::Read(12), ScriptedPeer::Send(Bytes(station))},
                   2 + 10 + 256,
                   "ok",
                   [](TOpened &o, quint16) {
                       auto *w = new TfrmStationInfo(nullptr);
                       o.window.reset(w);
                       o.busySign = [w] { return w->Busy() && !w->btnOk->Enabled(); };
                       w->show();
                       WaitUntil([w] { return w->ReadSucceeded() && !w->Busy(); });
                       w->edtStationName->setText(QStringLiteral("北仑砂浆站"));
                       w->edtCity->setText(QStringLiteral("舟山"));
                       w->btnOkClick();
                   }};
    const QByteArray history = Int32(1) + Bytes(HistoryRecord());
    cases << TCase{"alarm history query", {}, 2 + 10 + 16, history, [](TOpened &o, quint16) {
                       auto *w = new TfrmQueryWarnMessage(nullptr);
                       o.window.reset(w);
                       o.busySign = [w] { return w->Busy() && !w->btnQuery->Enabled() && !w->btnDelete->Enabled(); };
                       w->show();
                   }};
    cases << TCase{"alarm history delete", {}, 2 + 10 + 16, Int32(1), [history](TOpened &o, quint16 port) {
                       // The rows come from a first peer; the delete makes a fresh connection to the second.
                       o.firstPeer = std::make_unique<ScriptedPeer>(QList<ScriptedPeer::Step>{
                           ScriptedPeer::Read(28), ScriptedPeer::Send(history), ScriptedPeer::Read(2)});
                       SetServerAddress(QStringLiteral("127.0.0.1"), o.firstPeer->Port(), ScriptedPeer::UnusedPort());
                       auto *w = new TfrmQueryWarnMessage(nullptr);
                       o.window.reset(w);
                       o.busySign = [w] { return w->Busy() && !w->btnDelete->Enabled(); };
                       w->show();
                       WaitUntil([w] { return !w->Busy() && w->lvWarn->rowCount() == 1; });
                       SetServerAddress(QStringLiteral("127.0.0.1"), port, ScriptedPeer::UnusedPort());
                       w->btnDeleteClick();
                   }};
    auto openAlarms = [](TOpened &o) {
        o.dir = std::make_unique<QTemporaryDir>();
        o.alarms = std::make_unique<TManagerFixture>(o.dir->filePath(QStringLiteral("w.cache")));
        o.alarms->offer(3, QStringLiteral("9001"));
        o.alarms->offer(3, QStringLiteral("9002"));
        o.alarms->receiver.take();
        auto *w = new TfrmWarnMessage(nullptr, o.alarms->manager.get());
        o.window.reset(w);
        o.busySign = [w] { return w->Frame()->Busy() && !w->btnIgnoreAll->Enabled(); };
        w->show();
        return w;
    };
    cases << TCase{"alarm ignore", {}, 2 + 80, "ok", [openAlarms](TOpened &o, quint16) {
                       openAlarms(o)->Frame()->DoWith(1, QStringLiteral("9002"));
                       o.alarms->receiver.take(); // the manager's own count for the handled alarm
                   }};
    cases << TCase{"alarm ignore all", {}, 2 + 80, "ok", [openAlarms](TOpened &o, quint16) {
                       openAlarms(o)->Frame()->IgnoreAll();
                       o.alarms->receiver.take();
                   }};
    STGetTankMoveData move{};
    SetText(move.gpsId, QStringLiteral("100001"));
    cases << TCase{"tank move search", {}, 2 + 70, Int32(1) + Bytes(move), [](TOpened &o, quint16) {
                       auto *w = new TfrmDeviceManage(nullptr);
                       o.window.reset(w);
                       o.busySign = [w] { return w->Searching() && !w->btnFind->Enabled(); };
                       w->show();
                       w->edtGpsId->setText(QStringLiteral("100001"));
                       w->btnFindClick();
                   }};
    return cases;
}

int BeforeBytes(const QList<ScriptedPeer::Step> &steps)
{
    int n = 0;
    for (const ScriptedPeer::Step &s : steps)
        n += s.kind == ScriptedPeer::Step::Read || s.kind == ScriptedPeer::Step::Expect ? s.count : 0;
    return n;
}
} // namespace

class TestWindowExchanges : public QObject
{
    Q_OBJECT
    MessageSink m_sink;
    // How the peer answers: not at all, one byte at a time without the last, or whole after the close.
    enum Reply { Stalled, Trickled, Late };

private slots:
    void initTestCase()
    {
        velktest::IsolateSettings();
        g_boxes.emplace();
        SetMainWindowHandle(&m_sink);
    }
    void cleanupTestCase()
    {
        g_boxes.reset();
        SetMainWindowHandle(nullptr);
    }
    void init()
    {
        g_boxes->Clear();
        m_sink.seen = 0;
        LoginInfo().StationId = Station;
        LoginInfo().UserName = QStringLiteral("admin");
        Session().StationName = QStringLiteral("宁波砂浆站");
        Session().StationCity = QStringLiteral("宁波");
        RoleManage().Clear();
        RoleManage().AddDefaultRoles(Station);
        RoleManage().SetCurrentRole(0);
    }

    void neverFrozen_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("reply");
        const QList<TCase> cases = Cases();
        for (int i = 0; i < cases.size(); ++i) {
            QTest::addRow("%s, stalled", cases[i].name) << i << int(Stalled);
            QTest::addRow("%s, trickled", cases[i].name) << i << int(Trickled);
            QTest::addRow("%s, late", cases[i].name) << i << int(Late);
        }
    }

    void neverFrozen()
    {
        QFETCH(int, index);
        QFETCH(int, reply);
        const TCase c = Cases().at(index);
        QList<ScriptedPeer::Step> script = c.before;
        script << ScriptedPeer::Read(c.request);
        // A trickle never completes the answer: the window has to be closed while it still waits.
        if (reply == Trickled)
            script << ScriptedPeer::SendSlowly(c.reply.left(c.reply.size() - 1), 200);
        if (reply == Late) {
            // All but the last byte at once; the last one 50 ms after the peer saw the close.
            script << ScriptedPeer::Send(c.reply.left(c.reply.size() - 1)) << ScriptedPeer::AwaitClose()
                   << ScriptedPeer::Sleep(50) << ScriptedPeer::Send(c.reply.right(1));
        } else {
            script << ScriptedPeer::Read(1); // silent; ends when the client closes
        }
        ScriptedPeer peer(script);
        SetServerAddress(QStringLiteral("127.0.0.1"), peer.Port(), ScriptedPeer::UnusedPort());

        TOpened o;
        c.open(o, peer.Port());
        QVERIFY(!QTest::currentTestFailed());
        QTRY_VERIFY_WITH_TIMEOUT(peer.Received().size() >= BeforeBytes(c.before) + c.request, 10000);
        const int saidBefore = int(g_boxes->Texts().size());

        // The window paints on: a 5 ms timer of the GUI thread keeps its rhythm while the exchange waits.
        QElapsedTimer gap;
        qint64 longest = 0;
        int ticks = 0;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        connect(&timer, &QTimer::timeout, this, [&] {
            longest = qMax(longest, gap.restart());
            ++ticks;
        });
        gap.start();
        timer.start(5);
        QTest::qWait(600);
        timer.stop();
        // A GUI thread that waited on the exchange would stand still until its time-out.
        QVERIFY2(longest < ExchangeWaitMs / 3, qPrintable(QStringLiteral("longest gap %1 ms").arg(longest)));
        QVERIFY2(ticks >= 4, qPrintable(QStringLiteral("%1 ticks").arg(ticks))); // a loaded machine merges ticks
        QVERIFY(o.busySign());

        // Closing ends it at once: no worker left, the peer sees the connection close.
        QElapsedTimer clock;
        clock.start();
        o.window.reset();
        QVERIFY(ServerTasks::WaitAll(ExchangeWaitMs / 3));
        QVERIFY2(clock.elapsed() < ExchangeWaitMs / 3, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(peer.WaitFinished(1, 2000));

        // Nothing of it reaches the client's data, not even later.
        QTest::qWait(250);
        QCOMPARE(g_boxes->Texts().mid(saidBefore), QStringList{});
        QCOMPARE(m_sink.seen, 0);
        QCOMPARE(Session().StationName, QStringLiteral("宁波砂浆站"));
        QCOMPARE(Session().StationCity, QStringLiteral("宁波"));
        if (o.alarms)
            QCOMPARE(o.alarms->receiver.take(), QList<qint64>{}); // no count for rows never reported
    }
};

QTEST_MAIN(TestWindowExchanges)
#include "tst_windowexchanges.moc"
