/*
 * Table-driven Qt tests for the tank-state helpers `ChooseTankIcon`, `ServiceStateText`,
 * `LeadingInteger` and `SecondsBetween`. `iconTable_data` lists the inputs for each row: the
 * connection flag, the minutes since the last data, the state code and the weight text. It also
 * lists the expected class, image index, icon file and service text. `iconTable` turns the weight
 * text into an integer with `LeadingInteger` before choosing the icon, so that parse step shapes
 * every band edge. The other two tests check text parsing with clamping, and check second counts
 * between day numbers.
 */
#include "station/TankState.h"

#include <QTest>

class TestTankIcons : public QObject
{
    Q_OBJECT
private slots:
    void iconTable_data();
    void iconTable();
    void leadingInteger_data();
    void leadingInteger();
    void secondsBetween();
};

void TestTankIcons::iconTable_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("weightText");
    QTest::addColumn<int>("cls");
    QTest::addColumn<int>("image");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("service");

    const QString normal = QStringLiteral("正常服务");
    const QString shortage = QStringLiteral("正常服务;缺料告警");
    // The stream order must match the `addColumn` order above, because QTest binds values to
    // columns by position. The file name arrives as Latin-1 and becomes a QString so it compares
    // against `IconFile`.
    auto row = [](const char *name, bool connected, int minutes, int state, const QString &w, int cls, int image,
                  const char *file, const QString &service) {
        QTest::newRow(name) << connected << minutes << state << w << cls << image << QString::fromLatin1(file)
                            << service;
    };
    // online, enough material
    row("online 40000", true, 0, 1, QStringLiteral("40000kg"), 1, 14, "14.gif", normal);
    row("online 39999", true, 1, 1, QStringLiteral("39999kg"), 1, 13, "13.gif", normal);
    row("online 20000", true, 0, 1, QStringLiteral("20000kg"), 1, 12, "12.gif", normal);
    row("online 10000", true, 0, 0, QStringLiteral("10000kg"), 1, 11, "11.gif", normal);
    // 6000 kg is the lowest online weight that keeps class 1 and image 10. The next row, at 5999
    // kg, is the first with the shortage class 3 and image 3.
    row("online 6000 edge", true, 0, 1, QStringLiteral("6000kg"), 1, 10, "10.gif", normal);
    // online, shortage
    row("online 5999 edge", true, 0, 1, QStringLiteral("5999kg"), 3, 3, "3.gif", shortage);
    row("online 300", true, 0, 1, QStringLiteral("300kg"), 3, 3, "3.gif", shortage);
    // From 299 kg down to -10000 kg inclusive, the shortage image is 22. One kilogram lower, at
    // -10001, it becomes image 20.
    row("online 299", true, 0, 1, QStringLiteral("299kg"), 3, 22, "22.gif", shortage);
    row("online -10000 edge", true, 0, 1, QStringLiteral("-10000kg"), 3, 22, "22.gif", shortage);
    row("online -10001", true, 0, 1, QStringLiteral("-10001kg"), 3, 20, "20.gif", shortage);
    // `LeadingInteger` reads "5999.9kg" as 5999, so the fraction cannot lift it into the 6000
    // band.
    row("online decimals", true, 0, 1, QStringLiteral("5999.9kg"), 3, 3, "3.gif", shortage);
    // For state 3 the service text is already the shortage text. At 100 kg the Shortage flag
    // appends it a second time, which is why the expected string is doubled.
    row("state 3 full", true, 0, 3, QStringLiteral("7000kg"), 1, 10, "10.gif", QStringLiteral("缺料告警"));
    row("state 3 empty", true, 0, 3, QStringLiteral("100kg"), 3, 22, "22.gif", QStringLiteral("缺料告警;缺料告警"));
    // offline bands
    row("offline 40000", true, 2, 1, QStringLiteral("40000kg"), 2, 19, "19.gif", normal);
    row("offline 30000", true, 2, 1, QStringLiteral("30000kg"), 2, 18, "18.gif", normal);
    row("offline 20000", true, 5, 1, QStringLiteral("20000kg"), 2, 17, "17.gif", normal);
    row("offline 10000", true, 2, 1, QStringLiteral("10000kg"), 2, 16, "16.gif", normal);
    row("offline 9000", true, 2, 1, QStringLiteral("9000kg"), 2, 15, "15.gif", normal);
    row("offline 8000 edge", true, 2, 1, QStringLiteral("8000kg"), 2, 15, "15.gif", normal);
    // From 7999 kg down to 300 kg, and again from -13001 to -80000, the image index is 2 but the
    // file is 15.gif. Index and file are compared separately for this reason.
    row("offline 7999", true, 2, 1, QStringLiteral("7999kg"), 2, 2, "15.gif", normal);
    row("offline 5000", true, 2, 1, QStringLiteral("5000kg"), 2, 2, "15.gif", normal);
    row("offline 300 edge", true, 2, 1, QStringLiteral("300kg"), 2, 2, "15.gif", normal);
    // Between 299 kg and -13000 kg inclusive the offline image is 23. Below -80000 it is 21.
    row("offline 299", true, 2, 1, QStringLiteral("299kg"), 2, 23, "23.gif", normal);
    row("offline -13000 edge", true, 2, 1, QStringLiteral("-13000kg"), 2, 23, "23.gif", normal);
    row("offline -13001", true, 2, 1, QStringLiteral("-13001kg"), 2, 2, "15.gif", normal);
    row("offline -80000 edge", true, 2, 1, QStringLiteral("-80000kg"), 2, 2, "15.gif", normal);
    row("offline -80001", true, 2, 1, QStringLiteral("-80001kg"), 2, 21, "21.gif", normal);
    // A channel that is down gives the offline result even with zero minutes: 20000 kg falls in
    // the same band as "offline 20000".
    row("channel down", false, 0, 1, QStringLiteral("20000kg"), 2, 17, "17.gif", normal);
    // A fault while offline takes the offline weight band instead of the fault image. No shortage
    // suffix is added even at 5000 kg.
    row("fault offline", true, 3, 4, QStringLiteral("5000kg"), 2, 2, "15.gif", QStringLiteral("故障报修"));
    // service states while online
    row("fault", true, 0, 4, QStringLiteral("5000kg"), 4, 4, "4.gif", QStringLiteral("故障报修"));
    // "欠费停机" has no leading digits, so it parses to 0. Online this still gives image 5. After nine
    // minutes offline, 0 falls in the 299 to -13000 band and gives image 23.
    row("arrears", true, 1, 5, QStringLiteral("欠费停机"), 5, 5, "5.gif", QStringLiteral("欠费停机"));
    row("arrears offline", true, 9, 5, QStringLiteral("欠费停机"), 2, 23, "23.gif", QStringLiteral("欠费停机"));
    row("deactivated", true, 0, 6, QStringLiteral("50000kg"), 6, 6, "6.gif", QStringLiteral("永久停用"));
}

