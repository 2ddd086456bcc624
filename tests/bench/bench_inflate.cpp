// Inflates the same data with the game's decoder and with zlib, one pair of
// benchmarks per kind of data, and prints the ratio of their throughputs for
// each kind: mixed (runs, text and noise in pieces), text, binary records,
// long byte runs (distance-1 matches), incompressible bytes (Huffman-coded
// literals) and the same bytes in stored blocks.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "src/inflate.h"
#include "src/mem/mem.h"
#include "tests/kit/archive_kit.h"
#include "tests/kit/game_memory.h"

namespace {

// Small enough that one input and one output buffer of any set fit the heap.
constexpr size_t kSize = 2u << 20;

// Records of a game table: small counters, a few flags, fixed-point values
// that change slowly, so the matches are short and at many distances.
Bytes BinaryData(size_t n) {
    Bytes out;
    u32 x = 1;
    for (u32 i = 0; out.size() < n; i++) {
        x = x * 1103515245u + 12345u;
        u32 fields[8] = {i, i * 3 + 7, 0x3F800000u + ((x >> 20) & 0xFF) * 0x100u, 0, (x >> 28) & 3,
                         0x80100000u + (i & 0xFF) * 0x40u, 0xFFFFFFFFu, u32(i / 16)};
        for (u32 f : fields)
            for (int k = 3; k >= 0; k--) out.push_back(u8(f >> (8 * k)));
    }
    out.resize(n);
    return out;
}

// Runs of one byte, 1 to 64 KB long.
Bytes RunData(size_t n) {
    Bytes out;
    u32 x = 7;
    while (out.size() < n) {
        x = x * 1103515245u + 12345u;
        out.insert(out.end(), 1024 + (x >> 16) % 65536, u8(x >> 24));
    }
    out.resize(n);
    return out;
}

struct Set {
    Bytes plain, comp;
};

// The game heap holds one input and one output buffer: each benchmark copies
// its set's compressed bytes in before it starts.
u8* gSrc;
u8* gDst;

Set& set(const std::string& name) {
    static bool init = [] {
        GameMemoryReset();
        GameHeapReset();
        gSrc = static_cast<u8*>(Mem_Alloc(u32(kSize + kSize / 64)));
        gDst = static_cast<u8*>(Mem_Alloc(u32(kSize)));
        return true;
    }();
    (void)init;
    static std::map<std::string, Set> sets;
    auto it = sets.find(name);
    if (it != sets.end()) return it->second;
    Set& s = sets[name];
    s.plain = name == "mixed"    ? MixedData(kSize, 11)
              : name == "text"   ? TextData(kSize, 5)
              : name == "binary" ? BinaryData(kSize)
              : name == "runs"   ? RunData(kSize)
                                 : RandomData(kSize, 3);
    s.comp = RawDeflate(s.plain, name == "stored" ? 0 : 6);
    return s;
}

void BM_InflateGame(benchmark::State& st, const char* name) {
    Set& d = set(name);
    memcpy(gSrc, d.comp.data(), d.comp.size());
    for (auto _ : st) {
        if (Decompress_ToBuffer(gSrc, s32(d.comp.size()), gDst, s32(kSize)) != 0) st.SkipWithError("decode failed");
        benchmark::ClobberMemory();
    }
    if (memcmp(gDst, d.plain.data(), kSize) != 0) st.SkipWithError("wrong output");
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kSize));
}

void BM_InflateZlib(benchmark::State& st, const char* name) {
    Set& d = set(name);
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

constexpr const char* kSets[] = {"mixed", "text", "binary", "runs", "random", "stored"};

// Records each run's throughput so that the ratios can be printed at the end.
std::map<std::string, double> gGameRate, gZlibRate;

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // One rate per benchmark: each run's, or with repetitions the median.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            double secs = r.GetAdjustedRealTime() / 1e3;  // ms per iteration
            double rate = secs > 0 ? double(kSize) / secs / 1e6 : 0;
            std::string n = r.benchmark_name();
            for (const char* s : kSets) {
                if (n.find(std::string("/") + s) == std::string::npos) continue;
                (n.find("Game") != std::string::npos ? gGameRate : gZlibRate)[s] = rate;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    for (const char* s : kSets) {
        benchmark::RegisterBenchmark((std::string("BM_InflateGame/") + s).c_str(), BM_InflateGame, s)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_InflateZlib/") + s).c_str(), BM_InflateZlib, s)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    for (const char* s : kSets) {
        double g = gGameRate[s], z = gZlibRate[s];
        if (g > 0 && z > 0)
            printf("inflate %-6s: game %7.1f MB/s, zlib %7.1f MB/s, ratio %.2f of zlib's speed\n", s, g, z, g / z);
    }
    benchmark::Shutdown();
    return 0;
}
