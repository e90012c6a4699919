/*
 * A non-modal debug window that shows log lines in a memo capped at MaxLines, with a combo box
 * choosing which category to show. The combo index is used directly as the category filter.
 * Showing the window installs it as the log sink and turns logging on, hiding it turns logging
 * off, and destroying it also removes the sink. Lines arrive either through the sink callback or
 * as WM_LOG_LINE events, and both paths go through AppendLog. Save writes the memo to a
 * time-stamped desktop file in the system encoding.
 */
#include "app/ui/TfrmDebug.h"

#include "controls/Fonts.h"
#include "controls/MessageBoxes.h"
#include "controls/T360Button.h"
#include "platform/AppMessages.h"
#include "platform/Desktop.h"
#include "platform/Log.h"
#include "platform/Now.h"
#include "sync/TDataCycle.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QStringEncoder>

TfrmDebug::TfrmDebug(QWidget *parent) : TBorderlessDialog(parent, 755, 473, QStringLiteral("调试信息"))
{
    PlaceCloseButton(726, 5);
    // Non-modal, so the main window stays usable while the log runs.
    setModal(false);

    mmoDebug = new QPlainTextEdit(this);
    mmoDebug->setGeometry(2, 34, 751, 401);
    mmoDebug->setFrameShape(QFrame::NoFrame);
    mmoDebug->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmoDebug->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Once 50 lines are held, each new line pushes the oldest off the top.
    mmoDebug->setMaximumBlockCount(MaxLines);

    auto *label = new QLabel(QStringLiteral("查看数据类型:"), this);
    label->move(8, 444);
    label->adjustSize();

    cbbMsgType = new QComboBox(this);
    cbbMsgType->setGeometry(96, 440, 457, 27);
    cbbMsgType->addItems(FilterTexts());
    cbbMsgType->setMaxVisibleItems(11);
    cbbMsgType->setCurrentIndex(0);
    // activated fires only on a user choice; a programmatic setCurrentIndex in SetFilter does not
    // call back here.
    connect(cbbMsgType, &QComboBox::activated, this, &TfrmDebug::SetFilter);
    mmoDebug->setPlaceholderText(EmptyHint(m_filter));

    btnSave = new T360Button(this);
    btnSave->SetCaption(QStringLiteral("保存"));
    btnSave->SetBounds(560, 441, 89, 25);
    btnSave->SetColor(0xFF3085C5);
    btnClear = new T360Button(this);
    btnClear->SetCaption(QStringLiteral("清空"));
    btnClear->SetBounds(656, 441, 89, 25);
    btnClear->SetColor(0xFF3085C5);
    // An empty path means the save failed, and error then holds the path and the file's reason.
    connect(btnSave, &TDrawnControl::Click, this, [this](TDrawnControl *) {
        QString error;
        if (SaveToDesktop(&error).isEmpty())
            ShowCritical(this, error, QStringLiteral("错误"));
    });
    connect(btnClear, &TDrawnControl::Click, this, [this](TDrawnControl *) { Clear(); });
}

// Turns logging off and removes the sink, so no log call can reach the memo of a destroyed window.
TfrmDebug::~TfrmDebug()
{
    SetLogEnabled(false);
    SetLogSink(nullptr, {});
}

QStringList TfrmDebug::FilterTexts()
{
    return {QStringLiteral("无"),
            QStringLiteral("全部信息"),
            QStringLiteral("启动数据更新线程"),
            QStringLiteral("启动树更新线程"),
            QStringLiteral("读写服务器数据"),
            QStringLiteral("读写服务器数据出错"),
            QStringLiteral("网络测试线程"),
            QStringLiteral("读取砂浆罐数据信息"),
            QStringLiteral("读取GPS数据信息"),
            QStringLiteral("内存数据统计"),
            QStringLiteral("树节点数据单次更新"),
            QStringLiteral("缓存坐标数量"),
            QStringLiteral("地图及图标更新")};
}

QString TfrmDebug::EmptyHint(int filter)
{
    if (filter == LogNone)
        return QStringLiteral("选择\"无\"时不显示日志,请在下方\"查看数据类型\"中选择要看的类型。");
    // The intervals are divided as integers, so 120000 ms shows 2 and 90000 ms shows 1.
    return QStringLiteral("暂无此类日志。日志只在本窗口打开时记录;程序在数据更新和心跳时写日志,"
                          "登录后第一次在%1分钟后,之后每%2分钟一次,其间没有日志。")
        .arg(TDataCycle::InitialIntervalMs / 60000)
        .arg(TDataCycle::PeriodicIntervalMs / 60000);
}

void TfrmDebug::SetFilter(int index)
{
    if (index < 0 || index >= LogCategoryCount)
        return;
    m_filter = index;
    mmoDebug->setPlaceholderText(EmptyHint(index));
    // Keeps the combo box in step when the filter is set from code; the check avoids a redundant
    // set when the call came from the combo itself.
    if (cbbMsgType->currentIndex() != index)
        cbbMsgType->setCurrentIndex(index);
}

void TfrmDebug::AppendLog(const QString &line, int category)
{
    // Under "无" lines are dropped, not buffered, so choosing a category later shows only lines
    // that arrive after that.
    if (m_filter == LogNone)
        return;
    // "读取GPS数据信息" has no lines of its own and shows them all.
    if (m_filter != LogAll && m_filter != LogGpsInfo && category != m_filter)
        return;
    mmoDebug->appendPlainText(line);
}

QStringList TfrmDebug::Lines() const
{
    const QString text = mmoDebug->toPlainText();
    // An empty memo gives an empty list rather than one empty string.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TfrmDebug::Clear()
{
    mmoDebug->clear();
}

QString TfrmDebug::SaveToDesktop(QString *error)
{
    const QString folder = DesktopFolder();
    // Names have one-second resolution, so two saves within the same second write to the same file
    // and the second replaces the first.
    const QString path =
        QDir(folder).filePath(Now().toString(QStringLiteral("yyyyMMddhhmmss")) + QStringLiteral(".txt"));
    QSaveFile file(path);
    // The system's 8-bit encoding, as a text editor of this desktop expects.
    QStringEncoder encode(QStringConverter::System);
    QByteArray bytes;
    for (const QString &line : Lines()) {
        bytes += encode(line);
        bytes += '\n';
    }
    // QSaveFile writes to a temporary file and commit replaces the target, so a failed open, a
    // short write or a failed commit leaves no partial file at the path.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = path + QStringLiteral(": ") + file.errorString();
        return {};
    }
    return path;
}

void TfrmDebug::CloseButtonClicked()
{
    hide();
}

bool TfrmDebug::event(QEvent *event)
{
    // Log lines posted as events carry their category in lParam.
    if (event->type() == QEvent::Type(WM_LOG_LINE)) {
        auto *message = static_cast<AppMessageEvent *>(event);
        AppendLog(message->text, int(message->lParam));
        return true;
    }
    return TBorderlessDialog::event(event);
}

void TfrmDebug::showEvent(QShowEvent *event)
{
    TBorderlessDialog::showEvent(event);
    // The sink is installed before logging is enabled, so the first logged line already has a
    // receiver.
    SetLogSink(this, [this](const QString &line, int category) { AppendLog(line, category); });
    SetLogEnabled(true);
}

void TfrmDebug::hideEvent(QHideEvent *event)
{
    // Only logging is turned off here; the sink stays installed until the destructor.
    SetLogEnabled(false);
    TBorderlessDialog::hideEvent(event);
}
