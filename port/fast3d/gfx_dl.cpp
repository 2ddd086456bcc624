// The display-list interpreter: walks one RSP graphics task's F3DEX2 or
// S2DEX2 list in game memory and keeps the emulated RSP and RDP state. Game
// memory is only read, and only through the shadow-aware readers; a command
// whose target does not resolve to readable memory is skipped.
#include <link.h>

#include <cstdio>
#include <cstring>

#include "port/fast3d/gfx_read.h"
#include "port/fast3d/gfx_state.h"
#include "port/game/hooks.h"
#include "port/src/log.h"
#include "port/src/ram.h"

namespace {

// Microcode text address, reduced to its low 29 bits, that selects the S2DEX2 table; any other
// address selects F3DEX2.
enum : u32 { kS2dexText = 0x7D050 };

// The loadable segments of this program's own image (code and static data).
// Game code compiled into the program keeps its static display lists there,
// so their addresses are valid command targets; nothing else below 2 GB is.
struct ImageRange {
    uintptr_t lo, hi;
};
struct ProgramImage {
    ImageRange seg[16];
    // -1 means not collected yet; inProgramImage fills the table on its first use.
    int n = -1;
};
ProgramImage sImage;

int collectImage(struct dl_phdr_info* info, size_t, void*) {
    // The first object reported is the program itself.
    sImage.n = 0;
    for (int i = 0; i < info->dlpi_phnum && sImage.n < 16; i++) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        // Program headers hold link-time addresses; adding the load bias gives the address in this
        // process.
        uintptr_t lo = info->dlpi_addr + ph.p_vaddr;
        sImage.seg[sImage.n++] = {lo, lo + ph.p_memsz};
    }
    // A nonzero result stops dl_iterate_phdr, so the segments of shared libraries are not added.
    return 1;
}

bool inProgramImage(uintptr_t a, size_t n) {
    if (sImage.n < 0) dl_iterate_phdr(collectImage, nullptr);
    // Comparing n with the room left up to hi, rather than a + n with hi, keeps a huge n from
    // wrapping around and passing.
    for (int i = 0; i < sImage.n; i++)
        if (a >= sImage.seg[i].lo && a <= sImage.seg[i].hi && n <= sImage.seg[i].hi - a) return true;
    return false;
}

// Splits 32-bit operands by range: below 0x10000000 is a segment or physical address, from
// 0x80000000 up an N64 address, and between them a pointer into the program's image.
bool isHostWord(u32 w) { return w >= 0x10000000u && w < 0x80000000u; }

const u8* fromN64(u32 addr) { return reinterpret_cast<const u8*>(Port_N64ToHost(addr)); }

void reportUnhandled(u8 op, u32 w0, u32 w1) {
    // One report per opcode, with the flag shared by both command tables, so a list repeated every
    // frame does not flood the log.
    if (g_gfx.unknown_reported[op]) return;
    g_gfx.unknown_reported[op] = true;
    Port_Log("gfx: unhandled %s command %02X (%08X %08X)", g_gfx.s2dex ? "S2DEX2" : "F3DEX2", op, w0, w1);
}

void loadUcode(u32 w1) {
    // A host pointer is first turned into its N64 address, so that both forms compare against
    // kS2dexText as physical addresses.
    u32 text = isHostWord(w1) ? Port_HostToN64(reinterpret_cast<const void*>(uintptr_t(w1))) & 0x1FFFFFFF
                              : w1 & 0x1FFFFFFF;
    gfx_set_flush_reason(FLUSH_UCODE);
    // Geometry batched under the old microcode is drawn before the switch.
    gfx_flush();
    g_gfx.s2dex = text == kS2dexText;
}

