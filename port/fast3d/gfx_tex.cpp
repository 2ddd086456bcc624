// Texture loading and the texture cache. No TMEM bytes are kept: each TMEM
// address remembers which game-memory bytes were loaded there, and a draw
// decodes those bytes when the cache has no texture for them or their
// checksum changed (the game animates textures by rewriting them in place).
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "port/fast3d/gfx_read.h"
#include "port/fast3d/gfx_state.h"
#include "port/src/log.h"

// Turns the display list's tile and load commands into bound, decoded textures. The load and tile
// commands only record state in rdp and mark both units changed. The real work waits for
// gfx_prepare_textures, which resolves the units a combiner uses into a cache key and then
// rebinds, redecodes or creates a texture. Queued triangles are flushed before a texture or
// sampler changes, so they still draw with the state they were queued under.
void (*gfx_on_textures_deleted)(const u32* ids, size_t n) = nullptr;

namespace {

enum : u8 { kFmtCi = 2 };

void markChanged() { rdp.textures_changed[0] = rdp.textures_changed[1] = true; }

// A texture tile's unit under the current microcode and cycle type.
int tileOf(int unit) {
    // Cycle type 2 is copy mode. There and under s2dex, units 0 and 1 use tiles 0 and 1; otherwise
    // unit 1 takes the tile after texture_tile, wrapping from 7 to 0.
    bool copy = ((rdp.other_mode_h >> 20) & 3) == 2;
    return g_gfx.s2dex || copy ? unit : (rsp.texture_tile + unit) & 7;
}

// Log2 of the bytes per texel. 4-bit texels give 0 just like 8-bit ones, so gfx_dp_load_tile
// handles them separately.
u32 shiftOf(u8 siz) { return siz == 2 ? 1 : siz == 3 ? 2 : 0; }

u32 checksum(const u8* p, u32 n) {
    u32 h = 0x811C9DC5u;
    u32 i = 0;
    for (; i + 4 <= n; i += 4) {
        u32 w;
        memcpy(&w, p + i, 4);
        h = (h ^ w) * 0x01000193u;
        // The multiply carries changes only upwards; this folds the high bits back into the low
        // ones.
        h ^= h >> 15;
    }
    for (; i < n; i++) h = (h ^ p[i]) * 0x01000193u;
    return h;
}

// The source bytes that can be read, so a load that runs off the image
// checksums only what exists.
u32 readableSize(const u8* p, u32 n) {
    if (gfx_readable(p, n)) return n;
    u32 lo = 0, hi = n;
    // Binary search that keeps lo readable and hi unreadable, which works because a longer span is
    // never more readable than a shorter one.
    while (hi - lo > 1) {
        u32 mid = lo + (hi - lo) / 2;
        if (gfx_readable(p, mid)) lo = mid;
        else hi = mid;
    }
    return lo;
}

void invalidateSampler(int unit) {
    // Tile clamp modes have two bits, so 0xFF matches none of them and prepareUnit sends the
    // sampler parameters again.
    g_gfx.rendering_state.cms[unit] = g_gfx.rendering_state.cmt[unit] = 0xFF;
}

void bind(int unit, u32 id, u32 w, u32 h) {
    gfx_set_flush_reason(FLUSH_TEXTURE);
    gfx_flush();
    invalidateSampler(unit);
    gfx_rapi->select_texture(unit, id, false);
    RenderingState& rs = g_gfx.rendering_state;
    rs.textures[unit] = id;
    rs.bound_w[unit] = w;
    rs.bound_h[unit] = h;
}

void dumpTexture(const u8* rgba, u32 w, u32 h, u8 fmt, u8 siz) {
    GfxTexState& t = g_gfx.tex;
    const GfxEnv& env = gfx_env();
    if (!env.texdump || t.dumps >= kMaxTexDumps) return;
    if (env.dldump >= 0 && !g_gfx.dl_dumping) return;
    char name[64];
    snprintf(name, sizeof name, "tex_%03u_%ux%u_f%us%u.bmp", t.dumps, w, h, unsigned(fmt), unsigned(siz));
    // Counted before the write is tried, so failed dumps also use up the limit.
    t.dumps++;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<u8*>(rgba), int(w), int(h), 32, int(w * 4),
                                                        SDL_PIXELFORMAT_RGBA32);
    int rc = s ? SDL_SaveBMP(s, name) : -1;
    if (s) SDL_FreeSurface(s);
    if (rc != 0 && !t.dump_failed_reported) {
        t.dump_failed_reported = true;
        Port_Log("gfx: texture dump %s could not be written: %s", name, SDL_GetError());
    }
}

