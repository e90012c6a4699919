/*
 * Keeps the open alarms that wait for an operator and the handled ones that still hold back
 * repeats, and drives the alarm tune and the toolbar count from them. AddWarnMessage checks each
 * new alarm before appending it: its kind, the open-list limit, whether it is suppressed, and
 * whether it duplicates an open alarm. Alarms match by kind and by GPS ID with control characters
 * trimmed. HandleWarnMessage moves one open alarm into the handled list and writes that list to
 * the cache file, which the constructor reads back. After each change the oldest open alarm picks
 * the tune, and each accepted alarm posts the new open count.
 */
#include "alarms/TWarnMessageManage.h"

#include "alarms/SerialWarnMessageUnit.h"
#include "alarms/TAlarmSound.h"
#include "net/DayNumber.h"
#include "net/WireText.h"
#include "platform/AppMessages.h"
#include "platform/Log.h"
#include "platform/UserFolders.h"
#include "session/Session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

namespace {
// Names of alarm kinds 3 to 6.
QString AlarmKindName(int kind)
{
    // Kinds outside 3 to 6 get an empty text, and AddWarnMessage stores that text unchanged.
    switch (kind) {
    case 3:
        return QStringLiteral("缺料告警");
    case 4:
        return QStringLiteral("设备故障");
    case 5:
        return QStringLiteral("欠费锁定");
    case 6:
        return QStringLiteral("永久停用");
    default:
        return {};
    }
}
} // namespace

TWarnMessageManage::TWarnMessageManage() : TWarnMessageManage(TWarnMessageManageOptions{}) {}

TWarnMessageManage::TWarnMessageManage(TWarnMessageManageOptions options)
    : m_cachePath(options.CachePath.isEmpty() ? DefaultCachePath() : options.CachePath),
      m_sound(options.Sound ? options.Sound : &AlarmSound()), m_countReceiver(options.CountReceiver)
{
    // The constructor starts both tunes before it reads the handled list. It ignores
    // LoadHandledList's result, so an unreadable or damaged cache costs only the records it could
    // not read, plus a log line.
    m_sound->StartShortageTune();
    m_sound->StartFaultTune();
    LoadHandledList();
}

QString TWarnMessageManage::DefaultCachePath()
{
    // Earlier versions kept it in the program's folder; the first start takes it over from there.
    return AdoptedDataFile(QStringLiteral("velk.cache"));
}

void TWarnMessageManage::AddWarnMessage(const STTankAlarmOffer &offer)
{
    // Serial, State and the kind text are left for the other overload to fill.
    STWarnMessage alarm;
    alarm.Kind = offer.Kind;
    SetBytes(alarm.GpsID, offer.GpsId);
    SetBytes(alarm.TankName, offer.TankName);
    alarm.Time = offer.Time;
    AddWarnMessage(alarm);
}

void TWarnMessageManage::AddWarnMessage(STWarnMessage &alarm)
{
    if (alarm.Kind < 3)
        return;
    // Checked first, so a full list has none of the side effects below.
    if (m_open.size() >= MaxOpen)
        return;
    // An ignored or shielded alarm of the same kind and GPS ID keeps the new one out until its
    // period runs out.
    if (IsSuppressed(alarm))
        return;
    // A repeat of an alarm that is already open is dropped, so each kind and GPS ID pair is open
    // at most once.
    if (IsActive(alarm))
        return;
    alarm.setKindText(AlarmKindName(alarm.Kind));
    // The serial is the list position at the time of adding: the third open alarm gets 2. Handling
    // earlier alarms does not renumber it.
    alarm.Serial = qint32(m_open.size());
    alarm.State = WarnOpen;
    m_open.append(alarm);
    PostCount(Count());
    FollowSound();
}