// Resolves the base once, when the segment is set. A null base is a valid state: seg_addr then
// treats the offset as a physical address.
void setSegment(u32 w0, u32 w1) {
    const u8* base;
    if (w1 >= 0x80000000u) base = fromN64(w1);
    else if (isHostWord(w1)) base = inProgramImage(w1, 1) ? reinterpret_cast<const u8*>(uintptr_t(w1)) : nullptr;
    else if (w1 == 0) base = nullptr;
    else base = fromN64(w1 | 0x80000000u);
    // The offset counts bytes in a table of 4-byte entries, so 0x18 names segment 6.
    g_gfx.segment_base[((w0 & 0xFFFF) >> 2) & 15] = base;
}

void moveWord(u32 w0, u32 w1) {
    switch ((w0 >> 16) & 0xFF) {
    case 2:  // G_MW_NUMLIGHT
        // The operand is a byte size at 24 bytes per light: 48 gives 2. The cap of 7 leaves one of
        // the eight light entries for the ambient light.
        rsp.num_lights = w1 / 24 > 7 ? 7 : u8(w1 / 24);
        rsp.lights_changed = true;
        break;
    case 6:  // G_MW_SEGMENT
        setSegment(w0, w1);
        break;
    case 8:  // G_MW_FOG
        rsp.fog_mul = s16(w1 >> 16);
        rsp.fog_offset = s16(w1 & 0xFFFF);
        break;
    case 0x0A: {  // G_MW_LIGHTCOL
        u32 offset = w0 & 0xFFFF;
        // Lights lie 24 bytes apart and only a write to the first word of one counts: offset 0x30
        // sets light 2, while 0x34, the second copy of the colour, is ignored.
        if (offset <= 0xBF && offset % 24 <= 3) {
            auto& l = rsp.lights[offset / 24];
            l.col[0] = u8(w1 >> 24);
            l.col[1] = u8(w1 >> 16);
            l.col[2] = u8(w1 >> 8);
        }
        break;
    }
    default:
        break;
    }
}

// Scale and translation are in quarter pixels, and the scale is half the size: sx = 640 and tx =
// 640 give width 320 and x = 160 - 160 = 0.
void moveMemViewport(const u8* p) {
    s16 sx = rds16(p), sy = rds16(p + 2), sz = rds16(p + 4);
    s16 tx = rds16(p + 8), ty = rds16(p + 10), tz = rds16(p + 12);
    float width = 2.0f * sx / 4.0f, height = 2.0f * sy / 4.0f;
    // A negative x scale mirrors the picture about the same rectangle (the
    // console flips x at the vertex transform); the rectangle stays centre
    // plus or minus the scale's size.
    g_gfx.vp_mirror_x = sx < 0;
    float x = tx / 4.0f - (sx < 0 ? -width : width) / 2.0f, y = ty / 4.0f - height / 2.0f;
    rdp.viewport.x = s16(x);
    rdp.viewport.y = s16(y);
    rdp.viewport.width = u32(width < 0 ? -width : width);
    rdp.viewport.height = u32(height < 0 ? -height : height);
    rdp.viewport_or_scissor_changed = true;
    // The z translation is kept relative to the z scale; a zero scale gives 0 instead of a
    // division by zero.
    g_gfx.vp_z_offset = sz == 0 ? 0.0f : float(tz) / float(sz);
}

void moveMemLight(u32 w0, const u8* p) {
    // The byte offset is stored divided by 8, and the first two 24-byte entries are the look-at
    // vectors: a stored 0 gives k = -2, 3 gives -1, and 6 gives light 0. A k above 7 changes no
    // entry.
    int k = int(((w0 >> 8) & 0xFF) * 8) / 24 - 2;
    if (k >= 0 && k <= 7) {
        for (int i = 0; i < 3; i++) {
            rsp.lights[k].col[i] = rd8(p + i);
            rsp.lights[k].dir[i] = s8(rd8(p + 8 + i));
        }
    } else if (k == -2 || k == -1) {
        for (int i = 0; i < 3; i++) rsp.lookat[k + 2][i] = s8(rd8(p + 8 + i));
    }
    rsp.lights_changed = true;
}

