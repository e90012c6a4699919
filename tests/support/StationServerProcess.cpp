#include "support/StationServerProcess.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpSocket>
#include <QTest>
#include <QUuid>
#include <QtEndian>

namespace {
// Inside a test function the failure is that test's (the others still run); outside one (a test object's
// destructor) nothing else can carry it.
void Fail(const QByteArray &message)
{
    if (QTest::currentTestFunction())
        QTest::qFail(message.constData(), __FILE__, __LINE__);
    else
        qFatal("%s", message.constData());
}
} // namespace

StationServerProcess::StationServerProcess() = default;

StationServerProcess::~StationServerProcess()
{
    stop();
    // A failure against the server is read with what the server said about it.
    if (QTest::currentTestFailed() && !m_stderr.isEmpty())
        qWarning().noquote() << QStringLiteral("station-server said:\n") + QString::fromUtf8(m_stderr.right(20000));
}

bool StationServerProcess::start(const QString &seed, const QStringList &extraArgs)
{
    if (!m_dir.isValid())
        return false;
    QStringList args{QStringLiteral("--db"),
                     databasePath(),
                     QStringLiteral("--seed"),
                     seed,
                     QStringLiteral("--bind"),
                     host(),
                     QStringLiteral("--port"),
                     QStringLiteral("0"),
                     QStringLiteral("--instrument-port"),
                     QStringLiteral("0"),
                     QStringLiteral("--map-port"),
                     QStringLiteral("0"),
                     QStringLiteral("--version-port"),
                     QStringLiteral("0"),
                     QStringLiteral("--geo-port"),
                     QStringLiteral("0")};
    args += extraArgs;
    // The server inherits the test's sanitizer options: where a test checks for leaks, the server's own
    // leaks are found at its orderly stop (see stop()).
    QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process,
                     [this] { m_stderr += m_process.readAllStandardError(); });
    m_process.start(m_program, args);
    if (!m_process.waitForStarted(10000))
        return false;
    // The demo seed writes 60 days of history first; a sanitizer build needs its time.
    QDeadlineTimer deadline(120000);
    QByteArray line;
    while (!line.contains('\n') && !deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running)
            return false;
        m_process.waitForReadyRead(200);
        line += m_process.readAllStandardOutput();
    }
    const QJsonObject ports = QJsonDocument::fromJson(line.left(line.indexOf('\n'))).object();
    m_protocolPort = quint16(ports.value(QStringLiteral("port")).toInt());
    m_instrumentPort = quint16(ports.value(QStringLiteral("instrumentPort")).toInt());
    m_mapPort = quint16(ports.value(QStringLiteral("mapPort")).toInt());
    m_versionPort = quint16(ports.value(QStringLiteral("versionPort")).toInt());
    m_geoPort = quint16(ports.value(QStringLiteral("geoPort")).toInt());
    return m_protocolPort && m_instrumentPort && m_mapPort && m_versionPort && m_geoPort;
}

void StationServerProcess::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(20000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
            Fail("station-server did not end within 20 s of SIGTERM:\n" + m_stderr.right(6000));
        }
        m_stderr += m_process.readAllStandardError();
        // An orderly stop ends with status 0; anything else (a sanitizer's abort, a crash while stopping, an
        // error code) fails the test that ran the server.
        if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
            Fail(QByteArray(m_process.exitStatus() == QProcess::NormalExit ? "station-server ended with exit code "
                                                                           : "station-server crashed, signal ") +
                 QByteArray::number(m_process.exitCode()) + " at its stop:\n" + m_stderr.right(6000));
    }
    // A sanitizer report (a leak, a fault, undefined behaviour) fails the test that ran the server, also
    // when the server ended on its own and from a destructor.
    for (const char *mark : {"ERROR: LeakSanitizer", "ERROR: AddressSanitizer", "runtime error:"}) {
        const qsizetype at = m_stderr.indexOf(mark);
        if (at >= 0 && !m_reported) {
            m_reported = true;
            Fail("station-server: " + m_stderr.mid(qMax<qsizetype>(0, at - 300), 6000));
        }
    }
}

bool StationServerProcess::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

QString StationServerProcess::databasePath() const
{
    return m_dir.filePath(QStringLiteral("station.db"));
}

QString StationServerProcess::serverLog() const
{
    auto *process = const_cast<QProcess *>(&m_process);
    m_stderr += process->readAllStandardError();
    return QString::fromUtf8(m_stderr);
}

qint32 StationServerProcess::login(const QString &user, const QString &password, const QString &station)
{
    QTcpSocket socket;
    socket.connectToHost(host(), m_protocolPort);
    if (!socket.waitForConnected(5000))
        return 0;
    QByteArray request(2 + 30, 0);
    qToLittleEndian<qint16>(9811, request.data());
    const auto put = [&request](int offset, const QString &text) {
        const QByteArray bytes = text.toLatin1().left(10);
        std::copy(bytes.begin(), bytes.end(), request.begin() + offset);
    };
    put(2, station);
    put(12, user);
    put(22, password);
    socket.write(request);
    socket.waitForBytesWritten(5000);
    QByteArray reply;
    QDeadlineTimer deadline(10000);
    while (reply.size() < 28 && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(200) && socket.state() != QAbstractSocket::ConnectedState)
            break;
        reply += socket.readAll();
        if (reply.size() >= 10 && reply.startsWith(QByteArray("!ok\0", 4)))
            return 0;
    }
    if (reply.size() < 28)
        return 0;
    const qint32 number = qFromLittleEndian<qint32>(reply.constData() + 24);
    return number > 0 ? number : 0;
}

QVariant StationServerProcess::dbValue(const QString &sql, const QVariantList &binds) const
{
    const QList<QVariantList> rows = dbRows(sql, binds);
    return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
}

QList<QVariantList> StationServerProcess::dbRows(const QString &sql, const QVariantList &binds) const
{
    const QString name = QUuid::createUuid().toString();
    QList<QVariantList> rows;
    bool failed = false;
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databasePath());
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(sql);
            for (const QVariant &b : binds)
                q.addBindValue(b);
            if (q.exec()) {
                while (q.next()) {
                    QVariantList row;
                    for (int c = 0; c < q.record().count(); ++c)
                        row << q.value(c);
                    rows << row;
                }
            } else {
                failed = true;
                error = q.lastError().text();
            }
        } else {
            failed = true;
            error = db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    // A query that did not run is a failure, never "no rows": checks that expect none would pass on it.
    if (failed)
        Fail(QStringLiteral("database query failed: %1: %2").arg(sql, error).toUtf8());
    return rows;
}
