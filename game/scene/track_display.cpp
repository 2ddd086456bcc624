/*
 * Checks, rewrites and finally frees the one block that holds a track's display list.
 * Track_RelocateDisplayList turns the stored indices and resource ids into addresses in place, and
 * on the way hands the moving textures it meets to the tables that patch those same words later.
 * It therefore needs the scroll and animation tables loaded beforehand, since textures are matched
 * by address. Drawing only calls the finished array, and a null header in the display object marks
 * a refused list. Freeing reads the texture addresses back out of the commands, so the words must
 * still hold what relocation wrote.
 */
#include "game/scene/track_display.h"

#include "game/race/player_slot.h"
#include "game/scene/tex_anim.h"
#include "game/vehicle/physics.h"
#include "port/src/log.h"
#include "port/src/ram.h"
#include "src/mem/mem.h"
#include "src/res.h"

namespace {
enum : u32 {
    kOpNoop = 0x00,
    kOpVtx = 0x01,
    kOpGeometryMode = 0xD9,
    kOpDl = 0xDE,
    kOpEndDl = 0xDF,
    kOpSetTileSize = 0xF2,
    kOpSetTImg = 0xFD,
    kCullFront = 0x200,
    kCullBack = 0x400,
};

// Bytes a heap block offers from its pointer on: the allocation layer keeps
// the handle's size word in front of every block.
u64 blockBytes(const void* block) {
    // The size sits above the low 8 bits and counts this 4-byte word too: 0x00010400 gives 0x104,
    // so 256 usable bytes. A size below 4 yields 0, which makes the range checks fail.
    u32 word = static_cast<const u32*>(block)[-1] >> 8;
    return word >= 4 ? word - 4 : 0;
}

// The lower bound is tested first so that the subtraction cannot wrap, and the sum is 64-bit so
// that a huge count cannot wrap back into range.
bool inside(u32 addr, u64 bytes, u32 lo, u64 size) { return addr >= lo && u64(addr - lo) + bytes <= size; }

// Why the list cannot be drawn, or null when it can. Reads the counts and
// addresses only; the arrays are converted before their words are read.
const char* checkArrays(const TrackDlHeader* h, u32 lo, u64 size) {
    s32 nc = h->commandCount, nv = h->vertexCount;
    if (nc <= 0) return "it has no commands";
    if (nv < 0) return "its vertex count is negative";
    if (h->commands.addr % 8 || !inside(h->commands.addr, u64(nc) * sizeof(Gfx), lo, size))
        return "its commands lie outside the block";
    // A list without vertices is accepted whatever its vertex address says.
    if (nv && (h->vertices.addr % 8 || !inside(h->vertices.addr, u64(nv) * sizeof(TrackVtx), lo, size)))
        return "its vertices lie outside the block";
    return nullptr;
}

void convertArrays(TrackDlHeader* h) {
    Port_Convert(h->commands.get(), u32(h->commandCount) * 2, 4);
    TrackVtx* v = h->vertices;
    for (s32 i = 0; i < h->vertexCount; i++) {
        Port_Convert(&v[i], 6, 2);
        Port_Convert(&v[i].r, 4, 1);
    }
}

// Needs converted commands, because the opcode is taken from the top byte of the native word.
bool hasEnd(const Gfx* cmds, s32 n) {
    for (s32 i = 0; i < n; i++)
        if (cmds[i].w0 >> 24 == kOpEndDl) return true;
    return false;
}

void buildGrid(TrackDisplay* d, TrackDlHeader* h) {
    s32 n = h->vertexCount;
    if (n == 0) return;
    // Exactly 65536 vertices still fit, as their indices end at 65535; one more would wrap to 0 in
    // the u16 cast below.
    if (n > kTrackGridMaxItems) {
        Port_Log("track: %d track vertices are more than the headlight grid's %d; no headlights", n,
                 kTrackGridMaxItems);
        return;
    }
    Grid_Create(&d->grid, n, kTrackGridCells, kTrackGridCells);
    VertexGrid* grid = d->grid;
    if (!grid) return;
    for (s32 i = 0; i < n; i++) Grid_AddItem(grid, u16(i));
    Grid_BuildCellsXZ(grid, h->vertices);
}

// The first matching frame of the animation groups, registered.
void registerAnim(Gfx* g) {
    TexGroupRes* groups = gTexGroupRes;
    for (s32 i = 0; groups && i < gTexGroupResCount; i++) {
        TexGroupRes& grp = groups[i];
        if (grp.count < 1 || grp.count > kTexAnimFramesMax) continue;
        // The matching position becomes the starting frame: a list that names the third image
        // starts at j = 2. Later groups holding the same image are ignored.
        for (s32 j = 0; j < grp.count; j++)
            if (grp.frames[j].addr == g->w1) {
                Tex_AddAnim(&g->w1, grp.frames, u8(j), u8(grp.count), grp.periodMs);
                return;
            }
    }
}

s32 findScroll(u32 texture) {
    TexScrollRes* t = gTexScrollRes;
    for (s32 i = 0; t && i < gTexScrollResCount; i++)
        if (t[i].texture.addr == texture) return i;
    return -1;
}
}  // namespace