void markTexturesChanged() { rdp.textures_changed[0] = rdp.textures_changed[1] = true; }

void setTextureTile(u8 tile) {
    // The textures are marked changed only when the tile really differs, so repeating the same
    // tile costs no new texture setup.
    if (tile != rsp.texture_tile) markTexturesChanged();
    rsp.texture_tile = tile;
}

RGBA colorOf(u32 w1) { return RGBA{u8(w1 >> 24), u8(w1 >> 16), u8(w1 >> 8), u8(w1)}; }

// Bits 20 and 21 of the high mode word hold the cycle type; the value 2 is copy.
bool copyCycle() { return (rdp.other_mode_h & 0x300000) == 0x200000; }

// G_TEXRECT / G_TEXRECTFLIP: this and the next two commands.
void texRect(const u8* cmd, u32 w0, u32 w1, bool flip) {
    g_gfx.stats.texrects++;
    // The texture start and the steps are the second words of the two commands that follow; the
    // caller has already checked that all 24 bytes are readable.
    u32 st = rd32(cmd + 12), dd = rd32(cmd + 20);
    float lrx = ((w0 >> 12) & 0xFFF) / 4.0f, lry = (w0 & 0xFFF) / 4.0f;
    float ulx = ((w1 >> 12) & 0xFFF) / 4.0f, uly = (w1 & 0xFFF) / 4.0f;
    u8 tile = (w1 >> 24) & 7;
    // The steps have 10 fraction bits, so 0x400 is one texel per pixel; the start coordinates have
    // 5, and the corners 2.
    s16 rawDsdx = s16(dd >> 16), rawDtdy = s16(dd);
    float s0 = s16(st >> 16) / 32.0f, t0 = s16(st) / 32.0f;
    float dsdx = rawDsdx / 1024.0f, dtdy = rawDtdy / 1024.0f;
    if (copyCycle()) {
        // Copy mode encodes the step for four pixels at once and an inclusive lower right corner.
        // A 32-pixel copy from x = 0 arrives as lrx = 31 and step 0x1000, and becomes lrx = 32,
        // step 1.0 and s1 = s0 + 32.
        dsdx /= 4.0f;
        lrx += 1.0f;
        lry += 1.0f;
    }
    float s1, t1;
    if (!flip) {
        s1 = s0 + (lrx - ulx) * dsdx;
        t1 = t0 + (lry - uly) * dtdy;
    } else {
        // A flipped rectangle swaps the axes: s advances along y and t along x.
        s1 = s0 + (lry - uly) * dsdx;
        t1 = t0 + (lrx - ulx) * dtdy;
    }
    // The rectangle names its own tile, so the one chosen by G_TEXTURE is put back afterwards for
    // later triangles.
    u8 saved = rsp.texture_tile;
    setTextureTile(tile);
    const TextureTile& tt = rdp.texture_tile[tile];
    float ox = tt.uls / 4.0f, oy = tt.ult / 4.0f;
    // Makes the coordinates relative to the tile's upper left corner, which is stored in quarter
    // texels.
    s0 -= ox, s1 -= ox, t0 -= oy, t1 -= oy;
    // True for one texel per pixel in both directions, mirrored or not. It is cleared right after
    // the draw so that it describes this rectangle alone.
    g_gfx.rect_unscaled = (rawDsdx == 0x400 || rawDsdx == -0x400) && (rawDtdy == 0x400 || rawDtdy == -0x400);
    gfx_draw_rectangle(ulx, uly, lrx, lry, s0, t0, s1, t1, flip, true);
    g_gfx.rect_unscaled = false;
    setTextureTile(saved);
}

