/*
 * Drives the map page in a web view. Map calls are queued as Call records and sent once the page
 * has loaded, coalesced by a zero-interval single-shot timer. Named calls travel as JSON batches:
 * they are emitted on the QWebChannel feed, which the injected script connects to
 * window.velkApply, or sent as velkApply(...) scripts when the feed is not ready within
 * FeedWaitMs. Raw scripts run as themselves, in queue order. A load start stops delivery, and the
 * feed must report ready again for each new document; the *Script helpers build the same text from
 * their arguments alone.
 */
#include "map/ui/TBaiDuMap.h"

#include "map/JsString.h"
#include "net/DayNumber.h"
#include "net/WireText.h"
#include "platform/Log.h"
#include "session/Session.h"

#include <QFile>
#include <QJsonDocument>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <cmath>

namespace {
// Delphi-style float check: the whole text must be a number (blanks around it allowed).
std::optional<double> ReadFloat(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // Infinite or NaN results, e.g. from "inf", count as no number.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString Date(double day)
{
    return FormatDayNumber(day);
}
} // namespace

TBaiDuMap::TBaiDuMap(QWebEngineView *view, QObject *parent) : QObject(parent), m_view(view)
{
    m_flush.setSingleShot(true);
    m_flush.setInterval(0);
    connect(&m_flush, &QTimer::timeout, this, &TBaiDuMap::Flush);
    m_feedWait.setSingleShot(true);
    m_feedWait.setInterval(FeedWaitMs);
    connect(&m_feedWait, &QTimer::timeout, this, &TBaiDuMap::OnFeedTimeout);
    // Without a view only the timers exist: no load signals arrive, so m_loaded stays false and
    // queued calls are never sent.
    if (!view)
        return;
    connect(view, &QWebEngineView::loadStarted, this, &TBaiDuMap::OnLoadStarted);
    connect(view, &QWebEngineView::loadFinished, this, &TBaiDuMap::OnLoadFinished);

    m_feed = new TMapFeed([this] { OnFeedReady(); }, this);
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("velkFeed"), m_feed);
    view->page()->setWebChannel(m_channel);
    // The same script text for every document: it is compiled once, however many updates follow.
    QWebEngineScript feed;
    feed.setName(QStringLiteral("velk-feed"));
    // Injected at DocumentReady into each main-frame document, so the feed connects again after
    // every reload.
    feed.setInjectionPoint(QWebEngineScript::DocumentReady);
    feed.setWorldId(QWebEngineScript::MainWorld);
    feed.setRunsOnSubFrames(false);
    feed.setSourceCode(FeedScript());
    view->page()->scripts().insert(feed);
}

TBaiDuMap::~TBaiDuMap()
{
    // The page does not own the channel, which goes with this object.
    if (m_view && m_channel)
        m_view->page()->setWebChannel(nullptr);
}