// Decodes the key's source into the upload buffer and sends it to the
// texture bound to the unit.
void decodeAndUpload(int unit, const TextureCacheKey& key, u32 stride, const TextureTile& tile, u32 id,
                     TextureCacheValue* v) {
    TexDecodeParams p{key.addr, key.size_bytes, key.line_size_bytes, stride, key.fmt, key.siz, tile.palette,
                      (rdp.other_mode_h & 0xC000) == 0xC000, rdp.palette};
    u8* buf = g_gfx.tex_upload_buffer.data();
    // The buffer is allocated on first use, and its pointer must be fetched again afterwards.
    if (g_gfx.tex_upload_buffer.size() < kTexUploadBytes) {
        g_gfx.tex_upload_buffer.allocate(kTexUploadBytes);
        buf = g_gfx.tex_upload_buffer.data();
    }
    u32 w, h;
    bool cut, unreadable;
    gfx_decode_texture(p, buf, &w, &h, &cut, &unreadable);
    GfxTexState& t = g_gfx.tex;
    t.decodes++;
    if (cut && !t.oversize_reported) {
        t.oversize_reported = true;
        Port_Log("gfx: a texture at %p is larger than the decode buffer; cut to %ux%u", (const void*)key.addr, w,
                 h);
    }
    if (unreadable && !t.oob_reported) {
        t.oob_reported = true;
        Port_Log("gfx: a texture at %p runs past the end of the memory image; the rest is transparent",
                 (const void*)key.addr);
    }
    // Filled before the upload so that the sky copy and the dump get the same texels as the
    // renderer.
    if (gfx_edge_fill) gfx_edge_fill_texels(buf, w, h);
    // No id is passed: the texels go to the selected texture, so bind must have run first.
    gfx_rapi->upload_texture(buf, w, h);
    gfx_sky_on_upload(id, buf, w, h);
    dumpTexture(buf, w, h, key.fmt, key.siz);
    v->texture_id = id;
    v->width = w;
    v->height = h;
    RenderingState& rs = g_gfx.rendering_state;
    // bind was given the old size, or zeros for a new texture; the decoded size replaces it.
    rs.bound_w[unit] = w;
    rs.bound_h[unit] = h;
}

