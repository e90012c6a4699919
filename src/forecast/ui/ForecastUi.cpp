#include "forecast/ui/ForecastUi.h"

#include "app/ui/MainTitleBar.h"
#include "app/ui/TfrmMain.h"
#include "controls/T360Button.h"
#include "forecast/ForecastFile.h"
#include "forecast/TForecastBook.h"
#include "forecast/THistoryBackfill.h"
#include "forecast/ui/TAlarmTray.h"
#include "forecast/ui/TfrmRefillPlan.h"
#include "platform/Log.h"
#include "session/Session.h"
#include "sync/TDataCycle.h"
#include "tree/TTreeViewManageUnit.h"

#include <QLabel>
#include <QPointer>

namespace {
// The pieces of one login, owned by the main window.
struct TForecastParts : QObject
{
    explicit TForecastParts(TfrmMain &main) : QObject(&main), Main(main) {}
    TfrmMain &Main;
    TForecastBook *Book = nullptr;
    THistoryBackfill *Backfill = nullptr;

    void DataShown()
    {
        if (!Main.Tree())
            return;
        if (!Book) {
            TForecastBookOptions options;
            options.FilePath = TForecastFile::DefaultPath();
            Book = new TForecastBook(options, this);
            TForecastBook::SetCurrent(Book);
            QPointer<TfrmMain> main(&Main);
            Backfill = new THistoryBackfill(
                *Book, ServerHistoryReader(LoginInfo().StationId),
                [main] { return !main || !main->Cycle() || main->Cycle()->DownloadRunning(); }, this);
            Backfill->Start();
        }
        Book->Record(TForecastBook::ReadingsOf(*Main.Tree()->Model()));
    }
};
} // namespace

void InstallForecast(TfrmMain &main)
{
    auto *parts = new TForecastParts(main);
    QObject::connect(&main, &TfrmMain::InitialDataShown, parts, &TForecastParts::DataShown);
    QObject::connect(&main, &TfrmMain::PeriodicDataShown, parts, &TForecastParts::DataShown);

    // The plan opens for whoever may open the tank panel: anyone logged in.
    auto *button = new T360MainButton(main.TitleBar());
    button->SetCaption(QStringLiteral("补料计划"));
    button->SetBounds(458, 8, 81, 25);
    button->setObjectName(QStringLiteral("btnRefillPlan"));
    QObject::connect(button, &TDrawnControl::Click, parts, [parts](TDrawnControl *) {
        if (!parts->Main.Tree() || !parts->Book) {
            Log(QStringLiteral("补料计划:数据尚未下载"), LogTreeNode);
            return;
        }
        TfrmRefillPlan::Run(&parts->Main, *parts->Main.Tree()->Model(), *parts->Book);
    });

    if (TAlarmTray::Available()) {
        auto *tray = new TAlarmTray(main);
        main.SetBeforeExit([tray] { return tray->KeepInTray(); });
        QObject::connect(&main, &TfrmMain::PeriodicDataShown, tray, &TAlarmTray::CheckNewAlarms);
        QObject::connect(&main, &TfrmMain::InitialDataShown, tray, &TAlarmTray::CheckNewAlarms);
    }
}

QString ForecastTextFor(const QString &gpsId)
{
    const TForecastBook *book = TForecastBook::Current();
    if (!book)
        return ForecastText(TForecast{}, 0);
    return ForecastText(book->Forecast(gpsId), book->Now());
}

QLabel *AttachForecastLine(QWidget *card, const QString &gpsId)
{
    TForecastBook *book = TForecastBook::Current();
    if (!book)
        return nullptr;
    auto *label = new QLabel(card);
    label->setObjectName(QStringLiteral("lblForecast"));
    label->setGeometry(card->width() - 136, 106, 134, 18);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("color:#C81E1E; font-size:11px;"));
    const auto refresh = [label, gpsId] {
        const TForecastBook *b = TForecastBook::Current();
        const TForecast f = b ? b->Forecast(gpsId) : TForecast{};
        label->setText(ForecastLine(f, b ? b->Now() : 0));
        label->setToolTip(ForecastLine(f, b ? b->Now() : 0) +
                          (f.HasTime() ? QStringLiteral(" (消耗%1kg/h)").arg(qRound(f.RateKgPerHour)) : QString()));
    };
    refresh();
    QObject::connect(book, &TForecastBook::ForecastsChanged, label, refresh);
    label->show();
    return label;
}
