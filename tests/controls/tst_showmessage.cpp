/*
 * Exercises the message dialog TfrmShowMessage: its fixed geometry and window flags, the one- and
 * two-button layouts, the answer each button and key gives from the static Show and from exec, the
 * title strip that drags the window, and the shadow that follows it when a compositor is reported.
 * The answer tests run the real modal loop and reach the dialog from a timer that fires inside it,
 * so the timer has to be queued before Show or exec is called. The shadow test forces the
 * compositor case with SetCompositorOverride and sets it back to -1 at its end.
 */
#include <QtTest>

#include "controls/ShowMessageUnit.h"
#include "controls/T360Button.h"
#include "controls/TShadow.h"
#include "support/MouseSim.h"

#include <QApplication>
#include <QLabel>

using namespace mousesim;

class TestShowMessage : public QObject
{
    Q_OBJECT
private slots:
    void layout()
    {
        TfrmShowMessage w;
        // The dialog has a fixed size, and the title label, close button and buttons checked here
        // and below sit at these absolute pixel rectangles.
        QCOMPARE(w.size(), QSize(580, 261));
        QCOMPARE(w.lbltop->text(), QStringLiteral("提示"));
        QCOMPARE(w.lbltop->geometry(), QRect(208, 8, 177, 19));
        QCOMPARE(w.CloseButton()->geometry(), QRect(550, 5, 24, 24));
        QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
        // Masking with Qt::WindowType_Mask keeps only the window type bits, so the frameless hint
        // checked above does not spoil the equality.
        QCOMPARE(w.windowFlags() & Qt::WindowType_Mask, Qt::Tool); // no taskbar button
    }

    // The button placement of both forms, including the way back from one to two buttons.
    void buttonForms_data()
    {
        // Each entry of singles is one SetSingleButton call, made in order before the dialog is
        // shown; an empty list leaves the layout as constructed.
        QTest::addColumn<QList<bool>>("singles");
        QTest::addColumn<int>("okLeft");
        QTest::addColumn<bool>("cancelShown");
        QTest::newRow("as created") << QList<bool>{} << 136 << true;
        // With one button OK is centred: (580 - 121) / 2 = 229.5, giving left 229; with two, OK
        // sits at 136 and Cancel at 336, 79 pixels after OK's right edge at 257.
        QTest::newRow("single") << QList<bool>{true} << 229 << false;
        QTest::newRow("single then two") << QList<bool>{true, false} << 136 << true;
    }
    void buttonForms()
    {
        QFETCH(QList<bool>, singles);
        QFETCH(int, okLeft);
        QFETCH(bool, cancelShown);
        TfrmShowMessage w;
        for (bool s : singles)
            w.SetSingleButton(s);
        // Shown first, because isVisible is false for a child of a window that was never shown,
        // which would make the cancelShown check meaningless.
        w.show();
        QCOMPARE(w.btnOk->geometry(), QRect(okLeft, 184, 121, 26));
        QCOMPARE(w.btnCancel->isVisible(), cancelShown);
        // Cancel has the same rectangle in every row, whether hidden or not.
        QCOMPARE(w.btnCancel->geometry(), QRect(336, 184, 121, 26));
    }

