#pragma once
// The forecast's part of the main window: the book and its server reads after the first download, the
// "补料计划" and "派车计划" buttons; and the forecast line of a tank card. The main window wires it (app/).
#include "dispatch/DispatchPlanner.h"

#include <QObject>
#include <functional>
#include <vector>

class QLabel;
class QString;
class QWidget;
class TForecastBook;
class THistoryBackfill;
class TTreeManage;

class TForecastUi : public QObject
{
    Q_OBJECT
public:
    // tree: the login's tree manager (null before the data started); downloadBusy: true while a
    // download step runs, when the history reads wait. The button goes on buttonBar; the object lives
    // as long as owner.
    TForecastUi(QWidget &buttonBar, std::function<TTreeManage *()> tree, std::function<bool()> downloadBusy,
                QObject *owner);

    // After each download is shown: the readings into the book (the first one makes the book).
    void DataShown();
    TForecastBook *Book() const { return m_book; }

private:
    void OpenPlan();
    void OpenDispatch();

    QWidget *m_window;
    std::function<TTreeManage *()> m_tree;
    std::function<bool()> m_downloadBusy;
    TForecastBook *m_book = nullptr;
    THistoryBackfill *m_backfill = nullptr;
    std::vector<STDispatchRun> m_dispatched; // runs marked "已派出", kept across openings of the window
};

// A line "预计缺料: …" at the card's foot that follows the forecasts; none without a book.
QLabel *AttachForecastLine(QWidget *card, const QString &gpsId);
// The text for a tank now ("数据不足" without a book).
QString ForecastTextFor(const QString &gpsId);
