#pragma once
// Picture tabs shaped by a mask picture, and the strip that lays them out and keeps one selected.
#include "controls/TDrawnControl.h"

#include <QList>
#include <QPointer>
#include <functional>

class TTabControl : public TDrawnControl
{
    Q_OBJECT
public:
    explicit TTabControl(QWidget *owner);

    void SetBounds(int left, int top, int width, int height) override;
    void SetCaption(const QString &text);
    QString Caption() const { return m_caption; }
    void SetTabIcon(const QString &resourceName);
    void SetFirstTab(bool first);
    bool FirstTab() const { return m_first; }
    void SetSelected(bool selected);
    bool Selected() const { return m_selected; }
    // The window shape from a mask picture: every pixel that differs from the top-left one.
    static QRegion ShapeRegion(const QImage &shape);

signals:
    void TabClick(const QString &caption, TTabControl *sender);

protected:
    void Compose(GdiPlusPainter &g) override;
    void MouseEntered() override {}
    void MouseLeft() override {}
    void MousePressed(QMouseEvent *event) override;
    void MouseReleased(QMouseEvent *) override {}

private:
    QString m_caption;
    QString m_icon;
    bool m_first = false;
    bool m_selected = false;
};

class TManageTTab : public QObject
{
    Q_OBJECT
public:
    TManageTTab(QWidget *window, int x, int y);

    // Appends a tab; page is moved to x = 0 and raised when its tab is chosen (may be null).
    TTabControl *AddTab(const QString &caption, const QString &icon, QWidget *page);
    void SelectTab(int index);
    int SelectedIndex() const { return m_selected; }
    const QList<TTabControl *> &Tabs() const { return m_tabs; }
    void SetOnSelect(std::function<void(int)> callback) { m_onSelect = std::move(callback); }

private:
    void TabClicked(const QString &caption);

    QPointer<QWidget> m_window;
    int m_x;
    int m_y;
    QList<TTabControl *> m_tabs;
    QList<QPointer<QWidget>> m_pages;
    int m_selected = 0;
    std::function<void(int)> m_onSelect;
};