void fillRect(u32 w0, u32 w1) {
    g_gfx.stats.fills++;
    float lrx = ((w0 >> 12) & 0xFFF) / 4.0f, lry = (w0 & 0xFFF) / 4.0f;
    float ulx = ((w1 >> 12) & 0xFFF) / 4.0f, uly = (w1 & 0xFFF) / 4.0f;
    // A fill while the colour image points at the depth buffer is the game's way of clearing
    // depth, so it becomes a clear of the whole target and the rectangle is ignored. The null test
    // keeps two addresses not yet set from matching.
    if (rdp.color_image_address && rdp.color_image_address == rdp.z_buf_address) {
        // Colour is cleared along with depth at most once until frame_color_cleared is reset; a
        // second clear would wipe what was drawn since the first.
        bool color = !g_gfx.frame_color_cleared &&
                     ((gfx_draw_distance > 1 && Port_GameDrawsWorld()) || gfx_scene_hidden.load(std::memory_order_relaxed));
        gfx_set_flush_reason(FLUSH_FILL);
        // Batched triangles must be drawn against the old depth values before these are cleared.
        gfx_flush();
        gfx_rapi->clear_framebuffer(color, true);
        if (color) g_gfx.frame_color_cleared = true;
        return;
    }
    u32 cycle = (rdp.other_mode_h >> 20) & 3;
    // Copy and fill modes include the lower right edge: a fill from 0 to 319 covers 320 pixels.
    if (cycle >= 2) {
        lrx += 1.0f;
        lry += 1.0f;
    }
    u32 savedL = rdp.other_mode_l;
    // Fill mode does no depth work, so the depth compare and update bits are masked out for this
    // draw and then restored.
    if (cycle == 3) rdp.other_mode_l &= ~0x30u;
    gfx_draw_rectangle(ulx, uly, lrx, lry, 0, 0, 0, 0, false, false);
    rdp.other_mode_l = savedL;
}

// Index 0x17 loads the full 24-byte matrix, whose A and D terms are 16.16 fixed point; otherwise
// only the 8-byte tail with position and base scale is present. Skipping 16 bytes lets both forms
// share the code below.
void objMoveMem(u32 w0, const u8* p) {
    if (((w0 >> 16) & 0xFF) == 0x17) {
        rsp.obj_a = s32(rd32(p)) / 65536.0f;
        rsp.obj_d = s32(rd32(p + 12)) / 65536.0f;
        p += 16;
    }
    rsp.obj_x = rds16(p) / 4.0f;
    rsp.obj_y = rds16(p + 2) / 4.0f;
    // The base scale has 10 fraction bits: 0x400 is 1.0.
    rsp.obj_base_x = rd16(p + 4) / 1024.0f;
    rsp.obj_base_y = rd16(p + 6) / 1024.0f;
}

// The S2DEX2 commands; false for an opcode that goes on to the F3DEX2 table.
bool runS2dex(u8 op, u32 w0, u32 w1) {
    const u8* p;
    switch (op) {
    case 0x01:
        // Even when the target is bad the command counts as handled; returning false would run it
        // as the F3DEX2 command with the same opcode, here a vertex load.
        if ((p = gfx_target(w1, 24, op))) s2_obj_rectangle(p);
        return true;
    case 0x02:
        if ((p = gfx_target(w1, 24, op))) s2_obj_sprite(p);
        return true;
    case 0x04:  // G_SELECT_DL
        reportUnhandled(op, w0, w1);
        return true;
    case 0x05:
        if ((p = gfx_target(w1, 24, op))) s2_load_txtr(p);
        return true;
    case 0x06:
        // The operand is two 24-byte records in a row, texture load then sprite; the load must
        // come first because the sprite draws from it.
        if ((p = gfx_target(w1, 48, op))) s2_load_txtr(p), s2_obj_sprite(p + 24);
        return true;
    case 0x07:
        if ((p = gfx_target(w1, 48, op))) s2_load_txtr(p), s2_obj_rectangle(p + 24);
        return true;
    case 0x08:
        if ((p = gfx_target(w1, 48, op))) s2_load_txtr(p), s2_obj_rectangle_r(p + 24);
        return true;
    case 0x09:
        if ((p = gfx_target(w1, 40, op))) s2_bg(p, true);
        return true;
    case 0x0A:
        if ((p = gfx_target(w1, 40, op))) s2_bg(p, false);
        return true;
    case 0x0B:  // G_OBJ_RENDERMODE
        return true;
    case 0xDA:
        if ((p = gfx_target(w1, 24, op))) s2_obj_rectangle_r(p);
        return true;
    case 0xDC:
        // The size checked here must match what objMoveMem reads for each index.
        if ((p = gfx_target(w1, ((w0 >> 16) & 0xFF) == 0x17 ? 24 : 8, op))) objMoveMem(w0, p);
        return true;
    default:
        return false;
    }
}