    void answers_data()
    {
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("result");
        // Only the OK button, Return and keypad Enter answer mrOk; Cancel, the title-bar close
        // button and Escape all answer mrCancel.
        QTest::newRow("确定") << QStringLiteral("ok") << int(TfrmShowMessage::mrOk);
        QTest::newRow("取消") << QStringLiteral("cancel") << int(TfrmShowMessage::mrCancel);
        QTest::newRow("X") << QStringLiteral("close") << int(TfrmShowMessage::mrCancel);
        QTest::newRow("Escape") << QStringLiteral("escape") << int(TfrmShowMessage::mrCancel);
        QTest::newRow("Return") << QStringLiteral("return") << int(TfrmShowMessage::mrOk);
        QTest::newRow("Enter") << QStringLiteral("enter") << int(TfrmShowMessage::mrOk);
    }
    void answers()
    {
        QFETCH(QString, press);
        QFETCH(int, result);
        // The real modal loop runs; the user answers from inside it.
        QString content;
        // Queued with zero delay before Show runs, the call fires from inside the dialog's modal
        // loop, where activeModalWidget is the dialog just opened.
        QTimer::singleShot(0, [&] {
            auto *w = qobject_cast<TfrmShowMessage *>(QApplication::activeModalWidget());
            QVERIFY(w);
            // The labels are read before answering, while the dialog is still open; joined as main
            // text, second line and title they show where each Show argument lands.
            content =
                w->lblContent->text() + QLatin1Char('|') + w->lblSecond->text() + QLatin1Char('|') + w->lbltop->text();
            if (press == QLatin1String("ok"))
                Click(w->btnOk);
            else if (press == QLatin1String("cancel"))
                Click(w->btnCancel);
            else if (press == QLatin1String("close"))
                Click(w->CloseButton());
            else if (press == QLatin1String("return"))
                QTest::keyClick(w, Qt::Key_Return);
            else if (press == QLatin1String("enter"))
                QTest::keyClick(w, Qt::Key_Enter, Qt::KeypadModifier);
            else
                QTest::keyClick(w, Qt::Key_Escape);
        });
        // Traced by the check below: the first text becomes the title in lbltop, the second the
        // main text in lblContent, the third the second line in lblSecond.
        const int r = TfrmShowMessage::Show(nullptr, QStringLiteral("退出"), QStringLiteral("确定要退出吗?"),
                                            QStringLiteral("第二行"));
        QCOMPARE(r, result);
        QCOMPARE(content, QStringLiteral("确定要退出吗?|第二行|退出"));
    }

    void modalLoopEnds()
    {
        // Without a hook the real modal loop runs; a timer answers it.
        TfrmShowMessage w;
        // With w as the context object the timer is tied to the dialog and dropped if w is gone
        // before 50 ms pass.
        QTimer::singleShot(50, &w, [&] { Click(w.btnCancel); });
        QCOMPARE(w.exec(), int(TfrmShowMessage::mrCancel));
        // exec ends with the dialog hidden, not just with a result.
        QVERIFY(!w.isVisible());
    }

    void dragArea_data()
    {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<bool>("drags");
        // The drag strip is the block from (0,0) to (542,36) inclusive: one column further right
        // or one row further down is outside it, x 543 being the close button's column.
        QTest::newRow("left top") << QPoint(0, 0) << true;
        QTest::newRow("last column") << QPoint(542, 36) << true;
        QTest::newRow("close button column") << QPoint(543, 10) << false;
        QTest::newRow("below strip") << QPoint(100, 37) << false;
    }
    void dragArea()
    {
        QFETCH(QPoint, pos);
        QFETCH(bool, drags);
        TfrmShowMessage w;
        QCOMPARE(w.IsDragArea(pos), drags);
    }

    void dragMovesWindow()
    {
        TfrmShowMessage w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QPoint start = w.pos();
        // The press is at local (20,10); the move goes 40 right and 30 down in global coordinates,
        // so the window must move by (40,30). The move event has no button of its own but holds
        // LeftButton in its button state, as a drag does.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 10), QPointF(w.mapToGlobal(QPoint(20, 10))),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(60, 40), QPointF(w.mapToGlobal(QPoint(20, 10)) + QPoint(40, 30)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &move);
        // QTRY_COMPARE waits because pos() may report the move only after the window system has
        // applied it.
        QTRY_COMPARE(w.pos(), start + QPoint(40, 30));
    }

    void shadowFollowsWithCompositor()
    {
        // 1 forces the compositor case whatever the desktop reports; the -1 at the end hands the
        // choice back for later tests.
        TShadow::SetCompositorOverride(1);
        TfrmShowMessage w;
        w.show();
        QVERIFY(w.Shadow()->isVisible());
        // The shadow rectangle is derived from the dialog's frame geometry through ShadowRect once
        // show has placed the dialog.
        QCOMPARE(w.Shadow()->geometry(), TShadow::ShadowRect(w.frameGeometry()));
        Click(w.btnOk);
        // Answering closes the dialog, and its shadow is hidden with it.
        QVERIFY(!w.Shadow()->isVisible());
        TShadow::SetCompositorOverride(-1);
    }
};

QTEST_MAIN(TestShowMessage)
#include "tst_showmessage.moc"
