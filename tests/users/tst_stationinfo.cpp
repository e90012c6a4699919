/*
 * Tests the station-information window against scripted peers and against a real station server.
 * Each scripted case points the server address at a ScriptedPeer whose steps expect the read
 * request, answer with a 256-byte image of a record, then read or close. The test can then check
 * exactly which bytes the window sent. Dialog texts are caught by g_boxes, which is emptied before
 * every case, and app messages meant for the main window by MessageSink. The window must read a
 * whole record before its OK button sends an update; the cases cover field byte limits, echoing of
 * unedited record bytes, failed reads with a retry, and a round trip checked in the server's
 * database.
 */
#include "controls/MessageBoxes.h"
#include "controls/T360Button.h"
#include "net/ServerAddress.h"
#include "net/WireText.h"
#include "platform/AppMessages.h"
#include "session/Session.h"
#include "support/ScriptedPeer.h"
#include "support/StationServerProcess.h"
#include "support/TestSupport.h"
#include "support/WireBytes.h"
#include "users/TStationInfoServer.h"
#include "users/ui/TfrmStationInfo.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>
#include <optional>

using namespace velktest;

namespace {
// Emplaced once in initTestCase, after the settings are isolated, and cleared in init so each case
// sees only the dialogs it caused itself.
std::optional<TTestBoxes> g_boxes;

// Stands in for the main window: keeps every app message it gets.
class MessageSink : public QObject
{
public:
    // One caught message: the event type as a plain int so it compares directly with the app
    // message constants, plus the message's lParam and text.
    struct Seen
    {
        int type;
        qint64 lParam;
        QString text;
    };
    QList<Seen> seen;
    // Only AppMessageEvent is recorded, in arrival order, and accepted by returning true; every
    // other event goes on to QObject so ordinary Qt events still work on the sink.
    bool event(QEvent *e) override
    {
        if (auto *m = dynamic_cast<AppMessageEvent *>(e)) {
            seen.append({int(e->type()), m->lParam, m->text});
            return true;
        }
        return QObject::event(e);
    }
};

// Fills every text field so the window has something to show; the remark keeps a leading and a
// trailing blank to prove the displayed text is not trimmed, and recordId and hiddenField hold
// values the update can be checked against.
STStationInfo SampleRecord()
{
    // Value-initialised, so every byte not set below is zero and the 256 bytes copied out of it
    // are predictable.
    STStationInfo r{};
    r.recordId = 77;
    SetText(r.stationId, QStringLiteral("10001"));
    SetText(r.stationName, QStringLiteral("宁波砂浆站"));
    SetText(r.manager, QStringLiteral("王五"));
    SetBytes(r.hiddenField, QByteArray("HID\x01\x02\x03", 6));
    SetText(r.phone, QStringLiteral("0574-1234"));
    SetText(r.city, QStringLiteral("宁波"));
    SetText(r.operatorId, QStringLiteral("OP01"));
    SetText(r.operatorName, QStringLiteral("运营商"));
    SetText(r.operatorPhone, QStringLiteral("400-800"));
    SetText(r.remark, QStringLiteral(" 备注 "));
    return r;
}
} // namespace

// Cases run in Qt Test order; the station ID set in initTestCase is the one every peer expects
// after the command code.
class TestStationInfo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void byteLimits_data();
    void byteLimits();
    void hiddenFieldSentBack();
    void okOnlyAfterRead_data();
    void okOnlyAfterRead();
    void updateRoundTripAgainstServer();
};

void TestStationInfo::initTestCase()
{
    velktest::IsolateSettings();
    // Every read and update request carries this ID, so the peers expect Id10 of "10001".
    LoginInfo().StationId = QStringLiteral("10001");
    g_boxes.emplace();
}

void TestStationInfo::init()
{
    g_boxes->Clear();
}

