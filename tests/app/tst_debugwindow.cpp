/*
 * Checks the debug log window: its fixed layout, which Log() calls each message-type filter lets
 * through, the cap on kept lines, what Log() returns while the window is shown or hidden, lines
 * logged from worker threads, and saving the lines to the desktop folder. The same file also
 * checks how memory figures are read from a process status text and formatted. Tests that point
 * the desktop folder elsewhere reset it with SetDesktopFolder({}) before they end, so later tests
 * see the default folder again.
 */
#include <QtTest>

#include "app/ui/TfrmDebug.h"
#include "controls/T360Button.h"
#include "platform/Desktop.h"
#include "platform/Log.h"
#include "platform/TTools.h"
#include "support/MouseSim.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>

class TestDebugWindow : public QObject
{
    Q_OBJECT
private slots:
    void layout()
    {
        TfrmDebug w;
        // The window has a fixed size, and the log box leaves a 34-pixel strip on top for the
        // filter combo box and the close button.
        QCOMPARE(w.size(), QSize(755, 473));
        QCOMPARE(w.mmoDebug->geometry(), QRect(2, 34, 751, 401));
        QCOMPARE(w.cbbMsgType->count(), 13);
        // Index 0 is the default filter; under it nothing is logged.
        QCOMPARE(w.cbbMsgType->currentText(), QStringLiteral("无"));
        QCOMPARE(w.cbbMsgType->itemText(5), QStringLiteral("读写服务器数据出错"));
        QCOMPARE(w.cbbMsgType->itemText(8), QStringLiteral("读取GPS数据信息"));
        QCOMPARE(w.CloseButton()->geometry(), QRect(726, 5, 24, 24));
    }

    // Between two data updates nothing is logged: the empty window says how to choose and when lines
    // come, rather than looking broken.
    void emptyWindowSaysWhy()
    {
        TfrmDebug w;
        w.show();
        QVERIFY(w.mmoDebug->placeholderText().contains(QStringLiteral("查看数据类型")));
        w.cbbMsgType->setCurrentIndex(LogAll);
        emit w.cbbMsgType->activated(LogAll);
        QCOMPARE(w.mmoDebug->placeholderText(), TfrmDebug::EmptyHint(LogAll));
        QVERIFY(w.mmoDebug->placeholderText().contains(QStringLiteral("1分钟")));
        QVERIFY(w.mmoDebug->toPlainText().isEmpty());
        // Log() returns 1 here because the shown window took the line; silentWhileHidden gets 0
        // once it is hidden.
        QCOMPARE(Log(QStringLiteral("启动心跳包线程"), LogDataThread), 1);
        QCOMPARE(w.Lines().size(), 1);
        // Clearing brings back the hint for the filter still chosen, not the hint for the default
        // filter.
        w.Clear();
        QCOMPARE(w.mmoDebug->placeholderText(), TfrmDebug::EmptyHint(LogAll));
    }

