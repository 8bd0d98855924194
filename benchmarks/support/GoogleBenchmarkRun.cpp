/*
 * Runs the benchmarks that the command line selects, and returns 0 whatever their outcome.
 */
#include "BenchmarkRun.h"

#include <benchmark/benchmark.h>

int runBenchmarks (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
