#pragma once
// The tank card of the tank panel: the tank's picture, weight, name, state and time, and seven action
// labels whose region under the pointer is reported in HoverRegion for the click handler.
#include "controls/T360Button.h"

class T360PictureButton : public TDrawnControl
{
    Q_OBJECT
public:
    enum Region {
        RegionNone = 0,
        RegionCalibrate = 1,
        RegionZero = 2,
        RegionReset = 3,
        RegionLockKeys = 4,
        RegionCurve = 5,
        RegionDetails = 6,
        RegionChangeInstrument = 7
    };

    // images: indexes 0-23 the tank pictures (128 x 128), 24 locked and 25 unlocked key pad.
    T360PictureButton(QWidget *owner, TImageList images);

    // A Windows colour value (0x00BBGGRR) for the card's background.
    void SetCardColor(quint32 winColour);
    void SetMainPicture(int index);
    int MainPicture() const { return m_mainPicture; }
    void SetTankData(int weightKg, const QString &tankName, const QString &voltageText, int signal, int keyLock,
                     const QString &millivoltText, const QString &timeText, const QString &gpsNumber,
                     const QString &statusText);
    int HoverRegion() const { return m_hoverRegion; }
    // The action label at a point of the card.
    static int RegionAt(QPoint pos, int width);
    void *Node() const { return m_node; }
    void SetNode(void *node) { m_node = node; }

protected:
    void DrawBase(GdiPlusPainter &g) override;
    void Compose(GdiPlusPainter &g) override;
    void MouseEntered() override;
    void MouseLeft() override;
    void MousePressed(QMouseEvent *event) override;
    void MouseReleased(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QRect LabelRect(int region) const;
    QString LabelText(int region) const;

    TImageList m_images;
    quint32 m_cardColour = 16641763;
    int m_mainPicture = 0;
    int m_hoverRegion = RegionNone;
    bool m_showHover = false;
    void *m_node = nullptr;
    int m_weightKg = 0;
    QString m_tankName, m_voltageText, m_millivoltText, m_timeText, m_gpsNumber, m_statusText;
    int m_signal = 0;
    int m_keyLock = 0; // 1: the instrument's keyboard is locked
};
