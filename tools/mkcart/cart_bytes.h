// Records of a synthetic cart written field by field in the console's byte
// order: the one writer the cart builder's records go through (the track's
// collision mesh and the track's other records, the car stats, models, UI
// files, sound tables). A writer appends fields to its bytes, or writes them
// at offsets from its base inside bytes already there.
#pragma once
#include <cstring>
#include <vector>

#include "types.h"

typedef std::vector<u8> CartBytes;

struct CartWriter {
    CartBytes& bytes;
    u32 base = 0;
    // False writes the host's order instead (the fuzz target reads a mesh
    // laid out as the game's records are once converted).
    bool consoleOrder = true;

    void u8at(u32 at, u8 v) { bytes[base + at] = v; }
    void u16at(u32 at, u16 v) { put(at, v, 2); }
    void u32at(u32 at, u32 v) { put(at, v, 4); }
    void f32at(u32 at, f32 v) { put(at, bits(v), 4); }
    void vecAt(u32 at, f32 x, f32 y, f32 z) { f32at(at, x), f32at(at + 4, y), f32at(at + 8, z); }

    // Appended at the end of the bytes.
    void add8(u8 v) { bytes.push_back(v); }
    void add16(u16 v) { grow(2), put(u32(bytes.size()) - base - 2, v, 2); }
    void add32(u32 v) { grow(4), put(u32(bytes.size()) - base - 4, v, 4); }
    void addF32(f32 v) { add32(bits(v)); }
    void zeros(u32 n) { bytes.insert(bytes.end(), n, 0); }

    static u32 bits(f32 v) {
        u32 u;
        std::memcpy(&u, &v, 4);
        return u;
    }

private:
    void grow(u32 n) { bytes.insert(bytes.end(), n, 0); }
    // n bytes of v, most significant first in the console's order.
    void put(u32 at, u32 v, u32 n) {
        for (u32 i = 0; i < n; i++) bytes[base + at + (consoleOrder ? i : n - 1 - i)] = u8(v >> (8 * (n - 1 - i)));
    }
};

// A record built from empty, field after field, through the writer.
struct CartRecord : CartBytes {
    void add8(u8 v) { push_back(v); }
    void add16(u16 v) { CartWriter{*this}.add16(v); }
    void add32(u32 v) { CartWriter{*this}.add32(v); }
    void addF32(f32 v) { CartWriter{*this}.addF32(v); }
    void zeros(u32 n) { insert(end(), n, 0); }
};

// Fields of the formats that are little-endian on every machine (the ZIP
// archive's records), written least significant byte first and read back.
inline void Cart_AddLe16(CartBytes& b, u32 v) { b.push_back(u8(v)), b.push_back(u8(v >> 8)); }
inline void Cart_AddLe32(CartBytes& b, u32 v) { Cart_AddLe16(b, v & 0xFFFF), Cart_AddLe16(b, v >> 16); }
inline u32 Cart_Le16(const u8* p) { return u32(p[0]) | u32(p[1]) << 8; }
inline u32 Cart_Le32(const u8* p) { return Cart_Le16(p) | Cart_Le16(p + 2) << 16; }
