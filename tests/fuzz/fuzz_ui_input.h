// The input of fuzz_ui, shared with the program that writes its seeds:
//   u16 (little-endian) L, then L bytes of the UI file (resource 1), then the
//   rest, which is both the game's "RAM" (mapped at kFuzzUiRam: character
//   maps, width tables, texts, the UI text table at its start) and the pool
//   that records loaded by id come from.
// A record id names its bytes: size (id >> 16) & 0xFF at RAM offset id & 0xFFFF.
// Fuzz builds read records in host order (there is no shadow), so seeds are
// written as host-order records.
#pragma once
#include "types.h"

constexpr u32 kFuzzUiRam = 0x50000000u, kFuzzUiRamBytes = 0x10000u;
constexpr s32 kFuzzUiFileId = 1;
constexpr s32 FuzzUiRecordId(u32 offset, u32 size) { return s32((size & 0xFF) << 16 | (offset & 0xFFFF)); }
