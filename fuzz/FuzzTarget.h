#pragma once
// One fuzz entry function per file. Built with clang's libFuzzer (VELK_LIBFUZZER) each file is its own
// fuzzer; built with the normal compiler into the replay test, every entry registers itself so the test
// can feed it the stored corpus.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

struct VelkFuzzEntry
{
    const char *name; // also the corpus folder's name
    int (*run)(const std::uint8_t *data, std::size_t size);
};

inline std::vector<VelkFuzzEntry> &VelkFuzzEntries()
{
    static std::vector<VelkFuzzEntry> entries;
    return entries;
}

struct VelkFuzzRegistrar
{
    VelkFuzzRegistrar(const char *name, int (*run)(const std::uint8_t *, std::size_t))
    {
        VelkFuzzEntries().push_back({name, run});
    }
};

// A broken promise of the code under test: stop here, so both the fuzzer and the replay see it.
#define VELK_FUZZ_CHECK(condition)                                                                                     \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            VelkFuzzFailed(#condition, __FILE__, __LINE__);                                                            \
    } while (false)

[[noreturn]] void VelkFuzzFailed(const char *condition, const char *file, int line);

#ifdef VELK_LIBFUZZER
#define VELK_FUZZ_TARGET(name)                                                                                         \
    static int VelkFuzz_##name(const std::uint8_t *data, std::size_t size);                                            \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)                                  \
    {                                                                                                                  \
        return VelkFuzz_##name(data, size);                                                                            \
    }                                                                                                                  \
    static int VelkFuzz_##name(const std::uint8_t *data, std::size_t size)
#else
#define VELK_FUZZ_TARGET(name)                                                                                         \
    static int VelkFuzz_##name(const std::uint8_t *data, std::size_t size);                                            \
    static const VelkFuzzRegistrar velkFuzzRegistrar_##name(#name, &VelkFuzz_##name);                                  \
    static int VelkFuzz_##name(const std::uint8_t *data, std::size_t size)
#endif