// Limits are counted in encoded bytes, where one Chinese character takes two: 14 characters are 28
// bytes and pass, 15 are 30 and are refused; nine characters and a letter make 19 bytes and pass,
// while ten characters make 20.
void TestStationInfo::byteLimits_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // empty: the checks pass

    const QString han = QStringLiteral("砂");
    QTest::newRow("name of 14 Chinese characters") << "name" << han.repeated(14) << QString();
    QTest::newRow("name of 15 Chinese characters")
        << "name" << han.repeated(15) << QStringLiteral("砂浆站名称不符合要求,须少于15个汉字");
    QTest::newRow("manager of 19 bytes") << "manager" << han.repeated(9) + QLatin1Char('a') << QString();
    QTest::newRow("manager of 10 Chinese characters")
        << "manager" << han.repeated(10) << QStringLiteral("砂浆站负责人的名字不符合要求,须少于10个汉字");
    QTest::newRow("phone of 14") << "phone" << QStringLiteral("12345678901234") << QString();
    QTest::newRow("phone of 15") << "phone" << QStringLiteral("123456789012345")
                                 << QStringLiteral("电话不符合要求,长度不能超过14个字符");
    // Digits and a hyphen pass the phone check; letters fail even when the length is within 14.
    QTest::newRow("phone with an area code") << "phone" << QStringLiteral("0574-87654321") << QString();
    QTest::newRow("phone with letters") << "phone" << QStringLiteral("0574-abc")
                                        << QStringLiteral("电话不符合要求,只能填数字");
    // Four characters and a letter make 9 bytes; five characters make 10 and are refused.
    QTest::newRow("city of 9 bytes") << "city" << QStringLiteral("宁波市北a") << QString();
    QTest::newRow("city of 5 Chinese characters")
        << "city" << QStringLiteral("宁波市北仑") << QStringLiteral("城市名称,须少于10个汉字");
    QTest::newRow("remark of 99 bytes") << "remark" << QString(99, QLatin1Char('x')) << QString();
    QTest::newRow("remark of 50 Chinese characters")
        << "remark" << han.repeated(50) << QStringLiteral("备注内容长度,须少于25个汉字");
    // Empty text passes every check, so this row behaves like the accepted ones: an update goes
    // out and fails.
    QTest::newRow("everything empty") << "name" << QString() << QString();
}

void TestStationInfo::byteLimits()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    // A peer that gives the record, then only records: a refused entry must not reach it.
    const STStationInfo sample = SampleRecord();
    // A 2-byte command code and the 10-byte station ID; the update uses the same 12-byte header
    // before its 256-byte record, hence Read(2 + 10 + 256).
    const QByteArray readRequest = Code(9813) + Id10(QStringLiteral("10001"));
    ScriptedPeer peer({ScriptedPeer::Expect(readRequest),
                       ScriptedPeer::Send(QByteArray(reinterpret_cast<const char *>(&sample), 256)),
                       ScriptedPeer::Read(2 + 10 + 256), ScriptedPeer::Close()});
    SetServerAddress(QStringLiteral("127.0.0.1"), peer.Port(), ScriptedPeer::UnusedPort());
    TfrmStationInfo w(nullptr);
    w.LoadStationInfo();
    // The fields hold the peer's record only once the read has finished, so the edit below must
    // wait for it.
    QTRY_VERIFY(w.ReadSucceeded());
    if (field == QLatin1String("name"))
        w.edtStationName->setText(text);
    else if (field == QLatin1String("manager"))
        w.edtManager->setText(text);
    else if (field == QLatin1String("phone"))
        w.edtPhone->setText(text);
    else if (field == QLatin1String("city"))
        w.edtCity->setText(text);
    else
        w.memRemark->setPlainText(text);
    w.btnOkClick();
    if (message.isEmpty()) {
        // The checks passed and the update went out; the peer answers nothing, so it failed.
        QTRY_COMPARE(g_boxes->DialogTexts(),
                     QStringList{QStringLiteral("站点信息更新失败!有可是网络问题或服务器在维护")});
        QVERIFY(peer.WaitFinished(1, 5000));
        // The two bytes right after the read request are the next command's code, so the read must
        // be followed by the update and not by another read.
        QCOMPARE(peer.Received().mid(readRequest.size(), 2), Code(9814));
    } else {
        QCOMPARE(g_boxes->DialogTexts(), QStringList{message});
        // Waiting for the workers first makes the check below mean that nothing was sent at all,
        // not merely that nothing had been sent yet.
        QVERIFY(velktest::WaitWorkersIdle());
        QCOMPARE(peer.Received(), readRequest);
    }
}

