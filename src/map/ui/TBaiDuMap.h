#pragma once
// The map page in the main window: turns the client's data into calls of the page's functions and
// hands them to the web view. The calls of one event-loop turn go to the page together, as one run of
// the page's velkApply with a JSON text. That text travels as data, a message of the page's web channel
// (the feed), never as script source: the page's engine keeps every script it has run, text and all, so
// a script per update grew the page by its data every cycle for as long as the client ran. Only when the
// feed does not connect do the calls go as scripts (each text an escaped string literal, so names can
// never break a call). Calls made while a page is loading wait in order and go once it can take them.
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

class QWebChannel;
class QWebEngineView;

// The object the page's feed script talks to: it says when it is listening, and receives the batches.
class TMapFeed : public QObject
{
    Q_OBJECT
public:
    explicit TMapFeed(std::function<void()> onReady, QObject *parent = nullptr)
        : QObject(parent), m_onReady(std::move(onReady))
    {}
    // Called by the page once it listens to batch.
    Q_INVOKABLE void ready()
    {
        if (m_onReady)
            m_onReady();
    }

signals:
    void batch(const QString &json);

private:
    std::function<void()> m_onReady;
};

class TBaiDuMap : public QObject, public IMapBridge
{
    Q_OBJECT
public:
    // Waiting calls beyond this drop the oldest (a page that never loads must not grow without end).
    static constexpr int MaxPending = 20000;
    // Calls per velkApply run: bounds one message's size on a station with many tanks.
    static constexpr int MaxBatch = 1000;
    // A page whose feed has not said it listens by then gets its calls as scripts.
    static constexpr int FeedWaitMs = 5000;

    // One call of a page function (name and arguments) or, with an empty name, a script of its own.
    struct Call
    {
        QString Name;
        QJsonArray Args;
        QString Script;
    };

    // view may be null: calls then only wait (headless use of the main window).
    explicit TBaiDuMap(QWebEngineView *view, QObject *parent = nullptr);
    ~TBaiDuMap() override;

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
    // One batch's JSON text as a script: a run of velkApply with it as an escaped string literal.
    static QString ApplyScript(const QString &json);
    // What the feed sends instead: one entry per batch (its JSON text) or own script (Script set).
    struct Outgoing
    {
        QString Json;
        QString Script;
    };
    static QList<Outgoing> Batches(const QList<Call> &calls);
    // The page's feed script: the web channel's client and the hook to velkApply.
    static QString FeedScript();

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
    // The page's feed listens: batches go as messages.
    bool FeedReady() const { return m_feedReady; }
    // Batches sent through the feed, and scripts run (own ones and batches sent as scripts).
    int BatchesFed() const { return m_batchesFed; }
    int ScriptsRun() const { return m_scriptsRun; }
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
    void OnFeedReady();
    void OnFeedTimeout();
    void Queue(Call call);
    void Run(const QString &script);

    QPointer<QWebEngineView> m_view;
    QList<Call> m_pending;
    QTimer m_flush;
    bool m_loaded = false;
    bool m_hadFirst = false;
    QWebChannel *m_channel = nullptr;
    QPointer<TMapFeed> m_feed;
    QTimer m_feedWait;
    bool m_feedReady = false;
    bool m_scriptsOnly = false; // this document's feed did not connect
    int m_batchesFed = 0;
    int m_scriptsRun = 0;
};
