/*
 * Builds the fixed 15-byte frames of the instrument command port and reads the keyboard-state
 * answer. It also turns operation-log data into the record that is sent and the lines the log tab
 * shows.
 */
#include "ops/InstrumentFrame.h"

#include "net/DayNumber.h"
#include "net/WireText.h"
#include "session/Session.h"

#include <cstring>

QByteArray InstrumentFrame(const char (&gpsIdField)[10], const QByteArray &code)
{
    QByteArray frame(InstrumentFrameSize, '\0');
    frame[0] = '?';
    // Bytes 1 to 6 get the GPS ID and bytes 7 to 14 the code. A code shorter than 8 bytes leaves
    // zeros and a longer one is cut, so the frame stays 15 bytes.
    std::memcpy(frame.data() + 1, gpsIdField, 6);
    std::memcpy(frame.data() + 7, code.constData(), size_t(qMin<qsizetype>(code.size(), InstrumentCodeSize)));
    return frame;
}

QByteArray LockAllFrame(const QString &stationId)
{
    QByteArray frame(InstrumentFrameSize, '\0');
    frame[0] = '?';
    frame[1] = '@';
    const QByteArray id = ToGbk(stationId);
    // Bytes 2 to 6 take at most 5 bytes of the station ID, so an 8-byte ID loses its last 3. Bytes
    // 7 to 14 stay zero.
    std::memcpy(frame.data() + 2, id.constData(), size_t(qMin<qsizetype>(id.size(), 5)));
    return frame;
}

KeyboardState KeyboardStateOf(const QByteArray &answer)
{
    if (answer.size() < 3)
        return KeyboardStateUnknown;
    if (answer[2] == '1')
        return KeyboardStateLocked;
    if (answer[2] == '2')
        return KeyboardStateUnlocked;
    return KeyboardStateUnknown;
}

STOperationLog OperationLogRecord(qint32 type, const QString &text, const QString &gpsId)
{
    // The record is zero-initialised, so any field not set below goes out as zeros.
    STOperationLog record{};
    const TLoginInfo &login = LoginInfo();
    record.operationType = type;
    SetText(record.stationId, login.StationId);
    SetText(record.userName, login.UserName);
    SetText(record.userId, login.UserId);
    SetText(record.operationText, text);
    SetText(record.gpsId, gpsId);
    return record;
}

QString OperationHistoryLine(const STOperationLogItem &item)
{
    return QStringLiteral("用户ID:") + GetText(item.userId) + QStringLiteral(" 用户名:") + GetText(item.userName) +
           QStringLiteral(">>操作:") + GetText(item.operationText) + QStringLiteral(" (时间:") +
           FormatDayNumber(item.time) + QStringLiteral(")");
}

QString OperationHistoryClosing(qint32 count)
{
    return QStringLiteral("------最近") + QString::number(count) + QStringLiteral("条记录");
}
