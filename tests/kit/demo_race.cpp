#include "tests/kit/demo_race.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cmath>

#include "game/audio/audiomgr.h"
#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/pads.h"
#include "game/core/sched.h"
#include "game/race/race.h"
#include "game/vehicle/car.h"
#include "port/game/hooks.h"
#include "port/src/audio.h"
#include "port/src/audio_out.h"
#include "port/src/audio_rsp.h"
#include "port/src/config.h"
#include "port/src/os_thread.h"
#include "port/src/ram.h"
#include "port/src/rcp.h"
#include "port/src/shadow.h"
#include "port/src/shadow_reads.h"
#include "src/main/boot.h"
#include "src/libc/gmor_math.h"
#include "src/res.h"
#include "tests/core/core_kit.h"
#include "tests/kit/game_memory.h"
#include "tools/mkcart/demo.h"

// The frame pacer's wait, let through only in a paced run (a link-time wrap:
// see tests/CMakeLists.txt).
extern "C" {
void __real__Z16Port_WaitUntilNsm(u64 deadlineNs);
void __wrap__Z16Port_WaitUntilNsm(u64 deadlineNs);
}

namespace {
// The developer start of the race: one human player in car 0 on circuit 4,
// whose field of 12 the doubled field makes 24.
constexpr const char* kDemoRaceBoot = "type=1,track=4,players=1,car=0";
// One 60 Hz frame of the N64 count (46.875 MHz).
constexpr u64 kCountsPerFrame = 46875000 / 60;
constexpr s32 kMaxWaitMs = 300000;

OSThread sGameThread, sSchedThread;
std::atomic<bool> sDone;
u64 sClock;
bool sRan;
bool sNoteReads;
std::vector<u64> sDigests;

// FNV-1a over 32-bit words.
struct Fnv {
    u64 h = 0xcbf29ce484222325ull;
    void add(u32 w) {
        for (s32 k = 0; k < 4; k++, w >>= 8) h = (h ^ (w & 0xFF)) * 0x100000001b3ull;
    }
};

u64 FrameDigest() {
    Fnv d;
    d.add(u32(gRandSeed));
    GameRoot& root = gGameRoot;
    const u64 t = Port_Rd64(&root.gameTime.total);
    d.add(u32(t >> 32)), d.add(u32(t));
    Game* g = gGame;
    if (!g) return d.h;
    d.add(u32(Port_Rds16(&g->kind))), d.add(u32(Port_Rds16(&g->mode)));
    Race* r = g->race.get();
    if (!r) return d.h;
    const s32 n = s32(Port_Rd32(&r->carCount));
    d.add(u32(n));
    for (s32 i = 0; i < n && i < 24; i++) {
        Car* c = GamePtr<Car>::fromAddr(Port_Rd32(&r->cars[i]));
        if (!c) continue;
        const u32* pos = reinterpret_cast<const u32*>(&c->rb.body.state.pos);
        const u32* vel = reinterpret_cast<const u32*>(&c->rb.body.prev.vel);
        for (s32 k = 0; k < 3; k++) d.add(Port_Rd32(pos + k)), d.add(Port_Rd32(vel + k));
        d.add(Port_Rd32(&c->seg));
    }
    return d.h;
}
std::atomic<const OSTask*> sLastGraphicsTask;
// The sound: on when a capture is asked for; each frame's first sample.
std::string sWavPath;
std::vector<size_t> sSoundStarts;
size_t sSoundSamples;
std::function<void()> sObserver;
std::atomic<bool> sUnpaced;
std::atomic<u32> sDelayUs;
// The delayed scheduler's start takes this many of its delays: at 300 us,
// more than two frames of the boot.
constexpr u32 kStartDelays = 133;

void HostSleepUs(u32 us) {
    if (!us) return;
    timespec ts{time_t(us / 1000000), long(us % 1000000) * 1000};
    nanosleep(&ts, nullptr);
}

struct Run {
    s32 cars;
    const DemoRaceFrameFn* perFrame;
    std::string error;
};

// The scheduler's place: every graphics task is done as soon as it arrives.
void SchedStandIn(void*) {
    HostSleepUs(sDelayUs * kStartDelays);
    for (;;) {
        OSMesg m;
        osRecvMesg(&gSched.cmdQ, &m, OS_MESG_BLOCK);
        if (!m) continue;
        HostSleepUs(sDelayUs);
        OSScTask* t = reinterpret_cast<OSScTask*>(uintptr_t(m));
        if (Port_Rd32(&t->list.type) == M_GFXTASK) sLastGraphicsTask = &t->list;
        // An audio task runs at once, as the host's signal processor does.
        if (Port_Rd32(&t->list.type) == M_AUDTASK) Port_AudioRunTask(&t->list);
        osSendMesg(t->msgQ, t->msg, OS_MESG_NOBLOCK);
    }
}

void GameMain(void* arg) {
    Run* run = static_cast<Run*>(arg);
    Dma_InitPiManager();
    CoreSystemsWithoutSchedulerThread();
    Pad_InitAll();
    osStartThread(&sSchedThread);
    Game_Init(&gGameRoot);
    Boot_LoadBlocks();
    Port_DevBoot();
    Game_MainLoopStart(&gGameRoot);
    // The course intro waits for a press of A: pressed and let go in turn
    // until the countdown starts; the throttle is held from then on.
    for (s32 f = 0; f < kDemoRaceMaxLeadIn && !DemoRace_Racing(run->cars); f++) {
        FakePads_Set(0, FakePad{true, u16(f % 12 < 6 ? u16(kBtnA) : u16(0)), 0, 0, false});
        DemoRace_Frame();
    }
    if (!DemoRace_Racing(run->cars)) {
        run->error = "the race of " + std::to_string(run->cars) + " cars did not start";
    } else {
        for (s32 f = 0; (*run->perFrame)(f); f++) {
        }
    }
    sDone = true;
    for (;;) osStopThread(nullptr);
}
}  // namespace

