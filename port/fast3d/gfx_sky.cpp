// The seamless sky. The game draws the sky as clamped textured pieces at the
// primitive depth; bilinear filtering of a clamped edge shows a seam between
// pieces. Each piece's corners are remembered by object-space position, so
// pieces that share an edge find each other, and a piece with neighbours is
// drawn from a copy padded with a one-texel border of their texels.
#include <cmath>
#include <cstring>

#include "port/fast3d/gfx_state.h"

namespace {

// These values index kMine, kTheirs and the nb arrays. Corners are numbered with bit 0 for right
// and bit 1 for bottom: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
enum { kLeft, kRight, kTop, kBottom };
// For direction d: the two corners of my edge and of the neighbour's matching edge.
const u8 kMine[4][2] = {{0, 2}, {1, 3}, {0, 1}, {2, 3}};
// Entry d pairs with kMine[d] in order: for kLeft my corners 0 and 2 lie on the neighbour's 1 and
// 3.
const u8 kTheirs[4][2] = {{1, 3}, {0, 2}, {2, 3}, {0, 1}};

// Copies the bits without rounding, so only exactly equal positions are meant to meet.
SkyPos posOf(const SkyCorner& c) {
    SkyPos p;
    memcpy(&p.x, &c.x, 4);
    memcpy(&p.y, &c.y, 4);
    memcpy(&p.z, &c.z, 4);
    return p;
}

// Both maps store positions in sky_corners, so removing an element makes them stale and calls for
// reindex().
void index(u32 i) {
    GfxTexState& t = g_gfx.tex;
    const SkyCorner& c = t.sky_corners[i];
    t.sky_at[posOf(c)].push_back(i);
    t.sky_of[c.tex].push_back(i);
}

void reindex() {
    GfxTexState& t = g_gfx.tex;
    t.sky_at.clear();
    t.sky_of.clear();
    for (u32 i = 0; i < t.sky_corners.size(); i++) index(i);
}

const std::vector<u32>& cornersAt(const SkyPos& p) {
    // A static empty list lets the function return a reference when nothing is found.
    static const std::vector<u32> kNone;
    auto it = g_gfx.tex.sky_at.find(p);
    return it == g_gfx.tex.sky_at.end() ? kNone : it->second;
}

bool hasCornerAt(u32 tex, u8 corner, const SkyPos& at) {
    for (u32 i : cornersAt(at)) {
        const SkyCorner& e = g_gfx.tex.sky_corners[i];
        if (e.tex == tex && e.corner == corner) return true;
    }
    return false;
}

// The same piece comes back frame after frame, so a corner already known is skipped; at
// kMaxSkyCorners new ones are dropped.
void addCorner(u32 tex, u8 corner, const LoadedVertex* v) {
    std::vector<SkyCorner>& list = g_gfx.tex.sky_corners;
    SkyCorner c{tex, corner, v->ox, v->oy, v->oz};
    if (hasCornerAt(tex, corner, posOf(c)) || list.size() >= kMaxSkyCorners) return;
    list.push_back(c);
    index(u32(list.size() - 1));
}

// The neighbour of `me` in direction d: a texture of the same size whose
// matching edge lies exactly on mine; -1 for none or for two different ones.
s64 neighbour(u32 me, const SkyTexels& mine, int d) {
    const GfxTexState& t = g_gfx.tex;
    auto own = t.sky_of.find(me);
    if (own == t.sky_of.end()) return -1;
    s64 found = -1;
    // A texture may have been seen in several places, so each pairing of its two edge corners is
    // tried.
    for (u32 ia : own->second) {
        const SkyCorner& a = t.sky_corners[ia];
        if (a.corner != kMine[d][0]) continue;
        for (u32 ib : own->second) {
            const SkyCorner& b = t.sky_corners[ib];
            if (b.corner != kMine[d][1]) continue;
            SkyPos bp = posOf(b);
            for (u32 ic : cornersAt(posOf(a))) {
                const SkyCorner& c = t.sky_corners[ic];
                // A candidate found before is skipped here, so meeting it again at another place
                // does not count as a second neighbour.
                if (c.tex == me || c.corner != kTheirs[d][0] || s64(c.tex) == found) continue;
                // Sharing one corner is not enough: the other end of the edge must coincide too.
                if (!hasCornerAt(c.tex, kTheirs[d][1], bp)) continue;
                auto it = t.sky_texels.find(c.tex);
                if (it == t.sky_texels.end() || it->second.w != mine.w || it->second.h != mine.h) continue;
                // Two different textures on the same edge leave no single right border.
                if (found >= 0) return -1;
                found = s64(c.tex);
            }
        }
    }
    return found;
}

const u8* texel(const SkyTexels& s, u32 x, u32 y) { return s.rgba.data() + (size_t(y) * s.w + x) * 4; }

// Builds the image with a border of one texel, so 64 by 32 becomes 66 by 34. Each side takes the
// facing edge of its neighbour, or repeats its own edge where there is none, which looks like
// plain clamping. neighbour() accepts only equal sizes, which keeps the reads in range.
std::vector<u8> padded(const SkyTexels& me, const s64 nb[4]) {
    const GfxTexState& t = g_gfx.tex;
    auto other = [&](int d) -> const SkyTexels* {
        if (nb[d] < 0) return nullptr;
        auto it = t.sky_texels.find(u32(nb[d]));
        return it == t.sky_texels.end() ? nullptr : &it->second;
    };
    u32 w = me.w, h = me.h, pw = w + 2;
    std::vector<u8> img(size_t(pw) * (h + 2) * 4);
    auto at = [&](u32 x, u32 y) { return img.data() + (size_t(y) * pw + x) * 4; };
    const SkyTexels *l = other(kLeft), *r = other(kRight), *tp = other(kTop), *bt = other(kBottom);
    for (u32 y = 0; y < h; y++) {
        memcpy(at(1, y + 1), texel(me, 0, y), size_t(w) * 4);
        memcpy(at(0, y + 1), l ? texel(*l, w - 1, y) : texel(me, 0, y), 4);
        memcpy(at(w + 1, y + 1), r ? texel(*r, 0, y) : texel(me, w - 1, y), 4);
    }
    for (u32 x = 0; x < w; x++) {
        memcpy(at(x + 1, 0), tp ? texel(*tp, x, h - 1) : texel(me, x, 0), 4);
        memcpy(at(x + 1, h + 1), bt ? texel(*bt, x, 0) : texel(me, x, h - 1), 4);
    }
    // The four corner texels copy the one beside them in the top and bottom rows, so those rows
    // must be filled first.
    for (u32 y : {0u, h + 1}) {
        memcpy(at(0, y), at(1, y), 4);
        memcpy(at(w + 1, y), at(w, y), 4);
    }
    return img;
}

}  // namespace

