#pragma once
// Small pieces the site and tank windows share: the byte limit while typing, the labels, edits and
// drawn buttons placed at their pixels.
#include <QRect>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QWidget;
class T360Button;

// Refuses every key that adds text once the edit (line or multi-line) holds refuseAt GBK bytes;
// backspace always passes and pasted text is not limited.
void LimitTyping(QWidget *edit, int refuseAt);

QLabel *PlaceLabel(QWidget *parent, const QString &text, const QRect &place, int pixelSize = 13);
QLineEdit *PlaceEdit(QWidget *parent, const QRect &place);
// A drawn command button with the window's click handler set by the caller.
T360Button *PlaceButton(QWidget *parent, const QString &caption, const QRect &place);

// The busy sign of a window whose own button starts an exchange: the button is disabled while it runs.
std::function<void(bool)> DisableWhileBusy(T360Button *button);