bool TWarnMessageManage::IsSuppressed(const STWarnMessage &alarm)
{
    const QString gpsId = TrimControl(alarm.gpsId());
    for (qsizetype i = 0; i < m_handled.size(); ++i) {
        const STWarnMessage &entry = m_handled.at(i);
        if (entry.Kind != alarm.Kind || TrimControl(entry.gpsId()) != gpsId)
            continue;
        // Periods run from the time the alarm was first raised, not from its handling.
        const double days = std::fabs(entry.Time - NowDayNumber());
        // Ignored entries last 2 hours and shielded ones 1 day. For example, an ignored alarm
        // raised 3 hours ago gives days 0.125, and 0.125 × 24 = 3 > 2, so it has expired. A
        // shielded one raised 12 hours ago gives 0.5, which is not above 1, so it still
        // suppresses. Entries in any other state never expire. Because of fabs, a raise time in
        // the future counts by its distance too.
        bool expired = false;
        if (entry.State == WarnIgnored)
            expired = days * 24.0 > 2.0;
        else if (entry.State == WarnShielded)
            expired = days > 1.0;
        if (!expired)
            return true;
        // An expired entry is dropped here, and the alarm may open. The removal reaches the cache
        // file only with the next HandleWarnMessage.
        m_handled.removeAt(i);
        return false;
    }
    return false;
}

bool TWarnMessageManage::IsActive(const STWarnMessage &alarm) const
{
    const QString gpsId = TrimControl(alarm.gpsId());
    return std::any_of(m_open.begin(), m_open.end(), [&](const STWarnMessage &open) {
        return open.Kind == alarm.Kind && TrimControl(open.gpsId()) == gpsId;
    });
}

void TWarnMessageManage::FollowSound()
{
    // The oldest open alarm chooses the tune.
    if (m_open.isEmpty())
        m_sound->Stop();
    else
        m_sound->Play(m_open.first().Kind);
}

void TWarnMessageManage::HandleWarnMessage(const QString &gpsId, qint32 state)
{
    // Only the GPS ID is compared, so the first open alarm with that ID is handled, whatever its
    // kind.
    const QString wanted = TrimControl(gpsId);
    for (qsizetype i = 0; i < m_open.size(); ++i) {
        if (TrimControl(m_open.at(i).gpsId()) != wanted)
            continue;
        STWarnMessage handled = m_open.takeAt(i);
        handled.State = state;
        m_handled.append(handled);
        break;
    }
    // Even when no open alarm matches, the tune is re-chosen and the whole handled list is
    // rewritten.
    FollowSound();
    SaveHandledList();
}

void TWarnMessageManage::PostCount(int n) const
{
    // QPointer turns null once the receiver is destroyed, so the count then goes to the main
    // window instead.
    QObject *target = m_countReceiver ? m_countReceiver.data() : MainWindowHandle();
    PostAppMessage(target, WM_WARN_COUNT, n, 0);
}

bool TWarnMessageManage::SaveHandledList()
{
    // Written beside the old file and renamed over it, so a crash leaves the previous list.
    QSaveFile file(m_cachePath);
    if (!file.open(QIODevice::WriteOnly)) {
        Log(QStringLiteral("告警缓存文件无法写入: %1 (%2)").arg(m_cachePath, file.errorString()), LogTankInfo);
        return false;
    }
    file.write(EncodeHandledList(m_handled));
    if (!file.commit()) {
        Log(QStringLiteral("告警缓存文件无法写入: %1 (%2)").arg(m_cachePath, file.errorString()), LogTankInfo);
        return false;
    }
    return true;
}

bool TWarnMessageManage::LoadHandledList()
{
    QFile file(m_cachePath);
    // A missing file is a first start, not an error: the handled list stays as it is.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        Log(QStringLiteral("告警缓存文件无法读取: %1 (%2)").arg(m_cachePath, file.errorString()), LogTankInfo);
        return false;
    }
    const THandledListRead read = DecodeHandledList(file.readAll());
    // Records are appended to those already in memory, and on damage the ones decoded before it
    // are kept.
    m_handled.append(read.Items);
    if (!read.Complete) {
        Log(QStringLiteral("告警缓存文件损坏, 已读取%1条记录, 其余跳过: %2").arg(read.Items.size()).arg(read.Error),
            LogTankInfo);
    }
    return read.Complete;
}
