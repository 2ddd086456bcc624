/*
 * Keeps u16 vertex indices in one array and groups them by x-z cell, so that a cell is just a
 * start and a count into that array. Grid_Create makes an empty grid, Grid_AddItem appends
 * indices, and Grid_BuildCellsXZ then takes the bounds and sorts. Cells are empty until that
 * build, and items added later belong to no cell until it runs again. Grid_PosToCell depends on
 * the bounds of the last build.
 */
#include "game/scene/vertex_grid.h"

#include "port/src/log.h"
#include "src/mem/mem.h"

namespace {
// The grid whose overflow was last reported: one line per grid, not per item.
const VertexGrid* sFullReported;

s32 toS32(s64 v) { return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : s32(v); }

s32 cellOf(const VertexGrid* g, const TrackVtx* vertices, u16 item) {
    s32 cx, cz;
    Grid_PosToCell(g, vertices[item].x, vertices[item].z, &cx, &cz);
    // The index stays inside the cell array only while the bounds cover this vertex, so they must
    // be computed first.
    return cx + g->nx * cz;
}
}  // namespace

void Grid_Create(GamePtr<VertexGrid>* out, s32 capacity, s32 nx, s32 nz) {
    *out = nullptr;
    // The product is taken in 64 bits because two large s32 sizes could overflow. The limit of
    // 0x100000 cells keeps the later s32 product and the byte size (8 MiB at most) in range.
    if (capacity <= 0 || nx <= 0 || nz <= 0 || s64(nx) * nz > 0x100000) {
        Port_Log("scene: vertex grid of %d items over %d x %d cells refused", capacity, nx, nz);
        return;
    }
    VertexGrid* g = static_cast<VertexGrid*>(Mem_Alloc(sizeof(VertexGrid)));
    if (!g) {
        Port_Log("scene: no memory for the vertex grid");
        return;
    }
    HeapBlock_Clear(&g->itemsBlock);
    HeapBlock_Clear(&g->cellsBlock);
    Heap_Alloc(&gMainHeap, &g->itemsBlock, u32(capacity) * 2, 3, 0);
    Heap_Alloc(&gMainHeap, &g->cellsBlock, u32(nx * nz) * 8, 3, 0);
    g->items = static_cast<u16*>(HeapBlock_Ptr(&g->itemsBlock));
    g->cells = static_cast<GridCell*>(HeapBlock_Ptr(&g->cellsBlock));
    if (!g->items || !g->cells) {
        Port_Log("scene: no memory for the vertex grid");
        // Grid_Free takes a handle, so the half-built grid gets a local one; *out is still null
        // from the start.
        GamePtr<VertexGrid> p = g;
        Grid_Free(&p);
        return;
    }
    g->nx = nx, g->nz = nz;
    g->minX = g->minZ = 0;
    g->maxX = g->maxZ = 1;
    g->count = 0;
    g->capacity = capacity;
    for (s32 i = 0; i < nx * nz; i++) g->cells[i] = {-1, 0};
    *out = g;
}

void Grid_AddItem(VertexGrid* grid, u16 value) {
    if (grid->count >= grid->capacity) {
        if (sFullReported == grid) return;
        sFullReported = grid;
        Port_Log("scene: vertex grid full at %d items; vertex %u and later left out", grid->capacity, value);
        return;
    }
    grid->items[grid->count++] = value;
}

void Mesh_ComputeBoundsXZ(VertexGrid* g, const TrackVtx* vertices) {
    // An empty grid has no first vertex to start from.
    if (g->count <= 0) {
        g->minX = g->minZ = 0;
        g->maxX = g->maxZ = 1;
        return;
    }
    const TrackVtx& v0 = vertices[g->items[0]];
    s32 minX = v0.x, maxX = v0.x, minZ = v0.z, maxZ = v0.z;
    for (s32 i = 1; i < g->count; i++) {
        const TrackVtx& v = vertices[g->items[i]];
        if (v.x < minX) minX = v.x;
        if (v.x > maxX) maxX = v.x;
        if (v.z < minZ) minZ = v.z;
        if (v.z > maxZ) maxZ = v.z;
    }
    g->minX = minX, g->minZ = minZ;
    // The extra 1 keeps the largest vertex in the last cell: with nx 4 and x from 0 to 99, 4 * 99
    // / 100 is 3, while dividing by 99 would give 4, outside the grid.
    g->maxX = maxX + 1, g->maxZ = maxZ + 1;
}

void Grid_PosToCell(const VertexGrid* g, s32 x, s32 z, s32* cx, s32* cz) {
    s64 w = s64(g->maxX) - g->minX, h = s64(g->maxZ) - g->minZ;
    *cx = toS32(w > 0 ? s64(g->nx) * (s64(x) - g->minX) / w : 0);
    *cz = toS32(h > 0 ? s64(g->nz) * (s64(z) - g->minZ) / h : 0);
}

void Grid_BuildCellsXZ(VertexGrid* g, const TrackVtx* vertices) {
    Mesh_ComputeBoundsXZ(g, vertices);
    const s32 n = g->nx * g->nz;
    GridCell* cells = g->cells;
    u16* items = g->items;
    for (s32 i = 0; i < n; i++) cells[i] = {-1, 0};
    // First pass of the sort: count holds the size of each cell.
    for (s32 p = 0; p < g->count; p++) cells[cellOf(g, vertices, items[p])].count++;
    s32 before = 0;
    for (s32 i = 0; i < n; i++) {
        // Sizes 2, 0, 3 become starts 0, 2, 2. The count goes back to zero because the next pass
        // uses it as the number of items already placed.
        cells[i].start = before;
        before += cells[i].count;
        cells[i].count = 0;
    }
    // Each swap places one item for good, so the walk ends after count swaps.
    for (s32 p = 0; p < g->count; p++) {
        GridCell* c = &cells[cellOf(g, vertices, items[p])];
        // An item inside the placed part of its cell is done. Otherwise it goes to the cell's next
        // free slot, and the item from there is tried at p. The order within a cell is not kept.
        while (p < c->start || p >= c->start + c->count) {
            s32 q = c->start + c->count;
            u16 t = items[p];
            items[p] = items[q];
            items[q] = t;
            c->count++;
            c = &cells[cellOf(g, vertices, items[p])];
        }
    }
}

void Grid_Free(GamePtr<VertexGrid>* grid) {
    VertexGrid* g = *grid;
    if (!g) return;
    // The block handles live in the record, so the record goes last.
    Heap_Free(&gMainHeap, &g->itemsBlock);
    Heap_Free(&gMainHeap, &g->cellsBlock);
    Mem_Free(g);
    *grid = nullptr;
}
