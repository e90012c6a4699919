#include "map/ui/WebEngineSetup.h"

#include <QCoreApplication>
#include <QtGlobal>

QByteArray WebEngineFlags(QByteArray flags, bool gpu)
{
    const auto add = [&flags](const QByteArray &flag) {
        flags += flags.isEmpty() ? flag : ' ' + flag;
    };
    if (!gpu && !flags.contains("--disable-gpu"))
        add("--disable-gpu");
    // The page runs for weeks and gets every tank again each cycle: collected sooner, it stays at its
    // size instead of rising by a tenth between the engine's full collections.
    if (!flags.contains("--js-flags"))
        add("--js-flags=--optimize-for-size");
    return flags;
}

void PrepareWebEngine()
{
    const bool gpu = qEnvironmentVariable("VELK_MAP_GPU") == QLatin1String("1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", WebEngineFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), gpu));
    if (gpu) {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        return;
    }
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
#ifdef Q_OS_LINUX
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
#endif
}
