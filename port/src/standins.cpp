// Stand-ins for services whose modules have not landed yet. Each function here
// is removed when its real module lands; none is ever kept beside the real one.
#include <mutex>

#include "port/src/audio.h"
#include "port/src/input.h"
#include "port/src/main.h"
#include "port/src/options.h"
#include "port/src/os.h"
#include "port/src/pak.h"
#include "port/src/video.h"

// Stand-in (video glue): the frame interval and the frame statistics.
u64 Port_FrameIntervalNs(u32 rateHz) { return rateHz ? 1000000000ull / rateHz : 0; }
void Port_NoteGameFrame(s32) {}

// Stand-in (host main loop): the quit flag.
int gPortQuit;

// Stand-in (video glue): draws nothing, only counts.
static u32 sStandinTasks, sStandinSwaps;
void Port_VideoRunTask(const OSTask*) { sStandinTasks++; }
void Port_VideoSwap(void) { sStandinSwaps++; }
void Port_VideoSetBlack(int) {}

// Stand-in (host input): no controller is connected.
int Port_InputConnected(s32) { return 0; }
void Port_InputGetPad(s32, OSContPad*) {}
void Port_InputRumble(s32, s32) {}

// Stand-in (options menu): never holds the input.
void Port_InputNoteMenuPad(const OSContPad*) {}
int Port_OptHoldsInput(u16) { return 0; }

// Stand-in (Controller Pak): no pak anywhere.
int Port_PakPresent(s32) { return 0; }

// Stand-in (audio output): silent, but plays the queued bytes at the set
// rate in time, so that osAiGetLength answers as a real output would.
namespace {
struct SilentOutput {
    std::mutex lock;
    u32 rate = 22050;
    u32 lens[8];   // the queued buffers, oldest first
    u32 count = 0;
    u64 startNs = 0;  // when the oldest buffer began to play
};
SilentOutput sOut;

// Drops the buffers whose time has passed (lock held); the oldest left then
// began at startNs.
void playUntil(u64 now) {
    while (sOut.count) {
        u64 ns = u64(sOut.lens[0]) * 1000000000ull / (u64(sOut.rate) * 4);
        if (now - sOut.startNs < ns) break;
        sOut.startNs += ns;
        for (u32 i = 1; i < sOut.count; i++) sOut.lens[i - 1] = sOut.lens[i];
        sOut.count--;
    }
}
}  // namespace

void Port_AudioSetFrequency(u32 freq) {
    std::lock_guard<std::mutex> g(sOut.lock);
    if (freq && freq != sOut.rate) {
        sOut.rate = freq;
        sOut.count = 0;
    }
}

void Port_AudioQueue(const void*, u32 bytes) {
    std::lock_guard<std::mutex> g(sOut.lock);
    u64 now = Port_NowNs();
    playUntil(now);
    bytes &= ~3u;
    if (!bytes) return;
    if (!sOut.count) sOut.startNs = now;
    if (sOut.count == 8) return;  // far more than the console's two buffers: drop
    sOut.lens[sOut.count++] = bytes;
}

u32 Port_AudioQueuedBytes(void) {
    std::lock_guard<std::mutex> g(sOut.lock);
    u64 now = Port_NowNs();
    playUntil(now);
    if (!sOut.count) return 0;
    u64 played = (now - sOut.startNs) * u64(sOut.rate) * 4 / 1000000000ull;
    played &= ~u64(3);
    return sOut.lens[0] - u32(played < sOut.lens[0] ? played : sOut.lens[0]);
}

void Port_AudioRunTask(const OSTask*) {}
