/*
 * Loads Qt's Chinese base translation from Qt's translations folder and installs it on the
 * application, which owns the translator; on failure it logs the folder and deletes the
 * translator.
 */
#include "app/ui/QtTranslations.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool InstallQtTranslations()
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), folder) || !QCoreApplication::installTranslator(translator)) {
        Log(QStringLiteral("未找到Qt中文翻译(qtbase_zh_CN.qm),标准按钮显示英文:") + folder, LogDataThread);
        delete translator;
        return false;
    }
    return true;
}
