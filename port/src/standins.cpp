// Stand-ins for services whose modules have not landed yet. Each function here
// is removed when its real module lands; none is ever kept beside the real one.
#include <time.h>

#include "port/src/os.h"

u64 Port_NowNs(void) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return u64(ts.tv_sec) * 1000000000u + u64(ts.tv_nsec);
}

static const u64 sStartNs = Port_NowNs();

OSTime osGetTime(void) { return (Port_NowNs() - sStartNs) * 3 / 64; }

void Port_WaitUntilNs(u64 deadlineNs) {
    u64 target = sStartNs + deadlineNs;
    timespec ts{time_t(target / 1000000000u), long(target % 1000000000u)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {}
}

void Port_SafePoint(void) {}

u64 Port_FrameIntervalNs(u32 rateHz) { return rateHz ? 1000000000ull / rateHz : 0; }

void Port_NoteGameFrame(s32) {}

// Stand-in for the game hooks: no game record yet, so no 3D world is drawn.
#include "port/game/hooks.h"
int Port_GameDrawsWorld(void) { return 0; }

// ---- Stand-ins (message queues, cartridge DMA, caches) until the thread
// model and hardware services land: a queue that never blocks and a DMA that
// copies at once and posts its message.
#include "port/src/os_hw.h"
#include "port/src/rom.h"
#include "port/src/shadow.h"

void osCreateMesgQueue(OSMesgQueue* mq, OSMesg* msg, s32 count) {
    mq->mtqueue = nullptr;
    mq->fullqueue = nullptr;
    mq->validCount = 0;
    mq->first = 0;
    mq->msgCount = count;
    mq->msg = msg;
}

s32 osSendMesg(OSMesgQueue* mq, OSMesg msg, s32) {
    if (!mq || mq->validCount >= mq->msgCount) return -1;
    mq->msg.get()[(mq->first + mq->validCount) % mq->msgCount] = msg;
    mq->validCount++;
    return 0;
}

s32 osRecvMesg(OSMesgQueue* mq, OSMesg* msg, s32) {
    if (mq->validCount == 0) return -1;
    if (msg) *msg = mq->msg.get()[mq->first];
    mq->first = (mq->first + 1) % mq->msgCount;
    mq->validCount--;
    return 0;
}

void osCreatePiManager(s32, OSMesgQueue*, OSMesg*, s32) {}

s32 osPiStartDma(OSIoMesg* mb, s32 priority, s32 direction, u32 devAddr, void* vAddr, u32 nbytes,
                 OSMesgQueue* mq) {
    u32 rom = devAddr & 0x1FFFFFFFu;
    if (rom & 0x10000000u) rom -= 0x10000000u;
    if (direction == OS_READ && gPortRom && rom <= gPortRomSize && nbytes <= gPortRomSize - rom)
        Port_WriteN64Bytes(vAddr, gPortRom + rom, nbytes);
    mb->hdr.type = direction == OS_READ ? 13 : 14;
    mb->hdr.pri = u8(priority);
    mb->hdr.retQueue = mq;
    mb->dramAddr = vAddr;
    mb->devAddr = devAddr;
    mb->size = nbytes;
    mb->piHandle = nullptr;
    if (mq) osSendMesg(mq, GamePtr<void>::toAddr(mb), OS_MESG_NOBLOCK);
    return 0;
}

void osWritebackDCacheAll(void) {}
void osInvalDCache(void*, s32) {}
void osInvalICache(void*, s32) {}
