// The server channel against a scripted loopback peer: time-outs, closes, write failures, reconnection
// tests and the detached sender.
#include "net/Exchange.h"
#include "net/ServerAddress.h"
#include "net/TSocketClientTool.h"
#include "platform/AppMessages.h"
#include "platform/Log.h"
#include "support/ScriptedPeer.h"

#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <memory>
#include <thread>

namespace {
// One recorded custom message: its Qt event type and the two parameters that AppMessageEvent
// carries.
struct Message
{
    int type;
    qint64 wParam;
    qint64 lParam;
};

// Stands in for the main window and the login window: records every custom message.
class MessageRecorder : public QObject
{
public:
    // Every AppMessageEvent delivered to this object, in arrival order; tests count these to show
    // that a failure was reported exactly once, or not at all.
    QList<Message> messages;
    // Keeps arrival order and filters by event type, so a test can check one kind of notice while
    // other kinds are ignored.
    QList<Message> OfType(int type) const
    {
        QList<Message> out;
        for (const Message &m : messages) {
            if (m.type == type)
                out << m;
        }
        return out;
    }

protected:
    // Returns true for each AppMessageEvent so it is consumed here and recorded; any other event
    // falls through to QObject::event unchanged.
    bool event(QEvent *e) override
    {
        // The cast selects by class rather than by type value, so any custom message type is
        // recorded, including WM_CHANNEL_STATE and WM_CONNECT_TEST.
        if (auto *m = dynamic_cast<AppMessageEvent *>(e)) {
            messages << Message{int(e->type()), m->wParam, m->lParam};
            return true;
        }
        return QObject::event(e);
    }
};

// Builds a QString from UTF-8 bytes; used for every non-ASCII channel name and every expected log
// line.
QString S(const char *utf8)
{
    return QString::fromUtf8(utf8);
}
} // namespace

// Needed so a QTest data column can carry a peer script as a list of steps.
Q_DECLARE_METATYPE(QList<ScriptedPeer::Step>)

class TestChannel : public QObject
{
    Q_OBJECT

private:
    // Created fresh in init and registered as the main window handle, so channel notices posted
    // during a test land here; deleted in cleanup after it is unregistered.
    MessageRecorder *m_window = nullptr;
    // Context object handed to SetLogSink along with the callback; it is deleted only after
    // cleanup has cleared the sink.
    QObject *m_logReceiver = nullptr;
    // Text part and category of each log line; cleared in init, so each test sees only its own
    // lines.
    QList<QPair<QString, int>> m_log;

    // Sets the time-out, name and address before Open, then returns the channel whatever Open
    // reported; callers check IsConnected themselves, and a refused port gives a closed channel
    // rather than an early failure here.
    std::unique_ptr<TSocketClientTool> OpenChannel(quint16 port, const QString &name, int timeoutMs)
    {
        auto channel = std::make_unique<TSocketClientTool>();
        channel->TimeoutMs = timeoutMs;
        channel->SetName(name);
        channel->Setup(QStringLiteral("127.0.0.1"), port);
        channel->Open();
        return channel;
    }
    // Texts of one category in logged order, so a test can compare exact sequences, as
    // reconnectionTest does.
    QStringList LogTexts(int category) const
    {
        QStringList out;
        for (const auto &line : m_log) {
            if (line.second == category)
                out << line.first;
        }
        return out;
    }
    // Matches by prefix because error lines end with a variable socket error code.
    bool Logged(const QString &text, int category) const
    {
        return std::any_of(m_log.begin(), m_log.end(), [&](const QPair<QString, int> &l) {
            return l.second == category && l.first.startsWith(text);
        });
    }

private slots:
    void init();
    void cleanup();
    void channelNumber_data();
    void channelNumber();
    void receiveWholeRecord_data();
    void receiveWholeRecord();
    void receiveFailure_data();
    void receiveFailure();
    void unopenedChannelIsSilent();
    void writeErrorBreaksChannel();
    void writeTimeoutKeepsChannel();
    void reconnectionTest_data();
    void reconnectionTest();
    void sendDetachedPauses();
    void connectTest_data();
    void connectTest();
    void exchangeDeadline_data();
    void exchangeDeadline();
    void cancelEndsWaitQuietly();
};

