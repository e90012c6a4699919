/*
 * Widget tests for TfrmGpsControl, the form whose pages send instrument codes, write operation
 * records and show the operation history. Each test installs ScriptedPeer servers with
 * SetServerAddress before building the form, calls a click handler directly, and then reads what
 * the instrument peer and the data peer received. Message boxes are captured by the shared
 * TTestBoxes, whose default answer decides each Yes/No question. Sends are queued as jobs, so
 * results are read only after WaitIdle sees PendingJobs reach zero. Instrument bytes are compared
 * with FrameHead plus each 8-byte code, data bytes are split into 158-byte records by Records, and
 * the last test repeats a zero command against a StationServerProcess and checks its database.
 */
#include "controls/MessageBoxes.h"
#include "controls/T360Button.h"
#include "net/DayNumber.h"
#include "net/ServerAddress.h"
#include "net/WireText.h"
#include "ops/InstrumentFrame.h"
#include "ops/TControlCode.h"
#include "ops/ui/TfrmGpsControl.h"
#include "session/Session.h"
#include "support/ScriptedPeer.h"
#include "support/StationServerProcess.h"
#include "support/TestSupport.h"
#include "support/WireBytes.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QtTest>
#include <algorithm>
#include <cstring>
#include <optional>

using namespace velktest;

namespace {
const QString Gps = QStringLiteral("GX123456"); // longer than the 6 bytes a frame carries
const QByteArray FrameHead = QByteArrayLiteral("?GX1234");

// Created in initTestCase and reset in cleanupTestCase; init clears its log and restores a Yes
// default before each test.
std::optional<TTestBoxes> g_boxes;

// Caption and text of each question asked with "Yes"/"No".
QStringList Questions()
{
    QStringList asked;
    // Other box kinds, such as the notice lockAll expects, are left out so that only confirmations
    // are compared.
    for (const TShownBox &box : g_boxes->Shown())
        if (box.Buttons == TBoxButtons::YesNo && box.Kind == TBoxKind::Question)
            asked << box.Caption + QLatin1Char('|') + box.Text;
    return asked;
}

void Click(TfrmGpsControl &w, const QString &action)
{
    using Handler = void (TfrmGpsControl::*)();
    // Built once. It maps the action names used in commands_data to the form's click handlers, so
    // a data row can name its button as text.
    static const QHash<QString, Handler> handlers = {
        {QStringLiteral("calibrate"), &TfrmGpsControl::btnCalibrateClick},
        {QStringLiteral("free"), &TfrmGpsControl::btnFreeCalibrateClick},
        {QStringLiteral("zero"), &TfrmGpsControl::btnZeroClick},
        {QStringLiteral("zeroRange"), &TfrmGpsControl::btnZeroRangeClick},
        {QStringLiteral("fullRange"), &TfrmGpsControl::btnFullRangeClick},
        {QStringLiteral("emptyWeight"), &TfrmGpsControl::btnEmptyWeightClick},
        {QStringLiteral("restore"), &TfrmGpsControl::btnRestoreClick},
        {QStringLiteral("lock"), &TfrmGpsControl::btnLockClick},
        {QStringLiteral("unlock"), &TfrmGpsControl::btnUnlockClick},
        {QStringLiteral("readState"), &TfrmGpsControl::btnReadStateClick},
        {QStringLiteral("lockAll"), &TfrmGpsControl::btnLockAllClick},
    };
    // An unknown action fails with its name as the message instead of calling through an empty
    // member pointer.
    QVERIFY2(handlers.contains(action), qPrintable(action));
    (w.*handlers.value(action))();
}

QLineEdit *Edit(TfrmGpsControl &w, const QString &name)
{
    // Built on each call from the form's current edit pointers. An unknown name yields nullptr,
    // which commands turns into a failure.
    const QHash<QString, QLineEdit *> edits = {
        {QStringLiteral("weight"), w.edtCalibrateWeight}, {QStringLiteral("sensitivity"), w.edtSensitivity},
        {QStringLiteral("totalRange"), w.edtTotalRange},  {QStringLiteral("zeroRange"), w.edtZeroRange},
        {QStringLiteral("fullRange"), w.edtFullRange},    {QStringLiteral("emptyWeight"), w.edtEmptyWeight},
    };
    return edits.value(name);
}

struct RecordSeen
{
    qint32 type = 0;
    QString stationId, userName, userId, text, gpsId;
};

// The 9834 records a data peer read, in order.
QList<RecordSeen> Records(const QByteArray &bytes)
{
    QList<RecordSeen> out;
    // Steps one 158-byte frame at a time (2-byte code plus 156-byte record) and stops at a
    // trailing partial frame or at the first frame with another code.
    for (qsizetype at = 0; at + 158 <= bytes.size(); at += 158) {
        if (bytes.mid(at, 2) != Code(9834))
            break;
        const char *r = bytes.constData() + at + 2;
        RecordSeen s;
        // The type is copied raw, in host byte order, from the first four record bytes; the
        // offsets that follow are station 4, user name 14, user ID 34, text 44 and GPS ID 144.
        std::memcpy(&s.type, r, 4);
        s.stationId = FromGbk(r + 4, 10);
        s.userName = FromGbk(r + 14, 20);
        s.userId = FromGbk(r + 34, 10);
        s.text = FromGbk(r + 44, 100);
        s.gpsId = FromGbk(r + 144, 12);
        out << s;
    }
    return out;
}

QByteArray HistoryItem(const QString &name, const QString &id, const QString &text, const QDateTime &when)
{
    STOperationLogItem item{};
    SetText(item.userName, name);
    SetText(item.userId, id);
    SetText(item.operationText, text);
    item.time = DateTimeToDayNumber(when);
    // The struct's raw bytes are the record format that follows the 32-bit count in a history
    // reply.
    return QByteArray(reinterpret_cast<const char *>(&item), qsizetype(sizeof(item)));
}

bool WaitIdle(TfrmGpsControl &w, int timeoutMs = 30000)
{
    // Polls every 20 ms while qWait keeps processing events, and returns false if jobs are still
    // pending when the deadline passes.
    QDeadlineTimer deadline(timeoutMs);
    while (w.PendingJobs() > 0 && !deadline.hasExpired())
        QTest::qWait(20);
    return w.PendingJobs() == 0;
}
} // namespace

