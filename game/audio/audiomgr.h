// The audio manager: an N64 thread that wakes at every retrace, queues the
// previous frame's samples for output, has the synthesizer write one audio
// frame as a command list and sends it as an audio task through the
// scheduler; and the sample DMA cache that the synthesizer's load filters
// read the cart's samples through.
#pragma once
#include <cstddef>

#include "game/core/sched.h"
#include "game_addr.h"
#include "gptr.h"
#include "src/libultra/audio/synthesizer.h"
#include "types.h"
#include "ultra64.h"

struct amConfig {
    u32 outputRate;      // requested rate, Hz
    u32 framesPerField;  // audio frames per video field
    u32 maxACMDSize;     // commands per list
};
static_assert(sizeof(amConfig) == 12);

struct AudioInfo;
// The done message the scheduler sends back: type 2, then the frame.
struct AudioMsg {
    s16 type;                // 0
    u8 pad[2];
    GamePtr<AudioInfo> info; // 4
};
static_assert(sizeof(AudioMsg) == 8);

// One audio frame (three rotate).
struct AudioInfo {
    GamePtr<s16> data;   // 0: interleaved stereo, room for the largest frame
    s16 frameSamples;    // 4
    u8 pad6[2];
    OSScTask task;       // 8
    AudioMsg msg;        // 96
    u8 pad104[40];
};
static_assert(sizeof(AudioInfo) == 144 && offsetof(AudioInfo, task) == 8 && offsetof(AudioInfo, msg) == 96);

// One 2048-byte cache entry of sample data.
struct AMDMABuffer {
    ALLink node;         // 0
    u32 startAddr;       // 8: cart address of the first byte (even)
    u32 lastFrame;       // 12: frame of the last fill or hit
    GamePtr<u8> ptr;     // 16
};
static_assert(sizeof(AMDMABuffer) == 20);

struct AMDMAState {
    u8 initialized;                 // 0
    u8 pad[3];
    GamePtr<AMDMABuffer> firstUsed; // 4: ordered by rising startAddr
    GamePtr<AMDMABuffer> firstFree; // 8
};
static_assert(sizeof(AMDMAState) == 12);

GMOR_DECLARE_GLOBAL(u32, amFrameCounter);
GMOR_DECLARE_GLOBAL(u32, amDmaCount);
GMOR_DECLARE_GLOBAL(u32, amCurAcmdList);
GMOR_DECLARE_GLOBAL(u32, amThreadCreated);
GMOR_DECLARE_GLOBAL(GamePtr<AudioInfo>, amLastInfo);
GMOR_DECLARE_GLOBAL(AMDMAState, amDmaState);
GMOR_DECLARE_GLOBAL(s32, amMinFrameSize);
GMOR_DECLARE_GLOBAL(s32, amFrameSize);
GMOR_DECLARE_GLOBAL(s32, amMaxFrameSize);
GMOR_DECLARE_GLOBAL(s32, amMaxAcmdSize);
GMOR_DECLARE_GLOBAL(OSMesgQueue, amDmaReplyQ);
GMOR_DECLARE_GLOBAL(GamePtr<OSSched>, amSched);
GMOR_DECLARE_GLOBAL(GamePtr<AMDMABuffer>, amDmaBuffers);
GMOR_DECLARE_GLOBAL(GamePtr<OSIoMesg>, amDmaIoMesgs);
GMOR_DECLARE_GLOBAL(GamePtr<OSMesg>, amDmaReplyMsgs);
GMOR_DECLARE_GLOBAL(s32, amBufSize);
GMOR_DECLARE_GLOBAL(GamePtr<OSPiHandle>, amPiHandle);
GMOR_DECLARE_GLOBAL(GamePtr<OSPiHandle>, amPiHandleFF);
GMOR_DECLARE_GLOBAL(GamePtr<Acmd>[2], amAcmdLists);
GMOR_DECLARE_GLOBAL(GamePtr<AudioInfo>[3], amInfos);
GMOR_DECLARE_GLOBAL(OSThread, amThread);
GMOR_DECLARE_GLOBAL(OSMesgQueue, amFrameQ);
GMOR_DECLARE_GLOBAL(OSMesg[8], amFrameMsgs);
GMOR_DECLARE_GLOBAL(OSMesgQueue, amDoneQ);
GMOR_DECLARE_GLOBAL(OSMesg[8], amDoneMsgs);

// Creates the manager (once a thread) and the synthesizer. 1, or 0 (logged,
// no thread started) when the synthesizer heap cannot hold it.
s32 amCreateAudioMgr(OSSched* sched, ALSynConfig* c, s32 pri, amConfig* amc, s32 numBufs, s32 bufSize, s32 fps);
// The same; with createThread 0 no thread is made or started, and the caller
// runs __amStep itself (tests drive the manager that way).
s32 amCreate(OSSched* sched, ALSynConfig* c, s32 pri, amConfig* amc, s32 numBufs, s32 bufSize, s32 fps,
             s32 createThread);
// The DMA callback factory and the callback the load filters call.
u32 __amDmaNew(GamePtr<void>* state);
s32 __amDMA(s32 addr, s32 len, void* state);
// The thread's entry: joins the scheduler, then runs __amStep for ever.
void __amMain(void* arg);
// One turn of the thread's loop: one message of the frame queue (blocking);
// a retrace's message runs __amFrame.
void __amStep(void);
// The frame of one retrace: the last frame's samples queued for output, the
// synthesizer's command list for the next, its task handed to the scheduler
// and the wait for its completion. On the audio thread; a test that drives
// the retraces itself may run it on the game's thread (the in-process race).
void __amFrame(void);
s32 __amHandleFrameMsg(AudioInfo* info, AudioInfo* lastInfo);
void __amHandleDoneMsg(void);
void __clearAudioDMA(void);
// Log-once state of the manager (tests reset it).
void am_ResetLogs(void);