void TestChannel::init()
{
    m_log.clear();
    m_window = new MessageRecorder;
    SetMainWindowHandle(m_window);
    m_logReceiver = new QObject;
    // The sink captures this, so cleanup clears it before the receiver and the recorder are
    // deleted.
    SetLogSink(m_logReceiver, [this](const QString &line, int category) {
        // The line is "%-40s\t\t%-25s"; keep the text part.
        m_log << qMakePair(line.section(QStringLiteral("\t\t"), 0, 0).trimmed(), category);
    });
    // Logging is on for every test, so a test that asserts an empty m_log really shows that the
    // channel logged nothing.
    SetLogEnabled(true);
}

void TestChannel::cleanup()
{
    // The sink and the window handle are cleared before the objects behind them are deleted, so a
    // late line or notice cannot reach a freed object.
    SetLogSink(nullptr, {});
    SetMainWindowHandle(nullptr);
    delete m_window;
    delete m_logReceiver;
    // reconnectionTest and connectTest point the server address at a peer's port; this puts it
    // back to loopback for the next test.
    SetServerAddress(QStringLiteral("127.0.0.1"));
}

// Only the exact names for site and GPS get 1 and 2; a longer name that starts with either, the
// lower-case form, a tank name and the empty name all get 3.
void TestChannel::channelNumber_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("number");
    QTest::newRow("site") << S("工地") << 1;
    QTest::newRow("gps") << S("GPS") << 2;
    QTest::newRow("site download") << S("工地1号") << 3;
    QTest::newRow("gps download") << S("GPS2号") << 3;
    QTest::newRow("tank download") << S("砂浆罐") << 3;
    QTest::newRow("lower case") << S("gps") << 3;
    QTest::newRow("empty") << QString() << 3;
}

void TestChannel::channelNumber()
{
    QFETCH(QString, name);
    QFETCH(int, number);
    QCOMPARE(ChannelNumber(name), number);
}

void TestChannel::receiveWholeRecord_data()
{
    QTest::addColumn<int>("pieceDelayMs");
    QTest::newRow("all at once") << 0;
    // Each byte arrives well within the time-out, the whole record well after it.
    QTest::newRow("slow trickle") << 60;
}

// With a 300 ms time-out and 60 ms per byte, the 10 bytes take about 600 ms in all, so success
// here means the time-out is counted per wait and not over the whole Receive.
void TestChannel::receiveWholeRecord()
{
    QFETCH(int, pieceDelayMs);
    // The length is given explicitly, so the leading control bytes count and the record is exactly
    // 10 bytes.
    const QByteArray record = QByteArray("\x01\x02\x03\x04"
                                         "abcdef",
                                         10);
    // The peer stalls after sending, holding the connection open, so nothing that follows the
    // record looks like a close.
    ScriptedPeer peer({pieceDelayMs ? ScriptedPeer::SendSlowly(record, pieceDelayMs) : ScriptedPeer::Send(record),
                       ScriptedPeer::Stall()});
    auto channel = OpenChannel(peer.Port(), S("工地1号"), 300);
    QVERIFY(channel->IsConnected());
    char buffer[10] = {};
    QCOMPARE(channel->Receive(buffer, 10), 10);
    QCOMPARE(QByteArray(buffer, 10), record);
    // A successful receive neither closes the channel nor logs anything.
    QVERIFY(channel->IsConnected());
    QVERIFY(m_log.isEmpty());
}

