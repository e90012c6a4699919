/*
 * Wraps one SQLite prepared statement: a failed prepare is logged and leaves the statement null,
 * so every bind does nothing, next() returns false and exec() reports failure. A step error sets
 * m_failed, which stays set until reset(), the call that readies the statement for fresh bindings
 * and another run.
 */
#include "SqlStatement.h"

#include "platform/Log.h"

SqlStatement::SqlStatement(sqlite3 *db, const char *sql) : m_db(db)
{
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        Log(QStringLiteral("SQL prepare failed: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))), LogServerIoError);
        m_stmt = nullptr;
        m_failed = true;
    }
}

SqlStatement::~SqlStatement()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

SqlStatement &SqlStatement::bind(int index, int value)
{
    if (m_stmt)
        sqlite3_bind_int(m_stmt, index, value);
    return *this;
}

SqlStatement &SqlStatement::bind(int index, qint64 value)
{
    if (m_stmt)
        sqlite3_bind_int64(m_stmt, index, value);
    return *this;
}

SqlStatement &SqlStatement::bind(int index, double value)
{
    if (m_stmt)
        sqlite3_bind_double(m_stmt, index, value);
    return *this;
}

SqlStatement &SqlStatement::bind(int index, const QString &value)
{
    if (m_stmt) {
        const QByteArray utf8 = value.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed
        // when this block ends.
        sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    return *this;
}

SqlStatement &SqlStatement::bind(int index, const QByteArray &value)
{
    if (m_stmt)
        sqlite3_bind_blob(m_stmt, index, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    return *this;
}

SqlStatement &SqlStatement::bindNull(int index)
{
    if (m_stmt)
        sqlite3_bind_null(m_stmt, index);
    return *this;
}

bool SqlStatement::next()
{
    if (!m_stmt)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE) {
        m_failed = true;
        Log(QStringLiteral("SQL step failed: %1").arg(QString::fromUtf8(sqlite3_errmsg(m_db))), LogServerIoError);
    }
    return false;
}

bool SqlStatement::exec()
{
    // Steps past every row, so exec() on a SELECT discards its results.
    while (next()) {
    }
    return !m_failed;
}

void SqlStatement::reset()
{
    if (m_stmt) {
        sqlite3_reset(m_stmt);
        // Bindings are cleared too, so every parameter must be bound again before the next run; an
        // unbound one is NULL.
        sqlite3_clear_bindings(m_stmt);
    }
    m_failed = false;
}

QString SqlStatement::toText(int col) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col));
    // A NULL column gives a null QString; the byte count sets the length rather than a terminating
    // zero.
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, col)) : QString();
}

QByteArray SqlStatement::toBlob(int col) const
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, col));
    // A NULL or zero-length blob comes back as an empty QByteArray.
    return data ? QByteArray(data, sqlite3_column_bytes(m_stmt, col)) : QByteArray();
}
