#pragma once
// Every message box of the program goes through here, so a test can answer in place of a user and read
// what was said without a modal loop ever starting.
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

enum class TBoxKind { Information, Question, Critical };
enum class TBoxButtons { Ok, YesNo, OkCancel };

struct TShownBox
{
    TBoxKind Kind = TBoxKind::Information;
    TBoxButtons Buttons = TBoxButtons::Ok;
    QString Caption;
    QString Text;
    QString Second; // the program's own dialog has a second line
    bool OwnDialog = false;
    bool operator==(const TShownBox &) const = default;
};

// The standard boxes; parent may be null.
void ShowInformation(QWidget *parent, const QString &text, const QString &caption = QStringLiteral("提示"));
void ShowCritical(QWidget *parent, const QString &text, const QString &caption = QStringLiteral("提示"));
// Question icon and "OK" alone: the device windows tell with it.
void ShowQuestionNotice(QWidget *parent, const QString &text, const QString &caption = QStringLiteral("提示"));
// True for "Yes".
bool AskYesNo(QWidget *parent, const QString &text, const QString &caption = QStringLiteral("提示"));

namespace messageboxes_detail {
// While a test answers: records the box and gives true for OK/Yes; otherwise nothing (show the box).
// Boxes with "OK" alone take no answer from the queue.
bool TestAnswers(const TShownBox &box, bool *answer);
} // namespace messageboxes_detail

// A test's stand-in user: while one lives no box is shown. Each box that asks takes the next queued
// answer, or the default one when the queue is empty; every box is recorded in order.
class TTestBoxes
{
public:
    explicit TTestBoxes(bool defaultAnswer = true);
    ~TTestBoxes();
    TTestBoxes(const TTestBoxes &) = delete;
    TTestBoxes &operator=(const TTestBoxes &) = delete;

    // The next question's answer: true is "OK"/"Yes".
    void Answer(bool yes);
    void SetDefaultAnswer(bool yes);
    int QueuedAnswers() const;

    const QList<TShownBox> &Shown() const;
    // The texts in order; a second line joins its first with '|'.
    QStringList Texts() const;
    // Only the program's own dialog, or only the standard boxes.
    QStringList DialogTexts() const;
    QStringList BoxTexts() const;
    // Only the boxes with this icon.
    QStringList Texts(TBoxKind kind) const;
    // Forgets the recorded boxes and the queued answers.
    void Clear();
};