void TestChannel::receiveFailure_data()
{
    QTest::addColumn<QList<ScriptedPeer::Step>>("script");
    QTest::addColumn<QString>("line");
    QTest::newRow("peer never answers") << QList<ScriptedPeer::Step>{ScriptedPeer::Stall()}
                                        << S("工地1号通道>>读取服务器数据出错--超时:");
    // Half a record, then nothing: a partial record is no record.
    QTest::newRow("peer stops mid-record")
        << QList<ScriptedPeer::Step>{ScriptedPeer::Send("abc"), ScriptedPeer::Stall()}
        << S("工地1号通道>>读取服务器数据出错--超时:");
    QTest::newRow("peer closes") << QList<ScriptedPeer::Step>{ScriptedPeer::Close()}
                                 << S("工地1号通道>>读取服务器数据出错:网络断开");
    QTest::newRow("peer closes mid-record")
        << QList<ScriptedPeer::Step>{ScriptedPeer::Send("abc"), ScriptedPeer::Close()}
        << S("工地1号通道>>读取服务器数据出错:网络断开");
}

void TestChannel::receiveFailure()
{
    QFETCH(QList<ScriptedPeer::Step>, script);
    QFETCH(QString, line);
    ScriptedPeer peer(script);
    auto channel = OpenChannel(peer.Port(), S("工地1号"), 300);
    QVERIFY(channel->IsConnected());

    QElapsedTimer clock;
    clock.start();
    char buffer[10] = {};
    // Receive gives 0 even when "abc" arrived first: a partial record counts as no data, not as 3
    // bytes.
    QCOMPARE(channel->Receive(buffer, 10), 0);
    // The 5 s bound shows that a 300 ms time-out ends the read rather than letting it hang.
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY(!channel->IsConnected());

    // The log line may arrive after Receive returns, so this polls until it appears.
    QTRY_COMPARE(LogTexts(LogServerIoError).size(), 1);
    const QString logged = LogTexts(LogServerIoError).first();
    QVERIFY2(logged.startsWith(line), qPrintable(logged));
    // Time-out rows end their prefix with ':'; close rows carry a fixed text instead.
    if (line.endsWith(QLatin1Char(':'))) {
        // The time-out line ends with the socket layer's error code in decimal.
        bool numeric = false;
        // The part after the expected prefix must be a non-zero decimal; for a logged line of
        // prefix plus "60", this gives 60.
        const int code = logged.mid(line.size()).toInt(&numeric);
        QVERIFY2(numeric && code != 0, qPrintable(logged));
    }
    // wParam 3 matches the channel number that channelNumber gives for this name, and lParam 2 is
    // also the value posted on a send failure in writeErrorBreaksChannel.
    QTRY_COMPARE(m_window->OfType(WM_CHANNEL_STATE).size(), 1);
    const Message notice = m_window->OfType(WM_CHANNEL_STATE).first();
    QCOMPARE(notice.wParam, 3);
    QCOMPARE(notice.lParam, 2);

    // Afterwards the channel fails at once and silently.
    QCOMPARE(channel->Receive(buffer, 10), 0);
    QVERIFY(!channel->Send("x", 1));
    // The short wait lets any late log line or notice arrive, so the counts of 1 prove that the
    // second failure added nothing.
    QTest::qWait(50);
    QCOMPARE(m_log.size(), 1);
    QCOMPARE(m_window->messages.size(), 1);
}

// Three states that are never connected: never set up, set up but never opened, and opened against
// a refused port; none of them logs or posts a notice.
void TestChannel::unopenedChannelIsSilent()
{
    char buffer[4] = {};
    TSocketClientTool neverSetUp;
    QCOMPARE(neverSetUp.Receive(buffer, 4), 0);
    QVERIFY(!neverSetUp.Send(buffer, 4));
    // Open without a prior Setup fails.
    QVERIFY(!neverSetUp.Open());

    TSocketClientTool setUpOnly;
    setUpOnly.Setup(QStringLiteral("127.0.0.1"), ScriptedPeer::UnusedPort());
    QCOMPARE(setUpOnly.Receive(buffer, 4), 0);
    QVERIFY(!setUpOnly.Send(buffer, 4));

    auto refused = OpenChannel(ScriptedPeer::UnusedPort(), S("GPS"), 300);
    QVERIFY(!refused->IsConnected());
    QCOMPARE(refused->Receive(buffer, 4), 0);
    QVERIFY(!refused->Send(buffer, 4));

    QTest::qWait(50);
    QVERIFY(m_log.isEmpty());
    QVERIFY(m_window->messages.isEmpty());
}

