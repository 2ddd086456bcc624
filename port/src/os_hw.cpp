// Hardware calls of the system library, served on the calling thread.
// Cartridge DMA is an immediate copy out of the cart image; the retrace comes
// from the "vi clock" thread at the NTSC field rate; audio goes to the host
// output; RSP tasks to the RCP task queue; controllers to the input layer.
#include "port/src/os_hw.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "port/src/audio.h"
#include "port/src/input.h"
#include "port/src/log.h"
#include "port/src/main.h"
#include "port/src/options.h"
#include "port/src/pak.h"
#include "port/src/ram.h"
#include "port/src/rcp.h"
#include "port/src/rom.h"
#include "port/src/shadow.h"
#include "port/src/video.h"

// Serves the game's system calls mostly by doing the work at once and then posting the message the
// game waits for, so a DMA's data is in RAM before its completion message is sent. Video is the
// asynchronous part: osViSwapBuffer records a framebuffer, Port_ViTick flips to it on the clock
// thread, and Port_ViRetrace presents the flip on the main loop. These three share sVi, whose
// atomics and store order take the place of a lock. The main loop also leaves a heartbeat there,
// without which the clock stops counting retraces. Records in game memory are accessed through the
// Port_Rd and Port_Wr helpers.
s32 osTvType = 1;
u32 osMemSize = 0x400000;
s32 osCicId = 6102;
u32 osRomBase = 0xB0000000u;
s32 osResetType;
s32 osRomType;
s32 osVersion;
u32 _mainSegmentStart;
u8 osAppNMIBuffer[64];