// Checks that the update sends back the bytes of the received record with only the edited fields
// changed, and that the session and the main window learn the new name and city.
void TestStationInfo::hiddenFieldSentBack()
{
    const STStationInfo sample = SampleRecord();
    const QByteArray sampleBytes(reinterpret_cast<const char *>(&sample), 256);
    // The peer answers the update with "ok" and then sleeps, keeping the connection open while the
    // window reads the answer.
    ScriptedPeer peer({ScriptedPeer::Expect(Code(9813) + Id10(QStringLiteral("10001"))),
                       ScriptedPeer::Send(sampleBytes),
                       ScriptedPeer::Expect(Code(9814) + Id10(QStringLiteral("10001"))), ScriptedPeer::Read(256),
                       ScriptedPeer::Send("ok"), ScriptedPeer::Sleep(200)});
    SetServerAddress(QStringLiteral("127.0.0.1"), peer.Port(), ScriptedPeer::UnusedPort());
    MessageSink sink;
    // The window posts its app messages to this handle; it is reset to null at the end so later
    // cases post nothing to a destroyed sink.
    SetMainWindowHandle(&sink);

    TfrmStationInfo w(nullptr);
    QVERIFY(!w.btnOk->Enabled()); // nothing read yet
    w.LoadStationInfo();
    QTRY_VERIFY(w.ReadSucceeded());
    QVERIFY(w.btnOk->Enabled());
    // Shown as received, blanks and all.
    QCOMPARE(w.edtStationName->text(), QStringLiteral("宁波砂浆站"));
    QCOMPARE(w.memRemark->toPlainText(), QStringLiteral(" 备注 "));
    QCOMPARE(w.lblOperatorName->text(), QStringLiteral("运营商"));
    w.edtStationName->setText(QStringLiteral(" 北仑砂浆站 "));
    w.edtCity->setText(QStringLiteral("舟山"));
    w.btnOkClick();
    // The button stays disabled from the click until the answer arrives, so a second click cannot
    // send a second update.
    QVERIFY(!w.btnOk->Enabled()); // while the update runs
    QTRY_COMPARE(g_boxes->DialogTexts(), QStringList{QStringLiteral("站点信息更新成功!")});
    QVERIFY(peer.WaitFinished(1, 5000));
    QCOMPARE(peer.Failures(), QStringList{});

    // The read request and the update header are each 2 + 10 = 12 bytes, so the update's record
    // starts at byte 24 of what the peer received.
    const QByteArray sent = peer.Received().mid(12 + 12, 256);
    QCOMPARE(sent.size(), 256);
    // These ten bytes go back exactly as the peer sent them, although no control shows them.
    QCOMPARE(sent.mid(64, 10), sampleBytes.mid(64, 10));
    QCOMPARE(sent.mid(0, 4), QByteArray(4, '\0')); // not carried into the update
    // The name sits at byte 14 as 30 bytes of GBK, and the record keeps the blanks the user typed.
    QCOMPARE(FromGbk(sent.constData() + 14, 30), QStringLiteral(" 北仑砂浆站 "));
    // The operator name cannot be edited here and must go back as it was received.
    QCOMPARE(FromGbk(sent.constData() + 109, 30), QStringLiteral("运营商"));

    // The map centres on the new city and the root node takes the new name.
    QCOMPARE(Session().StationCity, QStringLiteral("舟山"));
    // The session copy of the name is trimmed, unlike the one in the record.
    QCOMPARE(Session().StationName, QStringLiteral("北仑砂浆站"));
    // Exactly two messages in this order: the city one first, then the channel-state one, whose
    // lParam 1 and text carry the new trimmed name.
    QCOMPARE(sink.seen.size(), 2);
    QCOMPARE(sink.seen[0].type, int(WM_CENTER_CITY));
    QCOMPARE(sink.seen[1].type, int(WM_CHANNEL_STATE));
    QCOMPARE(sink.seen[1].lParam, qint64(1));
    QCOMPARE(sink.seen[1].text, QStringLiteral("北仑砂浆站"));
    SetMainWindowHandle(nullptr);
}