void TestChannel::writeErrorBreaksChannel()
{
    // The peer resets only once the channel is surely open, or the reset could fail the connect itself.
    ScriptedPeer peer({ScriptedPeer::Expect(QByteArrayLiteral("x")), ScriptedPeer::Reset()});
    auto channel = OpenChannel(peer.Port(), S("GPS"), 300);
    QVERIFY(channel->IsConnected());
    QVERIFY(channel->Send("x", 1));
    // Waits up to 2 s on the peer, so the reset has been sent before the channel writes again.
    QVERIFY(peer.WaitFinished(1, 2000));
    QTest::qWait(50); // let the reset arrive
    bool sent = true;
    // The first write after a reset may still be taken by the local stack.
    for (int i = 0; i < 3 && sent; ++i)
        sent = channel->Send("abcd", 4);
    QVERIFY(!sent);
    QVERIFY(!channel->IsConnected());
    QTRY_COMPARE(LogTexts(LogServerIoError).size(), 1);
    QVERIFY(LogTexts(LogServerIoError).first().startsWith(S("GPS通道>>向服务器发送数据出错:")));
    QTRY_COMPARE(m_window->OfType(WM_CHANNEL_STATE).size(), 1);
    // wParam 2 is the number that channelNumber gives for "GPS"; lParam 2 is the same value as for
    // a receive failure.
    QCOMPARE(m_window->OfType(WM_CHANNEL_STATE).first().wParam, 2);
    QCOMPARE(m_window->OfType(WM_CHANNEL_STATE).first().lParam, 2);
}

// Unlike a receive time-out, a write that times out breaks nothing: Send returns false, but the
// channel stays open, silent and without a notice.
void TestChannel::writeTimeoutKeepsChannel()
{
    // The peer never reads: once the socket buffers are full a write goes out with 0 bytes.
    ScriptedPeer peer({ScriptedPeer::Stall()});
    auto channel = OpenChannel(peer.Port(), S("砂浆罐"), 200);
    // Up to 16 chunks of 8 MiB, 128 MiB in all, are more than the loopback buffers can hold while
    // the peer never reads.
    const QByteArray chunk(8 * 1024 * 1024, 'x');
    bool sent = true;
    // The loop stops at the first false, so the later checks look at the state right after the
    // first timed-out write.
    for (int i = 0; i < 16 && sent; ++i)
        sent = channel->Send(chunk.constData(), chunk.size());
    QVERIFY(!sent);
    QVERIFY(channel->IsConnected());
    QTest::qWait(50);
    QVERIFY(m_log.isEmpty());
    QVERIFY(m_window->messages.isEmpty());
}

void TestChannel::reconnectionTest_data()
{
    QTest::addColumn<bool>("serverReachable");
    QTest::addColumn<bool>("channelReopens");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("restored");

    QTest::newRow("reachable and reopened")
        << true << true
        << QStringList{S("砂浆罐>>开始网络重连测试..."), S("砂浆罐>>通道连接成功!"),
                       S("砂浆罐通道>>重连测试,通道状态:true"), S("砂浆罐通道>>恢复通信")}
        << true;
    // The test connects to the command port, but the channel's own port refuses.
    QTest::newRow("reachable, reopen fails")
        << true << false
        << QStringList{S("砂浆罐>>开始网络重连测试..."), S("砂浆罐>>通道连接成功!"),
                       S("砂浆罐通道>>重连测试,通道状态:true")}
        << false;
    // When the server address is unreachable the channel is not reopened at all, so no "restored"
    // line and no notice follow.
    QTest::newRow("unreachable") << false << true
                                 << QStringList{S("砂浆罐>>开始网络重连测试..."), S("砂浆罐>>通道连接失败!"),
                                                S("砂浆罐通道>>重连测试,通道状态:false")}
                                 << false;
}