void TestTankIcons::iconTable()
{
    QFETCH(bool, connected);
    QFETCH(int, minutes);
    QFETCH(int, state);
    QFETCH(QString, weightText);
    QFETCH(int, cls);
    QFETCH(int, image);
    QFETCH(QString, file);
    QFETCH(QString, service);

    const STTankIcon icon = ChooseTankIcon(connected, minutes, state, LeadingInteger(weightText));
    QCOMPARE(icon.Class, cls);
    QCOMPARE(icon.ImageIndex, image);
    QCOMPARE(icon.IconFile, file);
    // The displayed service text is the state text plus ";缺料告警" whenever the chosen icon reports
    // Shortage.
    QCOMPARE(ServiceStateText(state) + (icon.Shortage ? QStringLiteral(";缺料告警") : QString()), service);
}

void TestTankIcons::leadingInteger_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << QStringLiteral("5000kg") << 5000;
    // Parsing stops at the decimal point, so -12.5 yields -12 rather than a rounded value.
    QTest::newRow("negative decimal") << QStringLiteral("-12.5kg") << -12;
    // Text with no leading number, or empty text, yields 0.
    QTest::newRow("arrears text") << QStringLiteral("欠费停机") << 0;
    QTest::newRow("empty") << QString() << 0;
    // Digits beyond the int range clamp to `INT_MAX` or `INT_MIN` rather than wrapping.
    QTest::newRow("huge clamps") << QStringLiteral("99999999999999kg") << INT_MAX;
    QTest::newRow("huge negative clamps") << QStringLiteral("-99999999999999kg") << INT_MIN;
}

void TestTankIcons::leadingInteger()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(LeadingInteger(text), value);
}

void TestTankIcons::secondsBetween()
{
    // Times are day numbers: 3.0 / 1440.0 of a day is three minutes and 150.0 / 86400.0 is 150
    // seconds.
    const double day = 45000.5;
    // Three minutes exactly must not read as 2:59 through float rounding; future times count too.
    QCOMPARE(SecondsBetween(day, day - 3.0 / 1440.0) / 60, qint64(3));
    // The later time passed second still gives +150, so the count is positive in both directions.
    QCOMPARE(SecondsBetween(day, day + 150.0 / 86400.0), qint64(150));
}

// `QTEST_APPLESS_MAIN` creates no application object, since these free functions need none.
QTEST_APPLESS_MAIN(TestTankIcons)
#include "tst_tankicons.moc"
