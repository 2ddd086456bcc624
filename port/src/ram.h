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
constexpr u32 kSlotBytes = 5;  // one slot: E9 and a 32-bit displacement

// The two blocks of code and data the game's boot loads from the cart: where
// each lands in RAM, where it lies in the cart image, its size. They lie
// end to end, up to the heap.
struct PortBootBlock {
    u32 ram, rom, size;
};
inline constexpr PortBootBlock kPortBootBlocks[2] = {{0x80131F90u, 0xBD4A0u, 8944}, {0x80134280u, 0xBF790u, 12016}};
static_assert(kPortBootBlocks[0].ram + kPortBootBlocks[0].size == kPortBootBlocks[1].ram &&
                  kPortBootBlocks[1].ram + kPortBootBlocks[1].size == kHeapStart,
              "the boot blocks lie end to end below the heap");

// One code address of the game and the host function that implements it
// (null: the game reaches it but this program has no version of it).
struct PortFuncAddr {
    u32 addr;
    const void* func;
};

// Generated from the registry by the build (gen/gmor_fix*.cpp,
// gen/gmor_widths*.cpp); each array ends in an unused row.
// Base-code functions, ascending, all in [0x80000400, 0x8007ADC4].
extern const PortFuncAddr gPortAllFuncs[];
extern const u32 gPortAllFuncCount;
// Functions inside blocks the game loads at run time (addresses in RAM).
extern const PortFuncAddr gPortOverlayFuncs[];
extern const u32 gPortOverlayFuncCount;
// Runs of statically typed values, ascending: {first address, width << 24 | count}.
extern const u32 gPortStaticWidths[][2];
extern const u32 gPortStaticWidthCount;

// True when [addr, addr + n) lies wholly in RAM.
inline bool Port_InRam(uintptr_t addr, size_t n) {
    return addr >= kRamStart && addr <= kRamLimit && n <= kRamLimit - addr;
}

// Maps and fills the memory image (needs the cart image loaded): slots, data
// segment marked big-endian with its typed values converted, zeroed rest,
// page protections. Once per process; fatal on failure.
void Port_RamInit(void);
// Asks for the range's whole 2 MB pages to be backed by huge pages before
// its first touch: a big fresh buffer (the cart image, the memory image, the
// shadow) then costs a few page faults instead of one per 4 KB page, which a
// virtual machine can make the larger part of the start-up. A hint only:
// contents and protections are unchanged, and a system without transparent
// huge pages ignores it.
void Port_HugePages(void* p, size_t n);

// After the game has loaded a block from the cart to [addr, addr + size):
// converts its typed values and installs the overlay slots inside it.
void Port_BlockLoaded(u32 addr, u32 size);

// Converts every registered typed value wholly inside [start, start + len)
// and RAM that is still wholly big-endian; logs how many. Returns that count.
u32 Port_ConvertStaticData(u32 start, u32 len);

// Converts count consecutive values of width 1, 2, 4 or 8 bytes from p on,
// each only when it lies in RAM and is still wholly big-endian.
void Port_Convert(void* p, u32 count, u32 width);

// A 32-bit N64 address in any segment form (0x80, 0xA0, 0x00) as a host
// address in RAM, or 0 when it is outside RAM.
uintptr_t Port_N64ToHost(u32 addr);
// A host pointer as an N64 address when it lies in RAM, else 0.
u32 Port_HostToN64(const void* p);

// Slot targets: a code address the program has no function for (its slot
// calls it, so that the fatal message names the slot and its caller), and the
// console game's reset entry point. Both stop the program.
extern "C" [[noreturn]] void trapUnknownFunction(void);
[[noreturn]] void entrypoint(void);
