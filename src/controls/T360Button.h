#pragma once
// The flat picture-button family. All members share the mouse model of TDrawnControl and differ in
// colours, font size and what the base and the states draw.
#include "controls/TDrawnControl.h"

#include <QList>
#include <QString>

using TImageList = QList<QImage>;

struct TButtonStyle
{
    int fontPoints = 12;
    quint32 baseFill = 0xFF3085C5;
    quint32 baseOutline = 0;  // 0: no outline
    bool baseCaption = false; // the base picture carries the caption too
    bool rounded = false;     // rounded outline and fills (radius 3)
    quint32 hoverFill = 0xFF88B6D6;
    quint32 hoverOutline = 0;
    quint32 normalFill = 0xFF3085C5;
    quint32 pressedFill = 0xFF3085C5;
    quint32 caption = 0xFFFFFFFF;
    quint32 pressedCaption = 0; // 0: same as caption
    quint32 disabledCaption = 0xFF71735D;
};

class T360Button : public TDrawnControl
{
    Q_OBJECT
public:
    explicit T360Button(QWidget *owner);

    void SetCaption(const QString &text);
    QString Caption() const { return m_caption; }
    const TButtonStyle &Style() const { return m_style; }
    QString FontFamily() const { return m_fontFamily; }

protected:
    T360Button(QWidget *owner, const TButtonStyle &style);
    void DrawBase(GdiPlusPainter &g) override;
    void Compose(GdiPlusPainter &g) override;
    // The state fill over (0, 0, width - 1, height - 1); a disabled control counts as hovered.
    void DrawStateFill(GdiPlusPainter &g);
    quint32 CaptionColour() const;
    // Centred caption, shifted by (dx, dy) from the centre.
    void DrawCentredCaption(GdiPlusPainter &g, quint32 colour, int dx = 0, int dy = -1);

    TButtonStyle m_style;
    QString m_caption;
    QString m_fontFamily = QStringLiteral("微软雅黑");
};

// The "X" of every borderless window; red while the pointer is over it.
class TWinButtonClose : public T360Button
{
    Q_OBJECT
public:
    explicit TWinButtonClose(QWidget *owner);
};

class T360MainButton : public T360Button
{
    Q_OBJECT
public:
    explicit T360MainButton(QWidget *owner);
};

class TRectButton : public T360Button
{
    Q_OBJECT
public:
    explicit TRectButton(QWidget *owner);
};

// Icon above the caption with an optional badge below (the left toolbar).
class T360PicButton : public T360Button
{
    Q_OBJECT
public:
    T360PicButton(QWidget *owner, TImageList images);
    void SetImageIndex(int index);
    int ImageIndex() const { return m_imageIndex; }
    void SetBadge(const QString &text);
    QString Badge() const { return m_badge; }

protected:
    void DrawBase(GdiPlusPainter &g) override;
    void Compose(GdiPlusPainter &g) override;

private:
    void DrawIcon(GdiPlusPainter &g);
    void DrawCaptionAndBadge(GdiPlusPainter &g, quint32 colour);

    TImageList m_images;
    int m_imageIndex = 0;
    QString m_badge;
};

// Icon at the left, caption at x = 40 (the main window's bar buttons); the icon can be switched.
class T360LeftPicButton : public T360Button
{
    Q_OBJECT
public:
    T360LeftPicButton(QWidget *owner, TImageList images);
    void SetImageIndex(int index) { m_imageIndex = index; }
    int ImageIndex() const { return m_imageIndex; }
    // Redraws the icon of the current index into the background and recomposes.
    void RepaintIcon();

protected:
    void DrawBase(GdiPlusPainter &g) override;
    void Compose(GdiPlusPainter &g) override;

private:
    void DrawLeftCaption(GdiPlusPainter &g, quint32 colour);

    TImageList m_images;
    int m_imageIndex = 0;
};
