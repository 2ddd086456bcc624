#include "port/src/ram.h"

#include <string.h>
#include <sys/mman.h>

#include "port/src/log.h"
#include "port/src/rom.h"
#include "port/src/shadow.h"

void Port_RamInit(void) {
    void* want = reinterpret_cast<void*>(uintptr_t(kImageBase));
    void* p = mmap(want, kImageSize, PROT_READ | PROT_WRITE | PROT_EXEC,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (p != want) {
        if (p != MAP_FAILED) munmap(p, kImageSize);
        Port_Fatal("Could not map the game's memory at 0x80000000.\n\n"
                   "Something else in this process already uses that address range.");
    }
    memset(want, 0xCC, kSlotEnd - kImageBase);
    u8* ram = reinterpret_cast<u8*>(uintptr_t(kRamStart));
    if (gPortRom) memcpy(ram, gPortRom + kRomDataStart, kRomDataEnd - kRomDataStart);
    memset(ram + (kRomDataEnd - kRomDataStart), 0, kRamLimit - kDataSegEnd);
    Port_MarkBE(ram, kDataSegEnd - kRamStart);
}

uintptr_t Port_N64ToHost(u32 addr) {
    u32 a = (addr & 0x1FFFFFFFu) | 0x80000000u;
    return Port_InRam(a, 1) ? a : 0;
}

u32 Port_HostToN64(const void* p) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return Port_InRam(a, 1) ? static_cast<u32>(a) : 0;
}
