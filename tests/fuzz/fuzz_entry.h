// The libFuzzer entry point of a fuzz target, defined only in the fuzzer's
// own build: the native tests link several targets' invariants into one
// program, where one entry each would clash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#ifdef TK_LIBFUZZER
#define TK_FUZZ_ENTRY(propertiesHold)                                                              \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {            \
        if (!propertiesHold(data, size))                                                           \
            std::abort();                                                                          \
        return 0;                                                                                  \
    }
#else
#define TK_FUZZ_ENTRY(propertiesHold)
#endif