TrackDlHeader* Track_RelocateDisplayList(TrackDisplay* d, TrackDlHeader* h, void* block) {
    d->header = h;
    // Stored before any check, so that Obj_FreeResources also frees the block of a refused list.
    d->block = block;
    d->grid = nullptr;
    if (!h) return h;
    Port_Convert(h, sizeof(TrackDlHeader) / 4, 4);
    const char* why = checkArrays(h, GamePtr<void>::toAddr(block), blockBytes(block));
    if (!why) {
        convertArrays(h);
        if (!hasEnd(h->commands, h->commandCount)) why = "it has no end command";
    }
    if (why) {
        Port_Log("track: the track display list is refused (%s); no track drawn", why);
        d->header = nullptr;
        return h;
    }
    if (gRaceSetupTrack == 2 || gRaceSetupTrack == 11) buildGrid(d, h);

    Gfx* cmds = h->commands;
    const u32 cmdBase = h->commands.addr, vtxBase = h->vertices.addr;
    const u32 nc = u32(h->commandCount), nv = u32(h->vertexCount);
    const bool mirror = gRaceSetupMirror != 0;
    bool pending = false, damaged = false;
    s32 entry = 0;
    for (u32 i = 0; i < nc; i++) {
        Gfx* g = &cmds[i];
        switch (g->w0 >> 24) {
        case kOpVtx: {
            u32 first = g->w1, count = g->w0 >> 12 & 0xFF;
            // With 100 vertices, first 90 and count 20 reach 110 and the command is dropped. The
            // 64-bit sum keeps a huge first from wrapping past the test.
            if (u64(first) + count > nv) {
                *g = Gfx{kOpNoop << 24, 0};
                damaged = true;
            } else {
                g->w1 = vtxBase + first * sizeof(TrackVtx);
            }
            break;
        }
        case kOpDl:
            // A negative word is an absolute address (the shared set-up list).
            if (s32(g->w1) < 0) break;
            if (g->w1 >= nc) {
                *g = Gfx{kOpNoop << 24, 0};
                damaged = true;
            } else {
                g->w1 = cmdBase + g->w1 * sizeof(Gfx);
            }
            break;
        case kOpSetTImg: {
            // The word changes from resource id to address here, and both lookups below compare
            // against that address.
            g->w1 = GamePtr<void>::toAddr(Res_Get(s32(g->w1)));
            // A texture the resources lack matches no table entry.
            if (!g->w1) break;
            registerAnim(g);
            s32 k = findScroll(g->w1);
            // The match is carried forward because a scroll patches the tile size command that
            // follows, not the image command itself.
            if (k >= 0) {
                entry = k;
                pending = true;
            }
            break;
        }
        case kOpSetTileSize:
            if (pending) {
                const TexScrollRes& s = gTexScrollRes.get()[entry];
                Tex_AddScroll(g, s.periodMs, s.sStep, s.tStep);
            }
            // Only the first tile size after a match is registered; further ones stay still until
            // another scrolling image comes.
            pending = false;
            break;
        case kOpGeometryMode:
            if (mirror) {
                u32 cull = g->w1 & (kCullFront | kCullBack);
                // Mirroring reverses the winding of triangles, so the culled side must swap: 0x200
                // becomes 0x400 and back. With both bits or neither set there is no side to swap.
                if (cull == kCullFront || cull == kCullBack) g->w1 ^= kCullFront | kCullBack;
            }
            break;
        default:
            break;
        }
    }
    if (damaged) Port_Log("track: the track display list names vertices or commands it lacks; those are skipped");
    return h;
}

Gfx* Track_DrawDisplayList(TrackDisplay* d, Gfx* gfx) {
    TrackDlHeader* h = d->header;
    if (!h) return gfx;
    gfx->w0 = kOpDl << 24;
    gfx->w1 = h->commands.addr;
    return gfx + 1;
}

// Track_FreeAnims has to run first: it puts the first frame back into each animated word, so the
// address released here is the one relocation obtained, and it writes into the block freed below.
void Obj_FreeResources(TrackDisplay* d) {
    Grid_Free(&d->grid);
    if (TrackDlHeader* h = d->header) {
        Gfx* cmds = h->commands;
        for (s32 i = 0; i < h->commandCount; i++)
            // A texture the resources lacked was never held.
            if (cmds[i].w0 >> 24 == kOpSetTImg && cmds[i].w1)
                Res_ReleaseInstance(reinterpret_cast<void*>(uintptr_t(cmds[i].w1)));
        d->header = nullptr;
    }
    // Freed last, since the header and commands read above lie inside it.
    if (d->block) {
        Mem_Free(d->block);
        d->block = nullptr;
    }
}

void Track_GetHeadlightMesh(VertexGrid** grid, TrackVtx** vertices) {
    *grid = gTrackDisplay.grid;
    // The vertices are returned even on a track without a grid, so a caller must test the grid
    // separately.
    TrackDlHeader* h = gTrackDisplay.header;
    *vertices = h ? static_cast<TrackVtx*>(h->vertices) : nullptr;
}
