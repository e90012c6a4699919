// The one way the program shows message boxes: the real boxes keep their icon, caption and buttons, and
// a test's stand-in user answers in order without any modal loop starting.
#include <QtTest>

#include "controls/MessageBoxes.h"
#include "controls/ShowMessageUnit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <functional>

// Registers the two enums with the meta-type system so QTest data columns and QFETCH can carry
// them.
Q_DECLARE_METATYPE(TBoxKind)
Q_DECLARE_METATYPE(TBoxButtons)

namespace {
using Call = std::function<bool()>; // shows one box; true for "OK"/"Yes"

// Maps a row's entry name to a call that shows one box with the given text. The notice-only
// entries return true after showing, through the comma operator, so their result never depends on
// an answer. Any name not matched, such as "own ok", reaches the last branch, an OK-only
// TfrmShowMessage.
Call Caller(const QString &entry, const QString &text)
{
    if (entry == QLatin1String("information"))
        return [text] { return ShowInformation(nullptr, text), true; };
    if (entry == QLatin1String("critical"))
        return [text] { return ShowCritical(nullptr, text, QStringLiteral("错误")), true; };
    if (entry == QLatin1String("question notice"))
        return [text] { return ShowQuestionNotice(nullptr, text), true; };
    if (entry == QLatin1String("yes/no"))
        return [text] { return AskYesNo(nullptr, text); };
    if (entry == QLatin1String("own ok/cancel"))
        return [text] {
            // Without a button argument this Show is recorded with OK and Cancel in entries_data,
            // and the result counts as yes only for mrOk.
            return TfrmShowMessage::Show(nullptr, QStringLiteral("退出"), text, QStringLiteral("第二行")) ==
                   TfrmShowMessage::mrOk;
        };
    return [text] {
        return TfrmShowMessage::Show(nullptr, QStringLiteral("提示"), text, {}, TfrmShowMessage::OkOnly) ==
               TfrmShowMessage::mrOk;
    };
}

// Whatever modal window is open when the event loop next runs; closes it so a faulty path cannot hang.
class ModalWatch
{
public:
    // The zero-delay timer runs on the next pass of an event loop: the test's qWait, or a modal
    // loop that a call starts. If a modal widget is open, it records the widget's class name and
    // closes it so that loop can return.
    ModalWatch()
    {
        QTimer::singleShot(0, &m_context, [this] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                seen = QString::fromLatin1(w->metaObject()->className());
                w->close();
            }
        });
    }
    // Stays empty when no modal widget was open when the timer ran.
    QString seen;

private:
    QObject m_context; // the check dies with the watch
};
} // namespace