// "确定" is offered only after a whole record of the station arrived: after a failed read the empty
// fields must never go out over the server's station name and city. The window says why the read failed
// and its button reads again.
void TestStationInfo::okOnlyAfterRead_data()
{
    QTest::addColumn<int>("recordBytes"); // what the peer sends of the 256-byte record before closing
    QTest::addColumn<bool>("refused");    // a zero record, as the server refuses
    QTest::addColumn<QString>("why");     // empty: read
    // Pointing at a port no one listens on makes the connection itself fail.
    QTest::newRow("no server") << -1 << false << QStringLiteral("无法连接服务器");
    QTest::newRow("no reply") << 0 << false << QStringLiteral("服务器没有应答或回复不完整");
    QTest::newRow("record cut short") << 100 << false << QStringLiteral("服务器没有应答或回复不完整");
    QTest::newRow("refused") << 256 << true << QStringLiteral("服务器没有给出本站的信息(当前登录无权读取)");
    QTest::newRow("whole record") << 256 << false << QString();
}

void TestStationInfo::okOnlyAfterRead()
{
    QFETCH(int, recordBytes);
    QFETCH(bool, refused);
    QFETCH(QString, why);
    const STStationInfo sample = refused ? STStationInfo{} : SampleRecord();
    const QByteArray readRequest = Code(9813) + Id10(QStringLiteral("10001"));
    // The retry always gets the full sample, so the second read succeeds in every row that
    // retries.
    const STStationInfo good = SampleRecord();
    const QByteArray whole(reinterpret_cast<const char *>(&good), 256);
    // The first connection plays the case, the retry's gets the whole record; a server that refused
    // keeps the connection, so the retry comes on it.
    const QList<ScriptedPeer::Step> retry{ScriptedPeer::Expect(readRequest), ScriptedPeer::Send(whole),
                                          ScriptedPeer::Stall()};
    QList<ScriptedPeer::Step> first{
        ScriptedPeer::Expect(readRequest),
        ScriptedPeer::Send(QByteArray(reinterpret_cast<const char *>(&sample), qMax(0, recordBytes)))};
    if (refused)
        first << retry;
    else
        first << ScriptedPeer::Close();
    // PerConnection: the first connection plays the first script, the next one plays retry.
    ScriptedPeer peer(ScriptedPeer::PerConnection{}, {first, retry});
    // For -1 the address points at an unused port, so neither script ever runs.
    const quint16 port = recordBytes < 0 ? ScriptedPeer::UnusedPort() : peer.Port();
    SetServerAddress(QStringLiteral("127.0.0.1"), port, ScriptedPeer::UnusedPort());
    // The sample carries this same name, so it is still this value after the retry only if no
    // failed read stored empty fields in the session.
    Session().StationName = QStringLiteral("宁波砂浆站");
    TfrmStationInfo w(nullptr);
    // Showing the window starts the read by itself; no LoadStationInfo call is made.
    w.show();
    // Waits for either outcome and for the worker to finish, so the label and the button are
    // checked in their final state.
    QTRY_VERIFY((w.ReadSucceeded() || !w.lblReadError->isHidden()) && !w.Busy());
    QCOMPARE(w.ReadSucceeded(), why.isEmpty());
    QCOMPARE(w.edtStationName->text(), why.isEmpty() ? QStringLiteral("宁波砂浆站") : QString());
    // Enabled in every row: after a failure the same button serves as the retry.
    QCOMPARE(w.btnOk->Enabled(), true);
    QCOMPARE(w.btnOk->Caption(), why.isEmpty() ? QStringLiteral("确定") : QStringLiteral("重试"));
    QCOMPARE(w.lblReadError->isHidden(), why.isEmpty());
    if (why.isEmpty())
        return;
    // The label wraps the reason between a fixed prefix and the prompt to press retry.
    QCOMPARE(w.lblReadError->text(), QStringLiteral("砂浆站信息读取失败:") + why + QStringLiteral(",请点\"重试\""));
    if (recordBytes < 0)
        return; // the window's channel keeps the address it was made with: no retry can succeed
    // The button reads again, it never sends the empty fields.
    w.btnOkClick();
    QTRY_VERIFY(w.ReadSucceeded());
    // Exactly two read requests: the click after the failure read again instead of sending an
    // update.
    QCOMPARE(peer.Received(), readRequest + readRequest); // no 9814 with empty fields
    QCOMPARE(g_boxes->DialogTexts(), QStringList{});
    QCOMPARE(Session().StationName, QStringLiteral("宁波砂浆站"));
    QCOMPARE(w.edtStationName->text(), QStringLiteral("宁波砂浆站"));
    QCOMPARE(w.btnOk->Caption(), QStringLiteral("确定"));
    QVERIFY(w.lblReadError->isHidden());
}

