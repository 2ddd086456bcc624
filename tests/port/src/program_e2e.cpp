// A test build of the program: the host layer as the player gets it, with the
// game's boot replaced by a feeder that plays the game's graphics road. It
// writes a display list into the memory image and, every 20 ms, hands its task
// to the RCP queue and swaps the framebuffer, as the game's scheduler would.
#include <pthread.h>
#include <unistd.h>

#include "port/src/main.h"
#include "port/src/os_hw.h"
#include "port/src/os_thread.h"
#include "port/src/rcp.h"
#include "port/src/shadow.h"
#include "tests/port/fast3d/kit/gfx_kit.h"

namespace {

constexpr u32 kDone = 0x80211000, kDoneMsgs = 0x80211100;
constexpr u32 kTask = 0x80210000, kDl = 0x80200000, kMtx = 0x80201000, kVtx = 0x80202000;
constexpr u32 kFb[2] = {0x80300000, 0x80380000};

// Left half red, right half green.
void buildScene(void) {
    const float ortho[4][4] = {{0.01f, 0, 0, 0}, {0, 0.01f, 0, 0}, {0, 0, 0.01f, 0}, {0, 0, 0, 1}};
    GfxPutShadedQuads(kDl, kMtx, kVtx, ortho,
                      {{-100, -100, 0, 0, 0, {255, 0, 0, 255}},
                       {0, -100, 0, 0, 0, {255, 0, 0, 255}},
                       {0, 100, 0, 0, 0, {255, 0, 0, 255}},
                       {-100, 100, 0, 0, 0, {255, 0, 0, 255}},
                       {0, -100, 0, 0, 0, {0, 255, 0, 255}},
                       {100, -100, 0, 0, 0, {0, 255, 0, 255}},
                       {100, 100, 0, 0, 0, {0, 255, 0, 255}},
                       {0, 100, 0, 0, 0, {0, 255, 0, 255}}});
    OSTask* t = reinterpret_cast<OSTask*>(uintptr_t(kTask));
    Port_Wr32(&t->type, M_GFXTASK);
    Port_Wr32(&t->ucode, 0);
    Port_Wr32(&t->data_ptr, kDl);
}

// One task at a time, as the game's scheduler: the next goes out only after
// the DP event said the last was drawn, so a stalled main loop never sees
// more than one queued.
void* feeder(void*) {
    OSTask* t = reinterpret_cast<OSTask*>(uintptr_t(kTask));
    OSMesgQueue* done = reinterpret_cast<OSMesgQueue*>(uintptr_t(kDone));
    for (u32 i = 0; !__atomic_load_n(&gPortQuit, __ATOMIC_RELAXED); i++) {
        Port_RcpSubmit(t);
        osViSwapBuffer(reinterpret_cast<void*>(uintptr_t(kFb[i & 1])));
        usleep(20000);
        OSMesg m;
        while (osRecvMesg(done, &m, OS_MESG_NOBLOCK) != 0 && !__atomic_load_n(&gPortQuit, __ATOMIC_RELAXED))
            usleep(1000);
    }
    return nullptr;
}

void feederBoot(void) {
    buildScene();
    OSMesgQueue* done = reinterpret_cast<OSMesgQueue*>(uintptr_t(kDone));
    osCreateMesgQueue(done, reinterpret_cast<OSMesg*>(uintptr_t(kDoneMsgs)), 4);
    osSetEventMesg(OS_EVENT_DP, done, OSMesg{});
    pthread_t th;
    pthread_create(&th, nullptr, feeder, nullptr);
    pthread_detach(th);
}

}  // namespace

int main(int, char**) { return Port_RunProgram(feederBoot); }
