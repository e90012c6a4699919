/*
 * Tests the alarm windows: TfrmWarnMessage, whose TframeWarmMessageList shows a row per current
 * alarm, and TfrmQueryWarnMessage, which lists and deletes history. One station server process,
 * started in initTestCase and logged in, serves the tests that call useStationServer. The other
 * tests point the global address at a ScriptedPeer to force refusals or pin exact request bytes.
 * TManagerFixture supplies an alarm manager backed by a cache file, plus a receiver that collects
 * the counts sent out. Since the server address is global, each test sets it before it builds any
 * window or client.
 */
#include <QtTest>

#include "AlarmTestSupport.h"
#include "alarms/TWarnMessageServer.h"
#include "alarms/ui/TframeWarmMessageList.h"
#include "alarms/ui/TfrmQueryWarnMessage.h"
#include "alarms/ui/TfrmWarnMessage.h"
#include "controls/MessageBoxes.h"
#include "controls/T360Button.h"
#include "controls/TMessageTitleControl.h"
#include "net/DayNumber.h"
#include "net/ServerAddress.h"
#include "session/Session.h"
#include "support/ScriptedPeer.h"
#include "support/StationServerProcess.h"
#include "support/TestSupport.h"
#include "support/WireBytes.h"

#include <QDateEdit>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimeEdit>

namespace {
// Lists the rows' GPS numbers in the frame's row order.
QStringList RowIds(const TframeWarmMessageList &frame)
{
    QStringList ids;
    for (TMessageTitleControl *row : frame.Rows())
        ids << row->GpsNumber();
    return ids;
}
// Lists each row's top edge, so a test can see whether the rows closed up with no gap after one
// goes.
QList<int> RowTops(const TframeWarmMessageList &frame)
{
    QList<int> tops;
    for (TMessageTitleControl *row : frame.Rows())
        tops << row->geometry().top();
    return tops;
}
// Each report is read as 82 bytes and gets one answer. The script holds one read-and-answer pair
// per report the test expects the client to send.
QList<ScriptedPeer::Step> Answers(const QList<QByteArray> &answers)
{
    QList<ScriptedPeer::Step> script;
    for (const QByteArray &a : answers)
        script << ScriptedPeer::Read(82) << ScriptedPeer::Send(a);
    return script;
}
} // namespace

class TestWarnWindows : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_n = 0;
    StationServerProcess m_server;

    // The pre-increment gives each fixture its own file in the temporary directory, so alarms
    // cached by one test stay out of the next.
    QString cachePath() { return m_dir.filePath(QStringLiteral("w%1.cache").arg(++m_n)); }
    void useStationServer() { SetServerAddress(m_server.host(), m_server.protocolPort(), m_server.instrumentPort()); }
    // The range from 0 to ten days past now covers every record these tests store for station
    // 10001.
    QList<STWarnMessageServer> history()
    {
        TWarnMessageServer warn;
        return warn.QueryHistory(0, NowDayNumber() + 10, QStringLiteral("10001"));
    }
    // Three alarms of kinds 3, 5 and 3. The take() call discards counts emitted while offering
    // them, so each test sees only the counts its own actions cause.
    std::unique_ptr<TManagerFixture> threeAlarms()
    {
        auto f = std::make_unique<TManagerFixture>(cachePath(), NowDayNumber());
        f->offer(3, QStringLiteral("9001"), QStringLiteral("一号罐"));
        f->offer(5, QStringLiteral("9002"), QStringLiteral("二号罐"));
        f->offer(3, QStringLiteral("9003"), QStringLiteral("三号罐"));
        f->receiver.take();
        return f;
    }