class TestMessageBoxes : public QObject
{
    Q_OBJECT
private slots:
    void entries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<TBoxKind>("kind");
        QTest::addColumn<TBoxButtons>("buttons");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("ownDialog");
        const QString tip = QStringLiteral("提示");
        QTest::newRow("information") << "information" << TBoxKind::Information << TBoxButtons::Ok << tip << QString()
                                     << false;
        QTest::newRow("critical") << "critical" << TBoxKind::Critical << TBoxButtons::Ok << QStringLiteral("错误")
                                  << QString() << false;
        QTest::newRow("question notice") << "question notice" << TBoxKind::Question << TBoxButtons::Ok << tip
                                         << QString() << false;
        QTest::newRow("yes/no") << "yes/no" << TBoxKind::Question << TBoxButtons::YesNo << tip << QString() << false;
        QTest::newRow("own ok/cancel") << "own ok/cancel" << TBoxKind::Information << TBoxButtons::OkCancel
                                       << QStringLiteral("退出") << QStringLiteral("第二行") << true;
        QTest::newRow("own ok") << "own ok" << TBoxKind::Information << TBoxButtons::Ok << tip << QString() << true;
    }

    // Each entry is recorded as what it is; while a test answers no modal loop starts, and only boxes that
    // ask take an answer from the queue.
    void entries()
    {
        QFETCH(QString, entry);
        QFETCH(TBoxKind, kind);
        QFETCH(TBoxButtons, buttons);
        QFETCH(QString, caption);
        QFETCH(QString, second);
        QFETCH(bool, ownDialog);
        // A box asks when it offers more than OK. The queued false then becomes its answer and
        // leaves the queue empty, so an asking row expects false and 0 queued.
        const bool asks = buttons != TBoxButtons::Ok;
        TTestBoxes boxes(true);
        boxes.Answer(false);
        ModalWatch watch;
        const bool answer = Caller(entry, QStringLiteral("文字"))();
        QCOMPARE(answer, !asks); // an "OK"-only box is simply acknowledged and leaves the queue alone
        QCOMPARE(boxes.QueuedAnswers(), asks ? 0 : 1);
        // Each call must leave exactly one record: kind, buttons, caption, text, second line, and
        // whether the program's own dialog was used.
        QCOMPARE(boxes.Shown(),
                 (QList<TShownBox>{{kind, buttons, caption, QStringLiteral("文字"), second, ownDialog}}));
        // qWait(0) gives the watch's timer its chance to run; an empty seen shows that no modal
        // window was left open.
        QTest::qWait(0);
        QCOMPARE(watch.seen, QString());
    }

    void answersInOrderThenDefault()
    {
        // Answers are taken in the order queued, and only by boxes that ask. The information box
        // takes none, and TfrmShowMessage::Show takes the false, so its result is not mrOk.
        TTestBoxes boxes(false);
        boxes.Answer(true);
        boxes.Answer(false);
        boxes.Answer(true);
        QList<bool> answers;
        answers << AskYesNo(nullptr, QStringLiteral("一"));
        ShowInformation(nullptr, QStringLiteral("告知"));
        answers << (TfrmShowMessage::Show(nullptr, QStringLiteral("提示"), QStringLiteral("二")) ==
                    TfrmShowMessage::mrOk);
        answers << AskYesNo(nullptr, QStringLiteral("三"));
        answers << AskYesNo(nullptr, QStringLiteral("四")); // the queue is empty: the default
        // After this change, any box that finds the queue empty answers true.
        boxes.SetDefaultAnswer(true);
        answers << AskYesNo(nullptr, QStringLiteral("五"));
        QCOMPARE(answers, (QList<bool>{true, false, true, false, true}));
        // Texts lists every box shown, in order. DialogTexts lists only those from
        // TfrmShowMessage. Texts(kind) filters by kind, and there the dialog counts as
        // Information.
        QCOMPARE(boxes.Texts(), (QStringList{QStringLiteral("一"), QStringLiteral("告知"), QStringLiteral("二"),
                                             QStringLiteral("三"), QStringLiteral("四"), QStringLiteral("五")}));
        QCOMPARE(boxes.DialogTexts(), QStringList{QStringLiteral("二")});
        QCOMPARE(boxes.Texts(TBoxKind::Information), (QStringList{QStringLiteral("告知"), QStringLiteral("二")}));
        boxes.Answer(true);
        // Clear drops both the records and the answer queued just before it.
        boxes.Clear();
        QCOMPARE(boxes.Texts(), QStringList{});
        QCOMPARE(boxes.QueuedAnswers(), 0);
    }

    // Once the stand-in is gone the real boxes are back, with their icon, caption, text and buttons.
    void realBoxes_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("press");
        QTest::addColumn<bool>("answer");
        const QString tip = QStringLiteral("提示");
        QTest::newRow("information") << "information" << int(QMessageBox::Information) << tip << int(QMessageBox::Ok)
                                     << int(QMessageBox::Ok) << true;
        QTest::newRow("critical") << "critical" << int(QMessageBox::Critical) << QStringLiteral("错误")
                                  << int(QMessageBox::Ok) << int(QMessageBox::Ok) << true;
        QTest::newRow("question notice") << "question notice" << int(QMessageBox::Question) << tip
                                         << int(QMessageBox::Ok) << int(QMessageBox::Ok) << true;
        QTest::newRow("yes") << "yes/no" << int(QMessageBox::Question) << tip << int(QMessageBox::Yes | QMessageBox::No)
                             << int(QMessageBox::Yes) << true;
        QTest::newRow("no") << "yes/no" << int(QMessageBox::Question) << tip << int(QMessageBox::Yes | QMessageBox::No)
                            << int(QMessageBox::No) << false;
    }
    void realBoxes()
    {
        QFETCH(QString, entry);
        QFETCH(int, icon);
        QFETCH(QString, caption);
        QFETCH(int, buttons);
        QFETCH(int, press);
        QFETCH(bool, answer);
        { // a stand-in that went away leaves nothing behind
            TTestBoxes boxes;
        }
        QString seen;
        // Runs once the real box's modal loop is running. It packs icon, caption, text and button
        // set into one string and clicks the row's button. Any other modal window is closed
        // instead, so the call returns and the string comparison fails rather than hanging.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) {
                if (QWidget *other = QApplication::activeModalWidget())
                    other->close();
                return;
            }
            seen = QString::number(box->icon()) + QLatin1Char('|') + box->windowTitle() + QLatin1Char('|') +
                   box->text() + QLatin1Char('|') + QString::number(int(box->standardButtons()));
            box->button(QMessageBox::StandardButton(press))->click();
        });
        // The call blocks in the real box's modal loop until the timer clicks a button; Yes or Ok
        // gives true.
        QCOMPARE(Caller(entry, QStringLiteral("文字"))(), answer);
        QCOMPARE(seen, QString::number(icon) + QLatin1Char('|') + caption + QStringLiteral("|文字|") +
                           QString::number(buttons));
    }
};

QTEST_MAIN(TestMessageBoxes)
#include "tst_messageboxes.moc"
