// Loading the cart image: one 16 MB .n64 file read, normalised and hashed,
// the main cost of start-up. The file is in the page cache after the first
// run, as it is at a player's second start.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "port/src/rom.h"
#include "tools/mkcart/cart.h"

static void BM_RomLoadN64(benchmark::State& state) {
    char tmpl[] = "/tmp/gmor_rom_bench_XXXXXX";
    if (!mkdtemp(tmpl)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::string base = std::string(tmpl) + "/";
    std::filesystem::create_directory(base + "Data");
    std::ifstream in(GMOR_SYNTHETIC_CART, std::ios::binary);
    std::vector<u8> z64((std::istreambuf_iterator<char>(in)), {});
    std::vector<u8> n64(z64.size());
    Cart_ToOrder(z64.data(), u32(z64.size()), kCartN64, n64.data());
    std::ofstream(base + "Data/gmor.n64", std::ios::binary)
        .write(reinterpret_cast<const char*>(n64.data()), std::streamsize(n64.size()));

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
    std::filesystem::remove_all(base);
    if (!loaded) state.SkipWithError("the cart was not accepted");
    state.SetBytesProcessed(int64_t(state.iterations()) * kRomSize);
}
BENCHMARK(BM_RomLoadN64)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
