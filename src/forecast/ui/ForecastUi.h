#pragma once
// Where the forecast meets the main window: the book and its server reads after the first download,
// the "补料计划" button on the title bar, the tray; and the forecast line of a tank card.
class QLabel;
class QString;
class QWidget;
class TfrmMain;

void InstallForecast(TfrmMain &main);

// A line "预计缺料: …" at the card's foot that follows the forecasts; none without a book.
QLabel *AttachForecastLine(QWidget *card, const QString &gpsId);
// The text for a tank now ("数据不足" without a book).
QString ForecastTextFor(const QString &gpsId);
