// The editing password's hash: what a login's check costs (the login dialog waits for it), and
// what storing a new password costs (the settings dialog's save).
//
// Run: ninja -C build bench_password && ./build/bench/bench_password
#include "admin/Password.h"

#include <benchmark/benchmark.h>

namespace {

void PasswordCheck(benchmark::State &state)
{
    const QString stored = admin::hashPassword(QStringLiteral("Ключ от архива"));
    for (auto _ : state)
        benchmark::DoNotOptimize(admin::passwordMatches(stored, QStringLiteral("Ключ от архива")));
}
BENCHMARK(PasswordCheck)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void PasswordHash(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(admin::hashPassword(QStringLiteral("Ключ от архива")));
}
BENCHMARK(PasswordHash)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace
