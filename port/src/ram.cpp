// The memory image: mapping, code-address slots, the data segment and the
// eager conversion of the values whose width the registry knows.
#include "port/src/ram.h"

#include <string.h>
#include <sys/mman.h>

#include "port/src/log.h"
#include "port/src/rom.h"
#include "port/src/shadow.h"
#include "port/src/shadow_reads.h"

enum : u32 {
    kPage = 0x1000u,
    kSharedPage = 0x8007A000u,  // the last slots and the first data share this page
};

static u8* at(u32 addr) { return reinterpret_cast<u8*>(uintptr_t(addr)); }

// The 5-byte relative jump at `addr` to `target`. The caller has checked that
// the displacement fits (Port_RamInit does it for every row up front).
static void jumpBytes(u32 addr, const void* target, u8 out[kSlotBytes]) {
    intptr_t disp = reinterpret_cast<intptr_t>(target) - intptr_t(addr + kSlotBytes);
    s32 d32 = s32(disp);
    out[0] = 0xE9;
    __builtin_memcpy(out + 1, &d32, 4);
}
static void writeJump(u32 addr, const void* target) { jumpBytes(addr, target, at(addr)); }

// A slot with no host version calls (E8) this stub instead of jumping to it:
// the return address the call pushes names the slot, and the word above it
// is the return address into the game code that called the slot. After the
// pop the stack is as at the slot's entry, so the tail jump enters the C
// function as an ordinary call from that game code would.
asm(R"(
    .text
    .globl trapUnknownFunction
    .type trapUnknownFunction, @function
trapUnknownFunction:
    pop %rdi
    sub $5, %rdi
    mov (%rsp), %rsi
    jmp trapUnknownFunctionAt
    .size trapUnknownFunction, .-trapUnknownFunction
)");

extern "C" [[noreturn]] void trapUnknownFunctionAt(uintptr_t slot, const void* caller) {
    Port_Fatal("The game called an N64 function the PC port does not have (code address %08X, from code %p)",
               u32(slot), caller);
}

static bool jumpFits(u32 addr, const void* target) {
    intptr_t disp = reinterpret_cast<intptr_t>(target) - intptr_t(addr + kSlotBytes);
    return disp >= INT32_MIN && disp <= INT32_MAX;
}

static const void* slotTarget(const PortFuncAddr& row) {
    return row.func ? row.func : reinterpret_cast<const void*>(&trapUnknownFunction);
}

// One bit per 4-byte step of the slot area: set where a slot's whole jump
// reaches a host function, so a call through that address lands somewhere.
enum : u32 { kSlotSteps = (kSlotEnd - kImageBase) / 4 };
static u32 sCallable[(kSlotSteps + 31) / 32];

static bool callableSlot(u32 addr) {
    u32 i = (addr - kImageBase) >> 2;
    return addr >= kImageBase && addr < kSlotEnd && !(addr & 3) && (sCallable[i >> 5] >> (i & 31) & 1);
}

static void protect(u32 addr, u32 size, int prot) {
    if (mprotect(at(addr), size, prot) != 0)
        Port_Fatal("Could not set the protection of the game's memory at %08X.", addr);
}

