/*
 * Tests the painter and the smaller drawn controls: exact fills, text measurement, the notice for
 * a missing picture, font substitution, the compiled-in pictures and image lists, and the check
 * box, counting circle, clock, tab strip, message row and window shadow. Most tests build a
 * control on a stack parent and drive it through the MouseSim helpers or direct calls such as Tick
 * and SendAppMessage. They then compare its Face() image or geometry with fixed numbers. The
 * shadow test sets a process-wide compositor override and clears it with -1;
 * noCompositorOffscreen, declared later and so run later, relies on that.
 */
#include <QtTest>

#include "controls/Fonts.h"
#include "controls/GdiPlusPainter.h"
#include "controls/Pictures.h"
#include "controls/T360Circle.h"
#include "controls/T360Timer.h"
#include "controls/TCheckBoxControl.h"
#include "controls/TMessageTitleControl.h"
#include "controls/TShadow.h"
#include "controls/TTabControl.h"
#include "platform/AppMessages.h"
#include "support/MouseSim.h"

using namespace mousesim;

class TestDrawnControls : public QObject
{
    Q_OBJECT
private slots:
    void painterFillsExactPixels()
    {
        // The painter draws into a caller-owned image between BeginDraw and EndDraw, and the
        // pixels are read only after EndDraw.
        QImage img(20, 20, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        GdiPlusPainter g;
        g.BeginDraw(&img);
        // The rectangle starts at x 2, y 3 and is 5 wide and 4 high, so it covers x 2..6 and y
        // 3..6. (6, 6) is the last filled pixel and (6, 7) lies just below it.
        g.FillRect(0xFF3085C5, 2, 3, 5, 4);
        g.EndDraw();
        QCOMPARE(QColor(img.pixel(2, 3)), QColor(48, 133, 197));
        QCOMPARE(QColor(img.pixel(6, 6)), QColor(48, 133, 197));
        QCOMPARE(QColor(img.pixel(7, 6)), QColor(Qt::white)); // width 5 covers x 2..6
        QCOMPARE(QColor(img.pixel(6, 7)), QColor(Qt::white));
    }

    void missingResourceSaysSo()
    {
        QImage img(120, 40, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        GdiPlusPainter g;
        g.BeginDraw(&img);
        // For an unknown name DrawImageResource returns false and still draws into the target
        // rectangle: more than 10 pixels near red (tolerance 60) are expected there.
        QVERIFY(!g.DrawImageResource(QStringLiteral("NO_SUCH_PICTURE"), 0, 0, 120, 40));
        g.EndDraw();
        QVERIFY(CountNear(img, qRgb(255, 0, 0), 60) > 10); // the notice text is drawn in the hole
    }

    void measureGrowsWithText()
    {
        GdiPlusPainter g;
        // Both strings use the same font and size; the height is expected to stay fixed as
        // characters are added, and only the width to grow.
        g.SetFont(QStringLiteral("微软雅黑"), 12);
        const QSize one = g.MeasureText(QStringLiteral("确"));
        const QSize two = g.MeasureText(QStringLiteral("确定"));
        QVERIFY(one.width() > 0 && one.height() >= 16);
        QVERIFY(two.width() > one.width());
        QCOMPARE(two.height(), one.height());
    }

    void fontSubstitution()
    {
        // After the substitutions, the family the system actually resolves for UiFont(16) must
        // contain WenQuanYi, so this test depends on that family being installed.
        InstallFontSubstitutions();
        QVERIFY(QFontInfo(UiFont(16)).family().contains(QStringLiteral("WenQuanYi")));
    }

    // Every picture the controls and windows ask for by name is compiled in.
    void picturesPresent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        // The tab pictures are 160 by 25, the same size as the tab geometry checked in
        // tabsLayoutAndSelection; the small icons are 16 by 16.
        for (const char *n : {"FIRST", "FIRST1", "SEL", "NOSEL", "FIRSTB", "TAB"})
            QTest::newRow(n) << QString::fromLatin1(n) << QSize(160, 25);
        for (const char *n : {"ACCESS", "ACCESS1", "TIME", "TIME1", "UPLOAD", "UPLOAD1"})
            QTest::newRow(n) << QString::fromLatin1(n) << QSize(16, 16);
        QTest::newRow("SHADOW") << QStringLiteral("SHADOW") << QSize(623, 415);
        QTest::newRow("login") << QStringLiteral("login_bg") << QSize(779, 426);
        QTest::newRow("message") << QStringLiteral("msg_info") << QSize(73, 73);
    }
    void picturesPresent()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        // Only the size is compared, so this checks that each picture loads at its expected
        // dimensions, not what it shows.
        QCOMPARE(LoadResourceImage(name).size(), size);
    }

