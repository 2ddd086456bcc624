// The DEFLATE decoder (RFC 1951): deflated archive members are decoded from
// the ROM archive stream (or from memory) through a 32 KB window into the
// caller's buffer, whose bytes are then marked as console-order game data.
// One decode at a time: the decoder keeps its state in fixed globals.
#pragma once
#include <cstddef>
#include "game_addr.h"
#include "gptr.h"
#include "types.h"

struct RomFile;

// Decodes csize compressed bytes read from the stream's current position into
// dst, which must receive exactly size bytes. 0 on success, -1 on any fault:
// bad or truncated data, output longer or shorter than size, compressed bytes
// left over.
s32 Decompress_Stream(RomFile* file, s32 csize, void* dst, s32 size);
// The same with the compressed bytes in memory.
s32 Decompress_ToBuffer(const void* src, s32 srcLen, void* dst, s32 size);

namespace game {

// One decoding-table entry. e: extra bits of a length or distance base (0-13),
// 16 a literal, 15 end of block, 99 an invalid code, 17-31 a link to a
// sub-table indexed by e - 16 further bits. b: bits of this code at its level.
// v: base value or literal, or the sub-table's address.
struct huft {
    u8 e;
    u8 b;
    u16 pad;
    u32 v;

    const huft* sub() const { return reinterpret_cast<const huft*>(uintptr_t(v)); }
};
static_assert(sizeof(huft) == 8);

enum : u8 { kHuftEob = 15, kHuftLit = 16, kHuftBad = 99 };
enum : u32 { kInflateWindow = 32768, kInflateInChunk = 16384 };

// The decoder's fixed state (N64 0x800BCA10).
struct InflateState {
    u32 wp;                 // window position
    u32 bb;                 // bit buffer (low bits kept between blocks)
    u32 bk;                 // bits in the bit buffer
    GamePtr<huft> fixedTl;  // cached fixed literal/length table
    GamePtr<huft> fixedTd;  // cached fixed distance table
    s32 fixedBl;            // their first-level bits
    s32 fixedBd;
    u32 hufts;              // table entries made for the current block
    GamePtr<u8> window;     // 32 KB
    GamePtr<RomFile> file;  // null for memory input
    u32 inRead;             // compressed bytes read from the file so far
    u32 inSize;             // compressed size
    GamePtr<u8> inBuf;
    u32 inPos;
    u32 inFill;
    GamePtr<u8> out;
    u32 outCount;
    u32 outCap;
};
static_assert(sizeof(InflateState) == 0x48 && offsetof(InflateState, window) == 0x20 &&
              offsetof(InflateState, outCap) == 0x44);

GMOR_DECLARE_GLOBAL(InflateState, gInflateState);
GMOR_DECLARE_GLOBAL(s32, gInflateError);

// Decodes the whole stream: 0, 1 (bad or truncated data), 2 (block type 3),
// or a table error (2 over-subscribed, 3 out of memory).
s32 inflate(void);
// Builds a decoding table for n code lengths b; codes below s are literals
// (256 the end of block), the others take base d and extra bits e (null: no
// such codes). *m: requested first-level bits in, bits used out. Returns 0,
// 1 (incomplete set with a code longer than 1 bit), 2 (over-subscribed) or
// 3 (out of memory).
s32 huft_build(const u8* b, u32 n, u32 s, const u16* d, const u8* e, u32 nde, huft** t, s32* m);
void huft_free(huft* t);
// Frees the cached fixed tables.
void inflate_free(void);
// Appends n window bytes to the output, or drops them and sets the error
// flag when they would pass the expected size.
void Inflate_FlushWindow(const u8* src, u32 n);

}  // namespace game