// Records the triangle's texture corners, then swaps in the padded copy if a neighbour is known.
// When it does, tex_w[0] and tex_h[0] are enlarged, sky_pad_on is set and gfx_sky_end must restore
// the binding. The early returns leave the bound texture alone.
void gfx_sky_begin(const LoadedVertex* const v[3], const ColorCombiner* comb, float* tex_w, float* tex_h,
                   bool linear) {
    GfxTexState& t = g_gfx.tex;
    if (!comb->used_textures[0] || comb->used_textures[1]) return;
    RenderingState& rs = g_gfx.rendering_state;
    u32 me = rs.textures[0];
    auto mine = t.sky_texels.find(me);
    if (mine == t.sky_texels.end()) return;
    const SkyTexels& st = mine->second;
    // Corner tests and padding assume that the tile covers the whole decoded texture.
    if (float(st.w) != tex_w[0] || float(st.h) != tex_h[0]) return;

    for (int i = 0; i < 3; i++) {
        float s, tt;
        gfx_tex_coords(v[i], 0, true, &s, &tt);
        bool s0 = std::fabs(s) < 0.01f, s1 = std::fabs(s - st.w) < 0.01f;
        bool t0 = std::fabs(tt) < 0.01f, t1 = std::fabs(tt - st.h) < 0.01f;
        // A vertex counts only if it lies on a corner of the texture. In a 64 by 32 texture, s =
        // 64 and t = 0 give corner 1. This comes before the switch and clamp tests, so corners are
        // learned even when no pad is drawn.
        if ((s0 || s1) && (t0 || t1)) addCorner(me, u8((s1 ? 1 : 0) | (t1 ? 2 : 0)), v[i]);
    }
    const TextureTile& tile = rdp.texture_tile[g_gfx.s2dex ? 0 : rsp.texture_tile & 7];
    // 2 is the N64 clamp mode, and both directions must use it.
    if (!gfx_seamless_sky || tile.cms != 2 || tile.cmt != 2) return;

    s64 nb[4];
    bool any = false;
    for (int d = 0; d < 4; d++) any |= (nb[d] = neighbour(me, st, d)) >= 0;
    if (!any) return;

    u32 id;
    auto pad = t.sky_pads.find(me);
    // The pad is reused while its four neighbours stay the same; a newly found one rebuilds it
    // under the same texture id.
    if (pad != t.sky_pads.end() && memcmp(pad->second.nb, nb, sizeof nb) == 0) {
        id = pad->second.id;
    } else {
        std::vector<u8> img = padded(st, nb);
        gfx_set_flush_reason(FLUSH_SKY);
        // Batched triangles may still use this texture, so they go out before its contents change.
        gfx_flush();
        id = pad != t.sky_pads.end() ? pad->second.id : gfx_rapi->new_texture();
        gfx_rapi->select_texture(0, id, false);
        gfx_rapi->upload_texture(img.data(), st.w + 2, st.h + 2);
        SkyPad& p = t.sky_pads[me];
        p.id = id;
        memcpy(p.nb, nb, sizeof nb);
        rs.textures[0] = 0xFFFFFFFFu;
    }
    gfx_set_flush_reason(FLUSH_SKY);
    // Triangles batched with the previous texture must be drawn before the pad is bound.
    gfx_flush();
    gfx_rapi->select_texture(0, id, false);
    gfx_rapi->set_sampler_parameters(0, linear, 2, 2);
    t.sky_pad_on = true;
    // One border texel on each side: 64 becomes 66.
    tex_w[0] += 2.0f;
    tex_h[0] += 2.0f;
    t.sky_pad_orig = me;
    rs.textures[0] = id;
}

