// One libFuzzer target: the property check named by FUZZ_TARGET, run on every input.
#include "fuzz/Properties.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::prepare();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A broken property leaves the check as an exception; unhandled, it aborts, and libFuzzer
    // keeps the input as a crash with the exception's text above it.
    static const fuzz::Target *const target = fuzz::findTarget(QStringLiteral(FUZZ_TARGET));
    target->check(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
