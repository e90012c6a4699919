#pragma once
// The packets of the instrument command port and the records of the operation log (9834, 9835).
#include "net/Records.h"

#include <QByteArray>
#include <QString>

inline constexpr int InstrumentFrameSize = 15;
inline constexpr int InstrumentCodeSize = 8;
// The keyboard-state query is answered with up to this many bytes.
inline constexpr int KeyboardAnswerSize = 8;

// "?", the first 6 bytes of the 10-byte GPS ID field, the 8-byte code (zero-filled where short).
QByteArray InstrumentFrame(const char (&gpsIdField)[10], const QByteArray &code);
// "?@", the first 5 bytes of the station ID, 8 zero bytes: every keyboard of the station locks.
QByteArray LockAllFrame(const QString &stationId);

enum KeyboardState { KeyboardStateUnknown = 0, KeyboardStateLocked = 1, KeyboardStateUnlocked = 2 };
// The third byte of the answer: '1' locked, '2' unlocked, anything else (or a short answer) unknown.
KeyboardState KeyboardStateOf(const QByteArray &answer);

// Operation types of the operation log.
enum OperationType : qint32 {
    OpCalibrate = 1,
    OpRestore = 2,
    OpZeroOrKeyboard = 3,
    OpFullRange = 4,
    OpEmptyWeight = 5,
    OpFreeCalibration = 6,
    OpZeroRange = 7,
};

// The record sent with 9834: the logged-in station and user, the text, the GPS ID.
STOperationLog OperationLogRecord(qint32 type, const QString &text, const QString &gpsId);

// "用户ID:… 用户名:…>>操作:… (时间:yyyy-MM-dd hh:mm:ss)"
QString OperationHistoryLine(const STOperationLogItem &item);
// "------最近N条记录"
QString OperationHistoryClosing(qint32 count);