    // Real Log() calls of a channel error (5) and a download step (6) under each filter.
    void filters_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("errorShown");
        QTest::newRow("无") << 0 << 0 << false;
        // Under the all-messages filter both lines are kept.
        QTest::newRow("全部信息") << 1 << 2 << true;
        QTest::newRow("读写服务器数据出错") << 5 << 1 << true;
        QTest::newRow("网络测试线程") << 6 << 1 << false;
        // Filter 8 also keeps the channel-error line, so it yields two lines and the error text is
        // shown.
        QTest::newRow("读取GPS数据信息") << 8 << 2 << true;
        // Filter 9 matches neither message type, so nothing is kept.
        QTest::newRow("内存数据统计") << 9 << 0 << false;
    }
    void filters()
    {
        QFETCH(int, filter);
        QFETCH(int, lines);
        QFETCH(bool, errorShown);
        TfrmDebug w;
        w.show();
        w.cbbMsgType->setCurrentIndex(filter);
        emit w.cbbMsgType->activated(filter);
        QCOMPARE(w.Filter(), filter);
        QCOMPARE(Log(QStringLiteral("GPS通道>>读取服务器数据出错--超时:3000"), LogServerIoError), 1);
        QCOMPARE(Log(QStringLiteral("下载工地数据完成"), LogNetTest), 1);
        QCOMPARE(w.Lines().size(), lines);
        QCOMPARE(w.mmoDebug->toPlainText().contains(QStringLiteral("通道>>读取服务器数据出错--超时:")), errorShown);
    }

    void keepsLastFifty()
    {
        TfrmDebug w;
        w.show();
        w.SetFilter(LogAll);
        for (int i = 0; i < 60; ++i)
            Log(QStringLiteral("line %1").arg(i), LogDataThread);
        const QStringList lines = w.Lines();
        QCOMPARE(lines.size(), 50);
        QVERIFY(lines.first().startsWith(QStringLiteral("line 10 ")));
        QVERIFY(lines.last().startsWith(QStringLiteral("line 59 ")));
    }

    void longTextNotCut()
    {
        TfrmDebug w;
        w.show();
        w.SetFilter(LogAll);
        // 10 Chinese characters plus 40 'x' make a 50-character text, which must arrive whole.
        const QString text = QStringLiteral("读").repeated(10) + QString(40, QLatin1Char('x'));
        Log(text, LogTreeThread);
        const QString line = w.Lines().value(0);
        QVERIFY(line.startsWith(text + QStringLiteral("\t\t")));
        // After the text and two tabs comes a 19-character timestamp in the format yyyy-MM-dd
        // hh:mm:ss.
        QVERIFY(QDateTime::fromString(line.mid(text.size() + 2, 19), QStringLiteral("yyyy-MM-dd hh:mm:ss")).isValid());
    }

    void silentWhileHidden()
    {
        TfrmDebug w;
        w.show();
        w.SetFilter(LogAll);
        Log(QStringLiteral("shown"), LogDataThread);
        mousesim::Click(w.CloseButton());
        QVERIFY(!w.isVisible());
        QCOMPARE(Log(QStringLiteral("hidden"), LogDataThread), 0);
        QCOMPARE(w.Lines().size(), 1);
        w.show(); // the filter survives hiding
        QCOMPARE(w.Filter(), int(LogAll));
        QCOMPARE(Log(QStringLiteral("again"), LogDataThread), 1);
        QCOMPARE(w.Lines().size(), 2);
    }

    void linesFromWorkers()
    {
        TfrmDebug w;
        w.show();
        w.SetFilter(LogAll);
        QThread *t = QThread::create([] {
            for (int i = 0; i < 20; ++i)
                Log(QStringLiteral("worker %1").arg(i), LogNetTest);
        });
        t->start();
        t->wait();
        delete t;
        // Lines from another thread reach the window later, not during the Log() call, so the
        // count is polled.
        QTRY_COMPARE(w.Lines().size(), 20);
    }

    void saveAndClear()
    {
        QTemporaryDir desktop;
        SetDesktopFolder(desktop.path());
        TfrmDebug w;
        w.show();
        w.SetFilter(LogAll);
        Log(QStringLiteral("第一行"), LogDataThread);
        Log(QStringLiteral("second"), LogDataThread);
        const QString path = w.SaveToDesktop();
        QVERIFY(!path.isEmpty());
        QFileInfo info(path);
        QCOMPARE(info.absolutePath(), QDir(desktop.path()).absolutePath());
        // The saved file is named with 14 digits followed by .txt.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{14}\\.txt$")).match(info.fileName()).hasMatch());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        // The file is read back in the local 8-bit encoding, and its non-empty lines must equal
        // Lines() in the same order.
        const QStringList saved = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(saved, w.Lines());
        QVERIFY(saved.first().startsWith(QStringLiteral("第一行")));

        mousesim::Click(w.btnClear);
        QVERIFY(w.Lines().isEmpty());
        SetDesktopFolder({});
    }

    void saveFailureReported()
    {
        QTemporaryDir dir;
        // A folder that does not exist makes the save fail: the returned path is empty and the
        // error text is filled in.
        SetDesktopFolder(dir.filePath(QStringLiteral("missing/folder")));
        TfrmDebug w;
        QString error;
        QVERIFY(w.SaveToDesktop(&error).isEmpty());
        QVERIFY(!error.isEmpty());
        SetDesktopFolder({});
    }

    void desktopFromEnvironment()
    {
        qputenv("VELK_DESKTOP_DIR", "/tmp/velk-desk");
        QCOMPARE(DesktopFolder(), QStringLiteral("/tmp/velk-desk"));
        qunsetenv("VELK_DESKTOP_DIR");
        // Without the environment variable a default folder is still returned.
        QVERIFY(!DesktopFolder().isEmpty());
    }

    void memoryStatus_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("peak");
        // Sizes are given in kB and reported in MB: VmRSS 102400 kB / 1024 = 100.0 and VmHWM
        // 204800 kB / 1024 = 200.0.
        QTest::newRow("normal") << QByteArray("Name:\tx\nVmHWM:\t  204800 kB\nVmRSS:\t  102400 kB\n") << true << 100.0
                                << 200.0;
        // Both fields are needed; without VmHWM the parse fails and both figures stay 0.
        QTest::newRow("no peak") << QByteArray("VmRSS:\t  1024 kB\n") << false << 0.0 << 0.0;
        // A value that is not a number fails the whole parse, so Peak stays 0 even though VmHWM
        // was readable.
        QTest::newRow("garbage") << QByteArray("VmRSS:\tlots kB\nVmHWM:\t1 kB\n") << false << 0.0 << 0.0;
    }
    void memoryStatus()
    {
        QFETCH(QByteArray, status);
        QFETCH(bool, ok);
        QFETCH(double, current);
        QFETCH(double, peak);
        TMemoryFigures f;
        QCOMPARE(TTools::ParseStatus(status, f), ok);
        QCOMPARE(f.Current, current);
        QCOMPARE(f.Peak, peak);
    }

    void memoryText()
    {
        TTools tools;
        const QString text = tools.MemoryText();
        QVERIFY2(
            QRegularExpression(QStringLiteral("^内存占用:\\d+\\.\\d\\dMB峰值:\\d+\\.\\d\\dMB$")).match(text).hasMatch(),
            qPrintable(text));
        const TMemoryFigures f = tools.MemoryFigures();
        // Current is above 1 MB for this running test, and the peak can never be below the current
        // figure.
        QVERIFY(f.Current > 1 && f.Peak >= f.Current);
        QVERIFY(TTools::TrimMemory());
    }
};

QTEST_MAIN(TestDebugWindow)
#include "tst_debugwindow.moc"
