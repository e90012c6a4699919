// Qt's own texts in the program's language: the standard buttons of a message box read 是/否/确定/取消
// as the program's own boxes do, once the start-up has loaded Qt's Chinese translation.
#include "app/ui/QtTranslations.h"

#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

class TestQtTranslations : public QObject
{
    Q_OBJECT
private slots:
    void standardButtonsInChinese_data();
    void standardButtonsInChinese();
};

void TestQtTranslations::standardButtonsInChinese_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("word");
    QTest::newRow("yes") << int(QMessageBox::Yes) << QStringLiteral("是");
    QTest::newRow("no") << int(QMessageBox::No) << QStringLiteral("否");
    QTest::newRow("ok") << int(QMessageBox::Ok) << QStringLiteral("确定");
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << QStringLiteral("取消");
}

void TestQtTranslations::standardButtonsInChinese()
{
    QFETCH(int, button);
    QFETCH(QString, word);
    static const bool installed = InstallQtTranslations();
    QVERIFY2(installed, "qtbase_zh_CN.qm not found (scripts/setup installs it)");
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("测试"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    const QString text = box.button(QMessageBox::StandardButton(button))->text();
    QVERIFY2(text.contains(word), qPrintable(text));
}

QTEST_MAIN(TestQtTranslations)
#include "tst_qt_translations.moc"