class TestGpsControl : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void layout_data();
    void layout();
    void commands_data();
    void commands();
    void readKeyboardState_data();
    void readKeyboardState();
    void lockAll();
    void history_data();
    void history();
    void againstReferenceServer();
};

void TestGpsControl::initTestCase()
{
    velktest::IsolateSettings();
    LoginInfo().StationId = QStringLiteral("10001");
    LoginInfo().UserName = QStringLiteral("admin");
    LoginInfo().UserId = QStringLiteral("101");
    // One TTestBoxes serves the whole run; emplace builds it after the settings are isolated.
    g_boxes.emplace();
}

void TestGpsControl::init()
{
    g_boxes->Clear();
    g_boxes->SetDefaultAnswer(true);
}

void TestGpsControl::cleanupTestCase()
{
    // The boxes are dropped first, then the test waits for any instrument jobs still running so
    // that none outlives the run.
    g_boxes.reset();
    QVERIFY(WaitInstrumentJobs(30000));
}

void TestGpsControl::layout_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("tankName");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("tankShown"); // empty: no tank name on this page

    QTest::newRow("calibration") << 0 << QStringLiteral("1号罐") << QStringLiteral("GPS云服务指令--标定/免标定")
                                 << QString();
    QTest::newRow("zero") << 1 << QStringLiteral(" 1号罐 ") << QStringLiteral("GPS云服务指令--重量置零")
                          << QStringLiteral("1号罐");
    QTest::newRow("range") << 2 << QStringLiteral("1号罐") << QStringLiteral("GPS云服务指令--满量程/空罐重量")
                           << QString();
    QTest::newRow("restore, unnamed") << 3 << QString() << QStringLiteral("GPS云服务指令--M47参数还原")
                                      << QStringLiteral("未命名");
    QTest::newRow("keyboard") << 4 << QStringLiteral("砂浆罐A") << QStringLiteral("GPS云服务指令--锁键盘")
                              << QStringLiteral("砂浆罐A");
}

