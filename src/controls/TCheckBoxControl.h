/*
 * Declares the check box: a caption and a checked flag on a drawn control, where each press flips
 * the flag.
 */
#pragma once
#include "controls/TDrawnControl.h"

// A check box with its caption; states 0 pointer outside, 1 hovered, 2 just clicked.
class TCheckBoxControl : public TDrawnControl
{
    Q_OBJECT
public:
    explicit TCheckBoxControl(QWidget *owner);
    void SetCaption(const QString &text);
    QString Caption() const { return m_caption; }
    void SetChecked(bool checked);
    bool Checked() const { return m_checked; }

signals:
    // Emitted from MousePressed after the flip; SetChecked changes the value without emitting it.
    void OnCheckChange(bool checked);

protected:
    void Compose(GdiPlusPainter &g) override;
    void MouseEntered() override;
    void MouseLeft() override;
    void MousePressed(QMouseEvent *event) override;
    void MouseReleased(QMouseEvent *event) override;

private:
    QString m_caption;
    bool m_checked = false;
};
