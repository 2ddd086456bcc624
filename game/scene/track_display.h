// The track's visible geometry: one F3DEX2 command array with its vertex
// array, loaded from the cart, relocated once into addresses and called once
// per viewport. The track display object also owns the headlight vertex grid
// of the two tracks lit by headlights. Game code, main thread only.
#pragma once
#include <cstddef>

#include "game_addr.h"
#include "gptr.h"
#include "game/scene/vertex_grid.h"
#include "src/heap/heap.h"
#include "types.h"
#include "ultra64.h"

// The display-list resource's header. The two arrays are stored as blob
// offsets and hold addresses once the loader has rebased them.
struct TrackDlHeader {
    u32 word00;                   // 0x00 not read
    GamePtr<Gfx> commands;        // 0x04
    s32 commandCount;             // 0x08
    GamePtr<TrackVtx> vertices;   // 0x0C
    s32 vertexCount;              // 0x10
};
static_assert(sizeof(TrackDlHeader) == 20 && offsetof(TrackDlHeader, commands) == 4 &&
              offsetof(TrackDlHeader, commandCount) == 8 && offsetof(TrackDlHeader, vertices) == 0x0C &&
              offsetof(TrackDlHeader, vertexCount) == 0x10);

// The one track display object. The words before 0x10C are never read.
struct TrackDisplay {
    u8 pad000[0x10C];
    GamePtr<VertexGrid> grid;       // 0x10C tracks 2 and 11 only, else null
    GamePtr<TrackDlHeader> header;  // 0x110 the relocated header; null: nothing to draw
    GamePtr<void> block;            // 0x114 the loaded block holding header, commands, vertices
};
static_assert(sizeof(TrackDisplay) == 280 && offsetof(TrackDisplay, grid) == 0x10C &&
              offsetof(TrackDisplay, header) == 0x110 && offsetof(TrackDisplay, block) == 0x114);

enum : s32 {
    kTrackGridCells = 100,        // cells along x and along z
    kTrackGridMaxItems = 65536,   // vertex indices are u16
};

GMOR_DECLARE_GLOBAL(TrackDisplay, gTrackDisplay);

// What the headlights light: the display's vertex grid and its list's
// vertices (null without a relocated list or a grid).
void Track_GetHeadlightMesh(VertexGrid** grid, TrackVtx** vertices);

// Relocates a freshly loaded list into `display` (always gTrackDisplay):
// G_VTX, G_DL and G_SETTIMG words become addresses (textures are held), the
// scrolling and animated textures are registered, one-sided culling swaps in
// a mirrored race, and on tracks 2 and 11 the headlight grid is built. The
// list is cart data: arrays not wholly inside `block` (a heap block) or a
// list without G_ENDDL are refused (nothing drawn, one "track: " line); a
// G_VTX past the vertices or a G_DL past the commands becomes a G_NOOP. Both
// arrays are converted to native order first, so that the renderer and later
// patches never meet a lazily converted word. Runs exactly once per load.
// Returns the header.
TrackDlHeader* Track_RelocateDisplayList(TrackDisplay* display, TrackDlHeader* header, void* block);
// Appends the call of the track's command array (gfx + 1), or nothing when
// no list was accepted.
Gfx* Track_DrawDisplayList(TrackDisplay* display, Gfx* gfx);
// Frees the grid, releases every texture relocation took and frees the
// block; each pointer is cleared.
void Obj_FreeResources(TrackDisplay* display);