void __wrap__Z16Port_WaitUntilNsm(u64 deadlineNs) {
    if (!sUnpaced) __real__Z16Port_WaitUntilNsm(deadlineNs);
}

void DemoRace_Frame(void) {
    sClock += kCountsPerFrame;
    FakeClock_Set(sClock);
    Pad_LatchAll();
    Clock_Update(&gGameRoot.gameTime);
    Game_Frame(&gGameRoot);
    sDigests.push_back(FrameDigest());
    if (!sWavPath.empty()) {
        const AudioInfo* info = amInfos[amFrameCounter % 3];
        __amFrame();
        sSoundStarts.push_back(sSoundSamples);
        sSoundSamples += size_t(info->frameSamples);
    }
    if (sObserver) sObserver();
}

void DemoRace_CaptureSound(const std::string& wavPath) { sWavPath = wavPath; }

const std::vector<size_t>& DemoRace_SoundStarts(void) { return sSoundStarts; }

void DemoRace_ObserveFrames(std::function<void()> fn) { sObserver = std::move(fn); }

void DemoRace_DelayOtherThreads(u32 us) { sDelayUs = us; }

void DemoRace_NoteCartReads(void) { sNoteReads = true; }
std::string DemoRace_CartReads(void) { return Port_CartReadsText(); }

const OSTask* DemoRace_LastGraphicsTask(void) { return sLastGraphicsTask; }

const std::vector<u64>& DemoRace_Digests(void) { return sDigests; }

bool DemoRace_WriteDigests(const std::string& path) {
    FILE* f = fopen(path.c_str(), "w");
    if (!f) return false;
    for (u64 d : sDigests) fprintf(f, "%016llx\n", static_cast<unsigned long long>(d));
    return fclose(f) == 0;
}

FakePad DemoRace_Pad(s32 f) {
    s8 x = s8(std::lround(40.0 * std::sin(f / 90.0)));
    return FakePad{true, kBtnA, x, 0, false};
}

Race* DemoRace_Racing(s32 cars) {
    Game* g = gGame;
    Race* r = g ? g->race.get() : nullptr;
    return g && g->kind == kSceneRace && g->mode == kModeRace && r && r->carCount == cars ? r : nullptr;
}

std::string DemoRace_Run(s32 cars, const DemoRaceFrameFn& perFrame, DemoRacePace pace) {
    if (sRan) return "the game runs once per process";
    if (cars != kDemoRaceField && cars != kDemoRaceDoubledField) return "a field of 12 or 24 cars";
    sRan = true;
    sUnpaced = pace == DemoRacePace::kUnpaced;
    GameMemoryReset();
    if (Cart_PutDemo(TestCartImage()) != 0) return "the cart could not be built";
    PlantFromCart(kRamStart, kDataSegEnd - kRamStart);
    // The boot's blocks are armed as the boot loads them.
    if (sNoteReads) {
        Port_CartReadsStart(nullptr);
        Port_CartReadsArm(kRamStart, kDataSegEnd - kRamStart);
    }
    FakePads_Reset();
    FakePads_Set(0, FakePad{true, 0, 0, 0, false});
    // The game reads the frame step's clock from power-on: the start-up
    // checks and the mode's start latch the pads, which times a frame, before
    // the first frame runs. Read from the machine's clock, that latch put the
    // frame timer as many frames ahead as the boot took, and the first
    // frames of a slow boot counted no time.
    sClock = 0;
    FakeClock_Set(sClock);
    gPortConfig.doubleField = cars == kDemoRaceDoubledField ? 1 : 0;
    // The capture is opened before the boot starts the audio manager, which
    // sets the output's rate in its header.
    if (!sWavPath.empty()) {
        setenv("GMOR_WAVOUT", sWavPath.c_str(), 1);
        Port_AudioInit();
        unsetenv("GMOR_WAVOUT");
    }
    setenv("GMOR_BOOT", kDemoRaceBoot, 1);
    Port_OsInit();
    Port_RcpInit();
    Run run{cars, &perFrame, {}};
    osCreateThread(&sSchedThread, 5, SchedStandIn, nullptr, nullptr, 120);
    osCreateThread(&sGameThread, 4, GameMain, &run, nullptr, 10);
    osStartThread(&sGameThread);
    // A game that stops answering is a fault, not a slow run.
    for (s32 waited = 0; !sDone; waited++) {
        if (waited > kMaxWaitMs) {
            fprintf(stderr, "demo race: the game thread made no progress in %d s\n", kMaxWaitMs / 1000);
            _exit(1);
        }
        timespec ts{0, 1000000};
        nanosleep(&ts, nullptr);
    }
    return run.error;
}
