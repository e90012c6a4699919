/*
 * Builds the blue title bar: a search label, an edit box and two search buttons at fixed places on
 * the left, four picture buttons anchored to the right edge, and the logo fitted into the gap
 * between the two groups. The constructor creates every child. resizeEvent moves the right-hand
 * buttons whenever the width changes and then calls PlaceLogo. PlaceLogo also runs, one event-loop
 * turn later, whenever a child is added, so buttons that other windows put into the bar push the
 * logo along. m_placing and m_placedWidth stop a placement from starting again while one is under
 * way.
 */
#include "app/ui/MainTitleBar.h"

#include "controls/Fonts.h"
#include "controls/Pictures.h"
#include "controls/T360Button.h"

#include <QActionGroup>
#include <QChildEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <algorithm>

MainTitleBar::MainTitleBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Panel1"));
    setFixedHeight(BarHeight);
    setFont(UiFont(15));
    // paintEvent fills the whole rectangle, so Qt can skip erasing the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);

    lblSearch = new QLabel(QStringLiteral("搜索GPS终端:"), this);
    lblSearch->move(8, 9);
    lblSearch->setStyleSheet(QStringLiteral("color:white;"));
    lblSearch->adjustSize();

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(120, 10, 145, 21);
    Edit1->setFrame(false);
    Edit1->setFont(UiFont(15));
    Edit1->setPlaceholderText(QStringLiteral("F3获取焦点"));
    Edit1->setToolTip(QStringLiteral("F3获取焦点"));
    Edit1->setAttribute(Qt::WA_InputMethodEnabled, false);

    btnSearch = new T360MainButton(this);
    btnSearch->SetCaption(QStringLiteral("确定"));
    btnSearch->SetBounds(288, 8, 81, 25);
    btnSearchTank = new T360MainButton(this);
    btnSearchTank->SetCaption(QStringLiteral("搜罐号"));
    btnSearchTank->SetBounds(373, 8, 81, 25);

    imgLogo = new QLabel(this);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setGeometry(470, 4, 33, 33);
    imgLogo->setPixmap(QIcon(QStringLiteral(":/velk/app.svg")).pixmap(QSize(33, 33)));
    imgLogo->setToolTip(QStringLiteral("岚拓云"));

    const TImageList pictures = MainBarImageList();
    // Every picture button gets the same image list; the index picks its picture. The list is
    // captured by reference, which is fine because the lambda is used only inside this
    // constructor.
    const auto picture = [this, &pictures](int index, const QString &caption) {
        auto *button = new T360LeftPicButton(this, pictures);
        button->SetImageIndex(index);
        button->SetCaption(caption);
        return button;
    };
    btnExit = picture(0, QStringLiteral("[退出]"));
    btnWeb = picture(1, QStringLiteral("官方网站"));
    btnMap = picture(2, QStringLiteral("地图切换"));
    btnUpdate = picture(5, QStringLiteral("软件升级"));
    // All six buttons get the same SetColor value.
    for (T360Button *button : {static_cast<T360Button *>(btnSearch), static_cast<T360Button *>(btnSearchTank),
                               static_cast<T360Button *>(btnExit), static_cast<T360Button *>(btnWeb),
                               static_cast<T360Button *>(btnMap), static_cast<T360Button *>(btnUpdate)})
        button->SetColor(0xFFFF0000);

    pmSelectMap = new QMenu(this);
    auto *group = new QActionGroup(pmSelectMap);
    for (const QString &name : {QStringLiteral("百度地图"), QStringLiteral("天地图")}) {
        QAction *item = pmSelectMap->addAction(name);
        item->setCheckable(true);
        group->addAction(item);
    }
    // The group makes the two map entries mutually exclusive; the first one starts checked.
    pmSelectMap->actions().constFirst()->setChecked(true);
}

QString MainTitleBar::ExitCaption(const QString &userName)
{
    bool ok = false;
    const int number = userName.toInt(&ok);
    // Examples: "1024" gives 用户ID:1024[退出]; "0", "admin" or an empty name give 用户名:…[退出].
    if (ok && number != 0)
        return QStringLiteral("用户ID:") + userName + QStringLiteral("[退出]");
    return QStringLiteral("用户名:") + userName + QStringLiteral("[退出]");
}

void MainTitleBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Drawn buttons capture their parent's pixels, which may deliver this event again.
    if (!btnUpdate || m_placing || m_placedWidth == width())
        return;
    // From here on, a resize delivered by the button moves below returns early at the guard.
    m_placing = true;
    const int w = width();
    // Example at width 1280: exit starts at 1100, web at 920, map at 740 and update at 560, each
    // 180 wide and the full 41 high.
    btnExit->SetBounds(w - 180, 0, 180, 41);
    btnWeb->SetBounds(w - 360, 0, 180, 41);
    btnMap->SetBounds(w - 540, 0, 180, 41);
    btnUpdate->SetBounds(w - 720, 0, 180, 41);
    PlaceLogo();
    m_placedWidth = w;
    m_placing = false;
}

void MainTitleBar::PlaceLogo()
{
    if (!imgLogo || !btnUpdate)
        return;
    const int rowEnd = width() - 720; // where the picture buttons begin
    int left = 454;                   // after "搜罐号"
    // Only children ending left of the picture row count; btnUpdate ends past rowEnd, so it never
    // pushes left.
    for (const TDrawnControl *button : findChildren<TDrawnControl *>(Qt::FindDirectChildrenOnly)) {
        const QRect place = button->geometry();
        if (place.right() < rowEnd)
            left = std::max(left, place.right() + 1);
    }
    // Example: width 1280 gives rowEnd 560, so size is min(33, 560-454-6) = 33. Width 1200 gives
    // 20. Width 1190 gives 10, and the logo is hidden.
    const int size = std::min(33, rowEnd - left - 6);
    // On a narrow screen the buttons win the place.
    imgLogo->setVisible(size >= 16);
    if (size < 16)
        return;
    // The logo is centred vertically in the 41-pixel bar (size 33 puts it at y = 4). The SVG is
    // drawn again at the new size.
    imgLogo->setGeometry(left + 4, (BarHeight - size) / 2, size, size);
    imgLogo->setPixmap(QIcon(QStringLiteral(":/velk/app.svg")).pixmap(QSize(size, size)));
}

void MainTitleBar::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    // A window's own button joins the row after the bar was placed.
    if (event->added() && !m_placing)
        QTimer::singleShot(0, this, &MainTitleBar::PlaceLogo);
}

void MainTitleBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The same blue as the status bar's Blue.
    p.fillRect(rect(), QColor(48, 133, 197));
}
