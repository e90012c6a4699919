// Windows that wait on a slow server: for the station information read, the user list, the alarm
// history query, the statistics window's first query, a site's save and a tank move, each against a peer that trickles its answer
// one byte every 200 ms, the longest gap between ticks of a 5 ms timer on the GUI thread while the
// exchange runs (2 s), and the time from closing the window to the peer seeing its connection closed.
#include "BenchSupport.h"

#include "alarms/ui/TfrmQueryWarnMessage.h"
#include "net/ServerAddress.h"
#include "platform/ServerTask.h"
#include "session/Session.h"
#include "sites/SitesFixture.h"
#include "sites/ui/TfrmConstructionDatails.h"
#include "sites/ui/TfrmMoveConstruction.h"
#include "stats/ui/TPeriodViews.h"
#include "stats/ui/frmMaterielUnit.h"
#include "users/TRoleManage.h"
#include "users/ui/TfrmStationInfo.h"
#include "users/ui/TfrmUserManage.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace velkbench;

namespace {
qint64 SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Accepts one connection, reads the request, then sends one byte every 200 ms and notes the moment the
// client closes (end of stream or a failed send). A short reply (a save's 4-byte answer) stops one byte
// short of its end, so the exchange is still running when the window closes.
class TTricklePeer
{
public:
    TTricklePeer(int requestBytes, int maxBytes) : m_request(requestBytes), m_maxBytes(maxBytes)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_listen, 1);
        socklen_t n = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &n);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~TTricklePeer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    quint16 Port() const { return m_port; }
    bool RequestRead() const { return m_requestRead; }
    // Steady-clock nanoseconds of the close; 0 while open.
    qint64 ClosedAt() const { return m_closedAt; }

private:
    void Run()
    {
        pollfd p{m_listen, POLLIN, 0};
        while (!m_stop && ::poll(&p, 1, 5) <= 0) {
        }
        if (m_stop)
            return;
        const int fd = ::accept(m_listen, nullptr, nullptr);
        int got = 0;
        char buffer[512];
        while (!m_stop && got < m_request) {
            pollfd q{fd, POLLIN, 0};
            if (::poll(&q, 1, 5) <= 0)
                continue;
            const auto r = ::recv(fd, buffer, size_t(std::min<int>(int(sizeof buffer), m_request - got)), 0);
            if (r <= 0) {
                m_closedAt = SteadyNs();
                ::close(fd);
                return;
            }
            got += int(r);
        }
        m_requestRead = true;
        qint64 nextByte = SteadyNs();
        int sent = 0;
        while (!m_stop) {
            if (sent < m_maxBytes && SteadyNs() >= nextByte) {
                const char c = 0x01;
                if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1)
                    break;
                ++sent;
                nextByte += 200'000'000;
            }
            // The client never sends more: readable means closed.
            pollfd q{fd, POLLIN, 0};
            if (::poll(&q, 1, 1) > 0) {
                if (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) <= 0)
                    break;
            }
        }
        if (!m_stop)
            m_closedAt = SteadyNs();
        ::close(fd);
    }

    int m_request;
    int m_maxBytes;
    int m_listen = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_requestRead{false};
    std::atomic<qint64> m_closedAt{0};
    std::thread m_thread;
};

struct TWindowCase
{
    QString name;
    int requestBytes;
    std::function<QWidget *()> open;
    int replyBytes = 1 << 30; // what the peer trickles at most
};