// Return addresses of the nested lists. gfx_run makes a new one for each task, so a list left
// without its end command cannot affect the next task.
struct Walk {
    const u8* stack[kDlStackSize];
    int depth = 0;
};

// One F3DEX2 command; returns the next command, or null to end the task.
const u8* runF3dex2(Walk& walk, const u8* cmd, u8 op, u32 w0, u32 w1) {
    const u8* next = cmd + 8;
    const u8* p;
    switch (op) {
    case 0x00:  // G_NOOP
    case 0x03:  // G_CULLDL
    case 0xD6:  // G_DMA_IO
    case 0xE0:  // G_SPNOOP
    case 0xE6: case 0xE7: case 0xE8: case 0xE9:  // syncs
    case 0xEA: case 0xEB: case 0xEC:             // keys, convert
    case 0xF1:                                   // G_RDPHALF_2
        break;
    case 0x01: {  // G_VTX
        u32 n = (w0 >> 12) & 0xFF;
        // The command stores the end index, not the start: end 12 with n = 4 loads from slot 8.
        u32 first = ((w0 >> 1) & 0x7F) - n;  // unsigned: a bad encoding lands beyond 63
        // A load that runs past the vertex buffer is trimmed: with 64 slots, first = 50 and n = 30
        // load 14.
        u32 loaded = first >= kMaxVertices ? 0 : (n < kMaxVertices - first ? n : kMaxVertices - first);
        if (loaded == 0) break;
        if ((p = gfx_target(w1, loaded * 16, op))) gfx_sp_vertex(loaded, first, p);
        break;
    }
    case 0x02: {  // G_MODIFYVTX
        LoadedVertex& v = rsp.loaded_vertices[(w0 >> 1) & 0x3F];
        u32 where = (w0 >> 16) & 0xFF;
        if (where == 0x10) v.color = colorOf(w1);
        else if (where == 0x14) v.u = s16(w1 >> 16), v.v = s16(w1);
        break;
    }
    case 0x04:  // G_BRANCH_Z: depth is not tested
        // The target comes from an earlier 0xE1 command. One that does not resolve makes next
        // null, which ends the task.
        next = gfx_target(g_gfx.rdp.rdphalf_1, 8, op);
        break;
    case 0x05:
        // Vertex indices are stored doubled, so a byte of 0x06 names vertex 3.
        gfx_sp_tri1((w0 >> 17) & 0x7F, (w0 >> 9) & 0x7F, (w0 >> 1) & 0x7F);
        break;
    case 0x06:
    case 0x07:
        gfx_sp_tri1((w0 >> 17) & 0x7F, (w0 >> 9) & 0x7F, (w0 >> 1) & 0x7F);
        gfx_sp_tri1((w1 >> 17) & 0x7F, (w1 >> 9) & 0x7F, (w1 >> 1) & 0x7F);
        break;
    case 0xD7:  // G_TEXTURE
        rsp.texture_scaling_factor.s = u16(w1 >> 16);
        rsp.texture_scaling_factor.t = u16(w1);
        setTextureTile((w0 >> 8) & 7);
        break;
    case 0xD8:  // G_POPMTX
        // The operand is in bytes, at 64 per matrix.
        gfx_sp_pop_matrix(w1 / 64);
        break;
    case 0xD9:  // G_GEOMETRYMODE
        // The low 24 bits of w0 are the mode bits to keep, and w1 holds the bits to set; clearing
        // comes first, so a bit in both operations ends up set.
        rsp.geometry_mode = (rsp.geometry_mode & w0 & 0xFFFFFF) | w1;
        break;
    case 0xDA:  // G_MTX; the encoding stores the push flag inverted
        if ((p = gfx_target(w1, 64, op))) gfx_sp_matrix(u8((w0 & 0xFF) ^ 1), p);
        break;
    case 0xDB:
        moveWord(w0, w1);
        break;
    case 0xDC: {  // G_MOVEMEM
        u32 index = w0 & 0xFF;
        if (index == 8) {
            if ((p = gfx_target(w1, 16, op))) moveMemViewport(p);
        } else if (index == 0x0A) {
            if ((p = gfx_target(w1, 12, op))) moveMemLight(w0, p);
        }
        break;
    }
    case 0xDD:
        loadUcode(w1);
        break;
    case 0xDE: {  // G_DL
        bool push = ((w0 >> 16) & 0xFF) == 0;
        next = gfx_target(w1, 8, op);
        // Only a call saves a return address; a plain branch does not. With the stack full a call
        // acts as a branch, so its end command returns one level further out. A bad target leaves
        // next null and ends the task.
        if (next && push && walk.depth < kDlStackSize) walk.stack[walk.depth++] = cmd + 8;
        break;
    }
    case 0xDF:  // G_ENDDL
        // An end command with nothing on the stack closes the outermost list, and the null stops
        // gfx_run's loop.
        next = walk.depth > 0 ? walk.stack[--walk.depth] : nullptr;
        break;
    case 0xE1:
        rdp.rdphalf_1 = w1;
        break;
    case 0xE2:
    case 0xE3: {  // G_SETOTHERMODE_L / _H
        // The field's bits that lie inside the word: a garbage command can
        // name a length or position past it, which then changes fewer bits.
        s32 len = s32(w0 & 0xFF) + 1;
        // The position is stored counted from the top bit: the cycle type, 2 bits at bit 20,
        // arrives as length byte 1 and position 10, giving 32 - 10 - 2 = 20 and mask 0x300000.
        s32 shift = 32 - s32((w0 >> 8) & 0xFF) - len;
        s32 lo = shift < 0 ? 0 : shift, hi = shift + len > 32 ? 32 : shift + len;
        // The shift is done in 64 bits because a field may fill the whole word, and shifting a
        // 32-bit value by 32 is undefined.
        u32 mask = hi > lo ? u32(((u64(1) << (hi - lo)) - 1) << lo) : 0;
        u32& mode = op == 0xE2 ? rdp.other_mode_l : rdp.other_mode_h;
        u32 old = mode;
        mode = (mode & ~mask) | w1;
        // These two bits select the palette format, so the same texture memory now decodes
        // differently.
        if (op == 0xE3 && ((old ^ mode) & 0xC000)) markTexturesChanged();
        break;
    }
    case 0xE4:
    case 0xE5:
        // gfx_run has checked only the first 8 bytes, and this command spans 24.
        if (!gfx_readable(cmd, 24)) return nullptr;
        texRect(cmd, w0, w1, op == 0xE5);
        // Steps over the two commands that carried the texture coordinates, so they are not run on
        // their own.
        next = cmd + 24;
        break;
    case 0xED: {  // G_SETSCISSOR
        u32 ulx = (w0 >> 12) & 0xFFF, uly = w0 & 0xFFF;
        u32 lrx = (w1 >> 12) & 0xFFF, lry = w1 & 0xFFF;
        rdp.scissor.x = s16(ulx >> 2);
        rdp.scissor.y = s16(uly >> 2);
        // Corners are in quarter pixels. Reversed corners give an empty scissor, where the
        // unsigned subtraction would wrap to a huge width.
        rdp.scissor.width = lrx > ulx ? (lrx - ulx) >> 2 : 0;
        rdp.scissor.height = lry > uly ? (lry - uly) >> 2 : 0;
        rdp.viewport_or_scissor_changed = true;
        break;
    }
    case 0xEE:
        rdp.prim_depth = u16(w1 >> 16);
        break;
    case 0xEF:  // G_RDPSETOTHERMODE
        rdp.other_mode_l = w1;
        // The top byte of w0 is the opcode, so the top byte of the high mode word keeps its old
        // value.
        rdp.other_mode_h = (rdp.other_mode_h & 0xFF000000) | (w0 & 0xFFFFFF);
        break;
    case 0xF0:
        gfx_dp_load_tlut((w1 >> 24) & 7, (w1 >> 14) & 0x3FF);
        break;
    case 0xF2: {  // G_SETTILESIZE
        TextureTile& t = rdp.texture_tile[(w1 >> 24) & 7];
        t.uls = (w0 >> 12) & 0xFFF;
        t.ult = w0 & 0xFFF;
        t.lrs = (w1 >> 12) & 0xFFF;
        t.lrt = w1 & 0xFFF;
        markTexturesChanged();
        break;
    }
    case 0xF3:
        gfx_dp_load_block(w0, w1);
        break;
    case 0xF4:
        gfx_dp_load_tile(w0, w1);
        break;
    case 0xF5:
        gfx_dp_set_tile(w0, w1);
        break;
    case 0xF6:
        fillRect(w0, w1);
        break;
    case 0xF7: {  // G_SETFILLCOLOR: RGBA 5-5-5-1
        u32 c = w1 & 0xFFFF;
        // Scales five bits to eight so that 31 becomes 255; 16 becomes 16 * 255 / 31 = 131.
        rdp.fill_color = RGBA{u8(((c >> 11) & 31) * 255 / 31), u8(((c >> 6) & 31) * 255 / 31),
                              u8(((c >> 1) & 31) * 255 / 31), u8(c & 1 ? 255 : 0)};
        break;
    }
    case 0xF8:
        rdp.fog_color = colorOf(w1);
        break;
    case 0xF9:
        rdp.blend_color = colorOf(w1);
        break;
    case 0xFA:
        rdp.prim_color = colorOf(w1);
        rdp.prim_lod_fraction = u8(w0);
        break;
    case 0xFB:
        rdp.env_color = colorOf(w1);
        break;
    case 0xFC:
        rdp.combine_mode = gfx_pack_combine_mode(w0, w1);
        break;
    case 0xFD:  // G_SETTIMG
        // Only the first byte is checked, since the size to read is known only at the load
        // command. The width is stored less one, and a bad address keeps the previous image.
        if ((p = gfx_target(w1, 1, op))) rdp.texture_to_load = {p, u8((w0 >> 21) & 7), u8((w0 >> 19) & 3), (w0 & 0xFFF) + 1};
        break;
    case 0xFE:
        if ((p = gfx_target(w1, 1, op))) rdp.z_buf_address = p;
        break;
    case 0xFF:
        gfx_set_flush_reason(FLUSH_COLOUR_IMAGE);
        // What is batched belongs to the old colour image, so it is drawn before the address
        // changes.
        gfx_flush();
        // This address and the depth one are stored after resolving, so fillRect can match them
        // even if the game named the buffer in two address forms.
        if ((p = gfx_target(w1, 1, op))) rdp.color_image_address = p;
        break;
    default:
        reportUnhandled(op, w0, w1);
        break;
    }
    return next;
}

}  // namespace

