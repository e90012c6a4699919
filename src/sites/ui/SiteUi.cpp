/*
 * Helpers that create labels, line edits and drawn buttons at fixed geometry, each parented to the
 * given widget with a shared font or colour. Also provides an event filter that refuses typed text
 * once an edit reaches its limit, and a busy callback that disables a button.
 */
#include "sites/ui/SiteUi.h"

#include "controls/Fonts.h"
#include "controls/T360Button.h"
#include "sites/SiteLimits.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

namespace {
class TByteLimitFilter : public QObject
{
public:
    // The edit is the parent, so the filter is destroyed together with it.
    TByteLimitFilter(QObject *parent, int refuseAt) : QObject(parent), m_refuseAt(refuseAt) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Only keys whose text starts with a printable character are checked; backspace,
            // arrows and other keys with empty or control text always pass.
            if (key->key() != Qt::Key_Backspace && !key->text().isEmpty() && key->text().at(0).isPrint() &&
                TypingRefused(TextOf(watched), m_refuseAt))
                return true;
        } else if (event->type() == QEvent::InputMethod) {
            auto *im = static_cast<QInputMethodEvent *>(event);
            // An input method commit over the limit is swallowed, and an empty input method event
            // is sent to the edit in its place.
            if (!im->commitString().isEmpty() && TypingRefused(TextOf(watched), m_refuseAt)) {
                QInputMethodEvent none;
                QCoreApplication::sendEvent(watched, &none);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static QString TextOf(QObject *o)
    {
        if (auto *line = qobject_cast<QLineEdit *>(o))
            return line->text();
        if (auto *memo = qobject_cast<QPlainTextEdit *>(o))
            return memo->toPlainText();
        // Other widget types yield empty text, which is then checked against the limit.
        return {};
    }
    int m_refuseAt;
};
} // namespace

void LimitTyping(QWidget *edit, int refuseAt)
{
    // The filter is parented to the edit, which owns and frees it.
    edit->installEventFilter(new TByteLimitFilter(edit, refuseAt));
}

QLabel *PlaceLabel(QWidget *parent, const QString &text, const QRect &place, int pixelSize)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(place);
    label->setFont(UiFont(pixelSize));
    return label;
}

QLineEdit *PlaceEdit(QWidget *parent, const QRect &place)
{
    auto *edit = new QLineEdit(parent);
    edit->setGeometry(place);
    edit->setFont(UiFont(13));
    return edit;
}

T360Button *PlaceButton(QWidget *parent, const QString &caption, const QRect &place)
{
    auto *button = new T360Button(parent);
    button->SetCaption(caption);
    button->SetBounds(place.x(), place.y(), place.width(), place.height());
    // ARGB colour value.
    button->SetColor(0xFF3085C5);
    return button;
}

std::function<void(bool)> DisableWhileBusy(T360Button *button)
{
    // QPointer becomes null when the button is destroyed, so the callback can outlive the window
    // without touching a freed button.
    QPointer<T360Button> watched(button);
    return [watched](bool busy) {
        if (watched)
            watched->SetEnabled(!busy);
    };
}