private slots:
    void initTestCase()
    {
        velktest::IsolateSettings();
        // Station 10001 is the one the server login covers. The reports the windows send carry
        // this id, and reports for another station are refused.
        LoginInfo().StationId = QStringLiteral("10001");
        // A server that does not start or refuses the login fails the whole program, not one helper.
        QVERIFY2(m_server.start(QStringLiteral("empty")), qPrintable(m_server.serverLog()));
        QVERIFY(m_server.login() != 0);
    }

    void rowsAreASnapshot()
    {
        useStationServer();
        auto f = threeAlarms();
        TfrmWarnMessage window(nullptr, f->manager.get());
        TframeWarmMessageList &frame = *window.Frame();
        QCOMPARE(RowIds(frame), (QStringList{QStringLiteral("9001"), QStringLiteral("9002"), QStringLiteral("9003")}));
        // Rows are 50 pixels high and placed 51 apart, giving tops 0, 51 and 102.
        QCOMPARE(RowTops(frame), (QList<int>{0, 51, 102}));
        for (TMessageTitleControl *row : frame.Rows())
            QCOMPARE(row->geometry(), QRect(26, row->geometry().top(), 704, 50));
        QCOMPARE(frame.Rows().at(1)->ImageIndex(), 2); // kind 5
        // The frame builds its rows once when it opens, so an alarm offered later adds no row.
        f->offer(3, QStringLiteral("9004"));           // listed while the window is open: not shown
        QCOMPARE(frame.Rows().size(), 3);
    }

    // A row's choice: the manager handles it, the server records it, the rows close up, the count goes out.
    void handleOneRow_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("ignore the second of three")
            << 1 << 1 << QStringList{QStringLiteral("9001"), QStringLiteral("9003")};
        QTest::newRow("shield the first of three")
            << 0 << 2 << QStringList{QStringLiteral("9002"), QStringLiteral("9003")};
    }
    // Choice 1 clicks the row's ignore button and choice 2 its block button. The state stored on
    // the server must equal the choice.
    void handleOneRow()
    {
        QFETCH(int, row);
        QFETCH(int, choice);
        QFETCH(QStringList, left);
        useStationServer();
        const int before = int(history().size());
        auto f = threeAlarms();
        TfrmWarnMessage window(nullptr, f->manager.get());
        TframeWarmMessageList &frame = *window.Frame();
        TMessageTitleControl *target = frame.Rows().at(row);
        const QString gpsId = target->GpsNumber();
        window.show();
        QTest::mouseClick(choice == 1 ? target->IgnoreButton() : target->BlockButton(), Qt::LeftButton);
        // Right after the click the report is still running, so the frame is busy and ignore-all
        // is disabled. Both are checked before and after it finishes.
        QVERIFY(frame.Busy());
        QVERIFY(!window.btnIgnoreAll->Enabled()); // while the report runs
        QTRY_VERIFY(!frame.Busy());
        QVERIFY(window.btnIgnoreAll->Enabled());

        QCOMPARE(RowIds(frame), left);
        QCOMPARE(RowTops(frame), (QList<int>{0, 51}));
        // Exactly one count goes out after the row is handled: the 2 alarms left.
        QCOMPARE(f->receiver.take(), QList<qint64>{2});
        QCOMPARE(f->manager->Count(), 2);
        QCOMPARE(f->manager->HandledList().last().State, choice);
        const QList<STWarnMessageServer> stored = history();
        QCOMPARE(stored.size(), before + 1);
        QCOMPARE(GetText(stored.last().gpsId), gpsId);
        QCOMPARE(qint32(stored.last().state), choice);
        // The stored raisedAt equals the time the manager recorded in its handled list.
        QCOMPARE(double(stored.last().raisedAt), f->manager->HandledList().last().Time);
    }

    // The server did not take the report: the row stays where it was and no count goes out.
    void failedReportKeepsRow()
    {
        ScriptedPeer peer(Answers({"no"}));
        SetServerAddress(QStringLiteral("127.0.0.1"), peer.Port());
        auto f = threeAlarms();
        TframeWarmMessageList frame(nullptr, f->manager.get(), {});
        // DoWith takes the choice and GPS number directly, with no click; choice 1 is ignore, as
        // in handleOneRow.
        frame.DoWith(1, QStringLiteral("9002"));
        QTRY_VERIFY(!frame.Busy());
        QCOMPARE(RowIds(frame), (QStringList{QStringLiteral("9001"), QStringLiteral("9002"), QStringLiteral("9003")}));
        QCOMPARE(RowTops(frame), (QList<int>{0, 51, 102}));
        QCOMPARE(f->receiver.take(), QList<qint64>{});
        QCOMPARE(f->manager->Count(), 2); // the manager has handled it all the same
    }

    void ignoreAll_data()
    {
        QTest::addColumn<int>("alarms");
        QTest::newRow("three rows") << 3;
        QTest::newRow("no rows") << 0;
    }
    // With zero rows, ignore-all still completes and still sends out a count.
    void ignoreAll()
    {
        QFETCH(int, alarms);
        useStationServer();
        const int before = int(history().size());
        TManagerFixture f(cachePath(), NowDayNumber());
        for (int i = 0; i < alarms; ++i)
            f.offer(3, QString::number(9100 + i));
        f.receiver.take();
        TfrmWarnMessage window(nullptr, f.manager.get());
        QTest::mouseClick(window.btnIgnoreAll, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(window.Frame()); // the button posts WM_WARN_IGNORE_ALL
        QTRY_VERIFY(!window.Frame()->Busy());
        QVERIFY(window.Frame()->Rows().isEmpty());
        // A single count of 0 goes out after all the rows, not one per row.
        QCOMPARE(f.receiver.take(), QList<qint64>{0});
        QCOMPARE(f.manager->Count(), 0);
        // Each ignored alarm adds one record on the server; with no rows, none is added.
        QCOMPARE(int(history().size()), before + alarms);
    }

    // Ignore-all stops at the first refused report; the rows from there on stay, no count goes out.
    void ignoreAllStopsAtFailure()
    {
        // The first report is accepted and the second refused, so only 9001 loses its row.
        ScriptedPeer peer(Answers({"ok", "no"}));
        SetServerAddress(QStringLiteral("127.0.0.1"), peer.Port());
        auto f = threeAlarms();
        TframeWarmMessageList frame(nullptr, f->manager.get(), {});
        // The message is posted to the frame itself, skipping the window's button.
        PostAppMessage(&frame, WM_WARN_IGNORE_ALL, 0, 0);
        QCoreApplication::sendPostedEvents(&frame);
        QTRY_VERIFY(!frame.Busy());
        QCOMPARE(RowIds(frame), (QStringList{QStringLiteral("9002"), QStringLiteral("9003")}));
        QCOMPARE(RowTops(frame), (QList<int>{0, 51}));
        QCOMPARE(f->receiver.take(), QList<qint64>{});
        // Count 1 means the manager handled two alarms, the refused one included, although only
        // one row went.
        QCOMPARE(f->manager->Count(), 1);
    }

    void wheelScrollsOneLine()
    {
        // An unused port makes any report fail at once, since no report is under test here.
        SetServerAddress(QStringLiteral("127.0.0.1"), ScriptedPeer::UnusedPort());
        TManagerFixture f(cachePath());
        for (int i = 0; i < 20; ++i)
            f.offer(3, QString::number(9200 + i));
        TfrmWarnMessage window(nullptr, f.manager.get());
        window.show();
        QScrollBar *bar = window.Frame()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QWidget *anywhere = window.btnExit;
        // The wheel event goes to the exit button, not the list. Each notch of 120 must move the
        // frame's bar by exactly one singleStep: down 1, then down 2 and up 1 leaves it at 1.
        auto wheel = [&](int delta) {
            QWheelEvent e(QPointF(5, 5), anywhere->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(anywhere, &e);
        };
        wheel(-120);
        QCOMPARE(bar->value(), bar->singleStep());
        wheel(-120);
        wheel(120);
        QCOMPARE(bar->value(), bar->singleStep());
    }

    // The history window opens on today from 00:00:00 to this second; delete takes the range shown.
    void historyWindow()
    {
        // The station's history is cleared first, so the row and record counts below are exact.
        useStationServer();
        {
            TWarnMessageServer warn;
            warn.DeleteHistory(0, NowDayNumber() + 10, QStringLiteral("10001"));
        }
        const QDateTime now = QDateTime::currentDateTime();
        const QDate today = now.date();
        const QDateTime todayEarly(today, QTime(0, 0, 1));
        const QDateTime yesterdayLate(today.addDays(-1), QTime(23, 59, 59));
        // Three records are reported. Today at 00:00:01 lies inside the default range, yesterday
        // at 23:59:59 lies before it, and one hour from now lies after its end at the current
        // second.
        const QDateTime later = now.addSecs(3600);
        {
            TWarnMessageServer warn;
            for (const QDateTime &t : {todayEarly, yesterdayLate, later})
                QVERIFY(warn.ReportHandled(MakeWarnReport(QStringLiteral("7001"), QStringLiteral("历史罐"), 3,
                                                          QStringLiteral("缺料告警"), DateTimeToDayNumber(t), 2,
                                                          QStringLiteral("10001"))));
        }
        TTestClock clock(now); // the pickers start from it
        TfrmQueryWarnMessage window(nullptr);
        window.show();
        // Showing the window starts the query at once, and the query button stays disabled until
        // it ends.
        QVERIFY(window.Busy());
        QVERIFY(!window.btnQuery->Enabled());
        QTRY_VERIFY(!window.Busy());
        QVERIFY(window.btnDelete->Enabled());
        QCOMPARE(window.dtpBeginDate->date(), today);
        QCOMPARE(window.dtpBeginTime->time(), QTime(0, 0, 0));
        QCOMPARE(window.dtpEndTime->time(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
        QCOMPARE(window.lvWarn->rowCount(), 1);
        // Column 0 holds the record id, which the server sets to a positive number.
        QVERIFY(window.lvWarn->item(0, 0)->text().toInt() > 0);
        QCOMPARE(window.lvWarn->item(0, 1)->text(), QStringLiteral("7001"));
        QCOMPARE(window.lvWarn->item(0, 2)->text(), QStringLiteral("历史罐"));
        QCOMPARE(window.lvWarn->item(0, 3)->text(), QStringLiteral("缺料告警"));
        QCOMPARE(window.lvWarn->item(0, 4)->text(), todayEarly.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        // State 2, the block choice in handleOneRow, is shown as 屏蔽.
        QCOMPARE(window.lvWarn->item(0, 5)->text(), QStringLiteral("屏蔽"));

        // refused confirmation: nothing happens
        TTestBoxes boxes;
        boxes.Answer(false);
        // The begin date is moved back a day so the delete can show whether it uses the pickers or
        // the rows shown. The refused confirmation must send nothing.
        window.dtpBeginDate->setDate(today.addDays(-1));
        window.btnDeleteClick();
        QCOMPARE(boxes.DialogTexts(), QStringList{QStringLiteral("您要删除当前显示的告警记录吗?")});
        QCOMPARE(window.lvWarn->rowCount(), 1);

        // confirmed: the range shown goes, not the pickers' range (now from yesterday)
        boxes.Answer(true);
        // Only the shown range, today 00:00:00 to now, is deleted. The yesterday record survives
        // even though the pickers now include it.
        window.btnDeleteClick();
        QTRY_VERIFY(!window.Busy());
        QCOMPARE(window.lvWarn->rowCount(), 0);
        // Said, with what went.
        QCOMPARE(boxes.DialogTexts().last(), QStringLiteral("告警记录删除完成,共删除1条!"));
        QList<STWarnMessageServer> left = history();
        QCOMPARE(left.size(), 2);
        QCOMPARE(double(left.first().raisedAt), DateTimeToDayNumber(yesterdayLate));
        QCOMPARE(double(left.last().raisedAt), DateTimeToDayNumber(later));

        // the query takes the pickers' range
        window.dtpEndDate->setDate(today.addDays(1));
        window.btnQueryClick();
        QTRY_VERIFY(!window.Busy());
        QCOMPARE(window.lvWarn->rowCount(), 2);
        window.btnDeleteClick();
        QTRY_VERIFY(!window.Busy());
        QCOMPARE(window.lvWarn->rowCount(), 0);
        QCOMPARE(history().size(), 0);
        QCOMPARE(boxes.DialogTexts().last(), QStringLiteral("告警记录删除完成,共删除2条!"));
    }

    // Showing the window again keeps its rows and pickers; "删除" sends exactly the range of the rows shown,
    // whatever the pickers say by then, and nothing when no row is shown.
    void historyShownAgainAndDeleteRange()
    {
        // The clock is fixed, so the default range is known exactly: from the start of that day to
        // the clock's second.
        const double dayStart = DateTimeToDayNumber(QDateTime(QDate(2026, 3, 5), QTime(0, 0, 0)));
        const double shownEnd = DateTimeToDayNumber(QDateTime(QDate(2026, 3, 5), QTime(9, 30, 15)));
        STWarnMessageServer a{};
        a.recordId = 5;
        a.kind = 3;
        SetText(a.gpsId, QStringLiteral("8001"));
        const QByteArray query = velktest::Code(9832) + velktest::Id10(QStringLiteral("10001")) +
                                 velktest::Float64(dayStart) + velktest::Float64(shownEnd);
        const QByteArray erase = velktest::Code(9833) + velktest::Id10(QStringLiteral("10001")) +
                                 velktest::Float64(dayStart) + velktest::Float64(shownEnd);
        // Every connection gets this script: the query on the first, the delete on the second.
        ScriptedPeer peer({ScriptedPeer::Read(2), ScriptedPeer::Read(26),
                           ScriptedPeer::Send(velktest::Int32(1) + velktest::Bytes(a)), ScriptedPeer::Read(2),
                           ScriptedPeer::Close()});
        // On the delete connection, the first four bytes of the same reply read as a count of 1,
        // so the delete succeeds and the rows clear.
        SetServerAddress(QStringLiteral("127.0.0.1"), peer.Port());
        TTestBoxes boxes;
        TTestClock clock(QDateTime(QDate(2026, 3, 5), QTime(9, 30, 15)));
        TfrmQueryWarnMessage window(nullptr);
        // Before the window is shown no rows exist, so the delete asks nothing and shows no box.
        window.btnDeleteClick(); // nothing shown yet: nothing to delete
        QCOMPARE(boxes.Texts(), QStringList{});
        window.show();
        QTRY_VERIFY(!window.Busy());
        QCOMPARE(window.lvWarn->rowCount(), 1);
        // The first connection receives the 28-byte query, then the "ok" acknowledging the one
        // record.
        QCOMPARE(peer.Received(), query + "ok");
        QCOMPARE(window.ShownBegin(), dayStart);
        QCOMPARE(window.ShownEnd(), shownEnd);

        // Hidden and shown again (minimised, brought back): no second query, the user's pickers stay.
        window.dtpBeginDate->setDate(QDate(2026, 3, 1));
        window.dtpEndTime->setTime(QTime(23, 0, 0));
        window.hide();
        window.show();
        // The wait gives a second query time to start if showing again triggered one. Busy must
        // still be false and the rows unchanged.
        QTest::qWait(50);
        QVERIFY(!window.Busy());
        QCOMPARE(window.lvWarn->rowCount(), 1);
        QCOMPARE(window.dtpBeginDate->date(), QDate(2026, 3, 1));
        QCOMPARE(window.dtpEndTime->time(), QTime(23, 0, 0));

        // The pickers moved, the rows did not: the range of the rows goes.
        window.btnDeleteClick();
        QCOMPARE(boxes.DialogTexts(), QStringList{QStringLiteral("您要删除当前显示的告警记录吗?")});
        QTRY_VERIFY(!window.Busy());
        // The delete travels on a second connection, so its bytes are polled for. They must carry
        // dayStart and shownEnd, not the moved pickers.
        QTRY_COMPARE(peer.Received().size(), (query + "ok" + erase).size());
        QCOMPARE(peer.Received().mid(query.size() + 2), erase);
        QCOMPARE(window.lvWarn->rowCount(), 0);
    }

    // A delete the server does not do (0 deleted, or no answer) keeps the rows and says it failed.
    void historyDeleteRefused()
    {
        STWarnMessageServer a{};
        a.recordId = 5;
        a.kind = 3;
        SetText(a.gpsId, QStringLiteral("8001"));
        // Per-connection scripts: the first serves the query with one record, and the second
        // answers the delete with a count of 0 and closes.
        ScriptedPeer peer(
            ScriptedPeer::PerConnection{},
            {{ScriptedPeer::Read(2 + 26), ScriptedPeer::Send(velktest::Int32(1) + velktest::Bytes(a)),
              ScriptedPeer::Read(2), ScriptedPeer::Close()},
             {ScriptedPeer::Read(2 + 26), ScriptedPeer::Send(velktest::Int32(0)), ScriptedPeer::Close()}});
        SetServerAddress(QStringLiteral("127.0.0.1"), peer.Port());
        TTestBoxes boxes;
        TfrmQueryWarnMessage window(nullptr);
        window.show();
        QTRY_VERIFY(!window.Busy());
        QCOMPARE(window.lvWarn->rowCount(), 1);
        window.btnDeleteClick();
        QTRY_VERIFY(!window.Busy());
        // A count of 0 brings up the failure box after the confirmation, and the shown row stays.
        QCOMPARE(
            boxes.DialogTexts(),
            (QStringList{QStringLiteral("您要删除当前显示的告警记录吗?"),
                         QStringLiteral("告警记录删除失败!|服务器没有删除任何记录,有可能是网络问题或没有删除权限")}));
        QCOMPARE(window.lvWarn->rowCount(), 1);
    }
};

QTEST_MAIN(TestWarnWindows)
#include "tst_warnwindows.moc"
