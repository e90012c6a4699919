/*
 * Routes every message box through one function that first asks a process-wide test state whether
 * a test is standing in for the user. Only when no test is standing in does it build and run a
 * modal QMessageBox. The test state is one heap object reached through State(). A TTestBoxes
 * constructor fills it, TestAnswers reads and appends to it, and the TTestBoxes destructor resets
 * it, so only one TTestBoxes may live at a time.
 */
#include "controls/MessageBoxes.h"

#include <QMessageBox>
#include <optional>

namespace {
struct TestState
{
    // True only between a TTestBoxes constructor and its destructor; while false, TestAnswers lets
    // real dialogs appear.
    bool active = false;
    bool defaultAnswer = true;
    // Answers are taken from the front, so the first Answer call serves the first question.
    QList<bool> queue;
    QList<TShownBox> shown;
};

// Never destroyed: a test's stand-in may live in a static that goes after this one would.
TestState &State()
{
    static auto *state = new TestState;
    return *state;
}

bool Show(QWidget *parent, const TShownBox &box)
{
    bool answer = false;
    if (messageboxes_detail::TestAnswers(box, &answer))
        return answer;
    const QMessageBox::Icon icon = box.Kind == TBoxKind::Question   ? QMessageBox::Question
                                   : box.Kind == TBoxKind::Critical ? QMessageBox::Critical
                                                                    : QMessageBox::Information;
    const QMessageBox::StandardButtons buttons = box.Buttons == TBoxButtons::YesNo ? QMessageBox::Yes | QMessageBox::No
                                                 : box.Buttons == TBoxButtons::OkCancel
                                                     ? QMessageBox::Ok | QMessageBox::Cancel
                                                     : QMessageBox::Ok;
    QMessageBox dialog(icon, box.Caption, box.Text, buttons, parent);
    const int result = dialog.exec();
    // Both OK and Yes count as agreement; Cancel, No and any other result of exec give false.
    return result == QMessageBox::Ok || result == QMessageBox::Yes;
}
} // namespace

void ShowInformation(QWidget *parent, const QString &text, const QString &caption)
{
    Show(parent, {TBoxKind::Information, TBoxButtons::Ok, caption, text, {}, false});
}

void ShowCritical(QWidget *parent, const QString &text, const QString &caption)
{
    Show(parent, {TBoxKind::Critical, TBoxButtons::Ok, caption, text, {}, false});
}

void ShowQuestionNotice(QWidget *parent, const QString &text, const QString &caption)
{
    Show(parent, {TBoxKind::Question, TBoxButtons::Ok, caption, text, {}, false});
}

bool AskYesNo(QWidget *parent, const QString &text, const QString &caption)
{
    return Show(parent, {TBoxKind::Question, TBoxButtons::YesNo, caption, text, {}, false});
}

bool messageboxes_detail::TestAnswers(const TShownBox &box, bool *answer)
{
    TestState &state = State();
    if (!state.active)
        return false;
    state.shown.append(box);
    // OK-only boxes have nothing to decide, so they leave the queue alone; with two queued
    // answers, an information box followed by a question uses only the first.
    if (box.Buttons == TBoxButtons::Ok)
        *answer = true;
    else
        *answer = state.queue.isEmpty() ? state.defaultAnswer : state.queue.takeFirst();
    return true;
}

TTestBoxes::TTestBoxes(bool defaultAnswer)
{
    Q_ASSERT(!State().active);
    // The whole state is replaced, so anything recorded or queued by an earlier test is dropped.
    State() = TestState{true, defaultAnswer, {}, {}};
}

TTestBoxes::~TTestBoxes()
{
    State() = TestState{};
}

void TTestBoxes::Answer(bool yes)
{
    State().queue.append(yes);
}

void TTestBoxes::SetDefaultAnswer(bool yes)
{
    State().defaultAnswer = yes;
}

int TTestBoxes::QueuedAnswers() const
{
    return int(State().queue.size());
}

const QList<TShownBox> &TTestBoxes::Shown() const
{
    return State().shown;
}

namespace {
QStringList TextsOf(int ownDialog, std::optional<TBoxKind> kind = {})
{
    QStringList texts;
    for (const TShownBox &box : State().shown) {
        // An ownDialog of -1 turns the own-dialog filter off, 0 keeps the standard boxes and 1
        // keeps the program's dialog; kind, when given, must also match.
        if ((ownDialog >= 0 && box.OwnDialog != bool(ownDialog)) || (kind && box.Kind != *kind))
            continue;
        // Text "Saved" with Second "Restart?" becomes "Saved|Restart?".
        texts << (box.Second.isEmpty() ? box.Text : box.Text + QLatin1Char('|') + box.Second);
    }
    return texts;
}
} // namespace

QStringList TTestBoxes::Texts() const
{
    return TextsOf(-1);
}

QStringList TTestBoxes::DialogTexts() const
{
    return TextsOf(1);
}

QStringList TTestBoxes::BoxTexts() const
{
    return TextsOf(0);
}

QStringList TTestBoxes::Texts(TBoxKind kind) const
{
    return TextsOf(-1, kind);
}

void TTestBoxes::Clear()
{
    State().queue.clear();
    State().shown.clear();
}