void TestGpsControl::layout()
{
    QFETCH(int, page);
    QFETCH(QString, tankName);
    QFETCH(QString, caption);
    QFETCH(QString, tankShown);

    // The GPS ID is passed with trailing blanks, and every page label shows it trimmed.
    TfrmGpsControl w(nullptr, page, QStringLiteral("GX1234  "), tankName);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.CaptionLabel()->text(), caption);
    QCOMPARE(w.pgcControl->tabText(0), QStringLiteral("控制指令"));
    QCOMPARE(w.pgcControl->tabText(1), QStringLiteral("操作日志"));
    QCOMPARE(w.pgcControl->currentIndex(), 0);
    // Only the chosen page's panel is visible, while the GPS label is set on every page.
    for (int i = 0; i < TfrmGpsControl::PageCount; ++i) {
        QCOMPARE(w.pnlPages[i]->isVisible(), i == page);
        QCOMPARE(w.lblGpsIds[i]->text(), QStringLiteral("GX1234"));
    }
    // Pages without a tank label have a null entry, which the rows pair with an empty tankShown. A
    // blank name shows as "未命名", and surrounding blanks are trimmed.
    QLabel *tank = w.lblTankNames[page];
    QCOMPARE(tank != nullptr, !tankShown.isEmpty());
    if (tank)
        QCOMPARE(tank->text(), tankShown);
    QCOMPARE(w.lblMessages[page]->text(), QString());

    // Defaults of the edit boxes.
    QCOMPARE(w.edtCalibrateWeight->text(), QString());
    // These defaults produce the codes "$F0000.2", "$G000080", "$H030000", "$B000540" and
    // "$E053200" that commands_data expects when the boxes are left alone.
    QCOMPARE(w.edtSensitivity->text(), QStringLiteral("2.0000"));
    QCOMPARE(w.edtTotalRange->text(), QStringLiteral("80000"));
    QCOMPARE(w.edtZeroRange->text(), QStringLiteral("30"));
    QCOMPARE(w.edtFullRange->text(), QStringLiteral("45000"));
    QCOMPARE(w.edtEmptyWeight->text(), QStringLiteral("2350"));
    QVERIFY(w.btnReadState->isHidden());

    // With VELK_SHOT_DIR set, each page is saved as an image; otherwise nothing is written.
    const QString shots = qEnvironmentVariable("VELK_SHOT_DIR");
    if (!shots.isEmpty())
        w.grab().save(shots + QStringLiteral("/gpscontrol_%1.png").arg(page));
}

