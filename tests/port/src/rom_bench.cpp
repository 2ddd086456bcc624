// Loading the cart image: one 16 MB .n64 file read, normalised and hashed,
// the main cost of start-up. The file is in the page cache after the first
// run, as it is at a player's second start.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "port/src/rom.h"
#include "tests/port/src/temp_folder.h"
#include "tools/mkcart/cart.h"

static void BM_RomLoadN64(benchmark::State& state) {
    TempFolder folder;
    const std::string& base = folder.path();
    if (base.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    mkdir((base + "Data").c_str(), 0755);
    std::vector<u8> z64 = ReadFileBytes(GMOR_SYNTHETIC_CART);
    std::vector<u8> n64(z64.size());
    Cart_ToOrder(z64.data(), u32(z64.size()), kCartN64, n64.data());
    WriteFileBytes(base + "Data/gmor.n64", n64);

    // The loader logs one "Loaded" line per run: keep it off the report.
    int savedErr = dup(STDERR_FILENO);
    int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDERR_FILENO);
    int loaded = 1;
    for (auto _ : state) {
        loaded &= Port_RomLoadFrom(base.c_str());
        free(gPortRom);
        gPortRom = nullptr;
        gPortRomSize = 0;
    }
    dup2(savedErr, STDERR_FILENO);
    close(savedErr);
    close(devNull);
    if (!loaded) state.SkipWithError("the cart was not accepted");
    state.SetBytesProcessed(int64_t(state.iterations()) * kRomSize);
}
BENCHMARK(BM_RomLoadN64)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