void TestChannel::reconnectionTest()
{
    QFETCH(bool, serverReachable);
    QFETCH(bool, channelReopens);
    QFETCH(QStringList, lines);
    QFETCH(bool, restored);

    // server answers the test's connection to the server address; own is the channel's own port,
    // and its script closes and then stalls.
    ScriptedPeer server({ScriptedPeer::Stall()});
    ScriptedPeer own({ScriptedPeer::Close(), ScriptedPeer::Stall()});
    SetServerAddress(QStringLiteral("127.0.0.1"), serverReachable ? server.Port() : ScriptedPeer::UnusedPort());
    auto channel = OpenChannel(channelReopens ? own.Port() : ScriptedPeer::UnusedPort(), S("砂浆罐"), 1000);
    // The channel is closed explicitly, so the reconnect test always starts from a disconnected
    // state.
    channel->Close();
    QVERIFY(!channel->IsConnected());

    // The test runs without blocking, so the log lines are polled for up to 5 s.
    channel->StartReconnectTest();
    QTRY_COMPARE_WITH_TIMEOUT(LogTexts(LogNetTest).size(), lines.size(), 5000);
    // The extra wait lets any line past the expected count arrive, so the exact comparison would
    // catch it.
    QTest::qWait(100);
    QCOMPARE(LogTexts(LogNetTest), lines);
    // ReconnectOk follows whether the server address was reachable, even when the channel's own
    // reopen then fails.
    QCOMPARE(channel->ReconnectOk.load(), serverReachable);
    QCOMPARE(channel->IsConnected(), restored);
    const QList<Message> notices = m_window->OfType(WM_CHANNEL_STATE);
    // A notice is posted only when the channel is actually restored, with wParam 3 for this name
    // and lParam 3.
    QCOMPARE(notices.size(), restored ? 1 : 0);
    if (restored) {
        QCOMPARE(notices.first().wParam, 3);
        QCOMPARE(notices.first().lParam, 3);
    }
}

void TestChannel::sendDetachedPauses()
{
    const QByteArray packet("?123456$Z000000", 15);
    ScriptedPeer peer({ScriptedPeer::Expect(packet), ScriptedPeer::Stall()});
    auto channel = OpenChannel(peer.Port(), QString(), 2000);
    QElapsedTimer clock;
    clock.start();
    // SendDetached returns only after a pause: at least 950 ms passes before DetachedSendDone.
    QCOMPARE(channel->SendDetached(packet.constData(), packet.size()), DetachedSendDone);
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(elapsed >= 950 && elapsed < 10000, qPrintable(QString::number(elapsed)));
    // The peer's Expect step checks the bytes; polling covers delivery that lands after the call
    // returns.
    QTRY_COMPARE(peer.Received(), packet);
    QVERIFY(peer.Failures().isEmpty());

    // More than the 256-byte buffer is refused rather than copied.
    const QByteArray big(257, 'x');
    QCOMPARE(channel->SendDetached(big.constData(), big.size()), DetachedSendRefused);
}

void TestChannel::connectTest_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<int>("wParam");
    // wParam is 0 when the server address accepts a connection and 1 when it is refused; lParam is
    // 0 either way.
    QTest::newRow("reachable") << true << 0;
    QTest::newRow("unreachable") << false << 1;
}

void TestChannel::connectTest()
{
    QFETCH(bool, reachable);
    QFETCH(int, wParam);
    ScriptedPeer server({ScriptedPeer::Stall()});
    SetServerAddress(QStringLiteral("127.0.0.1"), reachable ? server.Port() : ScriptedPeer::UnusedPort());
    MessageRecorder loginWindow;
    (new TTestConnectServer(&loginWindow, 2000))->start();
    QTRY_COMPARE(loginWindow.OfType(WM_CONNECT_TEST).size(), 1);
    QCOMPARE(loginWindow.OfType(WM_CONNECT_TEST).first().wParam, wParam);
    QCOMPARE(loginWindow.OfType(WM_CONNECT_TEST).first().lParam, 0);
    QTest::qWait(50); // the thread frees itself
}

// The generated main needs only the class declaration, so the slot definitions below it are still
// part of the test.
QTEST_GUILESS_MAIN(TestChannel)

