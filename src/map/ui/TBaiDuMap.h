#pragma once
// The map page in the main window: turns the client's data into calls of the page's functions and
// runs them in the web view. The calls of one event-loop turn go to the page together, as one run of
// the page's velkApply with a JSON text argument: the web engine keeps memory after every script it
// runs, and a script per marker and cycle made that grow fastest (it still grows with the text sent). Every
// text is an escaped string literal, so names can never break a call; the page receives the same
// strings. Calls made while a page is loading wait in order and go once it has loaded.
#include "map/MapBridge.h"

#include <QDateTime>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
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
    // Calls per velkApply run: bounds one script's size on a station with many tanks.
    static constexpr int MaxBatch = 1000;

    // One call of a page function (name and arguments) or, with an empty name, a script of its own.
    struct Call
    {
        QString Name;
        QJsonArray Args;
        QString Script;
    };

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

    // The script text of one call on its own; nullopt where the call sends nothing.
    static QString ScriptOf(const Call &call);
    static QString ClearScript();
    static QString DeletePointScript(const QString &label);
    static std::optional<QString> SetCenterScript(const QString &city);
    static std::optional<QString> CenterPointScript(const QString &lng, const QString &lat, int level);
    static QString TanksScript(const STTankMarker &marker, const QString &stationName);
    // The six texts the page's tanks() takes: lng, lat, label, weight, icon, info window.
    static QJsonArray TanksArgs(const STTankMarker &marker, const QString &stationName);
    // The info window's lines (the data as it is; the page shows it as text, the markup as markup).
    static QString MarkerBody(const STTankMarker &marker);
    // The scripts that send the calls, in order: page calls in runs of velkApply, own scripts alone.
    static QStringList BatchScripts(const QList<Call> &calls);

    // Runs a script of its own after the calls before it, once the page has loaded.
    void RunScript(const QString &script);
    // Sends the calls waiting for this event-loop turn now (when the page has loaded).
    void Flush();
    // Runs a script (after the calls before it) and hands its result (as text) back; nothing comes
    // back without a loaded page.
    void Evaluate(const QString &script, std::function<void(const QString &)> done);
    // The "value" attribute of the page's "CodeType" element, empty when there is none.
    void ReadCodeType(std::function<void(const QString &)> done);

    bool PageLoaded() const { return m_loaded; }
    // The calls not yet sent, each as its own script text.
    QStringList PendingScripts() const;
    // What the next flush sends.
    QStringList OutgoingScripts() const { return BatchScripts(m_pending); }
    QWebEngineView *View() const;

signals:
    // A page load ended; first is true for the first document of this window.
    void DocumentComplete(bool first, bool ok);

private:
    void OnLoadStarted();
    void OnLoadFinished(bool ok);
    void Queue(Call call);

    QPointer<QWebEngineView> m_view;
    QList<Call> m_pending;
    QTimer m_flush;
    bool m_loaded = false;
    bool m_hadFirst = false;
};
