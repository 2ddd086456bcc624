// The renderer's texture records: the cache of decoded textures keyed by
// their source in game memory, the sky bookkeeping that pads sky pieces from
// their neighbours, and the decoder the cache calls. Held in g_gfx.tex, so a
// state reset empties all of it.
#pragma once
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "port/game/hooks.h"
#include "types.h"

struct LoadedVertex;
struct ColorCombiner;
enum FlushReason : u8;

struct TextureCacheKey {
    const u8* addr;  // host address of the source bytes
    u32 palette_sum;
    u32 size_bytes;
    u32 line_size_bytes;
    u8 fmt, siz;
    bool operator==(const TextureCacheKey&) const = default;
};

struct TextureCacheKeyHash {
    size_t operator()(const TextureCacheKey& k) const {
        uintptr_t a = reinterpret_cast<uintptr_t>(k.addr);
        return size_t(a ^ (uintptr_t(k.size_bytes) << 3) ^ (a >> 5) ^ k.palette_sum ^ (u32(k.fmt) << 8 | k.siz));
    }
};

struct TextureCacheValue {
    u32 texture_id;
    u32 width, height;  // decoded texels
    u32 checksum;
};

// Decoded texels of a texture that may be a sky piece (4 bytes each).
struct SkyTexels {
    u32 w, h;
    std::vector<u8> rgba;
};

// One corner of a sky texture where a vertex was seen: 0 at (0, 0), 1 at
// (w, 0), 2 at (0, h), 3 at (w, h); position in object space.
struct SkyCorner {
    u32 tex;
    u8 corner;
    float x, y, z;
};

// The padded copy of a sky texture and the neighbours it was built from
// (left, right, top, bottom; -1 none).
struct SkyPad {
    u32 id;
    s64 nb[4];
};

// An object-space position compared bit for bit.
struct SkyPos {
    u32 x, y, z;
    bool operator==(const SkyPos&) const = default;
};
struct SkyPosHash {
    size_t operator()(const SkyPos& p) const {
        return size_t(p.x * 0x9E3779B1u ^ p.y * 0x85EBCA77u ^ p.z * 0xC2B2AE3Du);
    }
};

enum { kMaxSkyCorners = 4096, kMaxTexDumps = 200 };
enum : size_t { kTexUploadBytes = 16777216 };

// What decoding needs besides the source bytes.
struct TexDecodeParams {
    const u8* addr;
    u32 size_bytes, line_size_bytes, stride;
    u8 fmt, siz;     // siz as loaded; fmt after the CI substitution
    u8 palette;      // 4-bit tile palette number
    bool tlut_ia;    // palette entries are IA 8-8
    const u16* tlut; // 256 palette entries
};

struct GfxTexState {
    std::unordered_map<TextureCacheKey, TextureCacheValue, TextureCacheKeyHash> cache;
    std::unordered_map<u32, SkyTexels> sky_texels;
    std::vector<SkyCorner> sky_corners;
    // Indices into sky_corners by position and by texture, so neighbours are
    // found without walking the list; rebuilt when entries are removed.
    std::unordered_map<SkyPos, std::vector<u32>, SkyPosHash> sky_at;
    std::unordered_map<u32, std::vector<u32>> sky_of;
    std::unordered_map<u32, SkyPad> sky_pads;
    bool sky_pad_on;
    u32 sky_pad_orig;
    // Warnings given once per run.
    bool oob_reported, oversize_reported, dump_failed_reported;
    u32 dumps;  // textures written by GMOR_TEXDUMP
    // Whether the game draws the 3D world (the primitive depth and the sky
    // apply only then); tests replace it.
    int (*draws_world)(void) = Port_GameDrawsWorld;
    // Counters for the benchmark and the statistics: decodes and cache hits.
    u64 decodes, hits;
};

// Decodes a texture into out (RGBA8, rows top first, no gaps) and gives its
// size. Never writes more than kTexUploadBytes (rows that do not fit are cut:
// *cut); source bytes that lie outside readable memory decode as transparent
// black (*unreadable). The caller warns once for each.
void gfx_decode_texture(const TexDecodeParams& p, u8* out, u32* width, u32* height, bool* cut, bool* unreadable);
// The edge fill of see-through texels from their known neighbours, in place.
void gfx_edge_fill_texels(u8* rgba, u32 w, u32 h);

// The size that normalises the texture coordinates of unit i.
void texture_size(int i, float* w, float* h);
// A vertex's texel coordinates on unit i (tile shifts applied when shift),
// relative to the tile origin.
void gfx_tex_coords(const LoadedVertex* v, int unit, bool shift, float* s, float* t);
// Floats one vertex takes in the batch for this combiner and these outputs.
int gfx_vertex_floats(const ColorCombiner* comb, bool use_alpha, bool use_fog);
// Sends the batch first when `floats` more would not fit in it.
void gfx_make_room(size_t floats, FlushReason why);
// The seamless sky around one triangle at the primitive depth: begin records
// the corners and may bind a padded texture (tex_w, tex_h grow by 2); end
// binds the unpadded texture again.
void gfx_sky_begin(const LoadedVertex* const v[3], const ColorCombiner* comb, float* tex_w, float* tex_h,
                   bool linear);
void gfx_sky_end(bool linear);
// Sky bookkeeping at each texture upload (the id's entries are dropped; a
// candidate sky piece's texels are kept).
void gfx_sky_on_upload(u32 id, const u8* rgba, u32 w, u32 h);
// Deletes every padded sky texture (their ids appended to deleted) and
// empties the sky maps.
void gfx_sky_clear(std::vector<u32>* deleted);

// Called whenever the renderer has deleted textures (a cache clear: all of
// them; a rewritten sky piece: the padded copies built from it), with their
// ids: whatever still names one (a recorded frame waiting to be replayed)
// must drop it. Null when nothing needs telling.
extern void (*gfx_on_textures_deleted)(const u32* ids, size_t n);

// Called for every vertex written into the batch while a frame is being
// recorded for interpolation, with the primitive depth in use (NaN none).
extern void (*gfx_record_vertex)(const LoadedVertex* v, float zprim);
