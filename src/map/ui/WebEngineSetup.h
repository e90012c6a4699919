#pragma once
// How the web map draws; call before the application object exists.
// By default in software: the map page needs no GPU, station PCs often have old drivers or none, and
// leaving OpenGL out keeps a whole GL stack (tens of MB on machines without a GPU driver) out of the
// process. VELK_MAP_GPU=1 lets the engine use OpenGL and the GPU instead. Settings made in the
// environment beforehand are kept.
// Its script engine favours memory over speed (the map page is small and runs all day). Flags the
// user set are kept.
#include <QByteArray>

void PrepareWebEngine();
// The engine's command-line flags with ours added to those given.
QByteArray WebEngineFlags(QByteArray given, bool gpu);
