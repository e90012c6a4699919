/*
 * Prints a failed fuzz check's condition, file, line and the current input (when one is set), then
 * aborts; under libFuzzer it also creates one Qt application object before any input runs.
 */
#include "FuzzTarget.h"

#include <QCoreApplication>
#include <cstdio>

const char *VelkFuzzCurrentInput = nullptr;

void VelkFuzzFailed(const char *condition, const char *file, int line)
{
    std::fprintf(stderr, "fuzz check failed: %s (%s:%d)%s%s\n", condition, file, line,
                 VelkFuzzCurrentInput ? " input " : "", VelkFuzzCurrentInput ? VelkFuzzCurrentInput : "");
    std::abort();
}

#ifdef VELK_LIBFUZZER
// Some targets use Qt pieces that want an application object.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static int qtArgc = 1;
    // QCoreApplication keeps references to the argument count and list, so both are static and
    // outlive this call.
    static char *qtArgv[] = {(*argv)[0], nullptr};
    (void)argc;
    static QCoreApplication app(qtArgc, qtArgv);
    return 0;
}
#endif