// The per-wait time-out is 300 ms, so a byte every 80 ms never trips it; only the exchange deadline
// (two waits, plus the list's per-record allowance) can end a trickle.
void TestChannel::exchangeDeadline_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("asList");
    QTest::addColumn<bool>("completes");
    // Wire form of a counted list: a 4-byte count of 6 in host byte order, then six 2-byte
    // records, 12 bytes in all.
    QByteArray list;
    const qint32 count = 6;
    list.append(reinterpret_cast<const char *>(&count), 4);
    list.append(QByteArray(count * 2, 'r'));
    // 960 ms of records: past two waits, within them plus six records' allowance.
    QTest::newRow("list within its allowance") << list << true << true;
    // 40 bytes at 80 ms each is 3.2 s, far past a 600 ms deadline, so this read must be cut off.
    QTest::newRow("trickled fixed reply") << QByteArray(40, 'x') << false << false;
}

void TestChannel::exchangeDeadline()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, asList);
    QFETCH(bool, completes);
    QList<ScriptedPeer::Step> script;
    if (asList)
        script << ScriptedPeer::Send(reply.left(4)) << ScriptedPeer::SendSlowly(reply.mid(4), 80);
    else
        script << ScriptedPeer::SendSlowly(reply, 80);
    script << ScriptedPeer::Stall();
    ScriptedPeer peer(script);
    auto channel = OpenChannel(peer.Port(), S("工地"), 300);
    QVERIFY(channel->IsConnected());

    QElapsedTimer clock;
    clock.start();
    bool whole = false;
    {
        // The exchange lives only for this block, so its deadline covers the read and not the
        // checks that follow.
        ChannelExchange exchange(*channel);
        if (asList) {
            // Two-byte records, so the 12 trickled bytes make exactly the six records announced.
            struct Pair { char b[2]; };
            ListOptions options;
            options.stopOnMissingRecord = true;
            int got = 0;
            const ListOutcome outcome = ReceiveList<Pair>(*channel, options, [&](const Pair &) { ++got; });
            // Complete only if every announced record reached the callback and the count read was
            // 6.
            whole = got == outcome.count && outcome.count == 6;
        } else {
            QByteArray buffer(reply.size(), 0);
            whole = channel->Receive(buffer.data(), buffer.size()) == reply.size();
        }
    }
    QCOMPARE(whole, completes);
    if (!completes) {
        // Ends at the deadline (600 ms), long before the 3.2 s the trickle would take.
        QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
        // Running into the deadline breaks the channel the same way a per-wait time-out does: a
        // closed channel, a time-out log line and one notice.
        QVERIFY(!channel->IsConnected());
        QTRY_VERIFY(Logged(S("工地通道>>读取服务器数据出错--超时:"), LogServerIoError));
        QTRY_COMPARE(m_window->OfType(WM_CHANNEL_STATE).size(), 1);
    }
}

void TestChannel::cancelEndsWaitQuietly()
{
    ScriptedPeer peer({ScriptedPeer::Stall()});
    // A 10 s time-out, so only Cancel can end the wait within the 2 s checked below.
    auto channel = OpenChannel(peer.Port(), S("用户"), 10000);
    QVERIFY(channel->IsConnected());
    // Starts at 1, so reading 0 afterwards proves that Receive returned 0.
    std::atomic<int> received{1};
    QElapsedTimer clock;
    clock.start();
    std::thread waiter([&] {
        char buffer[4];
        ChannelExchange exchange(*channel);
        received = channel->Receive(buffer, 4);
    });
    // Gives the thread time to enter its blocking Receive before Cancel is called.
    QTest::qWait(100);
    channel->Cancel();
    // Joined before any check, so received and the elapsed time are final.
    waiter.join();
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(received.load(), 0);
    QVERIFY(!channel->Open()); // stays closed until the cancel is cleared
    QTest::qWait(50);
    // Unlike a time-out, a cancelled wait logs nothing and posts no notice.
    QVERIFY(LogTexts(LogServerIoError).isEmpty());
    QVERIFY(m_window->OfType(WM_CHANNEL_STATE).isEmpty());
    // Open works again only after ClearCancel.
    channel->ClearCancel();
    QVERIFY(channel->Open());
}

#include "tst_channel.moc"
