/*
 * Drives the program's drawn buttons and the tank card through simulated mouse events, then checks
 * their rendered faces, their State() numbers and the Click signals they emit. Make builds a
 * button by kind name with a shared caption, bounds and colour, and Apply replays a
 * comma-separated event script on it. Most tests are therefore data rows of kind, events and
 * expected results. Faces are read back through Face() and checked either at single pixels or with
 * CountNear over a region.
 */
#include <QtTest>

#include "controls/Pictures.h"
#include "controls/T360Button.h"
#include "controls/T360PictureButton.h"
#include "support/MouseSim.h"

using namespace mousesim;

namespace {
// Builds one button of the named kind. Any name not matched, T360LeftPicButton included, falls
// through to the last branch. Every kind gets the same caption, the bounds 10,10 at 121 by 40 and
// the base colour, so the sample point width / 2 used in faceAfterEvents is x 60.
T360Button *Make(const QString &kind, QWidget *parent)
{
    T360Button *b = nullptr;
    if (kind == QLatin1String("T360Button"))
        b = new T360Button(parent);
    else if (kind == QLatin1String("TWinButtonClose"))
        b = new TWinButtonClose(parent);
    else if (kind == QLatin1String("T360MainButton"))
        b = new T360MainButton(parent);
    else if (kind == QLatin1String("TRectButton"))
        b = new TRectButton(parent);
    else if (kind == QLatin1String("T360PicButton"))
        b = new T360PicButton(parent, ToolbarImageList());
    else
        b = new T360LeftPicButton(parent, MainBarImageList());
    b->SetCaption(QStringLiteral("确定"));
    b->SetBounds(10, 10, 121, 40);
    b->SetColor(0xFF3085C5);
    return b;
}

// Replays a comma-separated script on the control in order. Empty parts are skipped, so an empty
// string applies nothing, and an unknown token is ignored. "disable" calls SetEnabled(false)
// instead of sending an event.
void Apply(TDrawnControl *b, const QString &events)
{
    for (const QString &e : events.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (e == QLatin1String("enter"))
            Enter(b);
        else if (e == QLatin1String("leave"))
            Leave(b);
        else if (e == QLatin1String("press"))
            Press(b);
        else if (e == QLatin1String("release"))
            Release(b);
        else if (e == QLatin1String("disable"))
            b->SetEnabled(false);
    }
}
} // namespace

class TestButtons : public QObject
{
    Q_OBJECT
private slots:
    // The face after a sequence of mouse events, sampled at the top middle (clear of caption and icon).
    void faceAfterEvents_data()
    {
        // Each row pairs an event script with the expected State() number and the colour at the
        // top middle of the face. Read from the rows, 0 is never entered, 1 is hovered, 2 is left
        // after hovering and 3 is pressed.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("events");
        QTest::addColumn<int>("state");
        QTest::addColumn<uint>("fill");
        // For each kind, the four face colours the script rows pick from: before any entry, while
        // hovered, after leaving and while pressed.
        struct Row
        {
            const char *kind;
            uint none, hover, normal, pressed;
        };
        const Row rows[] = {
            {"T360Button", 0xFF3085C5, 0xFF88B6D6, 0xFF3085C5, 0xFF3085C5},
            {"TWinButtonClose", 0xFFE1E7E7, 0xFFFF0000, 0xFFE1E7E7, 0xFF3085C5},
            {"T360MainButton", 0xFF3085C5, 0xFF309DFF, 0xFF3085C5, 0xFF3085C5},
            {"T360PicButton", 0xFF3086C6, 0xFF3B9DFF, 0xFF3086C6, 0xFF2E81EA},
            {"T360LeftPicButton", 0xFF3086C6, 0xFF266A9E, 0xFF3086C6, 0xFF2E81EA},
            {"TRectButton", 0xFF3699C7, 0xFF3B9DFF, 0xFF3699C7, 0xFF2E81EA},
        };
        // Seven rows per kind, so six kinds give 42 rows. A release after a press returns to state
        // 1 with the hover colour. Once the control is disabled, a press leaves the state at 1
        // instead of 3.
        for (const Row &r : rows) {
            const QString k = QLatin1String(r.kind);
            QTest::addRow("%s never entered", r.kind) << k << QString() << 0 << r.none;
            QTest::addRow("%s hover", r.kind) << k << QStringLiteral("enter") << 1 << r.hover;
            QTest::addRow("%s left", r.kind) << k << QStringLiteral("enter,leave") << 2 << r.normal;
            QTest::addRow("%s pressed", r.kind) << k << QStringLiteral("enter,press") << 3 << r.pressed;
            QTest::addRow("%s released", r.kind) << k << QStringLiteral("enter,press,release") << 1 << r.hover;
            QTest::addRow("%s disabled", r.kind) << k << QStringLiteral("disable,enter,leave") << 2 << r.hover;
            QTest::addRow("%s disabled press", r.kind) << k << QStringLiteral("enter,disable,press") << 1 << r.hover;
        }
    }
    void faceAfterEvents()
    {
        QFETCH(QString, kind);
        QFETCH(QString, events);
        QFETCH(int, state);
        QFETCH(uint, fill);
        QWidget parent;
        parent.resize(200, 100);
        T360Button *b = Make(kind, &parent);
        Apply(b, events);
        QCOMPARE(b->State(), state);
        // QColor(QRgb) drops the pixel's alpha. Every row's colour carries alpha FF, so fromRgba
        // also yields an opaque colour and the two compare equal.
        QCOMPARE(QColor(b->Face().pixel(b->width() / 2, 2)), QColor::fromRgba(fill));
    }