void Port_HugePages(void* p, size_t n) {
    constexpr uintptr_t kHuge = 2u << 20;
    uintptr_t from = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    uintptr_t to = (reinterpret_cast<uintptr_t>(p) + n) & ~(kHuge - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

void entrypoint(void) { Port_Fatal("The game jumped to its reset entry point"); }

void Port_RamInit(void) {
    void* want = at(kImageBase);
    void* p = mmap(want, kImageSize, PROT_READ | PROT_WRITE | PROT_EXEC,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (p != want) {
        if (p != MAP_FAILED) munmap(p, kImageSize);
        Port_Fatal("Could not map the game's memory at 0x80000000.\n\n"
                   "Grindmoor needs a 64-bit Linux system on which that address range is free.");
    }
    // Every slot jumps to host code, which the non-PIE link puts at
    // 0x10000000; a build that moved it beyond ±2 GB of the slots cannot run.
    for (u32 i = 0; i < gPortAllFuncCount; i++)
        if (!jumpFits(gPortAllFuncs[i].addr, slotTarget(gPortAllFuncs[i])))
            Port_Fatal("The code-address slot %08X cannot reach its host function at %p: "
                       "the program must be linked below 4 GB.",
                       gPortAllFuncs[i].addr, slotTarget(gPortAllFuncs[i]));
    for (u32 i = 0; i < gPortOverlayFuncCount; i++)
        if (!jumpFits(gPortOverlayFuncs[i].addr, gPortOverlayFuncs[i].func))
            Port_Fatal("The code-address slot %08X cannot reach its host function at %p: "
                       "the program must be linked below 4 GB.",
                       gPortOverlayFuncs[i].addr, gPortOverlayFuncs[i].func);

    Port_HugePages(want, kImageSize);
    Port_HugePages(gPortShadow, kRamSize);
    // 0xCC is a breakpoint: a jump anywhere but a slot start traps.
    memset(want, 0xCC, kSlotEnd - kImageBase);
    // Ascending order: where two rows lie 4 bytes apart the later one wins
    // the shared byte, and the earlier (never called) one traps.
    for (u32 i = 0; i < gPortAllFuncCount; i++) {
        const PortFuncAddr& row = gPortAllFuncs[i];
        if (row.addr < kImageBase || row.addr + kSlotBytes > kSlotEnd) continue;
        writeJump(row.addr, slotTarget(row));
        if (!row.func) at(row.addr)[0] = 0xE8;  // a call: the trap learns which slot it was
    }
    // Callable: a row with a host function whose jump the next row leaves whole.
    memset(sCallable, 0, sizeof sCallable);
    for (u32 i = 0; i < gPortAllFuncCount; i++) {
        const PortFuncAddr& row = gPortAllFuncs[i];
        bool whole = i + 1 == gPortAllFuncCount || gPortAllFuncs[i + 1].addr >= row.addr + kSlotBytes;
        if (!row.func || !whole || row.addr < kImageBase || row.addr + kSlotBytes > kSlotEnd || (row.addr & 3))
            continue;
        u32 k = (row.addr - kImageBase) >> 2;
        sCallable[k >> 5] |= 1u << (k & 31);
    }

    // Through the wrapped copy and fill, so the marks start native untyped.
    u8* ram = at(kRamStart);
    if (gPortRom && gPortRomSize >= kRomDataEnd) memcpy(ram, gPortRom + kRomDataStart, kRomDataEnd - kRomDataStart);
    else memset(ram, 0, kDataSegEnd - kRamStart);
    // The rest of RAM stays as the fresh mapping has it: zero, and native
    // untyped in the shadow's zeroed static array. Filling it would only
    // fault in 16 MB of pages the game may never use.
    Port_MarkBE(ram, kDataSegEnd - kRamStart);
    Port_ConvertStaticData(kRamStart, kDataSegEnd - kRamStart);
    if (Port_CartReadsOn()) {
        Port_CartReadsArm(kRamStart, kDataSegEnd - kRamStart);
        Port_AtExit([] { Port_CartReadsWrite(); });
    }

    protect(kImageBase, u32(kSharedPage) - kImageBase, PROT_READ | PROT_EXEC);
    protect(kSharedPage, kPage, PROT_READ | PROT_WRITE | PROT_EXEC);
    protect(kSharedPage + kPage, kRamLimit - (kSharedPage + kPage), PROT_READ | PROT_WRITE);
    protect(kRamLimit, kImageBase + kImageSize - kRamLimit, PROT_NONE);
}

void Port_BlockLoaded(u32 addr, u32 size) {
    Port_ConvertStaticData(addr, size);
    u64 end = u64(addr) + size;
    for (u32 i = 0; i < gPortOverlayFuncCount; i++) {
        const PortFuncAddr& row = gPortOverlayFuncs[i];
        if (row.addr < addr || row.addr + u64(kSlotBytes) > end || !Port_InRam(row.addr, kSlotBytes)) continue;
        // A jump may straddle a page boundary: open both pages.
        u32 first = row.addr & ~(kPage - 1);
        u32 last = (row.addr + kSlotBytes - 1) & ~(kPage - 1);
        protect(first, last - first + kPage, PROT_READ | PROT_WRITE | PROT_EXEC);
        writeJump(row.addr, row.func);
        Port_MarkNative(at(row.addr), kSlotBytes);
    }
    Port_CartReadsArm(addr, size);
}

// The program's own code, where a host function stored as a code address lies.
extern "C" char __executable_start[], etext[];

static const PortFuncAddr* rowAt(const PortFuncAddr* rows, u32 count, u32 addr) {
    for (u32 i = 0; i < count; i++)
        if (rows[i].addr == addr) return &rows[i];
    return nullptr;
}

static const PortFuncAddr* baseRowAt(u32 addr) {
    u32 lo = 0, hi = gPortAllFuncCount;
    while (lo < hi) {
        u32 mid = (lo + hi) / 2;
        if (gPortAllFuncs[mid].addr < addr) lo = mid + 1;
        else hi = mid;
    }
    return lo < gPortAllFuncCount && gPortAllFuncs[lo].addr == addr ? &gPortAllFuncs[lo] : nullptr;
}

const void* Port_CodeTarget(u32 addr) {
    const void* caller = __builtin_return_address(0);
    uintptr_t a = addr;
    if (a >= uintptr_t(__executable_start) && a < uintptr_t(etext)) return reinterpret_cast<const void*>(a);
    if (callableSlot(addr)) return at(addr);
    // An overlay slot is live while its block's bytes hold the jump written
    // when the block was loaded: another block loaded over it ends it.
    if (const PortFuncAddr* row = rowAt(gPortOverlayFuncs, gPortOverlayFuncCount, addr)) {
        u8 want[kSlotBytes];
        jumpBytes(addr, row->func, want);
        if (Port_InRam(addr, kSlotBytes) && memcmp(at(addr), want, kSlotBytes) == 0) return at(addr);
        Port_Fatal("The game called code address %08X in a block that is not loaded (from code %p)", addr, caller);
    }
    if (addr == 0) Port_Fatal("The game called code address 00000000, a null function pointer (from code %p)", caller);
    if (const PortFuncAddr* row = baseRowAt(addr); row && !row->func)
        trapUnknownFunctionAt(addr, caller);
    Port_Fatal("The game called code address %08X, which holds no function (from code %p)", addr, caller);
}

// Every byte of the value in the console's order (the cart's bytes not yet
// read count: converting them is the game's way to read them).
static bool stillBE(uintptr_t a, u32 width) {
    const u8* m = Port_ShadowOf(a);
    for (u32 i = 0; i < width; i++)
        if (m[i] != kMarkBE && m[i] != kMarkUnread) return false;
    return true;
}

// Reverses one value in place and marks it native of its width.
static void convertValue(uintptr_t a, u32 width) {
    u8* b = reinterpret_cast<u8*>(a);
    for (u32 i = 0; i < width / 2; i++) {
        u8 t = b[i];
        b[i] = b[width - 1 - i];
        b[width - 1 - i] = t;
    }
    u8* m = Port_ShadowOf(a);
    for (u32 i = 0; i < width; i++) {
        if (m[i] == kMarkUnread) Port_CartReadsNoteBytes(a + i, 1);
        m[i] = u8(width << 4);
    }
}

static bool validWidth(u32 w) { return w == 1 || w == 2 || w == 4 || w == 8; }

u32 Port_ConvertStaticData(u32 start, u32 len) {
    u64 end = u64(start) + len;
    u32 converted = 0;
    for (u32 r = 0; r < gPortStaticWidthCount; r++) {
        u32 first = gPortStaticWidths[r][0];
        u32 width = gPortStaticWidths[r][1] >> 24;
        u32 count = gPortStaticWidths[r][1] & 0xFFFFFFu;
        if (!validWidth(width)) continue;
        if (first >= end) break;  // runs are ascending
        for (u32 k = 0; k < count; k++) {
            u64 a = u64(first) + u64(k) * width;
            if (a < start) continue;
            if (a + width > end) break;
            if (!Port_InRam(uintptr_t(a), width) || !stillBE(uintptr_t(a), width)) continue;
            convertValue(uintptr_t(a), width);
            converted++;
        }
    }
    Port_Log("shadow: %u static values converted at %08X-%08X", converted, start, u32(end));
    return converted;
}

void Port_Convert(void* p, u32 count, u32 width) {
    if (!validWidth(width)) return;
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    for (u32 k = 0; k < count; k++, a += width)
        if (Port_InRam(a, width) && stillBE(a, width)) convertValue(a, width);
}

uintptr_t Port_N64ToHost(u32 addr) {
    u32 a = (addr & 0x1FFFFFFFu) | 0x80000000u;
    return Port_InRam(a, 1) ? a : 0;
}

u32 Port_HostToN64(const void* p) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return Port_InRam(a, 1) ? static_cast<u32>(a) : 0;
}