void TestGpsControl::commands_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("edits"); // name=value
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("question"); // empty: none asked
    QTest::addColumn<QByteArray>("codes"); // the 8-byte codes sent, in order
    QTest::addColumn<QString>("message");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("type");          // 0: no operation record
    QTest::addColumn<QString>("operation"); // after "GPSID:" + GPS ID

    const QColor red = TfrmGpsControl::MessageRed;
    const QColor green = TfrmGpsControl::MessageGreen;
    const QString ok = QStringLiteral("发送完成!");
    const QString bad = QStringLiteral("输入数据不符合要求!");
    const QString zeroQ = QStringLiteral("提示|警惕,此操作将清除当前罐重!要继续吗?");
    const QString lockQ = QStringLiteral("提示|您要锁定当前仪表(GX123456)键盘吗?");

    QTest::newRow("full range") << 2 << "fullRange" << QStringList{QStringLiteral("fullRange=45000")} << true
                                << QString() << QByteArray("$B000540") << ok << green << 4
                                << QStringLiteral("设置满量程:45000kg");
    // The table refuses seven characters, so no frame goes out, yet the type 4 record is still
    // sent with the typed value.
    QTest::newRow("full range of 7 characters")
        << 2 << "fullRange" << QStringList{QStringLiteral("fullRange=1234567")} << true << QString() << QByteArray()
        << bad << red << 4 << QStringLiteral("设置满量程:1234567kg");
    QTest::newRow("empty weight") << 2 << "emptyWeight" << QStringList{QStringLiteral("emptyWeight=2350")} << true
                                  << QString() << QByteArray("$E053200") << ok << green << 5
                                  << QStringLiteral("设置空罐重量:2350kg");
    // An empty value is refused too, and the record then reads "kg" with nothing before it.
    QTest::newRow("empty weight emptied")
        << 2 << "emptyWeight" << QStringList{QStringLiteral("emptyWeight=")} << true << QString() << QByteArray() << bad
        << red << 5 << QStringLiteral("设置空罐重量:kg");
    QTest::newRow("calibrate abc") << 0 << "calibrate" << QStringList{QStringLiteral("weight=abc")} << true << QString()
                                   << QByteArray("$Ccba000") << ok << green << 1
                                   << QStringLiteral("标定重量参数:abckg");
    // Only an empty calibration weight is stopped in the form itself, with its own message and no
    // record (type 0).
    QTest::newRow("calibrate empty") << 0 << "calibrate" << QStringList{QStringLiteral("weight=")} << true << QString()
                                     << QByteArray() << QStringLiteral("标定重量不能为空!") << red << 0 << QString();
    // Free calibration sends two codes, sensitivity then total range, as two frames, and writes
    // one type 6 record naming both values.
    QTest::newRow("free calibration") << 0 << "free" << QStringList{} << true << QString()
                                      << QByteArray("$F0000.2$G000080")
                                      << QStringLiteral("灵敏度发送完成!总量程发送完成!") << green << 6
                                      << QStringLiteral("设置灵敏度:2.0000,设置传感器总量程:80000kg");
    // When one half is refused the other is still sent. In these rows the colour follows the
    // total-range half: red when it is refused, green when only the sensitivity is.
    QTest::newRow("free calibration, range refused")
        << 0 << "free" << QStringList{QStringLiteral("totalRange=1234567")} << true << QString()
        << QByteArray("$F0000.2") << QStringLiteral("灵敏度发送完成!;总量程输入数据不符合要求!") << red << 6
        << QStringLiteral("设置灵敏度:2.0000,设置传感器总量程:1234567kg");
    QTest::newRow("free calibration, sensitivity refused")
        << 0 << "free" << QStringList{QStringLiteral("sensitivity=2.000001")} << true << QString()
        << QByteArray("$G000080") << QStringLiteral("灵敏度输入数据不符合要求!总量程发送完成!") << green << 6
        << QStringLiteral("设置灵敏度:2.000001,设置传感器总量程:80000kg");
    // Zero asks for confirmation first. Answering No (next row) sends nothing, sets no message and
    // writes no record.
    QTest::newRow("zero, yes") << 1 << "zero" << QStringList{} << true << zeroQ << QByteArray("$A000000") << ok << green
                               << 3 << QStringLiteral("置零");
    QTest::newRow("zero, no") << 1 << "zero" << QStringList{} << false << zeroQ << QByteArray() << QString() << QColor()
                              << 0 << QString();
    QTest::newRow("zero range") << 1 << "zeroRange" << QStringList{} << true << QString() << QByteArray("$H030000")
                                << ok << green << 7 << QStringLiteral("修改置零范围:30%");
    // The form says 6 to 100 %: outside it nothing goes to the instrument, the record still goes.
    const struct
    {
        const char *name, *value, *code;
    } ranges[] = {
        {"zero range 6", "6", "$H600000"}, {"zero range 100", "100", "$H001000"}, {"zero range 5", "5", ""},
        {"zero range 200", "200", ""},     {"zero range 101", "101", ""},         {"zero range -30", "-30", ""},
        {"zero range 12.5", "12.5", ""},   {"zero range abc", "abc", ""},         {"zero range empty", "", ""}};
    // Worked codes: "6" reversed and zero-filled gives "$H600000", and "100" gives "$H001000". An
    // empty code in a row means the refusal message in red, while the type 7 record carries the
    // raw typed text.
    for (const auto &r : ranges) {
        const QByteArray code(r.code);
        QTest::newRow(r.name) << 1 << "zeroRange" << QStringList{QStringLiteral("zeroRange=") + QLatin1String(r.value)}
                              << true << QString() << code << (code.isEmpty() ? bad : ok)
                              << (code.isEmpty() ? red : green) << 7
                              << QStringLiteral("修改置零范围:") + QLatin1String(r.value) + QLatin1Char('%');
    }
    QTest::newRow("restore") << 3 << "restore" << QStringList{} << true << QString() << QByteArray("$D000000") << ok
                             << green << 2 << QStringLiteral("一键还原");
    QTest::newRow("lock, yes") << 4 << "lock" << QStringList{} << true << lockQ << QByteArray("$I100000") << ok << green
                               << 3 << QStringLiteral("锁键盘");
    QTest::newRow("lock, no") << 4 << "lock" << QStringList{} << false << lockQ << QByteArray() << QString() << QColor()
                              << 0 << QString();
    QTest::newRow("unlock") << 4 << "unlock" << QStringList{} << true << QString() << QByteArray("$I200000") << ok
                            << green << 3 << QStringLiteral("键盘解锁");
}

