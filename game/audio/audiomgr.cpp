/*
 * Builds one audio frame per retrace message and feeds the synthesizer sample data through a small
 * cache. amCreate takes its buffers from the synthesizer heap and starts the thread that loops
 * over __amStep. While alAudioFrame writes the command list, the load filters call __amDMA, which
 * turns a cart address into a RAM address, starting a cart read on a miss. __clearAudioDMA must
 * run before that in each frame: it drains DMA replies, frees stale buffers and advances
 * amFrameCounter, which dates the cache entries and also rotates the three AudioInfo records.
 */
#include "game/audio/audiomgr.h"

#include <cstring>

#include "game/audio/sound.h"
#include "port/src/log.h"
#include "port/src/os_hw.h"
#include "port/src/rom.h"

namespace {

constexpr u32 kTagFF = 0xFF000000u;
bool sLoggedBusy;
s32 sNumBufs;  // entries of the cache; its message arrays hold twice as many

AMDMABuffer* next(AMDMABuffer* b) { return reinterpret_cast<AMDMABuffer*>(b->node.next.get()); }

// Takes a used entry out of the used list.
void unlinkUsed(AMDMABuffer* b) {
    // The head has to move on before the links are cleared, because next(b) reads them.
    if (amDmaState.firstUsed.get() == b) amDmaState.firstUsed = next(b);
    alUnlink(&b->node);
    b->node.next = nullptr;
    b->node.prev = nullptr;
}

void pushFree(AMDMABuffer* b) {
    AMDMABuffer* f = amDmaState.firstFree;
    if (f) {
        // Links the buffer in behind the free head, so the head itself stays the next one handed
        // out.
        alLink(&b->node, &f->node);
    } else {
        b->node.next = nullptr;
        b->node.prev = nullptr;
        amDmaState.firstFree = b;
    }
}

// With every buffer in use, the one filled or hit longest ago is refilled.
void reclaimOldest(void) {
    AMDMABuffer* oldest = nullptr;
    for (AMDMABuffer* b = amDmaState.firstUsed; b; b = next(b))
        if (!oldest || b->lastFrame < oldest->lastFrame) oldest = b;
    if (!oldest) return;
    // If even the oldest buffer carries the current frame number, they all do. Logged once until
    // am_ResetLogs.
    if (oldest->lastFrame == amFrameCounter && !sLoggedBusy) {
        sLoggedBusy = true;
        Port_Log("audio: all %d sample buffers are in use this frame; one is refilled", sNumBufs);
    }
    unlinkUsed(oldest);
    pushFree(oldest);
}

}  // namespace

void am_ResetLogs(void) { sLoggedBusy = false; }

s32 amCreateAudioMgr(OSSched* sched, ALSynConfig* c, s32 pri, amConfig* amc, s32 numBufs, s32 bufSize, s32 fps) {
    return amCreate(sched, c, pri, amc, numBufs, bufSize, fps, 1);
}

