#pragma once
// Shared test helpers. Fixtures here never touch the real home folder.
#include <QString>

class TTreeManage;

namespace velktest {
// A fresh temporary folder for settings and cache files; points QSettings at it.
QString IsolateSettings();

// A downloaded site as the site list would merge it: data ID, site ID and name, the rest empty.
void MergeSite(TTreeManage &tree, qint32 dataId, qint32 siteId, const QString &name);
} // namespace velktest
