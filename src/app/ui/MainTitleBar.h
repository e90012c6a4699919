#pragma once
// The main window's title bar (Panel1): the GPS ID search, the tank search and the picture buttons
// exit, web site, map switch and software update, placed from the right edge.
#include <QWidget>

class QLabel;
class QLineEdit;
class QMenu;
class T360Button;
class T360LeftPicButton;

class MainTitleBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int BarHeight = 41;

    explicit MainTitleBar(QWidget *parent);

    // "用户ID:" + name + "[退出]" when the name reads as a non-zero integer, else "用户名:" + name + "[退出]".
    static QString ExitCaption(const QString &userName);

    QLabel *imgLogo = nullptr; // the program's logo, after the last button of the left row
    QLabel *lblSearch = nullptr;
    QLineEdit *Edit1 = nullptr;
    T360Button *btnSearch = nullptr;
    T360Button *btnSearchTank = nullptr;
    T360LeftPicButton *btnExit = nullptr;
    T360LeftPicButton *btnWeb = nullptr;
    T360LeftPicButton *btnMap = nullptr;
    T360LeftPicButton *btnUpdate = nullptr;
    QMenu *pmSelectMap = nullptr;

    // Puts the logo after the left row's last button (windows add buttons of their own to the row).
    void PlaceLogo();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void childEvent(QChildEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_placing = false;
    int m_placedWidth = -1;
};