void prepareUnit(int unit) {
    int ti = tileOf(unit);
    const TextureTile& tile = rdp.texture_tile[ti];
    if (rdp.textures_changed[unit]) {
        // Looked up by TMEM address, not tile number, so a tile can draw what was loaded through
        // another one.
        const LoadedTexture& lt = rdp.loaded_texture[tile.tmem & 0x1FF];
        RenderingState& rs = g_gfx.rendering_state;
        if (!lt.addr || !lt.size_bytes || !tile.line_size_bytes) {
            bind(unit, 0, 0, 0);
        } else {
            // A block load records no stride; its rows then follow each other at the tile's line
            // length.
            u32 stride = lt.full_line_size_bytes ? lt.full_line_size_bytes : tile.line_size_bytes;
            // Tile lines are multiples of 8 bytes, so a load may be narrower: 10 texels of 16 bits
            // load 20 bytes under a 24-byte tile line, and using 20 keeps the padding out of the
            // texture.
            u32 line = lt.line_size_bytes && lt.line_size_bytes <= tile.line_size_bytes ? lt.line_size_bytes
                                                                                          : tile.line_size_bytes;
            if (tile.siz == 3) {
                // The decoder doubles the stride of 32-bit textures, so half is passed: a 32-texel
                // row is 128 bytes, given as 64, which is also its tile line.
                stride = lt.full_line_size_bytes >= 2 ? lt.full_line_size_bytes / 2 : tile.line_size_bytes;
                line = tile.line_size_bytes;
            }
            u8 fmt = tile.fmt;
            u32 psum = 0;
            u32 tlut = rdp.other_mode_h & 0xC000;
            if (fmt == kFmtCi || (tile.siz <= 1 && tlut != 0)) {
                // The palette mode is mixed in because the same entries decode differently as IA
                // and RGBA. 4-bit textures also add their palette number, since each number
                // selects another 16 entries.
                psum = tlut ^ rdp.palette_sum;
                if (tile.siz == 0) psum += u32(tile.palette) * 0x9E3779B9u;
                fmt = kFmtCi;
            }
            TextureCacheKey key{lt.addr, psum, lt.size_bytes, line, fmt, tile.siz};
            u32 sum = checksum(lt.addr, readableSize(lt.addr, lt.size_bytes));
            auto it = g_gfx.tex.cache.find(key);
            if (it != g_gfx.tex.cache.end() && it->second.checksum == sum) {
                TextureCacheValue& v = it->second;
                // A texture that is already bound at this size needs no flush, so the batch keeps
                // growing.
                if (rs.textures[unit] != v.texture_id || rs.bound_w[unit] != v.width ||
                    rs.bound_h[unit] != v.height)
                    bind(unit, v.texture_id, v.width, v.height);
                g_gfx.tex.hits++;
            } else if (it != g_gfx.tex.cache.end()) {
                TextureCacheValue& v = it->second;
                // The texture id is reused, so bind must flush the triangles waiting on the old
                // texels before they are overwritten.
                bind(unit, v.texture_id, v.width, v.height);
                decodeAndUpload(unit, key, stride, tile, v.texture_id, &v);
                v.checksum = sum;
            } else {
                gfx_set_flush_reason(FLUSH_TEXTURE);
                gfx_flush();
                u32 id = gfx_rapi->new_texture();
                bind(unit, id, 0, 0);
                TextureCacheValue v{id, 0, 0, sum};
                decodeAndUpload(unit, key, stride, tile, id, &v);
                g_gfx.tex.cache.emplace(key, v);
            }
        }
        // Cleared only here, so a unit the combiner skips stays marked until a draw uses it.
        rdp.textures_changed[unit] = false;
    }
    bool linear = ((rdp.other_mode_h >> 12) & 3) != 0 && ((rdp.other_mode_h >> 20) & 3) != 2 && !g_gfx.rect_unscaled;
    RenderingState& rs = g_gfx.rendering_state;
    if (linear != rs.linear[unit] || tile.cms != rs.cms[unit] || tile.cmt != rs.cmt[unit]) {
        gfx_set_flush_reason(FLUSH_SAMPLER);
        gfx_flush();
        gfx_rapi->set_sampler_parameters(unit, linear, tile.cms, tile.cmt);
        rs.linear[unit] = linear;
        rs.cms[unit] = tile.cms;
        rs.cmt[unit] = tile.cmt;
    }
}

}  // namespace

void gfx_dp_set_tile(u32 w0, u32 w1) {
    TextureTile& t = rdp.texture_tile[(w1 >> 24) & 7];
    t.fmt = (w0 >> 21) & 7;
    t.siz = (w0 >> 19) & 3;
    // The field counts 64-bit words: 8 means 64 bytes.
    t.line_size_bytes = ((w0 >> 9) & 0x1FF) * 8;
    t.tmem = w0 & 0x1FF;
    t.palette = (w1 >> 20) & 0xF;
    t.cmt = (w1 >> 18) & 3;
    t.shiftt = (w1 >> 10) & 0xF;
    t.cms = (w1 >> 8) & 3;
    t.shifts = w1 & 0xF;
    // Without a mask the hardware cannot wrap: repeat becomes clamp.
    if (((w1 >> 14) & 0xF) == 0 && t.cmt == 0) t.cmt = 2;
    if (((w1 >> 4) & 0xF) == 0 && t.cms == 0) t.cms = 2;
    // Either unit may resolve to this tile, so both are marked.
    markChanged();
}