namespace {

// One period at 60 Hz, 1000000000 / 60, with the fraction cut off.
constexpr u64 kRetraceNs = 16666666;
constexpr u64 kStallMs = 100;

OSPiHandle sCartHandle;
// osCreatePiManager ignores the caller's queue and sets up this one. Copies run on the calling
// thread, so no DMA call here sends a command through it.
OSMesgQueue sPiCmdQueue;
OSMesg sPiCmdBuf[1];

// Video state: written by game threads and the video clock without a lock.
struct ViState {
    // Framebuffers and the event queue are kept as 32-bit addresses, as the game's records hold
    // them; ptrOf and addrOf convert.
    std::atomic<u32> nextFb;
    std::atomic<u32> currentFb;
    // Flips the video clock made and the last of them the main thread has
    // presented (its only writer): a flip is pending while the two differ.
    std::atomic<u32> flips;
    std::atomic<u32> presented;
    std::atomic<u32> retraces;
    std::atomic<u32> eventQueue;
    std::atomic<u32> eventMsg;
    std::atomic<u32> retraceCount;  // message period in retraces
    // Host milliseconds of the main loop's last pass; Port_ViTick compares it with kStallMs.
    std::atomic<u64> mainBeatMs;
    std::atomic<u64> lastMeanNs;
    std::atomic<u64> lastMaxNs;
};
// The values follow the field order: the 1 belongs to retraceCount, which is used as a divisor and
// must not be 0. A field added before it must get its own value here.
ViState sVi{{0}, {0}, {0}, {0}, {0}, {0}, {0}, {1}, {0}, {0}, {0}};
int sViStarted;

u32 sAiFrequency = 22050;

u64 nowMs() { return Port_NowNs() / 1000000; }

template <typename T>
T* ptrOf(u32 addr) {
    return reinterpret_cast<T*>(static_cast<uintptr_t>(addr));
}
// Keeps the low 32 bits only, so the pointer must lie below 4 GB to survive the way back through
// ptrOf.
u32 addrOf(const void* p) { return static_cast<u32>(reinterpret_cast<uintptr_t>(p)); }

// The one cartridge copy. Bounds in 64 bits, so offset + size cannot wrap.
void piCopy(s32 direction, u32 devAddr, void* dram, u32 size, void* caller) {
    if (direction != OS_READ) return;  // writes to the cartridge go nowhere
    // Reduces a bus address to a cart offset: 0xB0001000 becomes 0x10001000 here and 0x1000 after
    // the next step. A plain offset such as 0x1000 passes unchanged.
    u32 offset = devAddr & 0x1FFFFFFFu;
    if (offset & 0x10000000u) offset -= 0x10000000u;
    if (u64(offset) + u64(size) > u64(gPortRomSize))
        Port_Fatal("PI DMA outside the ROM: 0x%08X + 0x%X", devAddr, size);
    uintptr_t a = reinterpret_cast<uintptr_t>(dram);
    if (!Port_InRam(a, size))
        Port_Fatal("DMA into memory outside the RAM image: %p (%u bytes from ROM 0x%X), from %p", dram,
                   size, offset, caller);
    // Comes after both range checks, so even an empty read with a bad address is fatal.
    if (!size) return;
    memcpy(dram, gPortRom + offset, size);
    // Cart data is big-endian as stored; the mark lets later reads through the shadow know the
    // byte order.
    Port_MarkBE(dram, size);
}

// Writes all four entries, connected or not. Bit n of the pattern stands for channel n:
// controllers on channels 0 and 2 give 5. A null bits pointer skips the pattern.
void fillStatus(OSContStatus* status, u8* bits) {
    u8 pattern = 0;
    for (s32 ch = 0; ch < 4; ch++) {
        OSContStatus* s = &status[ch];
        if (Port_InputConnected(ch)) {
            Port_Wr16(&s->type, CONT_TYPE_NORMAL);
            Port_Wr8(&s->status, Port_PakPresent(ch) ? 1 : 0);
            Port_Wr8(&s->errnum, 0);
            pattern |= u8(1u << ch);
        } else {
            Port_Wr16(&s->type, 0);
            Port_Wr8(&s->status, 0);
            Port_Wr8(&s->errnum, CONT_NO_RESPONSE_ERROR);
        }
    }
    if (bits) Port_Wr8(bits, pattern);
}

// Leaves errnum alone, so a pad blanked for the menu still reads as connected.
void clearPad(OSContPad* p) {
    Port_Wr16(&p->button, 0);
    Port_Wr8(&p->stick_x, 0);
    Port_Wr8(&p->stick_y, 0);
}

void* viClockMain(void*) {
    const bool stats = getenv("GMOR_GFXLOG") != nullptr;
    PortSleeper sleeper{};
    u64 sumNs = 0, maxNs = 0;
    u32 n = 0;
    u64 due = Port_NowNs() + kRetraceNs;
    while (!__atomic_load_n(&gPortQuit, __ATOMIC_RELAXED) && !Port_OsFrozen()) {
        u64 now = Port_SleepUntilNs(due, &sleeper);
        // Checked again because a quit or freeze may have come during the sleep; no tick may
        // follow it.
        if (__atomic_load_n(&gPortQuit, __ATOMIC_RELAXED) || Port_OsFrozen()) break;
        if (stats) {
            // Cannot wrap: Port_SleepUntilNs returns a time at or after the deadline.
            u64 late = now - due;
            sumNs += late;
            if (late > maxNs) maxNs = late;
            // 600 retraces are about ten seconds; the sums then start afresh.
            if (++n == 600) {
                Port_Log("vi: retraces %.0f us late on average, %.0f at most; spinning the last %.0f us",
                         double(sumNs) / 600 / 1e3, double(maxNs) / 1e3, double(sleeper.margin) / 1e3);
                sVi.lastMeanNs.store(sumNs / 600);
                sVi.lastMaxNs.store(maxNs);
                sumNs = maxNs = 0;
                n = 0;
            }
        }
        // Counted from the due time rather than from now, so small delays do not add up to drift.
        due = Port_ViNextDue(due, now);
        Port_ViTick();
    }
    return nullptr;
}

}  // namespace

// ---- cartridge DMA

void osCreatePiManager(OSPri, OSMesgQueue*, OSMesg*, s32) { osCreateMesgQueue(&sPiCmdQueue, sPiCmdBuf, 1); }

OSMesgQueue* osPiGetCmdQueue(void) { return &sPiCmdQueue; }

s32 osPiStartDma(OSIoMesg* mb, s32 pri, s32 direction, u32 devAddr, void* dramAddr, u32 size,
                 OSMesgQueue* mq) {
    // The record is filled and posted only after the copy, since posting can hand the turn to the
    // thread that waits for it.
    piCopy(direction, devAddr, dramAddr, size, __builtin_return_address(0));
    Port_Wr32(&mb->retQueue, addrOf(mq));
    Port_Wr16(&mb->type, direction == OS_READ ? OS_MESG_TYPE_DMAREAD : OS_MESG_TYPE_DMAWRITE);
    Port_Wr8(&mb->pri, u8(pri));
    Port_Wr32(&mb->dramAddr, addrOf(dramAddr));
    Port_Wr32(&mb->devAddr, devAddr);
    Port_Wr32(&mb->size, size);
    Port_Wr32(&mb->piHandle, 0);
    // The post does not block: if the queue is full, the message is dropped. A null queue means no
    // message.
    if (mq) Port_PostMesg(mq, addrOf(mb));
    return 0;
}

