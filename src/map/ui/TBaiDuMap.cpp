#include "map/ui/TBaiDuMap.h"

#include "map/JsString.h"
#include "net/DayNumber.h"
#include "net/WireText.h"
#include "platform/Log.h"
#include "session/Session.h"

#include <QWebEnginePage>
#include <QWebEngineView>
#include <cmath>

namespace {
// Delphi-style float check: the whole text must be a number (blanks around it allowed).
std::optional<double> ReadFloat(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString Esc(const QString &text)
{
    return JsEscape(text);
}

QString Date(double day)
{
    return FormatDayNumber(day);
}
} // namespace

TBaiDuMap::TBaiDuMap(QWebEngineView *view, QObject *parent) : QObject(parent), m_view(view)
{
    if (!view)
        return;
    connect(view, &QWebEngineView::loadStarted, this, &TBaiDuMap::OnLoadStarted);
    connect(view, &QWebEngineView::loadFinished, this, &TBaiDuMap::OnLoadFinished);
}

QWebEngineView *TBaiDuMap::View() const
{
    return m_view;
}

QUrl TBaiDuMap::PageUrl(const QString &host, quint16 port, const QDateTime &now)
{
    return QUrl(QStringLiteral("http://") + host + QLatin1Char(':') + QString::number(port) +
                QStringLiteral("/index.html?t1=") + now.toString(QStringLiteral("yyyyMMddhhmmss")));
}

void TBaiDuMap::Navigate(const QUrl &url)
{
    if (m_view)
        m_view->setUrl(url);
}

QString TBaiDuMap::ClearScript()
{
    return QStringLiteral("clear()");
}

QString TBaiDuMap::DeletePointScript(const QString &label)
{
    return QStringLiteral("deletePoint(") + JsStringLiteral(label) + QLatin1Char(')');
}

std::optional<QString> TBaiDuMap::SetCenterScript(const QString &city)
{
    if (city.isEmpty())
        return std::nullopt;
    return QStringLiteral("SetCenter(") + JsStringLiteral(city) + QLatin1Char(')');
}

std::optional<QString> TBaiDuMap::CenterPointScript(const QString &lng, const QString &lat, int level)
{
    if (!ReadFloat(lng.left(10)) || !ReadFloat(lat))
        return std::nullopt;
    const auto x = ReadFloat(lng);
    const auto y = ReadFloat(lat);
    if (!x || !y)
        return std::nullopt;
    return QStringLiteral("CenterPoint(") + QString::number(*x, 'g', 15) + QLatin1Char(',') +
           QString::number(*y, 'g', 15) + QLatin1Char(',') + QString::number(level) + QLatin1Char(')');
}

QString TBaiDuMap::MarkerBody(const STTankMarker &m)
{
    const QString weight = Esc(GetTrimmed(m.Weight));
    double status = std::trunc(double(m.Status));
    if (!std::isfinite(status) || std::fabs(status) > 2147483647.0)
        status = 0;
    const qint32 v = qint32(status);
    const int signal = v & 31;
    const QString lock = (v & 32) ? QStringLiteral("已加锁") : QStringLiteral("未加锁");

    QString body;
    body += QStringLiteral("所属工地：") + Esc(GetTrimmed(m.SiteName)) + QStringLiteral("<br>");
    body += QStringLiteral("GPS编号 ：") + Esc(GetTrimmed(m.GpsId)) + QStringLiteral("<br>");
    body += QStringLiteral("砂浆罐名：") + Esc(GetTrimmed(m.DisplayName)) + QStringLiteral("<br>");
    body += QStringLiteral("物料名称: ") + Esc(GetTrimmed(m.Material)) + QStringLiteral("<br>");
    body += QStringLiteral("物料规格：") + Esc(GetTrimmed(m.Grade)) + QStringLiteral("<br>");
    body += QStringLiteral("当前重量：") + weight + QStringLiteral("<br>");
    body += QStringLiteral("GPS状态 ：") + Esc(GetTrimmed(m.GpsState)) + QStringLiteral("<br>");
    body += QStringLiteral("服务状态：") + Esc(GetText(m.ServiceState)) + QStringLiteral("<br>");
    if (m.FirstOnline != 0)
        body += QStringLiteral("首次上线时间：") + Date(m.FirstOnline) + QStringLiteral("<br>");
    else
        body += QStringLiteral("首次上线时间：未上电<br>");
    body += QStringLiteral("服务到期时间：") + Date(m.ServiceExpiry) + QStringLiteral("<br>");
    body += QStringLiteral("实时数据时间：") + Date(m.DataTime) + QStringLiteral("<br>");
    body += QStringLiteral("信号:") + QString::number(signal) + QStringLiteral(" 键盘:") + lock;
    return body;
}

QString TBaiDuMap::TanksScript(const STTankMarker &m, const QString &stationName)
{
    const QString lng = Esc(GetText(m.Lng).left(10));
    const QString lat = Esc(GetText(m.Lat));
    // The label's "</br>" stays as it is; only the names are data.
    const QString label = Esc(GetTrimmed(m.SiteName)) + QStringLiteral("</br>") + Esc(GetTrimmed(m.DisplayName));
    const QString weight = Esc(GetTrimmed(m.Weight));
    const QString icon = Esc(GetText(m.IconFile));
    const QString title = Esc(QStringLiteral("砂浆站点：") + stationName);

    QString script;
    script += QStringLiteral("tanks('");
    script += lng;
    script += QStringLiteral("','");
    script += lat;
    script += QStringLiteral("',           '");
    script += label;
    script += QStringLiteral("','");
    script += weight;
    script += QStringLiteral("','");
    script += icon;
    script += QStringLiteral("',\"<p style='font-size:12px'>");
    script += title;
    script += QStringLiteral("</p>        <code style='font-size:12px'>");
    script += MarkerBody(m);
    script += QStringLiteral("</code>\")");
    return script;
}

void TBaiDuMap::clear()
{
    // Markers still waiting would only be cleared again.
    m_pending.removeIf([](const QString &s) { return s.startsWith(QStringLiteral("tanks(")); });
    RunScript(ClearScript());
}

void TBaiDuMap::deletePoint(const QString &label)
{
    RunScript(DeletePointScript(label));
}

void TBaiDuMap::SetCenter(const QString &city)
{
    if (const auto script = SetCenterScript(city))
        RunScript(*script);
}

void TBaiDuMap::CenterPoint(const QString &lng, const QString &lat, int level)
{
    if (const auto script = CenterPointScript(lng, lat, level))
        RunScript(*script);
}

void TBaiDuMap::tanks(const STTankMarker &marker)
{
    RunScript(TanksScript(marker, Session().StationName));
}

void TBaiDuMap::RunScript(const QString &script)
{
    if (m_loaded && m_view) {
        m_view->page()->runJavaScript(script);
        return;
    }
    if (m_pending.size() >= MaxPending)
        m_pending.removeFirst();
    m_pending << script;
}

void TBaiDuMap::Evaluate(const QString &script, std::function<void(const QString &)> done)
{
    if (!m_loaded || !m_view)
        return;
    m_view->page()->runJavaScript(script, [done = std::move(done)](const QVariant &result) {
        if (done)
            done(result.toString());
    });
}

void TBaiDuMap::ReadCodeType(std::function<void(const QString &)> done)
{
    Evaluate(QStringLiteral("(function(){var e=document.getElementById('CodeType');"
                            "var v=e?e.getAttribute('value'):null;return v===null?'':String(v);})()"),
             std::move(done));
}

void TBaiDuMap::OnLoadStarted()
{
    m_loaded = false;
}

void TBaiDuMap::OnLoadFinished(bool ok)
{
    const bool first = !m_hadFirst;
    m_hadFirst = true;
    if (ok) {
        m_loaded = true;
        const QStringList waiting = std::exchange(m_pending, {});
        for (const QString &script : waiting)
            m_view->page()->runJavaScript(script);
    } else {
        Log(QStringLiteral("地图页面加载失败:") + m_view->url().toString(), LogMapUpdate);
    }
    emit DocumentComplete(first, ok);
}
