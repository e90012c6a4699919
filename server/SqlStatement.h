#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <sqlite3.h>
#include <type_traits>

// One prepared statement; values only ever reach SQL through bind().
class SqlStatement
{
public:
    SqlStatement(sqlite3 *db, const char *sql);
    ~SqlStatement();
    SqlStatement(const SqlStatement &) = delete;
    SqlStatement &operator=(const SqlStatement &) = delete;

    bool ok() const { return m_stmt != nullptr; }
    SqlStatement &bind(int index, int value);
    SqlStatement &bind(int index, qint64 value);
    SqlStatement &bind(int index, double value);
    SqlStatement &bind(int index, const QString &value);
    SqlStatement &bind(int index, const QByteArray &value);
    SqlStatement &bindNull(int index);

    // SQLITE_ROW -> true; SQLITE_DONE or an error -> false (errors are remembered).
    bool next();
    bool exec(); // runs to completion; true unless an error occurred
    void reset();

    int toInt(int col) const { return sqlite3_column_int(m_stmt, col); }
    qint64 toInt64(int col) const { return sqlite3_column_int64(m_stmt, col); }
    double toDouble(int col) const { return sqlite3_column_double(m_stmt, col); }
    QString toText(int col) const;
    QByteArray toBlob(int col) const;
    bool failed() const { return m_failed; }

    // Every remaining row through read, in order.
    template <typename Read> auto rows(Read read) -> QList<std::invoke_result_t<Read, const SqlStatement &>>
    {
        QList<std::invoke_result_t<Read, const SqlStatement &>> out;
        while (next())
            out.append(read(*this));
        return out;
    }
    // The next row through read, or nothing when there is none.
    template <typename Read> auto row(Read read) -> std::optional<std::invoke_result_t<Read, const SqlStatement &>>
    {
        if (!next())
            return std::nullopt;
        return read(*this);
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    bool m_failed = false;
};