s32 amCreate(OSSched* sched, ALSynConfig* c, s32 pri, amConfig* amc, s32 numBufs, s32 bufSize, s32 fps,
             s32 createThread) {
    amPiHandle = osCartRomInit();
    amPiHandleFF = osCartRomInit();
    // Makes the next __amDmaNew call start over with an empty used list and amDmaBuffers as the
    // free list.
    amDmaState.initialized = 0;
    // alInit calls this factory while it builds the voices, so it and amDmaBuffers must be set
    // before that call.
    c->dmaproc = CodeAddr<ALDMANew>::fromHost(__amDmaNew);
    amSched = sched;
    amBufSize = bufSize;
    sNumBufs = numBufs;
    // The rate the hardware really gives replaces the requested one, and the frame size below is
    // worked out from it.
    c->outputRate = osAiSetFrequency(amc->outputRate);

    ALHeap* hp = c->heap;
    amDmaBuffers = static_cast<AMDMABuffer*>(alHeapAlloc(hp, numBufs, sizeof(AMDMABuffer)));
    amDmaIoMesgs = static_cast<OSIoMesg*>(alHeapAlloc(hp, 2 * numBufs, sizeof(OSIoMesg)));
    amDmaReplyMsgs = static_cast<OSMesg*>(alHeapAlloc(hp, 2 * numBufs, sizeof(OSMesg)));
    if (!amDmaBuffers || !amDmaIoMesgs || !amDmaReplyMsgs) return 0;

    // Samples per frame, rounded up to a whole number and then to a multiple of 16. A rate of
    // 22050 with 1 frame per field at 60 fps gives 367.5, so 368, with a range of 352 to 464.
    f32 f = f32(c->outputRate) * f32(amc->framesPerField) / f32(fps);
    s32 size = s32(f);
    if (f32(size) != f) size++;
    if (size % 16) size = (size / 16 + 1) * 16;
    amFrameSize = size;
    amMinFrameSize = size - 16;
    amMaxFrameSize = size + 96;

    alInit(&gSynth, c);
    if (!alGlobals) return 0;

    AMDMABuffer* bufs = amDmaBuffers;
    bufs[0].node.next = nullptr;
    bufs[0].node.prev = nullptr;
    for (s32 i = 0; i < numBufs; i++) {
        if (i > 0) alLink(&bufs[i].node, &bufs[i - 1].node);
        bufs[i].ptr = static_cast<u8*>(alHeapAlloc(hp, 1, bufSize));
        if (!bufs[i].ptr) return 0;
    }
    for (s32 i = 0; i < 2; i++) {
        amAcmdLists[i] = static_cast<Acmd*>(alHeapAlloc(hp, s32(amc->maxACMDSize), sizeof(Acmd)));
        if (!amAcmdLists[i]) return 0;
    }
    amMaxAcmdSize = s32(amc->maxACMDSize);
    for (s32 i = 0; i < 3; i++) {
        AudioInfo* info = static_cast<AudioInfo*>(alHeapAlloc(hp, 1, sizeof(AudioInfo)));
        if (!info) return 0;
        info->msg.type = 2;
        info->msg.info = info;
        // Four bytes per stereo pair of 16-bit samples, for the largest frame __amHandleFrameMsg
        // can choose.
        info->data = static_cast<s16*>(alHeapAlloc(hp, 1, amMaxFrameSize * 4));
        if (!info->data) return 0;
        amInfos[i] = info;
    }
    osCreateMesgQueue(&amDoneQ, amDoneMsgs, 8);
    osCreateMesgQueue(&amFrameQ, amFrameMsgs, 8);
    osCreateMesgQueue(&amDmaReplyQ, amDmaReplyMsgs, 2 * numBufs);
    if (!createThread) return 1;
    if (!amThreadCreated)
        osCreateThread(&amThread, 3, __amMain, nullptr, reinterpret_cast<void*>(uintptr_t(GameAddr::amDmaState)), pri);
    osStartThread(&amThread);
    amThreadCreated = 1;
    return 1;
}

void __amMain(void*) {
    // Can live on this stack because the loop below never ends.
    OSScClient client;
    osScAddClient(amSched, &client, &amFrameQ);
    for (;;) __amStep();
}

void __amStep(void) {
    OSMesg m = 0;
    osRecvMesg(&amFrameQ, &m, OS_MESG_BLOCK);
    const OSScMsg* msg = reinterpret_cast<const OSScMsg*>(uintptr_t(m));
    if (msg->type != 1) return;
    __amFrame();
}

void __amFrame(void) {
    // Picked before __clearAudioDMA advances the counter inside the call below.
    AudioInfo* info = amInfos[amFrameCounter % 3];
    // A result of 0 means no task was sent, so no done message would come and the blocking receive
    // would hang the thread. amLastInfo then keeps the earlier frame.
    if (__amHandleFrameMsg(info, amLastInfo)) {
        OSMesg done = 0;
        osRecvMesg(&amDoneQ, &done, OS_MESG_BLOCK);
        __amHandleDoneMsg();
        amLastInfo = reinterpret_cast<AudioMsg*>(uintptr_t(done))->info;
    }
}

s32 __amHandleFrameMsg(AudioInfo* info, AudioInfo* lastInfo) {
    __clearAudioDMA();
    if (lastInfo) osAiSetNextBuffer(lastInfo->data, u32(lastInfo->frameSamples) * 4);
    s32 samplesLeft = s32(osAiGetLength() / 4);
    // Makes up for lag: a drained output gets the largest frame, a full one
    // the smallest; a length past the frame is held to the range.
    s32 n = (amFrameSize + 96 - samplesLeft) & ~15;
    // With amFrameSize 368, 0 samples left gives 464, 50 left gives 414 cut to 400, and 200 left
    // gives 256, raised to 352.
    if (n < amMinFrameSize) n = amMinFrameSize;
    if (n > amMaxFrameSize) n = amMaxFrameSize;
    info->frameSamples = s16(n);
    Acmd* list = amAcmdLists[amCurAcmdList];
    s32 cmdLen = 0;
    Acmd* end = alAudioFrame(list, &cmdLen, info->data, n);
    if (cmdLen == 0) return 0;

    OSScTask* t = &info->task;
    t->next = nullptr;
    t->flags = OS_SC_NEEDS_RSP;
    t->msgQ = &amDoneQ;
    t->msg = GamePtr<AudioMsg>::toAddr(&info->msg);
    OSTask* k = &t->list;
    k->type = M_AUDTASK;
    k->flags = 0;
    k->ucode_boot = 0x8007ADD0u;
    k->ucode_boot_size = 208;
    k->ucode = 0x8007AEA0u;
    k->ucode_data = 0x800B72A0u;
    k->ucode_data_size = 2048;
    k->dram_stack = 0;
    k->dram_stack_size = 0;
    k->output_buff = 0;
    k->output_buff_size = 0;
    k->yield_data_ptr = 0;
    k->yield_data_size = 0;
    k->data_ptr = GamePtr<Acmd>::toAddr(list);
    k->data_size = u32(end - list) * sizeof(Acmd);
    osSendMesg(osScGetCmdQ(amSched), GamePtr<OSScTask>::toAddr(t), OS_MESG_BLOCK);
    // The next frame writes its commands into the other list.
    amCurAcmdList ^= 1;
    return 1;
}

