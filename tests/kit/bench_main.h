// The close of a benchmark program over game code: Google Benchmark run on
// the game stack, so that game records on the stack keep 32-bit addresses.
#pragma once
#include <benchmark/benchmark.h>

#include "tests/kit/game_thread.h"

// Runs the benchmarks the command line selects, on the game stack, through
// `reporter` (null: the default console one). main's return value: 1 when
// an argument is not the library's, else 0.
inline int RunBenchmarksOnGameStack(int argc, char** argv, benchmark::BenchmarkReporter* reporter = nullptr) {
    int rc = 0;
    RunOnGameStack([&] {
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
            rc = 1;
            return;
        }
        if (reporter) benchmark::RunSpecifiedBenchmarks(reporter);
        else benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    });
    return rc;
}