// Valid only after gfx_sky_begin has set sky_pad_on. The flush comes first, while the pad is still
// bound. The rendering state is then set to what the backend was just sent, so later comparisons
// against it stay true.
void gfx_sky_end(bool linear) {
    GfxTexState& t = g_gfx.tex;
    const TextureTile& tile = rdp.texture_tile[g_gfx.s2dex ? 0 : rsp.texture_tile & 7];
    gfx_set_flush_reason(FLUSH_SKY);
    gfx_flush();
    gfx_rapi->select_texture(0, t.sky_pad_orig, false);
    gfx_rapi->set_sampler_parameters(0, linear, tile.cms, tile.cmt);
    t.sky_pad_on = false;
    RenderingState& rs = g_gfx.rendering_state;
    rs.textures[0] = t.sky_pad_orig;
    rs.linear[0] = linear;
    rs.cms[0] = tile.cms;
    rs.cmt[0] = tile.cmt;
}

// New contents for id make everything remembered about it stale: its texels, its corners and each
// pad built for it or bordered by it. The texels are kept again only if the new texture qualifies.
void gfx_sky_on_upload(u32 id, const u8* rgba, u32 w, u32 h) {
    GfxTexState& t = g_gfx.tex;
    t.sky_texels.erase(id);
    if (t.sky_of.count(id)) {
        // Erasing shifts the later corners, so the position maps are rebuilt.
        std::erase_if(t.sky_corners, [id](const SkyCorner& c) { return c.tex == id; });
        reindex();
    }
    std::vector<u32> deleted;
    for (auto it = t.sky_pads.begin(); it != t.sky_pads.end();) {
        const SkyPad& p = it->second;
        bool refers = it->first == id;
        // A pad holds copies of its neighbours' edge texels, so a changed neighbour spoils it as
        // well.
        for (s64 n : p.nb) refers |= n == s64(id);
        if (refers) {
            gfx_rapi->delete_texture(p.id);
            deleted.push_back(p.id);
            it = t.sky_pads.erase(it);
        } else {
            ++it;
        }
    }
    if (!deleted.empty() && gfx_on_textures_deleted) gfx_on_textures_deleted(deleted.data(), deleted.size());
    // Bit 4 selects the primitive depth source, which marks sky candidates. The size limits bound
    // the memory that the copied texels take.
    if ((rdp.other_mode_l & 4) && t.draws_world() && !g_gfx.emitting_rect && w >= 2 && w <= 256 && h >= 2 &&
        h <= 256)
        t.sky_texels[id] = SkyTexels{w, h, std::vector<u8>(rgba, rgba + size_t(w) * h * 4)};
}

// Adds the pads' texture ids to the caller's list and does not call gfx_on_textures_deleted
// itself.
void gfx_sky_clear(std::vector<u32>* deleted) {
    GfxTexState& t = g_gfx.tex;
    for (auto& [orig, p] : t.sky_pads) {
        gfx_rapi->delete_texture(p.id);
        deleted->push_back(p.id);
    }
    t.sky_pads.clear();
    t.sky_texels.clear();
    t.sky_corners.clear();
    t.sky_at.clear();
    t.sky_of.clear();
}