void TestGpsControl::commands()
{
    QFETCH(int, page);
    QFETCH(QString, action);
    QFETCH(QStringList, edits);
    QFETCH(bool, answer);
    QFETCH(QString, question);
    QFETCH(QByteArray, codes);
    QFETCH(QString, message);
    QFETCH(QColor, colour);
    QFETCH(int, type);
    QFETCH(QString, operation);

    // The instrument peer reads one 15-byte frame per connection and the data peer one 158-byte
    // record.
    ScriptedPeer instrument({ScriptedPeer::Read(15)});
    ScriptedPeer data({ScriptedPeer::Read(158)});
    SetServerAddress(QStringLiteral("127.0.0.1"), data.Port(), instrument.Port());

    TfrmGpsControl w(nullptr, page, Gps, QStringLiteral("1号罐"));
    for (const QString &e : edits) {
        // The part before the first '=' names the edit box and everything after it is the value,
        // so "emptyWeight=" sets an empty text.
        QLineEdit *edit = Edit(w, e.section(QLatin1Char('='), 0, 0));
        QVERIFY(edit);
        edit->setText(e.section(QLatin1Char('='), 1));
    }
    // Set per row so that any Yes/No question gets the row's answer.
    g_boxes->SetDefaultAnswer(answer);
    Click(w, action);

    // The message is there before the frame goes out, and the sending waits off this thread.
    QCOMPARE(w.lblMessages[page]->text(), message);
    // An invalid QColor marks rows with no message, where the colour is not checked.
    if (colour.isValid())
        QCOMPARE(w.lblMessages[page]->palette().color(QPalette::WindowText), colour);
    // A queued job must exist whenever codes are expected, which shows the frames are not sent
    // inside the click.
    if (!codes.isEmpty())
        QVERIFY(w.PendingJobs() > 0);
    QCOMPARE(Questions(), question.isEmpty() ? QStringList{} : QStringList{question});
    QVERIFY(WaitIdle(w));

    // Each 8-byte code becomes FrameHead plus the code on its own connection, so Accepted equals
    // the frame count; "$F0000.2$G000080" gives two frames.
    const int frames = int(codes.size() / 8);
    QByteArray expected;
    for (int i = 0; i < frames; ++i)
        expected += FrameHead + codes.mid(i * 8, 8);
    QTRY_COMPARE(instrument.Received(), expected);
    QCOMPARE(instrument.Accepted(), frames);

    // Type 0 rows expect no data connection at all; WaitIdle runs again first so that a late
    // record would still be seen.
    if (type == 0) {
        QVERIFY(WaitIdle(w)); // every queued send has run, an operation record too
        QCOMPARE(data.Accepted(), 0);
        return;
    }
    QTRY_COMPARE(data.Received().size(), 158);
    const QList<RecordSeen> records = Records(data.Received());
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].type, type);
    // The record text uses the full GPS ID, not the six bytes in FrameHead, and the GPS field
    // holds the ID whole as well.
    QCOMPARE(records[0].text, QStringLiteral("GPSID:") + Gps + operation);
    QCOMPARE(records[0].stationId, QStringLiteral("10001"));
    QCOMPARE(records[0].userName, QStringLiteral("admin"));
    QCOMPARE(records[0].userId, QStringLiteral("101"));
    QCOMPARE(records[0].gpsId, Gps);
}