// Round trip through a real server started with the demo data set, with the stored bytes checked
// directly in its database.
void TestStationInfo::updateRoundTripAgainstServer()
{
    StationServerProcess server;
    QVERIFY(server.start(QStringLiteral("demo")));
    SetServerAddress(server.host(), server.protocolPort(), server.instrumentPort());
    QVERIFY(server.login() != 0);
    const QVariant hiddenBefore =
        server.dbValue(QStringLiteral("SELECT hidden FROM stations WHERE station_id = ?"), {QStringLiteral("10001")});

    // Read before the window opens, so the later read shows the change came from the window's
    // update.
    const TStationNameCity before = ReadStationNameCity(QStringLiteral("10001"));
    QCOMPARE(before.Name, QStringLiteral("宁波砂浆站"));
    {
        // Scoped so the window is destroyed before the database is read.
        TfrmStationInfo w(nullptr);
        w.LoadStationInfo();
        QTRY_VERIFY(w.ReadSucceeded());
        w.edtCity->setText(QStringLiteral("杭州"));
        w.edtStationName->setText(QStringLiteral("杭州砂浆站"));
        w.btnOkClick();
        QTRY_COMPARE(g_boxes->DialogTexts(), QStringList{QStringLiteral("站点信息更新成功!")});
    }
    const TStationNameCity after = ReadStationNameCity(QStringLiteral("10001"));
    QCOMPARE(after.Name, QStringLiteral("杭州砂浆站"));
    QCOMPARE(after.City, QStringLiteral("杭州"));
    // The server keeps the whole 10-byte field; its text must be the one it gave out.
    const QByteArray hiddenAfter =
        server.dbValue(QStringLiteral("SELECT hidden FROM stations WHERE station_id = ?"), {QStringLiteral("10001")})
            .toByteArray();
    // The column must hold something before the update, or the comparison below would prove
    // nothing.
    QVERIFY(!hiddenBefore.toByteArray().isEmpty());
    QCOMPARE(hiddenAfter.size(), 10);
    // A QByteArray built from constData stops at the first zero byte, so this compares the stored
    // text up to its terminator with the value read before the update.
    QCOMPARE(QByteArray(hiddenAfter.constData()), hiddenBefore.toByteArray());
}

QTEST_MAIN(TestStationInfo)
#include "tst_stationinfo.moc"
