/*
 * Helpers for tests: settings redirected into a temporary folder, a site record merged into a
 * tree's site server, and a wait until server workers are idle.
 */
#include "support/TestSupport.h"

#include "net/WireText.h"
#include "platform/ServerTask.h"
#include "tree/TTreeViewManageUnit.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace velktest {
QString IsolateSettings()
{
    // Static: every call in the process reuses this one folder, which lives until the program
    // ends.
    static QTemporaryDir dir;
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, dir.path());
    return dir.path();
}

void MergeSite(TTreeManage &tree, qint32 dataId, qint32 siteId, const QString &name)
{
    auto r = std::make_unique<SiteRecord>();
    *r = SiteRecord{};
    r->dataId = dataId;
    r->siteId = siteId;
    SetText(r->siteName, name);
    tree.Data().SiteServer().MergeSite(std::move(r));
}

bool WaitWorkersIdle(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // WaitAll gets what is left of the deadline, never negative; posted events are delivered next,
    // so a completion that starts another task is seen by the Running() check.
    do {
        if (!ServerTasks::WaitAll(int(qMax<qint64>(0, deadline.remainingTime()))))
            return false;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    } while (ServerTasks::Running() > 0 && !deadline.hasExpired());
    return ServerTasks::Running() == 0;
}
} // namespace velktest
