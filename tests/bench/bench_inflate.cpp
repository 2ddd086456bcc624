// Inflates the same 4 MB of mixed data with the game's decoder and with zlib,
// and prints the ratio of their throughputs.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "src/inflate.h"
#include "src/mem/mem.h"
#include "tests/kit/archive_kit.h"
#include "tests/kit/game_memory.h"

namespace {

constexpr size_t kSize = 4u << 20;

struct Data {
    Bytes plain, comp;
    u8* src;
    u8* dst;
    Data() {
        GameMemoryReset();
        GameHeapReset();
        plain = MixedData(kSize, 11);
        comp = RawDeflate(plain, 6);
        src = static_cast<u8*>(Mem_Alloc(u32(comp.size())));
        dst = static_cast<u8*>(Mem_Alloc(u32(kSize)));
        memcpy(src, comp.data(), comp.size());
    }
};
Data& data() {
    static Data d;
    return d;
}

double gGameRate = 0, gZlibRate = 0;

void BM_InflateGame(benchmark::State& st) {
    Data& d = data();
    for (auto _ : st) {
        if (Decompress_ToBuffer(d.src, s32(d.comp.size()), d.dst, s32(kSize)) != 0) st.SkipWithError("decode failed");
        benchmark::ClobberMemory();
    }
    if (memcmp(d.dst, d.plain.data(), kSize) != 0) st.SkipWithError("wrong output");
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_InflateGame)->Unit(benchmark::kMillisecond);

void BM_InflateZlib(benchmark::State& st) {
    Data& d = data();
    Bytes out(kSize);
    for (auto _ : st) {
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_in = d.comp.data();
        z.avail_in = uInt(d.comp.size());
        z.next_out = out.data();
        z.avail_out = uInt(kSize);
        if (inflate(&z, Z_FINISH) != Z_STREAM_END) st.SkipWithError("zlib failed");
        inflateEnd(&z);
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_InflateZlib)->Unit(benchmark::kMillisecond);

// Records each run's throughput so that the ratio can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // One rate per benchmark: each run's, or with repetitions the median.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            double secs = r.GetAdjustedRealTime() / 1e3;  // ms per iteration
            double rate = secs > 0 ? double(kSize) / secs / 1e6 : 0;
            if (r.benchmark_name().find("Game") != std::string::npos) gGameRate = rate;
            else gZlibRate = rate;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    if (gGameRate > 0 && gZlibRate > 0)
        printf("inflate: game %.1f MB/s, zlib %.1f MB/s, ratio %.2f of zlib's speed\n", gGameRate,
               gZlibRate, gGameRate / gZlibRate);
    benchmark::Shutdown();
    return 0;
}