    // White caption normally; the grey disabled colour when disabled, and no white left.
    void captionColour_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<uint>("present");
        QTest::addColumn<uint>("absent");
        // Each row names a colour that must cover more than 10 pixels and one that must cover
        // none, at a CountNear tolerance of 30. The disabled row swaps the two.
        QTest::newRow("enabled") << true << 0xFFFFFFFFu << 0xFF71735Du;
        QTest::newRow("disabled") << false << 0xFF71735Du << 0xFFFFFFFFu;
    }
    void captionColour()
    {
        QFETCH(bool, enabled);
        QFETCH(uint, present);
        QFETCH(uint, absent);
        QWidget parent;
        parent.resize(200, 100);
        T360Button *b = Make(QStringLiteral("T360Button"), &parent);
        // Entering first means both checks apply to the face as it stands after SetEnabled, not
        // only to its first drawing.
        Enter(b);
        b->SetEnabled(enabled);
        QVERIFY(CountNear(b->Face(), present, 30) > 10);
        QCOMPARE(CountNear(b->Face(), absent, 30), 0);
    }

    void releaseFiresOnce_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("clicks");
        QTest::newRow("enabled") << true << 1;
        QTest::newRow("disabled") << false << 0;
    }
    void releaseFiresOnce()
    {
        QFETCH(bool, enabled);
        QFETCH(int, clicks);
        QWidget parent;
        T360Button *b = Make(QStringLiteral("T360Button"), &parent);
        b->SetTag(7);
        b->SetEnabled(enabled);
        int count = 0;
        int tag = 0;
        // The Click signal passes its sender, so the handler reads the tag from it; getting 7 back
        // shows the sender is this button.
        QObject::connect(b, &TDrawnControl::Click, b, [&](TDrawnControl *sender) {
            ++count;
            tag = sender->Tag();
        });
        Enter(b);
        Press(b);
        QCOMPARE(count, 0); // the press alone never clicks
        Release(b);
        QCOMPARE(count, clicks);
        // After release the button is back in hover state 1 and no longer pressed, whether or not
        // a click fired.
        QCOMPARE(b->State(), 1);
        QVERIFY(!b->Pressed());
        if (clicks)
            QCOMPARE(tag, 7);
    }

    // The last column is not covered by the base fill: it shows the parent, as captured at SetBounds
    // time. A changed parent shows only after SetColor captures again.
    void backgroundFollowsSetColor()
    {
        QWidget parent;
        parent.resize(200, 100);
        parent.setAutoFillBackground(true);
        QPalette pal = parent.palette();
        pal.setColor(QPalette::Window, Qt::red);
        parent.setPalette(pal);
        T360Button *b = Make(QStringLiteral("T360Button"), &parent);
        // With bounds 121 by 40 this is pixel (120, 39), the bottom-right corner of the face.
        const QPoint edge(b->width() - 1, b->height() - 1);
        QCOMPARE(QColor(b->Face().pixel(edge)), QColor(Qt::red));
        pal.setColor(QPalette::Window, Qt::green);
        parent.setPalette(pal);
        // A caption change repaints the face but keeps the parent background captured earlier, so
        // the corner stays red until SetColor below.
        b->SetCaption(QStringLiteral("x"));
        QCOMPARE(QColor(b->Face().pixel(edge)), QColor(Qt::red));
        b->SetColor(0xFF3085C5);
        QCOMPARE(QColor(b->Face().pixel(edge)), QColor(Qt::green));
    }

    void picButtonBadge()
    {
        QWidget parent;
        auto *b = new T360PicButton(&parent, ToolbarImageList());
        b->SetCaption(QStringLiteral("告警信息"));
        b->SetImageIndex(2);
        b->SetBounds(8, 184, 73, 80);
        // Counts the yellowish pixels (tolerance 40) before the badge, so the check below measures
        // only what the badge adds: more than 5 extra.
        const int before = CountNear(b->Face(), 0xFFFFE526, 40);
        b->SetBadge(QStringLiteral("12"));
        QVERIFY(CountNear(b->Face(), 0xFFFFE526, 40) > before + 5);
    }

    void leftPicButtonSwitchesIcon()
    {
        QWidget parent;
        auto *b = new T360LeftPicButton(&parent, MainBarImageList());
        b->SetCaption(QStringLiteral("软件升级"));
        b->SetImageIndex(5);
        b->SetBounds(0, 0, 180, 41);
        // copy returns a separate image, so this 32 by 32 square at (5, 4) still holds the face
        // drawn with icon 5 after the switch.
        const QImage current = b->Face().copy(5, 4, 32, 32);
        b->SetImageIndex(6);
        b->RepaintIcon();
        QVERIFY(b->Face().copy(5, 4, 32, 32) != current);
    }

    void cardHoverRegion_data()
    {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("region");
        // Positions are relative to the card. Regions 1 to 4 and 7 lie down the left edge and 5
        // and 6 toward the right; 0 means no label. For example, (150, 39) still counts as 详情 but
        // (180, 40) does not.
        QTest::newRow("标定") << QPoint(10, 5) << 1;
        QTest::newRow("置零") << QPoint(10, 25) << 2;
        QTest::newRow("重置") << QPoint(49, 59) << 3;
        QTest::newRow("锁键") << QPoint(0, 60) << 4;
        QTest::newRow("换表") << QPoint(10, 85) << 7;
        QTest::newRow("曲线") << QPoint(195, 5) << 5;
        QTest::newRow("详情") << QPoint(150, 39) << 6;
        QTest::newRow("below labels") << QPoint(10, 100) << 0;
        QTest::newRow("right of labels") << QPoint(50, 10) << 0;
        QTest::newRow("picture") << QPoint(100, 60) << 0;
        QTest::newRow("below 详情") << QPoint(180, 40) << 0;
    }
    void cardHoverRegion()
    {
        QFETCH(QPoint, pos);
        QFETCH(int, region);
        QWidget parent;
        parent.resize(300, 300);
        auto *card = new T360PictureButton(&parent, TankImageList(128));
        card->SetCardColor(16641763);
        card->SetBounds(20, 50, 200, 200);
        card->SetMainPicture(12);
        // -1 tells "no Click" apart from region 0. The handler reads HoverRegion at the moment
        // Click fires, so the expected value is the region under the pointer at release; a click
        // over no label still fires and yields 0.
        int clicked = -1;
        QObject::connect(card, &TDrawnControl::Click, card, [&](TDrawnControl *) { clicked = card->HoverRegion(); });
        Enter(card, pos);
        Move(card, pos);
        QCOMPARE(card->HoverRegion(), region);
        if (region) // the label under the pointer turns brown
            QVERIFY(CountNear(card->Face(), qRgb(140, 47, 0), 30) > 5);
        Press(card, pos);
        Release(card, pos);
        QCOMPARE(clicked, region);
    }

    void cardFigures()
    {
        QWidget parent;
        auto *card = new T360PictureButton(&parent, TankImageList(128));
        card->SetBounds(0, 0, 200, 200);
        card->SetTankData(12345, QStringLiteral("1号罐"), QStringLiteral("12.60"), 25, 1, QStringLiteral("1.54"),
                          QStringLiteral("2024-01-02 03:04:05"), QStringLiteral("100001"), QStringLiteral("在线"));
        // The weight in its two shades is drawn at y 54..80.
        QVERIFY(CountNear(card->Face().copy(0, 54, 200, 30), qRgb(78, 36, 0), 30) > 20);
        const QImage locked = card->Face();
        // Only the fifth argument differs from the call above (1 there, 0 here), so any change in
        // the face comes from that flag.
        card->SetTankData(12345, QStringLiteral("1号罐"), QStringLiteral("12.60"), 25, 0, QStringLiteral("1.54"),
                          QStringLiteral("2024-01-02 03:04:05"), QStringLiteral("100001"), QStringLiteral("在线"));
        QVERIFY(card->Face() != locked); // the key pad picture follows the flag
    }

    // However wide the weight is in the shipped fonts, it stays left of the "mV"/"信号" column (x from
    // width - 62).
    void cardWeightKeepsClear_data()
    {
        QTest::addColumn<int>("weightKg");
        // Weights in kilograms, with the row names giving each in tonnes, e.g. 7888 as 7.89 T.
        // They run from short values to the longest text, -100000.
        QTest::newRow("7.89 T") << 7888;
        QTest::newRow("20.61 T") << 20610;
        QTest::newRow("45.00 T") << 45000;
        QTest::newRow("-90.00 T") << -90000;
        QTest::newRow("-100.00 T") << -100000;
    }
    void cardWeightKeepsClear()
    {
        QFETCH(int, weightKg);
        QWidget parent;
        auto *card = new T360PictureButton(&parent, TankImageList(128));
        card->SetBounds(0, 0, 200, 200);
        card->SetTankData(weightKg, QStringLiteral("1号罐"), QStringLiteral("12.60"), 25, 1, QStringLiteral("1.54"),
                          QStringLiteral("2024-01-02 03:04:05"), QStringLiteral("100001"), QStringLiteral("在线"));
        const QImage face = card->Face();
        // Two bands 34 pixels high from y 54: x 52 to 137 (width 200 - 62 - 52 = 86) must hold the
        // weight colour, and x 138 to 199 must hold none of it.
        QVERIFY(CountNear(face.copy(52, 54, 200 - 62 - 52, 34), qRgb(78, 36, 0), 30) > 20);
        QCOMPARE(CountNear(face.copy(200 - 62, 54, 62, 34), qRgb(78, 36, 0), 30), 0);
    }
};

QTEST_MAIN(TestButtons)
#include "tst_buttons.moc"