    void imageListsComplete()
    {
        // Every entry of each list must load. The counts below fix how many indices each list
        // offers, for example 26 for TankImageList.
        for (const TImageList &list : {TankImageList(24), ToolbarImageList(), MainBarImageList(), KindImageList()})
            for (const QImage &img : list)
                QVERIFY(!img.isNull());
        QCOMPARE(TankImageList(24).size(), 26);
        QCOMPARE(ToolbarImageList().size(), 9);
        QCOMPARE(MainBarImageList().size(), 7);
        QCOMPARE(KindImageList().size(), 4);
    }

    // Pixel (15, 19) lies in the box and away from the check mark.
    void checkBox_data()
    {
        QTest::addColumn<QString>("events");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<int>("reports");
        QTest::addColumn<uint>("box");
        // From the rows: unchecked shows one box colour, checked while hovered a second and
        // checked after the pointer leaves a third. A second click unchecks and reports again, so
        // two reports end with false.
        QTest::newRow("initial") << QString() << false << 0 << 0xFFE1E7E7u;
        QTest::newRow("click") << QStringLiteral("enter,press,release") << true << 1 << 0xFF50C417u;
        QTest::newRow("click, leave") << QStringLiteral("enter,press,release,leave") << true << 1 << 0xFF3085C5u;
        QTest::newRow("two clicks") << QStringLiteral("enter,press,release,press,release") << false << 2 << 0xFFE1E7E7u;
    }
    void checkBox()
    {
        QFETCH(QString, events);
        QFETCH(bool, checked);
        QFETCH(int, reports);
        QFETCH(uint, box);
        QWidget parent;
        auto *c = new TCheckBoxControl(&parent);
        c->SetCaption(QStringLiteral("记住用户信息"));
        c->SetBounds(10, 10, 132, 24);
        QList<bool> seen;
        connect(c, &TCheckBoxControl::OnCheckChange, c, [&](bool v) { seen << v; });
        // Any token other than enter, leave or press counts as a release.
        for (const QString &e : events.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (e == QLatin1String("enter"))
                Enter(c);
            else if (e == QLatin1String("leave"))
                Leave(c);
            else if (e == QLatin1String("press"))
                Press(c);
            else
                Release(c);
        }
        QCOMPARE(c->Checked(), checked);
        QCOMPARE(seen.size(), reports);
        if (reports)
            QCOMPARE(seen.last(), checked);
        QCOMPARE(QColor(c->Face().pixel(15, 19)), QColor::fromRgba(box));
    }