s32 osEPiStartDma(OSPiHandle* h, OSIoMesg* mb, s32 direction) {
    // The base supplies the high bits: 0xB0000000 | 0x1000 is 0xB0001000. An address that already
    // carries those bits comes out the same.
    u32 dev = Port_Rd32(&h->baseAddress) | Port_Rd32(&mb->devAddr);
    piCopy(direction, dev, ptrOf<void>(Port_Rd32(&mb->dramAddr)), Port_Rd32(&mb->size),
           __builtin_return_address(0));
    u32 q = Port_Rd32(&mb->retQueue);
    if (q) Port_PostMesg(ptrOf<OSMesgQueue>(q), addrOf(mb));
    return 0;
}

s32 osPiRawStartDma(s32 direction, u32 devAddr, void* dramAddr, u32 size) {
    piCopy(direction, devAddr, dramAddr, size, __builtin_return_address(0));
    return 0;
}

s32 osEPiRawStartDma(OSPiHandle* h, s32 direction, u32 devAddr, void* dramAddr, u32 size) {
    piCopy(direction, Port_Rd32(&h->baseAddress) | devAddr, dramAddr, size, __builtin_return_address(0));
    return 0;
}

s32 osPiRawReadIo(u32 devAddr, u32* data) {
    Port_Wr32(data, Port_RomRead32(devAddr & 0x0FFFFFFFu));
    return 0;
}

s32 osPiReadIo(u32 devAddr, u32* data) { return osPiRawReadIo(devAddr, data); }

s32 osEPiRawReadIo(OSPiHandle* h, u32 devAddr, u32* data) {
    return osPiRawReadIo(Port_Rd32(&h->baseAddress) | devAddr, data);
}

// No transfer is ever in progress when a caller can ask, because copies finish inside the call.
u32 osPiGetStatus(void) { return 0; }

OSPiHandle* osCartRomInit(void) {
    memset(&sCartHandle, 0, sizeof sCartHandle);
    sCartHandle.baseAddress = 0xB0000000u;
    return &sCartHandle;
}

OSPiHandle* osDriveRomInit(void) { return osCartRomInit(); }

// ---- video interface

void osCreateViManager(OSPri) {}
void osViSetMode(void*) {}
void osViSetSpecialFeatures(u32) {}
void osViSetXScale(f32) {}
void osViSetYScale(f32) {}
void osInitialize(void) {}

void osViSetEvent(OSMesgQueue* mq, OSMesg msg, u32 retraceCount) {
    // The queue is stored last, with release. Port_ViTick loads it first, with acquire, so a tick
    // that sees the new queue also sees its message and period.
    sVi.eventMsg.store(msg, std::memory_order_relaxed);
    sVi.retraceCount.store(retraceCount ? retraceCount : 1, std::memory_order_relaxed);
    sVi.eventQueue.store(addrOf(mq), std::memory_order_release);
}

void osViBlack(u8 active) { Port_VideoSetBlack(active); }

// Takes effect at the next counted retrace; of several swaps before it, the last wins.
void osViSwapBuffer(void* frameBuffer) { sVi.nextFb.store(addrOf(frameBuffer), std::memory_order_relaxed); }

void* osViGetCurrentFramebuffer(void) { return ptrOf<void>(sVi.currentFb.load(std::memory_order_relaxed)); }

void* osViGetNextFramebuffer(void) { return ptrOf<void>(sVi.nextFb.load(std::memory_order_relaxed)); }

void Port_ViStart(void) {
    // Must be set before the thread starts, or its first tick could find a heartbeat of 0 and skip
    // the retrace as a stall. A repeated call only refreshes it.
    sVi.mainBeatMs.store(nowMs());
    if (sViStarted) return;
    sViStarted = 1;
    pthread_t t;
    int err = pthread_create(&t, nullptr, viClockMain, nullptr);
    if (err) Port_Fatal("VI clock thread: %s", strerror(err));
    pthread_setname_np(t, "vi clock");
    pthread_detach(t);
}