bool gfx_readable(const void* p, size_t n) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return Port_InRam(a, n) || inProgramImage(a, n);
}

// The order of the tests matters: once both high ranges are gone, a is below 0x10000000 and a >>
// 24 is a valid segment number. 0x06001000 gives segment 6's base plus 0x1000, or N64 address
// 0x80001000 when that segment has no base.
const u8* seg_addr(u32 a) {
    if (a & 0x80000000u) return fromN64((a & 0x1FFFFFFF) | 0x80000000u);
    if (a >= 0x10000000u) return inProgramImage(a, 1) ? reinterpret_cast<const u8*>(uintptr_t(a)) : nullptr;
    const u8* base = g_gfx.segment_base[a >> 24];
    if (base) return base + (a & 0xFFFFFF);
    return fromN64((a & 0xFFFFFF) | 0x80000000u);
}

// Resolves an operand and checks that size bytes can be read there. Callers must take null as "do
// nothing"; for a list jump it ends the task. Each opcode logs its first bad address only.
const u8* gfx_target(u32 w1, u32 size, u8 opcode) {
    const u8* p = seg_addr(w1);
    if (p && gfx_readable(p, size)) return p;
    if (!g_gfx.bad_address_reported[opcode]) {
        g_gfx.bad_address_reported[opcode] = true;
        Port_Log("gfx: command %02X names %08X, outside the memory image; skipped", opcode, w1);
    }
    return nullptr;
}

