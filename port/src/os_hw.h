// N64 hardware services the game calls by name: cartridge DMA and the caches.
#pragma once
#include <cstddef>
#include "gptr.h"
#include "port/src/os_thread.h"

struct OSPiHandle;

struct OSIoMesgHdr {
    u16 type;
    u8 pri;
    u8 status;
    GamePtr<OSMesgQueue> retQueue;
};
struct OSIoMesg {
    OSIoMesgHdr hdr;
    GamePtr<void> dramAddr;
    u32 devAddr;
    u32 size;
    GamePtr<OSPiHandle> piHandle;
};
static_assert(sizeof(OSIoMesg) == 24 && offsetof(OSIoMesg, devAddr) == 12);

enum : s32 { OS_READ = 0, OS_WRITE = 1 };

void osCreatePiManager(s32 pri, OSMesgQueue* cmdQ, OSMesg* cmdBuf, s32 cmdMsgCnt);
s32 osPiStartDma(OSIoMesg* mb, s32 priority, s32 direction, u32 devAddr, void* vAddr, u32 nbytes,
                 OSMesgQueue* mq);
void osWritebackDCacheAll(void);
void osInvalDCache(void* vaddr, s32 nbytes);
void osInvalICache(void* vaddr, s32 nbytes);
