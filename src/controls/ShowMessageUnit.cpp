/*
 * Builds the program's own borderless message window with a caption strip, a 73-pixel icon, two
 * text lines and one or two buttons, and runs it modally through the static Show. Show first
 * offers the box to the test hook in MessageBoxes, recording it as the program's own dialog, and
 * builds the window only when no test answers. Enter and the OK button go through OkClicked, while
 * Escape, Cancel and the close button go through reject; both hide the shadow and end the loop.
 */
#include "controls/ShowMessageUnit.h"

#include "controls/Fonts.h"
#include "controls/GdiPlusPainter.h"
#include "controls/MessageBoxes.h"
#include "controls/T360Button.h"
#include "controls/TShadow.h"

#include <QKeyEvent>
#include <QLabel>

namespace {
QLabel *TextLabel(QWidget *parent, const QRect &place, int pixelSize)
{
    auto *label = new QLabel(parent);
    label->setGeometry(place);
    label->setFont(UiFont(pixelSize));
    return label;
}
} // namespace

TfrmShowMessage::TfrmShowMessage(QWidget *parent) : TBorderlessDialog(parent, 580, 261, QStringLiteral("提示"))
{
    SetIconVisible(false);
    PlaceCloseButton(550, 5);
    lbltop = CaptionLabel();
    lbltop->setGeometry(208, 8, 177, 19);
    lbltop->setAlignment(Qt::AlignCenter);
    lbltop->setFont(UiFont(13));

    imgIcon = new QLabel(this);
    imgIcon->setGeometry(32, 64, 73, 73);
    imgIcon->setAttribute(Qt::WA_TranslucentBackground);
    SetIcon(QStringLiteral("msg_info"));

    lblContent = TextLabel(this, QRect(136, 64, 433, 25), 15);
    lblSecond = TextLabel(this, QRect(136, 88, 433, 25), 15);

    btnOk = new T360Button(this);
    btnOk->SetCaption(QStringLiteral("确定"));
    btnOk->SetBounds(136, 184, 121, 26);
    btnOk->SetColor(0xFF3085C5);
    btnCancel = new T360Button(this);
    btnCancel->SetCaption(QStringLiteral("取消"));
    btnCancel->SetBounds(336, 184, 121, 26);
    btnCancel->SetColor(0xFF3085C5);
    connect(btnOk, &TDrawnControl::Click, this, &TfrmShowMessage::OkClicked);
    connect(btnCancel, &TDrawnControl::Click, this, &TfrmShowMessage::reject);
}

int TfrmShowMessage::Show(QWidget *parent, const QString &title, const QString &content, const QString &second,
                          Buttons buttons)
{
    bool answer = false;
    // The test record always has the Information kind, and OkOnly is recorded as an OK-only box,
    // so it is answered OK without taking a queued answer.
    if (messageboxes_detail::TestAnswers({TBoxKind::Information,
                                          buttons == OkOnly ? TBoxButtons::Ok : TBoxButtons::OkCancel, title, content,
                                          second, true},
                                         &answer))
        return answer ? mrOk : mrCancel;
    TfrmShowMessage window(parent);
    window.SetTexts(title, content, second);
    window.SetSingleButton(buttons == OkOnly);
    // OkClicked and reject pass mrOk and mrCancel to done, and exec returns that code.
    return window.exec();
}

void TfrmShowMessage::SetTexts(const QString &title, const QString &content, const QString &second)
{
    lbltop->setText(title);
    setWindowTitle(title);
    lblContent->setText(content);
    lblSecond->setText(second);
}

void TfrmShowMessage::SetIcon(const QString &resourceName)
{
    imgIcon->setPixmap(QPixmap::fromImage(LoadResourceImage(resourceName, QSize(73, 73))));
}

void TfrmShowMessage::SetSingleButton(bool single)
{
    btnCancel->setVisible(!single);
    // With one button it is centred: for a 580-pixel-wide window and a 121-pixel button, left is
    // (580 - 121) / 2 = 229.
    const int left = single ? (width() - btnOk->width()) / 2 : 136;
    btnOk->SetBounds(left, 184, 121, 26);
}

void TfrmShowMessage::OkClicked()
{
    // The shadow is hidden before done so it goes away together with the window.
    if (Shadow())
        Shadow()->hide();
    done(mrOk);
}

void TfrmShowMessage::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        OkClicked();
        return;
    }
    TBorderlessDialog::keyPressEvent(event);
}

void TfrmShowMessage::CloseButtonClicked()
{
    reject();
}

// Escape, "取消" and "X" all answer Cancel.
void TfrmShowMessage::reject()
{
    if (Shadow())
        Shadow()->hide();
    done(mrCancel);
}
