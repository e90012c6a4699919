#pragma once
// The debug window (F2): shows the log lines of one category or of all, keeps the latest 50, saves
// them to the desktop. It listens to Log() only while it is visible. Between the data updates (the
// first 2 minutes after the first load, then one a minute) the program logs nothing, so an empty memo
// says when lines come.
#include "controls/TBorderlessDialog.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class T360Button;

class TfrmDebug : public TBorderlessDialog
{
    Q_OBJECT
public:
    static constexpr int MaxLines = 50;

    explicit TfrmDebug(QWidget *parent = nullptr);
    ~TfrmDebug() override;

    static QStringList FilterTexts();
    // One log line of a category, filtered by the current choice.
    void AppendLog(const QString &line, int category);
    int Filter() const { return m_filter; }
    void SetFilter(int index);
    QStringList Lines() const;
    void Clear();
    // Writes the lines to "<desktop>/yyyyMMddhhmmss.txt"; the path, or empty with the reason in error.
    QString SaveToDesktop(QString *error = nullptr);
    // What the empty memo says: how to choose a category under "无", otherwise when lines come.
    static QString EmptyHint(int filter);

    QPlainTextEdit *mmoDebug = nullptr;
    QComboBox *cbbMsgType = nullptr;
    T360Button *btnSave = nullptr;
    T360Button *btnClear = nullptr;

protected:
    void CloseButtonClicked() override;
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_filter = 0;
};
