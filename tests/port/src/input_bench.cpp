// Controllers and paks: one controller read of all four ports, an 800-byte
// note write with its save to disk, and the checker over sixteen notes.
// Run: build/tests/bench_input
#include <benchmark/benchmark.h>
#include <SDL.h>
#include <sys/stat.h>

#include "port/src/config.h"
#include "port/src/input.h"
#include "port/src/os_hw.h"
#include "port/src/pak.h"
#include "port/src/shadow.h"
#include "tests/kit/game_memory.h"
#include "tests/port/src/temp_folder.h"

namespace {

template <typename T>
T* At(u32 addr) {
    return reinterpret_cast<T*>(uintptr_t(addr));
}

// Built on the first call and kept until the process ends, so the settings and the pak file stay
// in one folder across the benchmarks.
TempFolder& Folder() {
    static TempFolder dir;
    return dir;
}

// Every benchmark calls this first, and the library may run a benchmark body several times while
// it settles the iteration count; the flag keeps later calls from resetting memory and settings.
// The overrides come after the load, so values from the settings file can't replace them, and
// before Port_InputInit.
void Setup() {
    static bool done;
    if (done) return;
    done = true;
    GameMemoryReset();
    SDL_Init(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
    Port_ConfigReset(Folder().path().c_str());
    Port_ConfigLoad();
    gPortConfig.raphnet = 0;
    gPortConfig.pakOnAllPorts = 1;
    gPortConfig.keyboardPlayer = 1;
    Port_InputInit();
}

void BM_ContGetReadDataFourControllers(benchmark::State& state) {
    Setup();
    OSContPad* pads = At<OSContPad>(0x80200000);
    for (auto _ : state) {
        osContGetReadData(pads);
        // Reading a field back and handing it to DoNotOptimize keeps the result in use.
        benchmark::DoNotOptimize(Port_Rd16(&pads[0].button));
    }
    state.SetLabel("ns per read of four controllers");
}
BENCHMARK(BM_ContGetReadDataFourControllers);

// Resets the pak state and deletes its file before the init, so notes from an earlier run don't
// take up space. A missing file is fine: unlink's result is ignored.
void FreshPak(OSPfs* pfs) {
    Port_PakReset();
    unlink((Folder() / "Data/Saves/pak1.mpk").c_str());
    osPfsInitPak(nullptr, pfs, 0);
}

void BM_NoteWriteWithSave(benchmark::State& state) {
    Setup();
    OSPfs* pfs = At<OSPfs>(0x80201000);
    FreshPak(pfs);
    s32* file = At<s32>(0x80201100);
    osPfsAllocateFile(pfs, 0x3459, 0x4E475245, nullptr, nullptr, 800, file);
    u8* data = At<u8>(0x80202000);
    for (auto _ : state) benchmark::DoNotOptimize(osPfsReadWriteFile(pfs, 0, 1, 0, 800, data));
    state.SetLabel("800-byte note written and the pak saved");
}
BENCHMARK(BM_NoteWriteWithSave)->Unit(benchmark::kMillisecond);

void BM_CheckerSixteenNotes(benchmark::State& state) {
    Setup();
    OSPfs* pfs = At<OSPfs>(0x80201000);
    FreshPak(pfs);
    s32* file = At<s32>(0x80201100);
    u8* name = At<u8>(0x80201200);
    // The first name byte runs from 'A' to 'P', which makes the sixteen names differ. 7 * 256 is
    // 1792 bytes, so the notes take 16 * 7 = 112 pages.
    for (int i = 0; i < 16; i++) {
        PlantBE8(0x80201200, u8('A' + i));
        osPfsAllocateFile(pfs, 0x3459, 0x4E475245, name, nullptr, 7 * 256, file);
    }
    // Nothing to repair: the checker reads and leaves the file alone.
    for (auto _ : state) benchmark::DoNotOptimize(osPfsChecker(pfs));
    state.SetLabel("checker over 16 notes of 7 pages");
}
BENCHMARK(BM_CheckerSixteenNotes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
