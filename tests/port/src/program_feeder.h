// The graphics feeder of the program's test builds, in place of the game's
// scheduler: one task at a time, each handed to the RCP queue with a
// framebuffer swap, the next only after the DP event said the last was
// drawn, so a stalled main loop never sees more than one queued.
#pragma once
#include <pthread.h>
#include <unistd.h>

#include "port/src/main.h"
#include "port/src/os_hw.h"
#include "port/src/os_thread.h"
#include "port/src/rcp.h"

namespace feeder {

inline constexpr u32 kDone = 0x80211000, kDoneMsgs = 0x80211100, kTask = 0x80210000;
inline constexpr u32 kFb[2] = {0x80300000, 0x80380000};

struct Plan {
    void (*beforeFrame)(u32 frame);  // null: the same task every frame
    u32 periodUs;
};
inline Plan gPlan;

inline void* loop(void*) {
    OSTask* t = reinterpret_cast<OSTask*>(uintptr_t(kTask));
    OSMesgQueue* done = reinterpret_cast<OSMesgQueue*>(uintptr_t(kDone));
    for (u32 i = 0; !__atomic_load_n(&gPortQuit, __ATOMIC_RELAXED); i++) {
        if (gPlan.beforeFrame) gPlan.beforeFrame(i);
        Port_RcpSubmit(t);
        osViSwapBuffer(reinterpret_cast<void*>(uintptr_t(kFb[i & 1])));
        usleep(gPlan.periodUs);
        OSMesg m;
        while (osRecvMesg(done, &m, OS_MESG_NOBLOCK) != 0 && !__atomic_load_n(&gPortQuit, __ATOMIC_RELAXED))
            usleep(1000);
    }
    return nullptr;
}

// Points the task at the display list and starts the feeder thread.
inline void Start(u32 displayList, Plan plan) {
    OSTask* t = reinterpret_cast<OSTask*>(uintptr_t(kTask));
    Port_Wr32(&t->type, M_GFXTASK);
    Port_Wr32(&t->ucode, 0);
    Port_Wr32(&t->data_ptr, displayList);
    gPlan = plan;
    OSMesgQueue* done = reinterpret_cast<OSMesgQueue*>(uintptr_t(kDone));
    osCreateMesgQueue(done, reinterpret_cast<OSMesg*>(uintptr_t(kDoneMsgs)), 4);
    osSetEventMesg(OS_EVENT_DP, done, OSMesg{});
    pthread_t th;
    pthread_create(&th, nullptr, loop, nullptr);
    pthread_detach(th);
}

}  // namespace feeder
