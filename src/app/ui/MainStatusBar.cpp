/*
 * Draws the main window's bottom bar: a tool button, a progress track, info, update-time and
 * memory labels, and the debug and clock panels that resizeEvent pins to the right edge. Progress
 * is shown by resizing lblProgress inside the white frame shpDownloadProgress: its width is the
 * fill and its text the label. DownloadProgress and InitProgress are static and touch no widget.
 * They turn packed message parameters into text and a fill width through Percent and FillWidth,
 * and the caller hands the result to ShowProgress. ProgressComplete compares the fill width with
 * the track width.
 */
#include "app/ui/MainStatusBar.h"

#include "controls/Fonts.h"
#include "controls/Pictures.h"
#include "controls/T360Button.h"
#include "controls/T360Timer.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <cmath>

namespace {
// One format serves the update time, the clock and the channel texts.
const QString TimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
}

MainStatusBar::MainStatusBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Panel5"));
    setFixedHeight(BarHeight);
    setFont(UiFont(15));
    setAttribute(Qt::WA_OpaquePaintEvent);

    btnTools = new T360LeftPicButton(this, MainBarImageList());
    btnTools->SetImageIndex(4);
    btnTools->SetColor(0xFFFF0000);
    btnTools->SetBounds(0, 0, 50, 33);

    MakeLabel(QStringLiteral("提示:"), 56);

    shpDownloadProgress = new QFrame(this);
    shpDownloadProgress->setObjectName(QStringLiteral("shpDownloadProgress"));
    shpDownloadProgress->setGeometry(96, 7, TrackWidth, 20);
    shpDownloadProgress->setStyleSheet(QStringLiteral("QFrame{background:white;border:1px solid black;}"));

    lblProgress = new QLabel(this);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    // The fill sits one pixel inside the track's border, at x 97, 19 high.
    lblProgress->setGeometry(97, 7, 4, 19);
    lblProgress->setFont(UiFont(13));
    lblProgress->setToolTip(QStringLiteral("默认30秒更新1次"));
    // Starts as an empty 4-pixel fill.
    ShowProgress({QString(), 4});

    // The placeholder text sizes the label through adjustSize; the x positions are fixed.
    lblInfo = MakeLabel(QStringLiteral("信息:一共有GPS000个,在线000个,离线000个"), 392);
    lblUpdateTime = MakeLabel(QStringLiteral("数据更新时间:"), 708);
    lblMemory = MakeLabel(QStringLiteral("内存中占用:0MB,峰值:0MB"), 976);

    pnlDebug = new QWidget(this);
    pnlDebug->setObjectName(QStringLiteral("pnlDebug"));
    pnlDebug->resize(185, BarHeight);
    btnDebug = new T360LeftPicButton(pnlDebug, MainBarImageList());
    btnDebug->SetImageIndex(3);
    btnDebug->SetColor(0xFFFF0000);
    btnDebug->SetCaption(QStringLiteral("F2调试工具窗口"));
    btnDebug->SetBounds(0, 0, 180, 35);

    pnltime = new QWidget(this);
    pnltime->setObjectName(QStringLiteral("pnltime"));
    pnltime->resize(227, BarHeight);
    Clock = new T360Timer(pnltime);
    Clock->SetColor(0xFF3186C6);
    Clock->SetBounds(1, 1, 31, 31);
    lblSystemTime = new QLabel(QStringLiteral("时间:"), pnltime);
    lblSystemTime->setGeometry(36, 7, 190, 20);
    lblSystemTime->setStyleSheet(QStringLiteral("color:white;"));
}

QLabel *MainStatusBar::MakeLabel(const QString &text, int x)
{
    auto *label = new QLabel(text, this);
    label->move(x, 7);
    label->setStyleSheet(QStringLiteral("color:white;"));
    label->adjustSize();
    return label;
}

void MainStatusBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!pnltime || !lblSystemTime) // still being built
        return;
    // The clock is flush right and the debug panel just left of it; after the move the memory text
    // is checked again.
    pnltime->move(width() - pnltime->width(), 0);
    pnlDebug->move(pnltime->x() - pnlDebug->width(), 0);
    FitMemoryText();
}

void MainStatusBar::FitMemoryText()
{
    // On a narrow screen the right-hand panels cover the memory text's place; its end then showed through
    // the gap before the clock. It shows only where it fits whole.
    if (lblMemory && pnlDebug)
        lblMemory->setVisible(lblMemory->geometry().right() < pnlDebug->x());
}

void MainStatusBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Fills the whole rect each paint, as WA_OpaquePaintEvent requires.
    p.fillRect(rect(), Blue);
}

// index == total returns the full width, so truncation never leaves a finished bar short. Index 0
// counts as 1 and total 0 as 1. Example: trackWidth 290, index 1 of 3 gives trunc(96.67) = 96, and
// index 0 of 3 also gives 96.
int MainStatusBar::FillWidth(int trackWidth, int index, int total)
{
    if (index == total)
        return trackWidth;
    const double i = index == 0 ? 1 : index;
    const double t = total == 0 ? 1 : total;
    return int(std::trunc(trackWidth / t * i));
}

