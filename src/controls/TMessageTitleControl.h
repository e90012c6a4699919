#pragma once
// One row of the open-alarm list: the alarm's texts and icon, with "忽略" and "屏蔽" at its right end.
#include "controls/T360Button.h"

#include <QDateTime>

class TMessageTitleControl : public TDrawnControl
{
    Q_OBJECT
public:
    enum Action { ActionIgnore = 1, ActionBlock = 2 };

    TMessageTitleControl(QWidget *owner, TImageList images = {});

    void SetBounds(int left, int top, int width, int height) override;
    void SetWarning(const QString &type, const QString &gpsNumber, const QString &tankName, const QDateTime &time,
                    const QString &serial);
    // Alarm kinds start at 3; the icon list at 0.
    void SetImageIndex(int kind);
    int ImageIndex() const { return m_imageIndex; }
    QString GpsNumber() const { return m_gpsNumber; }
    TRectButton *IgnoreButton() const { return m_ignore; }
    TRectButton *BlockButton() const { return m_block; }

signals:
    void OnDoWith(int action, const QString &gpsNumber);

protected:
    void DrawBase(GdiPlusPainter &g) override;
    void Compose(GdiPlusPainter &g) override;
    void MouseReleased(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void DrawTexts(GdiPlusPainter &g);
    void DrawIcon(GdiPlusPainter &g, int y);

    TImageList m_images;
    int m_imageIndex = 0;
    QString m_type, m_gpsNumber, m_tankName, m_serial;
    QDateTime m_time;
    TRectButton *m_ignore = nullptr;
    TRectButton *m_block = nullptr;
};
