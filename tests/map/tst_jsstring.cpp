#include "map/JsString.h"

#include <QtTest>

class TestJsString : public QObject
{
    Q_OBJECT
private slots:
    void escapes_data();
    void escapes();
    void literalKeepsQuoteKind();
};

void TestJsString::escapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain Chinese kept") << QStringLiteral("工地1号罐(12.5kg)") << QStringLiteral("工地1号罐(12.5kg)");
    QTest::newRow("single quote") << QStringLiteral("O'Neil") << QStringLiteral("O\\'Neil");
    QTest::newRow("double quote") << QStringLiteral("a\"b") << QStringLiteral("a\\\"b");
    // The backslash is doubled first and the quote then gets its own backslash, so a\' becomes
    // a\\\'.
    QTest::newRow("backslash before quote") << QStringLiteral("a\\'") << QStringLiteral("a\\\\\\'");
    QTest::newRow("script end tag") << QStringLiteral("</script>") << QStringLiteral("\\u003c/script\\u003e");
    QTest::newRow("line breaks") << QStringLiteral("a\r\nb\tc") << QStringLiteral("a\\r\\nb\\tc");
    QTest::newRow("line and paragraph separators")
        << QString(QChar(0x2028)) + QChar(0x2029) << QStringLiteral("\\u2028\\u2029");
    QTest::newRow("other control characters")
        << QString(QChar(0)) + QChar(0x1b) + QChar(0x7f) << QStringLiteral("\\u0000\\u001b\\u007f");
}

void TestJsString::escapes()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(JsEscape(text), escaped);
}

// JsStringLiteral wraps the text in single quotes by default, or in the quote character given as
// the second argument.
void TestJsString::literalKeepsQuoteKind()
{
    const QString nasty = QStringLiteral("'\"\\</script>");
    const QString single = JsStringLiteral(nasty);
    const QString dbl = JsStringLiteral(nasty, QLatin1Char('"'));
    QVERIFY(single.startsWith(QLatin1Char('\'')) && single.endsWith(QLatin1Char('\'')));
    QVERIFY(dbl.startsWith(QLatin1Char('"')) && dbl.endsWith(QLatin1Char('"')));
    // No unescaped quote of either kind can end the literal early.
    for (const QString &literal : {single, dbl}) {
        const QString inner = literal.mid(1, literal.size() - 2);
        // The scan skips the character after each backslash. Any bare quote found there would end
        // the literal early.
        for (qsizetype i = 0; i < inner.size(); ++i) {
            if (inner.at(i) == QLatin1Char('\\')) {
                ++i;
                continue;
            }
            QVERIFY2(inner.at(i) != QLatin1Char('\'') && inner.at(i) != QLatin1Char('"'), qPrintable(literal));
        }
        // No "</" may remain in either literal, so the literal cannot close a script element.
        QVERIFY(!literal.contains(QStringLiteral("</")));
    }
}

QTEST_GUILESS_MAIN(TestJsString)
#include "tst_jsstring.moc"