QString MainStatusBar::Percent(int index, int total)
{
    const double t = total == 0 ? 1 : total;
    const double p = std::round(index / t * 100.0);
    // Rounded, then padded to at least two digits: 0 of 3 gives "00", 1 of 3 gives "33" and 3 of 3
    // gives "100".
    return QStringLiteral("%1").arg(qint64(p), 2, 10, QLatin1Char('0'));
}

TProgressView MainStatusBar::DownloadProgress(qint64 wParam, qint64 lParam, int trackWidth)
{
    // wParam carries total × 65536 plus index. Example: 327682 = 5 × 65536 + 2 gives total 5,
    // index 2, "40%". Below 65536 the total is taken as 1.
    const int total = wParam < 65536 ? 1 : int(wParam / 65536);
    const int index = int(wParam % 65536);
    QString prefix;
    // lParam 0 is site info, 1 is GPS data, and any other value is tank data.
    switch (lParam) {
    case 0:
        prefix = QStringLiteral("下载工地信息:");
        break;
    case 1:
        prefix = QStringLiteral("下载GPS数据:");
        break;
    default:
        prefix = QStringLiteral("下载砂浆罐数据:");
        break;
    }
    return {prefix + Percent(index, total) + QLatin1Char('%'), FillWidth(trackWidth, index, total)};
}

TProgressView MainStatusBar::InitProgress(qint64 wParam, qint64 lParam, const QString &prefix, int trackWidth)
{
    // Both come from the low 16 bits. Example: index 4 of total 4 gives "100%完成", and index 2 of 4
    // gives "50%...".
    const int index = int(wParam & 0xFFFF);
    int total = int(lParam & 0xFFFF);
    if (total == 0)
        total = 1;
    const QString tail = index == total ? QStringLiteral("%完成") : QStringLiteral("%...");
    return {prefix + Percent(index, total) + tail, FillWidth(trackWidth, index, total)};
}

QString MainStatusBar::ChannelStateText(qint64 channel, qint64 state, const QDateTime &now)
{
    const QString at = now.toString(TimeFormat);
    // State 2 means the channel went down; any other state means it recovered, and channel 3 names
    // channels 1 and 2 together.
    if (state == 2)
        return QString::number(channel) + QStringLiteral("通道已断开") + at;
    if (channel == 3)
        return QStringLiteral("1,2号通道恢复正常") + at;
    return QString::number(channel) + QStringLiteral("通道恢复正常") + at;
}

void MainStatusBar::ShowProgress(const TProgressView &view, const QColor &colour)
{
    // Kept for ProgressColour, since the style sheet holds the colour only as text.
    m_colour = colour;
    lblProgress->setText(view.Text);
    lblProgress->resize(view.Width, lblProgress->height());
    lblProgress->setStyleSheet(QStringLiteral("QLabel{background:rgb(225,231,231);color:%1;}").arg(colour.name()));
}

void MainStatusBar::ShowNotice(const QString &text, const QColor &colour)
{
    // A notice fills the whole track, so ProgressComplete then reports true.
    ShowProgress({text, shpDownloadProgress->width()}, colour);
}

bool MainStatusBar::ProgressComplete() const
{
    // True only when the fill is exactly the track width, as after ShowNotice or a FillWidth
    // result for index == total on this track's width.
    return lblProgress->width() == shpDownloadProgress->width();
}

QString MainStatusBar::ProgressText() const
{
    return lblProgress->text();
}

int MainStatusBar::ProgressWidth() const
{
    return lblProgress->width();
}

QColor MainStatusBar::ProgressColour() const
{
    return m_colour;
}

void MainStatusBar::SetInfo(const QString &text)
{
    lblInfo->setText(text);
    // Re-sized to the new text so it is not clipped at the placeholder width.
    lblInfo->adjustSize();
}

void MainStatusBar::SetUpdateTime(const QDateTime &at)
{
    lblUpdateTime->setText(QStringLiteral("数据更新时间:") + at.toString(TimeFormat));
    lblUpdateTime->adjustSize();
}

void MainStatusBar::SetMemoryText(const QString &text)
{
    lblMemory->setText(text);
    lblMemory->adjustSize();
    // A new text can change the label's width, so whether it fits before the debug panel is
    // checked again.
    FitMemoryText();
}

void MainStatusBar::ShowClockTime(const QDateTime &now)
{
    lblSystemTime->setText(QStringLiteral("时间:") + now.toString(TimeFormat));
}

void MainStatusBar::SetProgressHints(const QString &fillHint, const QString &trackHint)
{
    // The fill and the track each get their own hint.
    lblProgress->setToolTip(fillHint);
    shpDownloadProgress->setToolTip(trackHint);
}
