// The cart's initialised data as the memory image holds it: the data
// segment the image copies from the cart at start-up and the two blocks the
// boot loads from it, as one run of indices (the data segment first).
//
// What a run read of it (port/src/shadow_reads.h) and what a synthetic cart
// planted in it (mkcart's "<cart>.planted") are both written as the
// registry rows the bytes lie in, one line for each run of bytes in a row:
//   row NAME 0xADDRESS bytes FIRST-LAST
// ADDRESS is the row's, FIRST and LAST the run's first and last byte
// counted from it. A byte belongs to the last row at or below it; one below
// every row of its range is named by the range's start ("@8007ADD0").
#pragma once
#include <cstdio>
#include <string>

#include "gmor_rows.h"
#include "port/src/ram.h"
#include "types.h"

enum : u32 {
    kCartDataSegBytes = kDataSegEnd - kRamStart,
    kCartBootStart = kPortBootBlocks[0].ram,
    kCartBootEnd = kPortBootBlocks[1].ram + kPortBootBlocks[1].size,
    kCartDataBytes = kCartDataSegBytes + (kCartBootEnd - kCartBootStart),
};

// The index of RAM address a in the cart's data, or -1 outside it.
inline s64 Port_CartDataIndex(uintptr_t a) {
    if (a >= kRamStart && a < kDataSegEnd) return s64(a - kRamStart);
    if (a >= kCartBootStart && a < kCartBootEnd) return s64(kCartDataSegBytes + (a - kCartBootStart));
    return -1;
}

// The index of the byte the image or the boot puts cart offset `rom` at, or
// -1 for an offset neither copies.
inline s64 Port_CartDataIndexOfRom(u32 rom) {
    if (rom >= kRomDataStart && rom < kRomDataEnd) return s64(rom - kRomDataStart);
    for (const PortBootBlock& b : kPortBootBlocks)
        if (rom >= b.rom && rom - b.rom < b.size) return Port_CartDataIndex(b.ram + (rom - b.rom));
    return -1;
}

// The lines (as above) for the bytes whose index `has(index)` holds, in
// address order.
template <typename Has>
std::string Port_CartDataRows(Has has) {
    static const u32 kRanges[2][2] = {{kRamStart, kDataSegEnd}, {kCartBootStart, kCartBootEnd}};
    std::string out;
    u32 base = 0;  // index of the range's first byte
    u32 above = 0;  // the first row above every address looked at so far
    for (const auto& range : kRanges) {
        const u32 start = range[0], end = range[1];
        for (u32 a = start; a < end;) {
            if (!has(base + (a - start))) {
                a++;
                continue;
            }
            while (above < kGameRamRowCount && kGameRamRows[above].addr <= a) above++;
            const GameRamRow* row = above && kGameRamRows[above - 1].addr >= start ? &kGameRamRows[above - 1] : nullptr;
            const u32 rowEnd = above < kGameRamRowCount && kGameRamRows[above].addr < end ? kGameRamRows[above].addr : end;
            u32 last = a;
            while (last + 1 < rowEnd && has(base + (last + 1 - start))) last++;
            const u32 from = row ? row->addr : start;
            char name[16];
            snprintf(name, sizeof name, "@%08X", start);
            char line[160];
            snprintf(line, sizeof line, "row %s 0x%08X bytes %u-%u\n", row ? row->name : name, from, a - from,
                     last - from);
            out += line;
            a = last + 1;
        }
        base += end - start;
    }
    return out;
}
