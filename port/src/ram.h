// The game memory image: one block at host address 0x80000000, so that a game
// pointer is a host pointer. Code-address slots below the data, the game's
// data segment from the cart image, then zeroed memory up to the scratch area
// and a guard page.
#pragma once
#include <cstddef>
#include "types.h"

enum : u32 {
    kImageBase = 0x80000000u,
    kImageSize = 0x811000u,
    kSlotEnd = 0x8007ADD0u,      // slots [kImageBase, kSlotEnd), 0xCC elsewhere
    kRamStart = 0x8007ADD0u,     // "RAM": the data area the shadow covers
    kDataSegEnd = 0x800BC8A0u,   // end of the initialised data segment
    kHeapStart = 0x80137170u,    // gHeapStart
    kRamEnd = 0x80800000u,       // gRamEnd: end of the game heap
    kScratchStart = 0x80800000u, // gPortScratch, 64 KB
    kRamLimit = 0x80810000u,     // end of RAM; the guard page follows
    kRamSize = kRamLimit - kRamStart,
    kRomDataStart = 0x7B9D0u,    // data segment in the cart image
    kRomDataEnd = 0xBD4A0u,
};

// True when [addr, addr + n) lies wholly in RAM.
inline bool Port_InRam(uintptr_t addr, size_t n) {
    return addr >= kRamStart && addr <= kRamLimit && n <= kRamLimit - addr;
}

// Maps and fills the memory image (needs the cart image loaded). Fatal on failure.
void Port_RamInit(void);
// A 32-bit N64 address in any segment form (0x80, 0xA0, 0x00) as a host
// address in RAM, or 0 when it is outside RAM.
uintptr_t Port_N64ToHost(u32 addr);
// A host pointer as an N64 address when it lies in RAM, else 0.
u32 Port_HostToN64(const void* p);
