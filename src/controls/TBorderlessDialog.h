#pragma once
// The common look of the program's windows: no system frame, a 33-pixel accent strip with an icon and
// the caption, dragging by the strip (x < width - 37, y < 37), a drawn "X" at its right end, a soft
// shadow, and no taskbar button.
#include <QDialog>
#include <QPoint>

class QLabel;
class TShadow;
class TWinButtonClose;

class TBorderlessDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int TitleHeight = 33;
    static inline const QColor Accent{48, 133, 197};
    static inline const QColor Light{225, 231, 231};

    // A window of the given client size, centred on the screen, caption on the strip.
    TBorderlessDialog(QWidget *parent, int width, int height, const QString &caption, bool withShadow = true);
    ~TBorderlessDialog() override;

    void SetCaption(const QString &caption);
    QLabel *CaptionLabel() const { return m_caption; }
    TWinButtonClose *CloseButton() const { return m_close; }
    TShadow *Shadow() const { return m_shadow; }
    // Where the close button sits (default: width - 29, 5, 24 x 24).
    void PlaceCloseButton(int left, int top);
    // Hides the icon picture of the strip (windows with a centred title).
    void SetIconVisible(bool visible);
    bool IsDragArea(QPoint pos) const { return pos.y() >= 0 && pos.y() < 37 && pos.x() >= 0 && pos.x() < width() - 37; }
    void CentreOnScreen();

protected:
    // The "X": Cancel by default.
    virtual void CloseButtonClicked();
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *m_caption = nullptr;
    QLabel *m_icon = nullptr;
    TWinButtonClose *m_close = nullptr;
    TShadow *m_shadow = nullptr;
    bool m_dragging = false;
    QPoint m_dragOffset;
};
