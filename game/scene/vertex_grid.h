// The x-z grid of a track's vertices that the headlights search: the vertex
// indices sorted by cell (a counting sort in place), every cell a contiguous
// run of them. Built once when the track display list is relocated on the
// tracks lit by headlights, freed with it.
#pragma once
#include <cstddef>

#include "gptr.h"
#include "src/heap/heap.h"
#include "types.h"

struct GridCell {
    s32 start;  // 0x00 index of the cell's first item
    s32 count;  // 0x04
};
static_assert(sizeof(GridCell) == 8);

struct VertexGrid {
    s32 nx, nz;                // 0x00 cells along x and z
    s32 minX, minZ;            // 0x08 smallest vertex x and z of the items
    s32 maxX, maxZ;            // 0x10 largest vertex x and z, plus 1
    GamePtr<u16> items;        // 0x18 vertex indices, sorted by cell
    HeapBlock itemsBlock;      // 0x1C capacity x 2 bytes
    s32 count;                 // 0x24 items added
    s32 capacity;              // 0x28 items that fit
    GamePtr<GridCell> cells;   // 0x2C nx x nz cells, (x, z) at x + nx z
    HeapBlock cellsBlock;      // 0x30
};
static_assert(sizeof(VertexGrid) == 56 && offsetof(VertexGrid, items) == 0x18 &&
              offsetof(VertexGrid, itemsBlock) == 0x1C && offsetof(VertexGrid, count) == 0x24 &&
              offsetof(VertexGrid, cells) == 0x2C && offsetof(VertexGrid, cellsBlock) == 0x30);

// A track vertex as the display list holds it (16 bytes, F3DEX2 layout).
struct TrackVtx {
    s16 x, y, z;   // 0x00
    u16 flag;      // 0x06
    s16 s, t;      // 0x08
    u8 r, g, b, a; // 0x0C
};
static_assert(sizeof(TrackVtx) == 16 && offsetof(TrackVtx, r) == 12);

// The grid with room for capacity items over nx x nz cells, no items; null
// (with one "scene: " line) when the heap cannot hold it or the sizes are
// not positive.
void Grid_Create(GamePtr<VertexGrid>* out, s32 capacity, s32 nx, s32 nz);
// Appends one item; an item past the capacity is refused (one line).
void Grid_AddItem(VertexGrid* grid, u16 value);
// Bounds of the items' vertices in x and z (max + 1), then the items sorted
// into cells. Every item must name a vertex of the array.
void Grid_BuildCellsXZ(VertexGrid* grid, const TrackVtx* vertices);
// The bounds step alone; a grid without items gets the bounds 0 to 1.
void Mesh_ComputeBoundsXZ(VertexGrid* grid, const TrackVtx* vertices);
// Cell coordinates of an integer position, not clamped (a position outside
// the bounds gives a cell outside the grid). Computed in 64 bits and held
// within the s32 range.
void Grid_PosToCell(const VertexGrid* grid, s32 x, s32 z, s32* cx, s32* cz);
// Frees both blocks and the record and clears the pointer; null is ignored.
void Grid_Free(GamePtr<VertexGrid>* grid);