QString TBaiDuMap::FeedScript()
{
    QFile client(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString source;
    if (client.open(QIODevice::ReadOnly))
        source = QString::fromUtf8(client.readAll());
    else
        Log(QStringLiteral("地图数据通道脚本缺失,改用脚本更新"), LogMapUpdate);
    // When the client library is missing, the appended block returns at once and feed.ready()
    // never fires, so OnFeedTimeout switches to scripts.
    return source + QStringLiteral(R"JS(
;(function () {
  if (typeof QWebChannel === 'undefined' || typeof qt === 'undefined' || !qt.webChannelTransport) { return; }
  new QWebChannel(qt.webChannelTransport, function (channel) {
    var feed = channel.objects.velkFeed;
    if (!feed) { return; }
    feed.batch.connect(function (text) { if (typeof window.velkApply === 'function') { window.velkApply(text); } });
    feed.ready();
  });
})();
)JS");
}

QWebEngineView *TBaiDuMap::View() const
{
    return m_view;
}

QUrl TBaiDuMap::PageUrl(const QString &host, quint16 port, const QDateTime &now)
{
    // The t1 stamp, to the second, makes each load's address differ.
    return QUrl(QStringLiteral("http://") + host + QLatin1Char(':') + QString::number(port) +
                QStringLiteral("/index.html?t1=") + now.toString(QStringLiteral("yyyyMMddhhmmss")));
}

void TBaiDuMap::Navigate(const QUrl &url)
{
    if (m_view)
        m_view->setUrl(url);
}

QString TBaiDuMap::ScriptOf(const Call &call)
{
    if (call.Name.isEmpty())
        return call.Script;
    QStringList args;
    for (const QJsonValue &arg : call.Args)
        args << (arg.isString() ? JsStringLiteral(arg.toString()) : QString::number(arg.toDouble(), 'g', 15));
    return call.Name + QLatin1Char('(') + args.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString TBaiDuMap::ClearScript()
{
    return ScriptOf({QStringLiteral("clear"), {}, {}});
}

QString TBaiDuMap::DeletePointScript(const QString &label)
{
    return ScriptOf({QStringLiteral("deletePoint"), {label}, {}});
}

std::optional<QString> TBaiDuMap::SetCenterScript(const QString &city)
{
    if (city.isEmpty())
        return std::nullopt;
    return ScriptOf({QStringLiteral("SetCenter"), {city}, {}});
}

std::optional<QString> TBaiDuMap::CenterPointScript(const QString &lng, const QString &lat, int level)
{
    // The first ten characters of lng and the whole of lng must both parse, as must lat; otherwise
    // there is no script.
    if (!ReadFloat(lng.left(10)) || !ReadFloat(lat))
        return std::nullopt;
    const auto x = ReadFloat(lng);
    const auto y = ReadFloat(lat);
    if (!x || !y)
        return std::nullopt;
    return ScriptOf({QStringLiteral("CenterPoint"), {*x, *y, level}, {}});
}

QString TBaiDuMap::MarkerBody(const STTankMarker &m)
{
    const QString weight = GetTrimmed(m.Weight);
    // Status is truncated toward zero, and a non-finite value or one outside the int32 range reads
    // as 0. The low five bits are the signal and bit 32 is the keypad lock: 45.0 gives signal 13
    // and 已加锁.
    double status = std::trunc(double(m.Status));
    if (!std::isfinite(status) || std::fabs(status) > 2147483647.0)
        status = 0;
    const qint32 v = qint32(status);
    const int signal = v & 31;
    const QString lock = (v & 32) ? QStringLiteral("已加锁") : QStringLiteral("未加锁");

    QString body;
    body += QStringLiteral("所属工地：") + GetTrimmed(m.SiteName) + QStringLiteral("<br>");
    body += QStringLiteral("GPS编号 ：") + GetTrimmed(m.GpsId) + QStringLiteral("<br>");
    body += QStringLiteral("砂浆罐名：") + GetTrimmed(m.DisplayName) + QStringLiteral("<br>");
    body += QStringLiteral("物料名称: ") + GetTrimmed(m.Material) + QStringLiteral("<br>");
    body += QStringLiteral("物料规格：") + GetTrimmed(m.Grade) + QStringLiteral("<br>");
    body += QStringLiteral("当前重量：") + weight + QStringLiteral("<br>");
    body += QStringLiteral("GPS状态 ：") + GetTrimmed(m.GpsState) + QStringLiteral("<br>");
    body += QStringLiteral("服务状态：") + GetText(m.ServiceState) + QStringLiteral("<br>");
    if (m.FirstOnline != 0)
        body += QStringLiteral("首次上线时间：") + Date(m.FirstOnline) + QStringLiteral("<br>");
    else
        body += QStringLiteral("首次上线时间：未上电<br>");
    // No expiry is no date: 0 would read 1899-12-30; the tank details say "未通电" for it too.
    body += QStringLiteral("服务到期时间：") + (m.ServiceExpiry != 0 ? Date(m.ServiceExpiry) : QStringLiteral("未通电")) +
            QStringLiteral("<br>");
    // DataTime has no zero case and is always formatted.
    body += QStringLiteral("实时数据时间：") + Date(m.DataTime) + QStringLiteral("<br>");
    body += QStringLiteral("信号:") + QString::number(signal) + QStringLiteral(" 键盘:") + lock;
    return body;
}

QJsonArray TBaiDuMap::TanksArgs(const STTankMarker &m, const QString &stationName)
{
    // The label's "</br>" is markup; only the names are data.
    const QString label = GetTrimmed(m.SiteName) + QStringLiteral("</br>") + GetTrimmed(m.DisplayName);
    const QString info = QStringLiteral("<p style='font-size:12px'>砂浆站点：") + stationName +
                         QStringLiteral("</p>        <code style='font-size:12px'>") + MarkerBody(m) +
                         QStringLiteral("</code>");
    // Argument order is lng (cut to ten characters), lat, label, weight, icon file and info HTML.
    return {GetText(m.Lng).left(10), GetText(m.Lat), label, GetTrimmed(m.Weight), GetText(m.IconFile), info};
}

QString TBaiDuMap::TanksScript(const STTankMarker &m, const QString &stationName)
{
    return ScriptOf({QStringLiteral("tanks"), TanksArgs(m, stationName), {}});
}

// Consecutive named calls become [name, args...] entries in one JSON array of at most MaxBatch
// entries. A raw script first sends the array built so far, which keeps queue order: tanks, tanks,
// script, clear gives JSON of two, then the script, then JSON of one.
QList<TBaiDuMap::Outgoing> TBaiDuMap::Batches(const QList<Call> &calls)
{
    QList<Outgoing> out;
    QJsonArray batch;
    const auto send = [&] {
        if (batch.isEmpty())
            return;
        // An Outgoing with a null Script carries JSON.
        out << Outgoing{QString::fromUtf8(QJsonDocument(batch).toJson(QJsonDocument::Compact)), {}};
        batch = {};
    };
    for (const Call &call : calls) {
        if (call.Name.isEmpty()) {
            send();
            out << Outgoing{{}, call.Script};
            continue;
        }
        QJsonArray entry{call.Name};
        for (const QJsonValue &arg : call.Args)
            entry.append(arg);
        batch.append(entry);
        if (batch.size() >= MaxBatch)
            send();
    }
    send();
    return out;
}

QString TBaiDuMap::ApplyScript(const QString &json)
{
    // The whole JSON travels as one quoted literal, for the fallback without the feed.
    return QStringLiteral("velkApply(") + JsStringLiteral(json) + QLatin1Char(')');
}

QStringList TBaiDuMap::BatchScripts(const QList<Call> &calls)
{
    QStringList scripts;
    for (const Outgoing &o : Batches(calls))
        scripts << (o.Script.isNull() ? ApplyScript(o.Json) : o.Script);
    return scripts;
}

QStringList TBaiDuMap::PendingScripts() const
{
    QStringList scripts;
    // One script per call, not batched.
    for (const Call &call : m_pending)
        scripts << ScriptOf(call);
    return scripts;
}

void TBaiDuMap::clear()
{
    // Markers still waiting would only be cleared again.
    m_pending.removeIf([](const Call &c) { return c.Name == QStringLiteral("tanks"); });
    // Only queued markers are dropped; other queued calls keep their place before the clear.
    Queue({QStringLiteral("clear"), {}, {}});
}

void TBaiDuMap::deletePoint(const QString &label)
{
    Queue({QStringLiteral("deletePoint"), {label}, {}});
}

void TBaiDuMap::SetCenter(const QString &city)
{
    if (!city.isEmpty())
        Queue({QStringLiteral("SetCenter"), {city}, {}});
}

void TBaiDuMap::CenterPoint(const QString &lng, const QString &lat, int level)
{
    if (!CenterPointScript(lng, lat, level))
        return;
    // Reached only after both texts parse, so the ReadFloat results hold values; the level is sent
    // as a number.
    Queue({QStringLiteral("CenterPoint"), {*ReadFloat(lng), *ReadFloat(lat), level}, {}});
}

void TBaiDuMap::tanks(const STTankMarker &marker)
{
    Queue({QStringLiteral("tanks"), TanksArgs(marker, Session().StationName), {}});
}

void TBaiDuMap::RunScript(const QString &script)
{
    Queue({QString(), {}, script});
}

void TBaiDuMap::Queue(Call call)
{
    // At the cap the oldest call is dropped to make room.
    if (m_pending.size() >= MaxPending)
        m_pending.removeFirst();
    m_pending << std::move(call);
    // Before the load finishes the call just waits, and OnLoadFinished flushes it. A running timer
    // already covers the call, so many calls in one event-loop pass share one Flush.
    if (m_loaded && m_view && !m_flush.isActive())
        m_flush.start();
}

void TBaiDuMap::Run(const QString &script)
{
    ++m_scriptsRun;
    m_view->page()->runJavaScript(script);
}

void TBaiDuMap::Flush()
{
    // Stopped for direct calls, so a timer already started does not flush a second time.
    m_flush.stop();
    if (!m_loaded || !m_view || m_pending.isEmpty())
        return;
    const bool feed = m_feedReady && m_feed;
    if (!feed && !m_scriptsOnly)
        return; // the feed is still connecting: the calls wait for it (at most FeedWaitMs)
    // Own scripts run as scripts either way; they are few (a style, a read) and need no order against
    // the markers' data.
    for (const Outgoing &o : Batches(std::exchange(m_pending, {}))) {
        if (!o.Script.isNull()) {
            Run(o.Script);
        } else if (feed) {
            ++m_batchesFed;
            emit m_feed->batch(o.Json);
        } else {
            Run(ApplyScript(o.Json));
        }
    }
}

void TBaiDuMap::OnFeedReady()
{
    // Called back through TMapFeed when the page script reports ready. It clears any script
    // fallback and sends what was waiting.
    m_feedWait.stop();
    m_feedReady = true;
    m_scriptsOnly = false;
    Flush();
}

void TBaiDuMap::OnFeedTimeout()
{
    // A reload in progress or a feed that has already connected makes the timeout moot.
    if (!m_loaded || m_feedReady)
        return;
    Log(QStringLiteral("地图数据通道未连接,改用脚本更新"), LogMapUpdate);
    m_scriptsOnly = true;
    Flush();
}

void TBaiDuMap::Evaluate(const QString &script, std::function<void(const QString &)> done)
{
    // While the page is not loaded the script is dropped and done never runs.
    if (!m_loaded || !m_view)
        return;
    // Queued calls are sent ahead of the evaluated script.
    Flush();
    ++m_scriptsRun;
    m_view->page()->runJavaScript(script, [done = std::move(done)](const QVariant &result) {
        if (done)
            done(result.toString());
    });
}

void TBaiDuMap::ReadCodeType(std::function<void(const QString &)> done)
{
    // Returns the CodeType element's value attribute, or '' when the element or attribute is
    // absent.
    Evaluate(QStringLiteral("(function(){var e=document.getElementById('CodeType');"
                            "var v=e?e.getAttribute('value'):null;return v===null?'':String(v);})()"),
             std::move(done));
}

void TBaiDuMap::OnLoadStarted()
{
    // Calls queued during the load wait, and the new document's feed has to report ready again.
    m_loaded = false;
    m_feedReady = false;
    m_scriptsOnly = false;
    m_feedWait.stop();
}

void TBaiDuMap::OnLoadFinished(bool ok)
{
    // first is true only for the first load that finishes, whatever its outcome.
    const bool first = !m_hadFirst;
    m_hadFirst = true;
    if (ok) {
        m_loaded = true;
        if (!m_feedReady)
            m_feedWait.start();
        Flush();
    } else {
        // A failed load leaves m_loaded false, so queued calls wait for the next load;
        // DocumentComplete is still emitted.
        Log(QStringLiteral("地图页面加载失败:") + m_view->url().toString(), LogMapUpdate);
    }
    emit DocumentComplete(first, ok);
}
