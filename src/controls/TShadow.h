#pragma once
// A soft shadow that follows a borderless window: its own click-through window, 5 pixels larger on
// every side, placed under the window it follows. Without a compositing display there is no shadow at
// all rather than an opaque box.
#include <QImage>
#include <QPointer>
#include <QWidget>

class TShadow : public QWidget
{
    Q_OBJECT
public:
    TShadow();
    ~TShadow() override;

    // Follow form: its moves, resizes, showing, hiding and minimising move or hide the shadow.
    void AttachShadow(QWidget *form);
    // Places the shadow around the form; opacity in percent, clamped to 0-100.
    void PlaceShadow(int opacityPercent = 120);
    QWidget *Form() const { return m_form; }
    int Alpha() const { return m_alpha; }
    // The geometry the shadow takes for a form placed at r.
    static QRect ShadowRect(const QRect &r)
    {
        return QRect(r.left() - 5, r.top() - 5, r.width() + 11, r.height() + 11);
    }
    // Whether the display can blend a translucent window with what is beneath it.
    static bool CompositorAvailable();
    // Tests and special displays may force the answer.
    static void SetCompositorOverride(int value); // -1 ask the display, 0 no, 1 yes

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void Follow();

    QPointer<QWidget> m_form;
    QImage m_picture;
    int m_alpha = 255;
};
