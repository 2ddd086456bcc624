// The cart image: found, normalised to console (big-endian) byte order,
// identified by its SHA-1 and kept for the whole run.
#pragma once
#include <cstddef>
#include <string>

#include "types.h"

enum : u32 { kRomSize = 16u * 1024 * 1024 };

extern u8* gPortRom;      // kRomSize bytes in .z64 order once loaded (malloc'd); never written after
extern u32 gPortRomSize;  // kRomSize once loaded, else 0

// The SHA-1 of the one image this executable accepts: 40 lower-case hex
// digits, or "" to accept none. Chosen by the build: the program takes the
// GMOR_ROM_SHA1 cache variable; an executable built for a synthetic cart links
// a definition of its own (gmor_rom_digest in tools/CMakeLists.txt), which
// replaces the program's.
extern const char gPortRomSha1[];

// Searches GMOR_ROM, then Data/, then the program's folder. 1 when an image
// was accepted, 0 when none was; every refused file leaves one log line, and
// so does a GMOR_ROM that cannot be opened (missing, a folder, a link loop, a
// path too long).
int Port_RomLoad(void);
// The same search with the program's folder given (a path ending in '/', or
// "" for the current folder). Port_RomLoad passes Port_BaseDir().
int Port_RomLoadFrom(const char* baseDir);
// What the last search refused, one "<file>: <why>" line each, cut to at
// most cap bytes (a last line then says how many more the log holds); empty
// when nothing was refused.
std::string Port_RomRefusals(size_t cap);
// The big-endian word at a byte offset of the image; 0 unless all four bytes lie inside.
u32 Port_RomRead32(u32 offset);

// Writes the SHA-1 of n bytes as 40 lower-case hex digits and a terminating 0.
void Port_RomSha1Hex(const u8* bytes, size_t n, char out[41]);