    void circleCounts()
    {
        QWidget parent;
        auto *c = new T360Circle(&parent);
        c->SetBounds(0, 0, 50, 50);
        c->SetColor(0xFFE3EEFD);
        // StartCounting shows 0 seconds and no arc at once. The real timer is then expected to
        // reach 1 second within 3 seconds, with the sweep growing by 10 per second.
        c->StartCounting();
        QCOMPARE(c->Caption(), QStringLiteral("0"));
        QCOMPARE(c->SweepAngle(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(c->Seconds(), 1, 3000);
        QCOMPARE(c->Caption(), QStringLiteral("1"));
        QCOMPARE(c->SweepAngle(), 10);
        c->StopCounting();
        QVERIFY(!c->Counting());
    }

    void circleArcTurns()
    {
        QWidget parent;
        auto *c = new T360Circle(&parent);
        c->SetBounds(0, 0, 50, 50);
        c->StartCounting(); // its timer cannot fire before the loop below ends
        // Each Tick adds 10 to the sweep, so after 35 ticks it is 350.
        for (int i = 1; i <= 35; ++i) {
            c->Tick();
            QCOMPARE(c->SweepAngle(), i * 10);
        }
        // Green reaches the top of the ring at 35 s; the next second starts a blue ring again.
        QVERIFY(CountNear(c->Face(), qRgb(0x31, 0xC2, 0x00), 30) > 100);
        // The 36th tick would reach 360; instead the sweep returns to 0 and no green is left on
        // the face.
        c->Tick();
        QCOMPARE(c->SweepAngle(), 0);
        QCOMPARE(CountNear(c->Face(), qRgb(0x31, 0xC2, 0x00), 30), 0);
        c->StopCounting();
    }

    void clockHands_data()
    {
        QTest::addColumn<QTime>("a");
        QTest::addColumn<QTime>("b");
        QTest::addColumn<int>("hand");
        QTest::addColumn<bool>("same");
        // HandEnds indexes its ends 0 seconds, 1 minutes, 2 hours. The rows expect the hour end to
        // move only on whole hours, on a 12-hour dial: 15:30 matches 3:00 and 15:59 matches 15:00,
        // while 3:00 and 4:00 differ.
        QTest::newRow("hour 15:30 = 3:00") << QTime(15, 30) << QTime(3, 0) << 2 << true;
        QTest::newRow("hour 15:59 = 15:00") << QTime(15, 59) << QTime(15, 0) << 2 << true;
        QTest::newRow("hour 3 != 4") << QTime(3, 0) << QTime(4, 0) << 2 << false;
        QTest::newRow("minute 30 != 31") << QTime(3, 30) << QTime(3, 31) << 1 << false;
        QTest::newRow("second 15 != 16") << QTime(3, 0, 15) << QTime(3, 0, 16) << 0 << false;
    }
    void clockHands()
    {
        QFETCH(QTime, a);
        QFETCH(QTime, b);
        QFETCH(int, hand);
        QFETCH(bool, same);
        QCOMPARE(T360Timer::HandEnds(a, 31)[hand] == T360Timer::HandEnds(b, 31)[hand], same);
    }

    void clockHandDirections()
    {
        // 3:00:00 on the 31-pixel clock: seconds straight up, hour hand to the right.
        const auto ends = T360Timer::HandEnds(QTime(3, 0, 0), 31);
        QCOMPARE(ends[0], QPoint(16, 2));
        QCOMPARE(ends[2], QPoint(23, 15));
        // 9:30:30 checks the opposite directions: the seconds end below y 25, the minutes end
        // below y 20 and the hour end left of x 10.
        const auto half = T360Timer::HandEnds(QTime(9, 30, 30), 31);
        QVERIFY(half[0].y() > 25); // seconds pointing down
        QVERIFY(half[1].y() > 20); // minutes pointing down
        QVERIFY(half[2].x() < 10); // hour hand to the left
    }

    void clockTicksOnMessage()
    {
        QWidget parent;
        auto *clock = new T360Timer(&parent);
        clock->SetBounds(1, 1, 31, 31);
        // ShowTime pins the shown time. The WM_CLOCK_TICK message below replaces it with the
        // current time, within 2 seconds, and redraws the face.
        clock->ShowTime(QTime(3, 0));
        const QImage fixed = clock->Face();
        SendAppMessage(clock, WM_CLOCK_TICK, 0, 0);
        QVERIFY(qAbs(clock->ShownTime().secsTo(QTime::currentTime())) <= 2);
        QVERIFY(clock->Face() != fixed);
    }

    void tabsLayoutAndSelection()
    {
        QWidget window;
        window.resize(964, 573);
        QWidget pageA(&window), pageB(&window);
        pageB.move(500, 60);
        // The strip starts at (5, 33). Each tab is 160 by 25 and the next starts 150 further
        // right, so neighbouring tabs overlap by 10 pixels.
        TManageTTab tabs(&window, 5, 33);
        QList<int> selected;
        tabs.SetOnSelect([&](int i) { selected << i; });
        tabs.AddTab(QStringLiteral("全部砂浆罐"), QStringLiteral("TIME"), &pageA);
        tabs.AddTab(QStringLiteral("单只砂浆罐"), QStringLiteral("ACCESS"), &pageB);
        tabs.SelectTab(0);
        TTabControl *first = tabs.Tabs()[0];
        TTabControl *second = tabs.Tabs()[1];
        QCOMPARE(first->geometry(), QRect(5, 33, 160, 25));
        QCOMPARE(second->geometry(), QRect(155, 33, 160, 25));
        QVERIFY(first->FirstTab() && !second->FirstTab());
        QVERIFY(first->Selected() && !second->Selected());
        // The first tab's left edge is straight, the others' slanted.
        QVERIFY(first->mask().contains(QPoint(3, 10)));
        QVERIFY(!second->mask().contains(QPoint(3, 10)));
        QVERIFY(!first->mask().contains(QPoint(0, 0)));
        QVERIFY(second->mask().contains(QPoint(80, 12)));

        // A press inside the second tab's mask selects it at once, calls the SetOnSelect handler
        // with 1 and moves its page from x 500 to x 0.
        Press(second, QPoint(80, 12));
        QCOMPARE(tabs.SelectedIndex(), 1);
        QVERIFY(!first->Selected() && second->Selected());
        QCOMPARE(selected, QList<int>{1});
        QCOMPARE(pageB.x(), 0);
        Press(second, QPoint(80, 12)); // clicking the selected tab keeps it
        QVERIFY(second->Selected());
    }

    void messageTitleActions()
    {
        QWidget list;
        list.resize(760, 100);
        auto *row = new TMessageTitleControl(&list, KindImageList());
        row->SetBounds(26, 0, 704, 50);
        // SetWarning is expected to reset the image index set just before to 0.
        row->SetImageIndex(3);
        row->SetWarning(QStringLiteral("缺料告警"), QStringLiteral("100001"), QStringLiteral("1号罐"),
                        QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)), QStringLiteral("17"));
        QCOMPARE(row->ImageIndex(), 0);
        // The two action buttons sit at x 500 and 600 inside the 704-wide row, each 100 by 50.
        QCOMPARE(row->IgnoreButton()->geometry(), QRect(500, 0, 100, 50));
        QCOMPARE(row->BlockButton()->geometry(), QRect(600, 0, 100, 50));
        QList<QPair<int, QString>> done;
        // OnDoWith passes the action number, 1 for the ignore button and 2 for the block button,
        // together with the second SetWarning argument.
        connect(row, &TMessageTitleControl::OnDoWith, row, [&](int action, const QString &gps) {
            done.append({action, gps});
        });
        Click(row->IgnoreButton());
        Click(row->BlockButton());
        Click(row); // the row itself fires nothing
        QCOMPARE(done.size(), 2);
        QCOMPARE(done[0], qMakePair(1, QStringLiteral("100001")));
        QCOMPARE(done[1], qMakePair(2, QStringLiteral("100001")));
        QVERIFY(CountNear(row->Face(), 0xFFFFE526, 40) > 50); // yellow texts
    }