void __amHandleDoneMsg(void) { (void)osAiGetLength(); }

void __clearAudioDMA(void) {
    OSMesg m;
    // Takes up to one reply per read started since the last call, without waiting for reads still
    // under way.
    for (u32 i = 0; i < amDmaCount; i++) osRecvMesg(&amDmaReplyQ, &m, OS_MESG_NOBLOCK);
    AMDMABuffer* b = amDmaState.firstUsed;
    while (b) {
        // Read ahead, because unlinkUsed clears the links of b.
        AMDMABuffer* n = next(b);
        // A buffer used in frame 10 is kept when the counter is 11 and freed when it is 12.
        if (b->lastFrame + 1 < amFrameCounter) {
            unlinkUsed(b);
            pushFree(b);
        }
        b = n;
    }
    amDmaCount = 0;
    amFrameCounter += 1;
}

u32 __amDmaNew(GamePtr<void>* state) {
    if (!amDmaState.initialized) {
        amDmaState.initialized = 1;
        amDmaState.firstUsed = nullptr;
        amDmaState.firstFree = amDmaBuffers;
    }
    *state = &amDmaState;
    return CodeAddr<ALDMAproc>::fromHost(__amDMA).addr;
}

s32 __amDMA(s32 addrIn, s32 len, void*) {
    u32 addr = u32(addrIn);
    OSPiHandle* handle;
    // A top byte of 0xFF marks an offset into the bank at kSampleBankFF: 0xFF001000 becomes
    // kSampleBankFF + 0x1000.
    if ((addr & 0xFF000000u) == kTagFF) {
        addr = (addr & 0xFFFFFFu) + kSampleBankFF;
        handle = amPiHandleFF;
    } else {
        if (gSoundDriverFlags & 1) return addrIn;
        handle = amPiHandle;
    }
    s32 size = amBufSize;
    AMDMABuffer* last = nullptr;
    for (AMDMABuffer* b = amDmaState.firstUsed; b; b = next(b)) {
        // The list rises by startAddr, so no later buffer can hold addr, and last is the place to
        // insert after.
        if (addr < b->startAddr) break;
        // The whole request must fit. With 2048-byte buffers, one at 0x1000 ends at 0x1800, so 32
        // bytes at 0x17F0 are a miss.
        if (s32(addr + u32(len)) <= s32(b->startAddr + u32(size))) {
            b->lastFrame = amFrameCounter;
            return s32(b->ptr.addr + (addr - b->startAddr));
        }
        last = b;
    }
    if (!amDmaState.firstFree) {
        reclaimOldest();
        // The used list changed: find the place again.
        last = nullptr;
        for (AMDMABuffer* b = amDmaState.firstUsed; b && addr >= b->startAddr; b = next(b)) last = b;
    }
    AMDMABuffer* b = amDmaState.firstFree;
    if (!b) return addrIn;  // no buffers at all (creation failed)
    amDmaState.firstFree = next(b);
    alUnlink(&b->node);
    if (last) {
        alLink(&b->node, &last->node);
    } else {
        // alLink needs a predecessor, so a new lowest address is put at the head by hand.
        AMDMABuffer* head = amDmaState.firstUsed;
        b->node.prev = nullptr;
        b->node.next = head ? &head->node : nullptr;
        if (head) head->node.prev = &b->node;
        amDmaState.firstUsed = b;
    }
    // The read starts at an even address; the return value adds the odd byte back.
    u32 start = addr & ~1u;
    b->startAddr = start;
    b->lastFrame = amFrameCounter;
    // A buffer that runs past the cart's end gets zeros for the rest.
    u32 inCart = start >= kRomSize ? 0 : kRomSize - start < u32(size) ? kRomSize - start : u32(size);
    if (inCart < u32(size)) memset(b->ptr.get() + inCart, 0, u32(size) - inCart);
    if (inCart) {
        OSIoMesg* io = &amDmaIoMesgs.get()[amDmaCount % u32(2 * sNumBufs)];
        amDmaCount++;
        io->pri = 0;
        io->retQueue = GamePtr<OSMesgQueue>::toAddr(&amDmaReplyQ);
        io->dramAddr = b->ptr.addr;
        io->devAddr = start;
        io->size = inCart;
        // Not waited for here; the reply goes to amDmaReplyQ, which __clearAudioDMA drains.
        osEPiStartDma(handle, io, OS_READ);
    }
    return s32(b->ptr.addr + (addr & 1));
}
