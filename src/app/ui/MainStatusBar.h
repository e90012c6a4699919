#pragma once
// The main window's status bar (Panel5): tool-window button, the progress track and fill, the counts,
// the update time, the memory text, the debug button and the clock.
#include <QColor>
#include <QDateTime>
#include <QWidget>

class QLabel;
class QFrame;
class T360LeftPicButton;
class T360Timer;

// What the fill shows for one progress message.
struct TProgressView
{
    QString Text;
    int Width = 0;
};

class MainStatusBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int BarHeight = 33;
    static constexpr int TrackWidth = 285;
    static inline const QColor Blue{48, 133, 197};

    explicit MainStatusBar(QWidget *parent);

    // Fill width for index of total on a track: an index or total of 0 counts as 1; index = total fills it.
    static int FillWidth(int trackWidth, int index, int total);
    // index / total * 100 rounded, at least two digits.
    static QString Percent(int index, int total);
    static TProgressView DownloadProgress(qint64 wParam, qint64 lParam, int trackWidth = TrackWidth);
    static TProgressView InitProgress(qint64 wParam, qint64 lParam, const QString &prefix, int trackWidth = TrackWidth);
    // lParam 2 broken, 3 restored: the texts and colours of the channel state.
    static QString ChannelStateText(qint64 channel, qint64 state, const QDateTime &now);

    void ShowProgress(const TProgressView &view, const QColor &colour = Blue);
    // Full-width fill with a text (channel state, auto-update notices).
    void ShowNotice(const QString &text, const QColor &colour);
    bool ProgressComplete() const;
    QString ProgressText() const;
    int ProgressWidth() const;
    QColor ProgressColour() const;

    void SetInfo(const QString &text);
    void SetUpdateTime(const QDateTime &at);
    void SetMemoryText(const QString &text);
    void ShowClockTime(const QDateTime &now);
    void SetProgressHints(const QString &fillHint, const QString &trackHint);

    T360LeftPicButton *btnTools = nullptr;
    T360LeftPicButton *btnDebug = nullptr; // on pnlDebug
    QFrame *shpDownloadProgress = nullptr;
    QLabel *lblProgress = nullptr;
    QLabel *lblInfo = nullptr;
    QLabel *lblUpdateTime = nullptr;
    QLabel *lblMemory = nullptr;
    QWidget *pnlDebug = nullptr;
    QWidget *pnltime = nullptr;
    T360Timer *Clock = nullptr;
    QLabel *lblSystemTime = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void FitMemoryText();
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *MakeLabel(const QString &text, int x);
    QColor m_colour = Blue;
};
