#pragma once
// The left toolbar: eight picture buttons that open the station's management windows after the
// permission check (codes 1-8), and the open-alarm badge on "告警信息".
#include <QList>
#include <QObject>
#include <array>
#include <functional>

class QTreeView;
class QWidget;
class T360PicButton;
class TDrawnControl;
class TWarnMessageManage;

class TStationModel;
class TLeftPanel : public QObject
{
    Q_OBJECT
public:
    // The buttons top to bottom; a button's permission code is its place + 1.
    enum Tool : int { StationInfo, Users, Alarms, History, Devices, Materiel, ReNew, Sound, ButtonCount };
    // The bottom of the button column; the main window puts its arrow buttons 100 px below it.
    static constexpr int ColumnBottom = 648;
    // Opens one toolbar window modally, owned by owner.
    using Opener = std::function<void(QWidget *owner)>;

    explicit TLeftPanel(QWidget *parent);

    static QString Caption(int index);
    void SetTree(QTreeView *tree) { m_tree = tree; }
    void SetStation(const TStationModel *station) { m_station = station; }
    void SetWarnManager(TWarnMessageManage *manager) { m_warn = manager; }
    void SetAlarmBadge(int count);
    // Replaces the window a button opens (tests); every button has its window from the start.
    void SetOpener(Tool tool, Opener opener);

    // What a click on the tool's button does: permission check, then its window.
    void OpenTool(Tool tool);

    T360PicButton *Button(int index) const { return m_buttons.at(index); }
    QTreeView *Tree() const { return m_tree; }
    TWarnMessageManage *WarnManager() const { return m_warn; }

private:
    void InstallDefaultOpeners();

    QWidget *m_parent;
    QTreeView *m_tree = nullptr;
    const TStationModel *m_station = nullptr;
    TWarnMessageManage *m_warn = nullptr;
    QList<T360PicButton *> m_buttons;
    std::array<Opener, ButtonCount> m_openers;
};