void gfx_run(const void* commands, u32 ucode_text) {
    gfx_assert_main_thread("gfx_run");
    g_gfx.stats.tasks++;
    // The first task after a frame closes opens the next one; later tasks add to it.
    if (!g_gfx.frame_started) gfx_frame_open();
    // The task names its starting microcode; a 0xDD command may switch it midway.
    g_gfx.s2dex = (ucode_text & 0x1FFFFFFF) == kS2dexText;
    const GfxEnv& env = gfx_env();
    Walk walk;
    const u8* cmd = static_cast<const u8*>(commands);
    u32 budget = kTaskCommandBudget;
    while (cmd) {
        if (!gfx_readable(cmd, 8)) {
            // Shares the flag of the list call opcode, so whichever of the two faults comes first
            // silences the other.
            if (!g_gfx.bad_address_reported[0xDE]) {
                g_gfx.bad_address_reported[0xDE] = true;
                Port_Log("gfx: display list runs outside the memory image at %p; task ended", (const void*)cmd);
            }
            break;
        }
        // Counts commands rather than depth, because a list that branches back to itself never
        // grows the stack.
        if (budget-- == 0) {
            if (!g_gfx.budget_reported) {
                g_gfx.budget_reported = true;
                Port_Log("gfx: a task ran past %u commands (a display list that loops); task ended",
                         kTaskCommandBudget);
            }
            break;
        }
        u32 w0 = rd32(cmd), w1 = rd32(cmd + 4);
        g_gfx.stats.cmds++;
        u8 op = u8(w0 >> 24);
        if (env.dldump >= 0) {
            // The dump covers the commands run before present number dldump completes: 1 dumps
            // those before the first present. A negative setting turns it off.
            g_gfx.dl_dumping = u32(env.dldump) == gfx_presents.load(std::memory_order_relaxed) + 1;
            g_gfx.dl_depth = walk.depth;
            if (g_gfx.dl_dumping)
                Port_Log("dl %p d%d %s: %08X %08X", (const void*)cmd, walk.depth, g_gfx.s2dex ? "s2" : "f3", w0, w1);
        }
        if (g_gfx.s2dex) {
            g_gfx.stats.s2++;
            // The S2DEX2 table goes first because the two tables give some opcodes different
            // meanings; what it declines falls through to F3DEX2.
            if (runS2dex(op, w0, w1)) {
                cmd += 8;
                continue;
            }
        }
        cmd = runF3dex2(walk, cmd, op, w0, w1);
    }
    // The early exits above reach this too, so triangles batched before a bad command are still
    // drawn.
    gfx_set_flush_reason(FLUSH_END);
    gfx_flush();
    flush_log_frame();
}
