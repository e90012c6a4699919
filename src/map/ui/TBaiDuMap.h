#pragma once
// The map page in the main window: builds the page's script calls from the client's data and runs
// them in the web view. Every text that goes into a call is an escaped string literal, so names can
// never break a call; the page still receives the same strings. Calls made while a page is loading
// wait in order and run once it has loaded.
#include "map/MapBridge.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

class QWebEngineView;

class TBaiDuMap : public QObject, public IMapBridge
{
    Q_OBJECT
public:
    // Waiting calls beyond this drop the oldest (a page that never loads must not grow without end).
    static constexpr int MaxPending = 20000;

    // view may be null: calls then only wait (headless use of the main window).
    explicit TBaiDuMap(QWebEngineView *view, QObject *parent = nullptr);

    // "http://" + host + ":" + port + "/index.html?t1=" + yyyyMMddhhmmss
    static QUrl PageUrl(const QString &host, quint16 port, const QDateTime &now);
    void Navigate(const QUrl &url);

    void clear() override;
    void deletePoint(const QString &label) override;
    void SetCenter(const QString &city) override;
    void CenterPoint(const QString &lng, const QString &lat, int level) override;
    void tanks(const STTankMarker &marker) override;

    // The script texts of the calls; nullopt where the call sends nothing.
    static QString ClearScript();
    static QString DeletePointScript(const QString &label);
    static std::optional<QString> SetCenterScript(const QString &city);
    static std::optional<QString> CenterPointScript(const QString &lng, const QString &lat, int level);
    static QString TanksScript(const STTankMarker &marker, const QString &stationName);
    // The info window's lines (data escaped, markup as is).
    static QString MarkerBody(const STTankMarker &marker);

    // Runs a script now or after the page has loaded.
    void RunScript(const QString &script);
    // Runs a script and hands its result (as text) back; nothing comes back without a loaded page.
    void Evaluate(const QString &script, std::function<void(const QString &)> done);
    // The "value" attribute of the page's "CodeType" element, empty when there is none.
    void ReadCodeType(std::function<void(const QString &)> done);

    bool PageLoaded() const { return m_loaded; }
    QStringList PendingScripts() const { return m_pending; }
    QWebEngineView *View() const;

signals:
    // A page load ended; first is true for the first document of this window.
    void DocumentComplete(bool first, bool ok);

private:
    void OnLoadStarted();
    void OnLoadFinished(bool ok);

    QPointer<QWebEngineView> m_view;
    QStringList m_pending;
    bool m_loaded = false;
    bool m_hadFirst = false;
};
