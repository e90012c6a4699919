// The statistics window's exports as a user meets them: a missing desktop folder is made, and a file
// that cannot be written is reported in the window with its path.
#include <QtTest>

#include "controls/MessageBoxes.h"
#include "net/ServerAddress.h"
#include "platform/Desktop.h"
#include "stats/StatisticsExport.h"
#include "stats/ui/TStatisticsListViews.h"
#include "stats/ui/TStatisticsView.h"
#include "support/ScriptedPeer.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

class TestStatsExport : public QObject
{
    Q_OBJECT
    TTestBoxes m_boxes;
    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        velktest::IsolateSettings();
        QVERIFY(m_home.isValid());
        SetServerAddress(QStringLiteral("127.0.0.1"), ScriptedPeer::UnusedPort());
    }
    void init() { m_boxes.Clear(); }
    void cleanupTestCase() { SetDesktopFolder(QString()); }

    void exportToDesktop_data()
    {
        QTest::addColumn<int>("view"); // 0 sites, 1 tanks
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<bool>("saved");
        // A fresh account has no desktop folder yet.
        QTest::newRow("sites, no desktop folder") << 0 << QStringLiteral("new/Desktop") << true;
        QTest::newRow("tanks, no desktop folder") << 1 << QStringLiteral("other/Desktop") << true;
        // Below a plain file no folder can be made.
        QTest::newRow("sites, cannot write") << 0 << QStringLiteral("file/Desktop") << false;
        QTest::newRow("tanks, cannot write") << 1 << QStringLiteral("file/Desktop") << false;
    }
    void exportToDesktop()
    {
        QFETCH(int, view);
        QFETCH(QString, desktop);
        QFETCH(bool, saved);
        QFile plain(m_home.filePath(QStringLiteral("file")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        const QString folder = m_home.filePath(desktop);
        SetDesktopFolder(folder);

        std::unique_ptr<TStatisticsRangeView> w;
        if (view == 0)
            w = std::make_unique<TframeStatisticsConstruction>(nullptr, nullptr);
        else
            w = std::make_unique<TframeStatisticsOfTank>(nullptr, nullptr);
        const QString path = w->ExportToDesktop();
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(folder).absolutePath());
        QCOMPARE(QFile::exists(path), saved);
        if (saved) {
            // Done, and where.
            QCOMPARE(m_boxes.Texts(), (QStringList{ExportNoticeText(), QStringLiteral("导出完成!保存位置:") +
                                                                           QDir::toNativeSeparators(path)}));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.read(8), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
        } else {
            // The window says so, with the path; no success is implied.
            QCOMPARE(m_boxes.Texts().size(), 2);
            QCOMPARE(m_boxes.Texts().at(1), QStringLiteral("导出失败!无法写入:") + QDir::toNativeSeparators(path));
        }
    }
};

QTEST_MAIN(TestStatsExport)
#include "tst_stats_export.moc"