void TestGpsControl::readKeyboardState_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("state");
    QTest::newRow("locked") << QByteArray("$I100000") << QStringLiteral("锁定");
    QTest::newRow("unlocked") << QByteArray("$I200000") << QStringLiteral("未锁定");
    QTest::newRow("unknown answer keeps the label") << QByteArray("$I900000") << QStringLiteral("(旧)");
    QTest::newRow("no answer keeps the label") << QByteArray() << QStringLiteral("(旧)");
}

void TestGpsControl::readKeyboardState()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, state);
    // The read-state code "$I300000" goes out first. The peer then either answers or, when the
    // answer is empty, closes without replying.
    QList<ScriptedPeer::Step> script{ScriptedPeer::Expect(FrameHead + QByteArray("$I300000"))};
    script << (answer.isEmpty() ? ScriptedPeer::Close() : ScriptedPeer::Send(answer));
    ScriptedPeer instrument(script);
    ScriptedPeer data({ScriptedPeer::Read(158)});
    SetServerAddress(QStringLiteral("127.0.0.1"), data.Port(), instrument.Port());

    TfrmGpsControl w(nullptr, TfrmGpsControl::PageKeyboard, Gps, QString());
    // A placeholder text shows whether the label changed: it stays for unrecognised or missing
    // answers.
    w.lblLockState->setText(QStringLiteral("(旧)"));
    w.btnReadStateClick();
    QCOMPARE(w.lblMessages[4]->text(), QStringLiteral("发送完成!"));
    QVERIFY(WaitIdle(w));
    QCOMPARE(w.lblLockState->text(), state);
    QTRY_COMPARE(data.Received().size(), 158);
    const QList<RecordSeen> records = Records(data.Received());
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].type, 3);
    // The record is written after the answer, and its text ends with the label as it stands then,
    // placeholder included.
    QCOMPARE(records[0].text, QStringLiteral("GPSID:GX123456读键盘状态:") + state);
    QCOMPARE(instrument.Failures(), QStringList{});
}

void TestGpsControl::lockAll()
{
    ScriptedPeer instrument({ScriptedPeer::Read(15)});
    ScriptedPeer data({ScriptedPeer::Read(158)});
    SetServerAddress(QStringLiteral("127.0.0.1"), data.Port(), instrument.Port());
    TfrmGpsControl w(nullptr, TfrmGpsControl::PageKeyboard, Gps, QString());
    // Lock-all builds its frame from the station ID in LoginInfo, not from the form's GPS ID.
    w.btnLockAllClick();
    QVERIFY(g_boxes->BoxTexts().isEmpty()); // the box comes after the send
    QVERIFY(WaitIdle(w));
    QCOMPARE(g_boxes->BoxTexts(), QStringList{QStringLiteral("锁定键盘命令发送完成")});
    // The station ID "10001" from initTestCase, zero-filled to 15 bytes.
    QTRY_COMPARE(instrument.Received(), QByteArray("?@10001\0\0\0\0\0\0\0\0", 15));
    QVERIFY(WaitIdle(w)); // every queued send has run
    QCOMPARE(data.Accepted(), 0); // no operation record
    QCOMPARE(w.lblMessages[4]->text(), QString());
}

void TestGpsControl::history_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("lines");

    const QDateTime t1(QDate(2024, 5, 1), QTime(8, 30, 0));
    const QDateTime t2(QDate(2024, 5, 2), QTime(17, 45, 12));
    QTest::newRow("two records")
        << Int32(2) + HistoryItem(QStringLiteral("admin"), QStringLiteral("101"), QStringLiteral("GPSID:A1置零"), t1) +
               HistoryItem(QStringLiteral("操作员"), QStringLiteral("102"), QStringLiteral("GPSID:A2一键还原"), t2)
        << QStringList{QStringLiteral("用户ID:101 用户名:admin>>操作:GPSID:A1置零 (时间:2024-05-01 08:30:00)"),
                       QStringLiteral("用户ID:102 用户名:操作员>>操作:GPSID:A2一键还原 (时间:2024-05-02 17:45:12)"),
                       QStringLiteral("------最近2条记录")};
    QTest::newRow("no records") << Int32(0) << QStringList{QStringLiteral("------最近0条记录")};
}