void Port_ViRetrace(void) {
    sVi.mainBeatMs.store(nowMs(), std::memory_order_relaxed);
    // Two flips before one pass show once: the window shows the latest.
    const u32 flips = sVi.flips.load(std::memory_order_acquire);
    if (flips == sVi.presented.load(std::memory_order_relaxed)) return;
    Port_VideoSink()->swap();
    // Stores the count read before the swap, so a flip made during the swap stays pending for the
    // next pass. Storing after the swap keeps Port_ViShowPending at 1 until the picture is out.
    sVi.presented.store(flips, std::memory_order_release);
}

int Port_ViShowPending(void) {
    // The flip is counted before the framebuffer becomes current, so a
    // current framebuffer seen here comes with its flip.
    if (sVi.nextFb.load(std::memory_order_relaxed) != sVi.currentFb.load(std::memory_order_acquire)) return 1;
    return sVi.flips.load(std::memory_order_acquire) != sVi.presented.load(std::memory_order_acquire);
}

u64 Port_ViNextDue(u64 dueNs, u64 nowNs) {
    // With a retrace due at 100 ms, firing at 150 ms gives 116.7 ms, already past, so the clock
    // catches up with quick ticks. Firing at 200 ms exceeds the 83.3 ms limit and gives 216.7 ms,
    // dropping the missed ones. The first test keeps the unsigned difference from wrapping.
    if (nowNs > dueNs && nowNs - dueNs > 5 * kRetraceNs) return nowNs + kRetraceNs;
    return dueNs + kRetraceNs;
}

void Port_ViTick(void) {
    // The game waits for retraces; while the main loop stalls it waits with it.
    if (nowMs() - sVi.mainBeatMs.load(std::memory_order_relaxed) > kStallMs) return;
    // Counts from 1, so with a retraceCount of 2 the message goes out on retraces 2, 4, 6. Skipped
    // ticks do not count.
    u32 n = sVi.retraces.fetch_add(1) + 1;
    u32 next = sVi.nextFb.load(std::memory_order_relaxed);
    if (next != sVi.currentFb.load(std::memory_order_relaxed)) {
        // Must stay ahead of the currentFb store; Port_ViShowPending relies on that order.
        sVi.flips.fetch_add(1, std::memory_order_release);
        sVi.currentFb.store(next, std::memory_order_release);
    }
    Port_RcpWake();
    u32 q = sVi.eventQueue.load(std::memory_order_acquire);
    if (q && n % sVi.retraceCount.load(std::memory_order_relaxed) == 0)
        Port_PostMesg(ptrOf<OSMesgQueue>(q), sVi.eventMsg.load(std::memory_order_relaxed));
}

u32 Port_ViRetraces(void) { return sVi.retraces.load(); }

void Port_ViLastLateness(double* meanUs, double* maxUs) {
    *meanUs = double(sVi.lastMeanNs.load()) / 1e3;
    *maxUs = double(sVi.lastMaxNs.load()) / 1e3;
}

// Leaves sViStarted as it is, so a later Port_ViStart does not create a second clock thread.
void Port_HwTestReset(void) {
    sVi.eventQueue.store(0);
    sVi.eventMsg.store(0);
    sVi.retraceCount.store(1);
    sVi.nextFb.store(0);
    sVi.currentFb.store(0);
    sVi.flips.store(0);
    sVi.presented.store(0);
    sVi.retraces.store(0);
    sVi.mainBeatMs.store(nowMs());
}

// ---- audio interface

s32 osAiSetFrequency(u32 frequency) {
    if (!frequency) return -1;
    // Single precision, as the console library computes it.
    float f = 48681812.0f / float(frequency) + 0.5f;
    u32 dacRate = f >= 4294967296.0f ? 0xFFFFFFFFu : u32(f);
    // The smallest divider accepted is 132, about 368801 Hz. A refused rate leaves the current one
    // in force.
    if (dacRate <= 131) return -1;
    // The rate really obtained, not the one asked for: 22050 gives a divider of 2208 and so 22047,
    // which the caller gets back.
    sAiFrequency = 48681812u / dacRate;
    Port_AudioSetFrequency(sAiFrequency);
    return s32(sAiFrequency);
}

s32 osAiSetNextBuffer(void* buf, u32 size) {
    Port_AudioQueue(buf, size);
    return 0;
}

