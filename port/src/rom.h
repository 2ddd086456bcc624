// The cart image: found, normalised to console (big-endian) byte order,
// identified by its SHA-1 and kept for the whole run.
#pragma once
#include "types.h"

enum : u32 { kRomSize = 16u * 1024 * 1024 };

extern u8* gPortRom;      // kRomSize bytes in .z64 order once loaded; never written after
extern u32 gPortRomSize;  // kRomSize once loaded, else 0

// Searches GMOR_ROM, then Data/, then the program's folder. 1 when an image
// was accepted, 0 when none was.
int Port_RomLoad(void);
// The big-endian word at a byte offset of the image; 0 unless all four bytes lie inside.
u32 Port_RomRead32(u32 offset);
