// Walking a display list as the RSP would: branches followed, called lists
// entered up to a depth limit, G_ENDDL returning; every other command is
// looked at. Commands are read and written one 32-bit word at a time, since
// each word is a value of its own in the console's byte order.
#pragma once
#include <cstddef>
#include "game_addr.h"
#include "gptr.h"
#include "types.h"
#include "ultra64.h"

struct DLFrame {
    GamePtr<Gfx> ptr;  // 0x00 next command of this level
    u8 unused[28];
};
static_assert(sizeof(DLFrame) == 32);

struct DLStack {
    u32 depth;                 // 0x00 current level
    u32 max;                   // 0x04 number of levels
    GamePtr<DLFrame> frames;   // 0x08
};
static_assert(sizeof(DLStack) == 12);

struct Box {
    s32 min[3];
    s32 max[3];
};
static_assert(sizeof(Box) == 24);

enum : u32 {
    kGfxDl = 0xDE000000,      // G_DL, call
    kGfxBranch = 0xDE010000,  // G_DL, branch without return
    kGfxEndDl = 0xDF000000,   // G_ENDDL
    kGfxPopMtxW0 = 0xD8380002,
    kGfxPopMtxW1 = 0x40,
    kGfxWalkLevels = 10,      // levels of the walks that keep their own stack
};

GMOR_DECLARE_GLOBAL(u32[4], gDlDedupeTex);
GMOR_DECLARE_GLOBAL(s32[6], kDlBoundsInit);

// How many of the kind the command is: 0 when it is not of it, -1 for an
// unknown kind.
s32 Gfx_IsCommandKind(Gfx cmd, s32 kind);
// Resets the stack (levels frames at stack->frames) and returns the walk's
// first command, or null at the end.
Gfx* Gfx_WalkToCommand(DLStack* stack, Gfx* list, u32 levels);
Gfx* Gfx_NextCmd(DLStack* stack);
s32 Gfx_CountCommandKind(Gfx* list, u32 levels, s32 kind);
// Copies the commands of a kind, flattening calls, until *remaining runs
// out; closes the matrix pushes it passed with pops. Returns the new end.
Gfx* Gfx_CopyDisplayList(Gfx* dst, Gfx* src, s32 depth, s32 kind, s32* remaining);
s32 Gfx_ReplaceCommand(Gfx* list, u32 levels, u32 matchW0, u32 matchW1, u32 newW0, u32 newW1);
s32 Gfx_StripCommands(Gfx* list, s32 depth, s32 kind);
s32 Gfx_DedupeTexCmds(Gfx* list, s32 depth);
s32 Gfx_RunDedupeTexCmds(Gfx* list, s32 depth);
// Widens the cart's start box by every vertex the list loads.
Box* Gfx_CalcBounds(Box* out, Gfx* list);