u32 osAiGetLength(void) { return Port_AudioQueuedBytes(); }

u32 osAiGetStatus(void) { return 0; }

// ---- RSP and RDP

void osSpTaskLoad(OSTask*) {}
void osSpTaskStartGo(OSTask* task) { Port_RcpSubmit(task); }
void osSpTaskYield(void) { Port_RcpYield(); }
u32 osSpTaskYielded(OSTask* task) { return u32(Port_RcpYielded(task)); }
s32 __osSpSetPc(u32) { return 0; }
u32 osDpGetStatus(void) { return 0; }
s32 osDpSetNextBuffer(void*, u64) { return 0; }
void osDpSetStatus(u32) {}

void osDpGetCounters(u32* counters) {
    Port_Wr32(&counters[0], 1);
    Port_Wr32(&counters[1], 0);
    Port_Wr32(&counters[2], 0);
    Port_Wr32(&counters[3], 0);
}

// ---- controllers. These take the input layer's lock, never the OS lock
// (which is innermost): only the SI event post enters the thread model.

s32 osContInit(OSMesgQueue*, u8* bitPattern, OSContStatus* status) {
    fillStatus(status, bitPattern);
    return 0;
}

s32 osContReset(OSMesgQueue*, OSContStatus* status) {
    fillStatus(status, nullptr);
    return 0;
}

void osContGetQuery(OSContStatus* status) { fillStatus(status, nullptr); }

s32 osContStartQuery(OSMesgQueue*) {
    // No transfer to wait for, so the event is posted at once. It goes to the queue registered for
    // OS_EVENT_SI, not to the argument, and the state is read later in osContGetQuery.
    Port_PostEvent(OS_EVENT_SI);
    return 0;
}

s32 osContStartReadData(OSMesgQueue*) {
    Port_PostEvent(OS_EVENT_SI);
    return 0;
}

void osContGetReadData(OSContPad* pads) {
    for (s32 ch = 0; ch < 4; ch++) {
        if (Port_InputConnected(ch)) {
            Port_InputGetPad(ch, &pads[ch]);
            Port_Wr8(&pads[ch].errnum, 0);
        } else {
            clearPad(&pads[ch]);
            Port_Wr8(&pads[ch].errnum, CONT_NO_RESPONSE_ERROR);
        }
    }
    // Must run before the pads are blanked below, or the menu would lose its own input.
    Port_InputNoteMenuPad(pads);
    // Controller 1's buttons decide for all four pads. A disconnected controller 1 was cleared
    // above and so counts as released.
    if (Port_OptHoldsInput(Port_Rd16(&pads[0].button)))
        for (s32 ch = 0; ch < 4; ch++) clearPad(&pads[ch]);
}

s32 osMotorInit(OSMesgQueue* mq, OSPfs* pfs, s32 channel) {
    // __osMotorAccess finds its controller through this field, so it is set even when the call
    // returns 1 for a missing controller.
    Port_Wr32(&pfs->channel, u32(channel));
    Port_Wr32(&pfs->queue, addrOf(mq));
    Port_Wr32(&pfs->status, 8);
    return Port_InputConnected(channel) ? 0 : 1;
}

s32 __osMotorAccess(OSPfs* pfs, s32 flag) {
    Port_InputRumble(s32(Port_Rd32(&pfs->channel)), flag ? 1 : 0);
    return 0;
}

// ---- cache, address and memory calls

void osInvalDCache(void*, s32) { Port_SafePoint(); }
void osInvalICache(void*, s32) { Port_SafePoint(); }
void osWritebackDCache(void*, s32) { Port_SafePoint(); }
void osWritebackDCacheAll(void) { Port_SafePoint(); }
u32 osVirtualToPhysical(void* p) { return addrOf(p); }
void* osPhysicalToVirtual(u32 addr) { return ptrOf<void>(addr); }

// memset and memmove here are the wrapped ones (the link routes every call
// through the shadow's block fill and copy).
extern "C" {
void bzero(void* p, size_t len) noexcept { memset(p, 0, len); }
// The source comes first, the reverse of memmove; the two ranges may overlap.
void bcopy(const void* src, void* dst, size_t len) noexcept { memmove(dst, src, len); }
int bcmp(const void* a, const void* b, size_t len) noexcept { return memcmp(a, b, len); }
}
