// Frame interpolation's records: a game frame recorded as the backend calls
// drawing it would have made, with, for every vertex, its object-space
// position and the matrix slot that transformed it; and the presenter's
// working data. The whole state lives in g_gfx.interp, so gfx_reset_state
// clears it with the rest of the renderer.
#pragma once
#include <unordered_map>
#include <vector>

#include "port/fast3d/gfx_api.h"
#include "types.h"

// Kind of a recorded backend call.
enum InterpOp : u8 {
    IOP_LOAD_SHADER = 0,
    IOP_UNLOAD_SHADER = 1,
    IOP_TEXTURE = 2,
    IOP_SAMPLER = 3,
    IOP_DEPTH = 4,
    IOP_VIEWPORT = 5,
    IOP_SCISSOR = 6,
    IOP_ALPHA = 7,
    IOP_DRAW = 8,
    IOP_CLEAR = 9,
};

// One recorded call. The four batch fields are set only for IOP_DRAW.
struct InterpCmd {
    u8 op;
    s32 a[5];
    ShaderProgram* prg;
    u32 vbo_off;  // first float of the batch in the frame's vbo
    u32 vbo_len;  // floats of the batch
    u32 tris;
    u32 vtx_off;  // first vertex record of the batch
};

// Where one vertex of a batch came from.
struct InterpVtx {
    float ox, oy, oz;  // object-space position
    float zoff;        // viewport depth offset in effect
    s16 slot;          // matrix slot, -1: replayed as recorded
    u8 wide;           // x was multiplied by the widescreen factor
    u8 mirror;         // x was negated for a mirrored viewport
    float zprim;       // primitive depth (clip units per w), NaN none
};

// The matrices in effect when vertices were loaded (row vectors:
// clip = object x mv x p, translation in row 3).
struct InterpSlot {
    float mv[4][4];
    float p[4][4];
    u64 key;   // vertex source address << 16, plus earlier slots of the frame from there
    u32 pkey;  // projection loads of the frame before this slot
};

struct InterpFrame {
    std::vector<InterpCmd> cmds;
    std::vector<float> vbo;
    std::vector<InterpVtx> vtx;  // one per vertex of vbo
    std::vector<InterpSlot> slots;
    std::unordered_map<u32, int> by_pkey;  // projection-load count -> first slot under it
    std::unordered_map<u32, u16> uses;     // vertex source address -> slots begun there
    u32 proj_loads;
    u64 t_ns;  // host time at which recording ended
    bool valid;
};

// Depth terms of a slot's blended projection used when rewriting z.
struct InterpFar {
    float da, db;
};

struct InterpPair {
    float d2;
    int cur, prev;
};

// A prev slot as the matching index keeps it: what a candidate test reads,
// packed so that a query walks one small array.
struct InterpPt {
    float x[3];
    float scale;
    u32 pkey;
    int slot;
};

// One group of the matching index (an address in pass 1, all in pass 2): its
// points pts[lo, hi), bucketed into a uniform grid of dim cells a side (all
// dims 0: too few to bucket, scanned whole). Cell c holds
// pts[cells[cell0 + c], cells[cell0 + c + 1]).
struct InterpGroup {
    u32 addr;
    int lo, hi;
    float org[3], h, inv;
    int dim[3];
    int cell0;
};

struct GfxInterpState {
    InterpFrame store[3];
    InterpFrame* rec = &store[0];
    InterpFrame* cur = &store[1];
    InterpFrame* prev = &store[2];
    s16 cur_slot = -1;
    std::vector<InterpVtx> pending;  // records of the batch being built
    u32 game_frames;
    const InterpFrame* matched_for;
    GfxRenderingAPI* real;       // the backend the recorder wraps
    GfxRenderingAPI recorder;    // real with the recorded operations replaced
    // Texture ids the game deleted while interpolating: held back until no
    // frame that may still be replayed binds them.
    std::vector<u32> held_new, held_old;
    // The clock of t_ns and of "now" (tests replace it; null: Port_NowNs).
    u64 (*clock)(void);

    // Presenter working data, reused between calls.
    std::vector<int> matches;  // per cur slot: matched prev slot or -1
    std::vector<float> mp;     // 16 per cur slot
    std::vector<InterpFar> far;
    std::vector<float> all;
    std::vector<u32> firsts;
    std::vector<InterpPair> pairs;
    std::vector<u8> taken;
    std::vector<float> scale_cur, scale_prev;
    std::vector<InterpPt> pts, pts_tmp;  // prev slots not taken, grouped, by cell within a group
    std::vector<InterpGroup> groups;     // by address
    std::vector<int> cells;              // cell starts of every gridded group
    std::vector<int> pt_cell, cell_fill; // scratch of one group's bucketing
    std::vector<InterpPair> pairs_tmp;

    // Statistics over 120 presents (GMOR_GFXLOG); rates from the second line on.
    u32 st_presents, st_slots, st_blended, st_cut;
    u32 st_game_frames_at;
    double st_behind_ns, st_mat_ns, st_replay_ns, st_vert_ns, st_draw_ns, st_present_ns;
    u64 st_since;
    bool st_started;
};

// The blend factor for display time now (ns) between prev and cur (cur's
// matrices at 1); mode 2 extrapolates up to 1.5.
float interp_blend_t(const InterpFrame& prev, const InterpFrame& cur, u64 now, u32 mode);
// Pairs each slot of cur with the slot of prev that drew the same object
// (g_gfx.interp.matches).
void interp_match(const InterpFrame& cur, const InterpFrame& prev);