    void shadowFollowsForm_data()
    {
        QTest::addColumn<int>("compositor");
        QTest::newRow("compositor") << 1;
        QTest::newRow("no compositor") << 0;
    }
    void shadowFollowsForm()
    {
        QFETCH(int, compositor);
        // The override is process-wide: 1 forces a compositor and 0 none. The -1 at the end
        // restores normal detection for later tests.
        TShadow::SetCompositorOverride(compositor);
        QWidget form(nullptr, Qt::FramelessWindowHint);
        form.setGeometry(100, 100, 300, 200);
        TShadow shadow;
        shadow.AttachShadow(&form);
        form.show();
        QCOMPARE(shadow.isVisible(), compositor == 1);
        if (compositor) {
            // ShadowRect grows the 300 by 200 frame to 311 by 211, with its top-left 5 pixels up
            // and left of the form's; the move below checks that offset again.
            QCOMPARE(shadow.geometry(), TShadow::ShadowRect(form.frameGeometry()));
            QCOMPARE(shadow.geometry().size(), QSize(311, 211));
            QCOMPARE(shadow.Alpha(), 255);
            form.move(150, 120);
            // The shadow is expected to follow only once events are processed, so the check polls
            // while the event loop runs.
            QTRY_COMPARE(shadow.geometry().topLeft(), form.frameGeometry().topLeft() - QPoint(5, 5));
        }
        // Hiding the form is expected to hide the shadow in both rows, including the one where it
        // was never shown.
        form.hide();
        QVERIFY(!shadow.isVisible());
        TShadow::SetCompositorOverride(-1);
    }

    // With the override cleared, detection is expected to find no compositor on the platform these
    // tests run on.
    void noCompositorOffscreen() { QCOMPARE(TShadow::CompositorAvailable(), false); }
};

QTEST_MAIN(TestDrawnControls)
#include "tst_drawncontrols.moc"