void TestGpsControl::history()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, lines);
    // After the reply the peer pauses instead of closing at once.
    ScriptedPeer data({ScriptedPeer::Expect(Code(9835) + QByteArray("10001\0", 6)), ScriptedPeer::Send(reply),
                       ScriptedPeer::Sleep(200)});
    SetServerAddress(QStringLiteral("127.0.0.1"), data.Port(), ScriptedPeer::UnusedPort());
    TfrmGpsControl w(nullptr, TfrmGpsControl::PageZero, Gps, QString());
    // The preset text must be replaced, not appended to, when the history arrives.
    w.memoLog->setPlainText(QStringLiteral("stale"));
    // Showing the log tab starts the query, and WaitIdle then waits for it to finish.
    w.pgcControl->setCurrentIndex(1);
    QVERIFY(WaitIdle(w));
    QCOMPARE(w.memoLog->toPlainText().split(QLatin1Char('\n')), lines);
    QCOMPARE(data.Failures(), QStringList{});

    // Every showing asks again.
    w.pgcControl->setCurrentIndex(0);
    w.pgcControl->setCurrentIndex(1);
    QVERIFY(WaitIdle(w));
    // Two accepted connections mean one query for each showing of the tab.
    QCOMPARE(data.Accepted(), 2);
    QCOMPARE(w.memoLog->toPlainText().split(QLatin1Char('\n')), lines);
}

void TestGpsControl::againstReferenceServer()
{
    StationServerProcess server;
    // The "demo" dataset is expected to hold a GPS unit for station 10001, which is checked below.
    QVERIFY(server.start(QStringLiteral("demo")));
    SetServerAddress(server.host(), server.protocolPort(), server.instrumentPort());
    QVERIFY(server.login() != 0);
    // Only IDs of at most six characters are picked, so the instrument frame carries the whole ID
    // and can be matched in the server's tables.
    const QString gps =
        server
            .dbValue(QStringLiteral("SELECT gps_id FROM gps_units WHERE station_id = ? AND length(gps_id) <= 6 "
                                    "ORDER BY gps_id LIMIT 1"),
                     {QStringLiteral("10001")})
            .toString();
    QVERIFY2(!gps.isEmpty(), "the demo station has a GPS unit");

    TfrmGpsControl w(nullptr, TfrmGpsControl::PageZero, gps, QStringLiteral("1号罐"));
    // init left the default answer at Yes, so the zero confirmation is accepted.
    w.btnZeroClick();
    QVERIFY(WaitIdle(w));

    char field[10];
    SetText(field, gps);
    // The expected frame is rebuilt with InstrumentFrame from a 10-byte field and then looked up
    // among the stored packet bytes.
    const QByteArray frame = InstrumentFrame(field, QByteArray("$A000000"));
    // QTRY_COMPARE polls, because the server may store the packet some time after the send
    // finishes.
    QTRY_COMPARE(
        server.dbValue(QStringLiteral("SELECT COUNT(*) FROM instrument_packets WHERE bytes = ?"), {frame}).toInt(), 1);
    QTRY_COMPARE(server.dbValue(QStringLiteral("SELECT last_code FROM instruments WHERE gps_id = ?"), {gps}).toString(),
                 QStringLiteral("$A000000"));

    w.pgcControl->setCurrentIndex(1);
    QVERIFY(WaitIdle(w));
    const QStringList lines = w.memoLog->toPlainText().split(QLatin1Char('\n'));
    QVERIFY(lines.size() >= 2);
    // Other entries may exist on the server, so the test looks for one line starting with this
    // prefix instead of comparing the whole log.
    const QString expected =
        QStringLiteral("用户ID:101 用户名:admin>>操作:GPSID:") + gps + QStringLiteral("置零 (时间:");
    const auto found =
        std::find_if(lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(expected); });
    QVERIFY2(found != lines.end(), qPrintable(lines.join(QLatin1Char('\n'))));
    // The closing line's count equals the number of lines before it.
    QCOMPARE(lines.last(), QStringLiteral("------最近%1条记录").arg(lines.size() - 1));
}

QTEST_MAIN(TestGpsControl)
#include "tst_gpscontrol.moc"