void gfx_dp_load_block(u32 w0, u32 w1) {
    (void)w0;
    const TextureTile& t = rdp.texture_tile[(w1 >> 24) & 7];
    u32 lrs = (w1 >> 12) & 0xFFF;
    // lrs is the last texel's index: 1023 at 16 bits gives 1024 << 1 = 2048 bytes. The zero stride
    // and line make prepareUnit use the tile's line length.
    rdp.loaded_texture[t.tmem & 0x1FF] = {rdp.texture_to_load.addr, (lrs + 1) << shiftOf(rdp.texture_to_load.siz), 0,
                                          0};
    markChanged();
}

void gfx_dp_load_tile(u32 w0, u32 w1) {
    const TextureTile& t = rdp.texture_tile[(w1 >> 24) & 7];
    u32 uls = (w0 >> 12) & 0xFFF, ult = w0 & 0xFFF, lrs = (w1 >> 12) & 0xFFF, lrt = w1 & 0xFFF;
    // Coordinates are in quarter texels and inclusive: ult 0 and lrt 124 give 32 rows. Reversed
    // bounds count as one.
    u32 rows = lrt >= ult ? (lrt - ult) / 4 + 1 : 1;
    u32 firstRow = ult / 4, firstCol = uls / 4;
    u32 texels = lrs >= uls ? (lrs - uls) / 4 + 1 : 1;
    u32 width = rdp.texture_to_load.width;
    u32 line, stride, start;
    if (rdp.texture_to_load.siz == 0) {
        // Two texels share a byte, so quarter texels are divided by 8: a span of 60 is 16 texels,
        // or 8 bytes.
        line = (lrs >= uls ? (lrs - uls) >> 3 : 0) + 1;
        stride = (width + 1) / 2;
        start = firstRow * stride + (uls >> 3);
    } else {
        u32 shift = shiftOf(rdp.texture_to_load.siz);
        line = texels << shift;
        stride = width << shift;
        start = firstRow * stride + (firstCol << shift);
    }
    const u8* addr = rdp.texture_to_load.addr ? rdp.texture_to_load.addr + start : nullptr;
    // The size leaves out the gaps between rows, because the decoder divides it by the line length
    // to get the height.
    rdp.loaded_texture[t.tmem & 0x1FF] = {addr, rows * line, stride, line};
    markChanged();
}

void gfx_dp_load_tlut(u8 tile, u32 high_index) {
    const u8* src = rdp.texture_to_load.addr;
    if (!src) return;
    // Palettes start at TMEM word 256 with one entry per word, so tmem 272 starts at entry 16.
    u32 first = (rdp.texture_tile[tile & 7].tmem > 256 ? rdp.texture_tile[tile & 7].tmem : 256) - 256;
    u32 last = first + high_index;
    if (last > 255) last = 255;
    for (u32 i = first; i <= last; i++, src += 2) {
        // Entries past the readable bytes keep their earlier values.
        if (!gfx_readable(src, 2)) break;
        rdp.palette[i] = rd16(src);
    }
    u32 h = 0x811C9DC5u;
    // Hashes all 256 entries, so a change to one of them gives every paletted texture a new key.
    for (u16 e : rdp.palette) h = (h ^ e) * 0x01000193u;
    rdp.palette_sum = h;
    markChanged();
}

void gfx_prepare_textures(ColorCombiner* comb) {
    for (int i = 0; i < 2; i++)
        if (comb->used_textures[i]) prepareUnit(i);
}

void gfx_texture_cache_clear(void) {
    // Queued triangles may still use the textures deleted below.
    gfx_flush();
    std::vector<u32> deleted;
    for (auto& [key, v] : g_gfx.tex.cache) {
        gfx_rapi->delete_texture(v.texture_id);
        deleted.push_back(v.texture_id);
    }
    g_gfx.tex.cache.clear();
    // Appends the ids of the padded sky copies, so the callback hears of those too.
    gfx_sky_clear(&deleted);
    RenderingState& rs = g_gfx.rendering_state;
    for (int i = 0; i < 2; i++) {
        // Forgets the bound ids, so prepareUnit cannot take a deleted texture for one still bound.
        rs.textures[i] = 0xFFFFFFFFu;
        rs.bound_w[i] = rs.bound_h[i] = 0;
    }
    markChanged();
    // The id array is local and lasts only for this call.
    if (gfx_on_textures_deleted) gfx_on_textures_deleted(deleted.data(), deleted.size());
}
