#pragma once
// Shared test helpers. Fixtures here never touch the real home folder.
#include <QString>

class TTreeManage;

namespace velktest {
// A fresh temporary folder for settings and cache files; points QSettings at it.
QString IsolateSettings();

// A downloaded site as the site list would merge it: data ID, site ID and name, the rest empty.
void MergeSite(TTreeManage &tree, qint32 dataId, qint32 siteId, const QString &name);

// For "nothing was sent": waits until no server worker runs and their completions have been handled
// (a completion may start the next exchange). A send the action started has then happened, so a check
// of the peer after it cannot conclude early. False when workers still run after timeoutMs.
bool WaitWorkersIdle(int timeoutMs = 10000);
} // namespace velktest