void Measure(const TWindowCase &c)
{
    TTricklePeer peer(c.requestBytes, c.replyBytes);
    SetServerAddress(QStringLiteral("127.0.0.1"), peer.Port(), peer.Port());
    std::unique_ptr<QWidget> window(c.open());
    QElapsedTimer wait;
    wait.start();
    while (!peer.RequestRead() && wait.elapsed() < 10000)
        QTest::qWait(5);
    if (!peer.RequestRead())
        Fail(c.name + QStringLiteral(": the request never came"));

    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QElapsedTimer clock;
    qint64 last = -1;
    double longest = 0;
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0)
            longest = std::max(longest, double(now - last) / 1e6);
        last = now;
    });
    clock.start();
    timer.start(5);
    QTest::qWait(2000);
    timer.stop();
    if (peer.ClosedAt() != 0)
        Fail(c.name + QStringLiteral(": the exchange ended before the window closed"));
    Figure(c.name + QStringLiteral(".gui_gap_trickle"), longest, QStringLiteral("ms"), 50,
           QStringLiteral("peer trickles one byte every 200 ms"));

    const qint64 closing = SteadyNs();
    window.reset();
    QElapsedTimer closeWait;
    closeWait.start();
    while (peer.ClosedAt() == 0 && closeWait.elapsed() < 5000)
        QTest::qWait(1);
    if (peer.ClosedAt() == 0)
        Fail(c.name + QStringLiteral(": the connection stayed open after the window closed"));
    Figure(c.name + QStringLiteral(".close_to_disconnect"), double(peer.ClosedAt() - closing) / 1e6,
           QStringLiteral("ms"), 100);
    if (!ServerTasks::WaitAll(2000))
        Fail(c.name + QStringLiteral(": a worker outlived the window"));
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Init();
    LoginInfo().StationId = BenchStation;
    LoginInfo().UserName = QStringLiteral("admin");
    RoleManage().AddDefaultRoles(BenchStation);

    // The site windows work on the tree; a hand-made station with one site and one tank is enough.
    HandTree station;
    station.site(1, 1001, QStringLiteral("鄞州万达工地"));
    station.site(2, 1002, QStringLiteral("海曙天一工地"));
    station.tank(QStringLiteral("100010"), QStringLiteral("1号罐"), 1001, QStringLiteral("7000"));
    station.build();

    const QList<TWindowCase> cases{
        {QStringLiteral("station_info_read"), 2 + 10,
         [] {
             auto *w = new TfrmStationInfo(nullptr);
             w->show();
             return w;
         }},
        {QStringLiteral("user_list"), 2 + 10,
         [] {
             auto *w = new TfrmUserManage(nullptr);
             w->show();
             return w;
         }},
        {QStringLiteral("alarm_history_query"), 2 + 10 + 16,
         [] {
             auto *w = new TfrmQueryWarnMessage(nullptr);
             w->show();
             return w;
         }},
        // The day view's "确定": code, station ID and one 8-byte day.
        {QStringLiteral("statistics_query"), 2 + 10 + 8,
         [] {
             auto *w = new TfrmMateriel(nullptr);
             w->show();
             auto *day = qobject_cast<TPeriodView *>(w->ViewAt(TfrmMateriel::ViewToday));
             if (!day)
                 Fail(QStringLiteral("statistics_query: no day view"));
             day->Query();
             return w;
         }},
        // A save: the site record (176 bytes) after its code; the 4-byte answer stops one byte short.
        {QStringLiteral("site_details_save"), 2 + 176,
         [&station] {
             QStandardItem *site = station.siteNode(1001);
             auto *w = new TfrmConstructionDatails(nullptr, TTreeManage::NodeData(site), site, *station.tree);
             w->show();
             w->edtName->setText(QStringLiteral("万达新城工地"));
             if (!w->Save())
                 Fail(QStringLiteral("site_details_save: the save did not start"));
             return w;
         },
         3},
        {QStringLiteral("tank_move"), 2 + 8,
         [&station] {
             auto *w = new TfrmMoveConstruction(nullptr, station.node(QStringLiteral("100010")), *station.tree);
             w->show();
             w->cbTarget->setCurrentIndex(w->cbTarget->findText(QStringLiteral("海曙天一工地")));
             if (!w->Save())
                 Fail(QStringLiteral("tank_move: the move did not start"));
             return w;
         },
         3},
    };
    for (const TWindowCase &c : cases)
        Measure(c);
    return 0;
}
