// Moving track textures: a scroll shifts the tile rectangle of a
// G_SETTILESIZE by whole steps at a fixed period, an animation swaps the
// image address of a G_SETTIMG through up to five frames. Both work on the
// words of loaded display lists in place: timers advance once per world
// update on the race clock (so they stop while paused), the words are
// written once per viewport (a second viewport finds nothing due).
#pragma once
#include <cstddef>

#include "game_addr.h"
#include "gptr.h"
#include "types.h"
#include "ultra64.h"

// One entry of a track's scroll table resource (cart data).
struct TexScrollRes {
    u32 word00;              // 0x00 not read
    GamePtr<void> texture;   // 0x04 Res_Get(id), written at load
    s32 id;                  // 0x08 texture resource id
    s16 periodMs;            // 0x0C
    s8 sStep, tStep;         // 0x0E texels per period
};
static_assert(sizeof(TexScrollRes) == 16 && offsetof(TexScrollRes, periodMs) == 0x0C &&
              offsetof(TexScrollRes, tStep) == 0x0F);

// One entry of a track's animation group resource (cart data).
struct TexGroupRes {
    u32 word00;                 // 0x00 not read
    GamePtr<void> frames[5];    // 0x04 Res_Get(ids[j]) for j < count, written at load
    s32 ids[5];                 // 0x18
    s8 count;                   // 0x2C frames, 1 to 5 (other counts: the group is skipped)
    u8 pad2D;
    s16 periodMs;               // 0x2E
};
static_assert(sizeof(TexGroupRes) == 48 && offsetof(TexGroupRes, ids) == 0x18 &&
              offsetof(TexGroupRes, count) == 0x2C && offsetof(TexGroupRes, periodMs) == 0x2E);

// A registered scroll target.
struct TexScroll {
    GamePtr<Gfx> command;   // 0x00 the G_SETTILESIZE to patch
    f32 period;             // 0x04 seconds per step, at least 0.001
    s8 sStep, tStep;        // 0x08
    u8 pad0A[2];
    s32 pendingS;           // 0x0C added at the next patch
    s32 pendingT;           // 0x10
    f32 timer;              // 0x14 seconds since the last step
    u8 dirty;               // 0x18 a patch is due
    u8 pad19[3];
};
static_assert(sizeof(TexScroll) == 28 && offsetof(TexScroll, pendingS) == 0x0C &&
              offsetof(TexScroll, timer) == 0x14 && offsetof(TexScroll, dirty) == 0x18);

// A registered animated texture word.
struct TexAnim {
    GamePtr<u32> word;        // 0x00 the second word of a G_SETTIMG
    GamePtr<void> frames[5];  // 0x04
    s8 frame;                 // 0x18 current
    u8 first;                 // 0x19 at registration; put back when the track is freed
    u8 count;                 // 0x1A
    u8 pad1B;
    f32 period;               // 0x1C seconds per frame, at least 0.001
    f32 timer;                // 0x20
    u8 dirty;                 // 0x24
    u8 pad25[3];
};
static_assert(sizeof(TexAnim) == 40 && offsetof(TexAnim, frame) == 0x18 && offsetof(TexAnim, period) == 0x1C &&
              offsetof(TexAnim, dirty) == 0x24);

enum : s32 {
    kTexScrollMax = 50,
    kTexAnimMax = 50,
    kTexAnimFramesMax = 5,
};

GMOR_DECLARE_GLOBAL(GamePtr<TexScrollRes>, gTexScrollRes);
GMOR_DECLARE_GLOBAL(s32, gTexScrollResCount);
GMOR_DECLARE_GLOBAL(GamePtr<TexGroupRes>, gTexGroupRes);
GMOR_DECLARE_GLOBAL(s32, gTexGroupResCount);
GMOR_DECLARE_GLOBAL(GamePtr<void>, gTexRace);  // the Race remembered at reset
GMOR_DECLARE_GLOBAL(TexScroll[kTexScrollMax], gTexScrollTable);
GMOR_DECLARE_GLOBAL(s32, gTexScrollCount);
GMOR_DECLARE_GLOBAL(TexAnim[kTexAnimMax], gTexAnimTable);
GMOR_DECLARE_GLOBAL(s32, gTexAnimCount);

// At track load: no tables, no registrations, the race's four table words
// zero, the spawned-object model slots empty.
void Track_ResetAnimTables(void);
// Resource loader of a track's scroll table: the block (size / 16 entries),
// each entry's texture held.
void* ResTable_Load(s32 id);
// Resource loader of a track's animation groups: the block (size / 48
// entries), each frame of a group of 1 to 5 frames held; empties the
// animation registrations.
void* Res_LoadTable30(s32 id);
// Registers the G_SETTILESIZE at `command` as a scroll target. A 51st is
// refused with one "track: " line.
void Tex_AddScroll(Gfx* command, s16 periodMs, s8 sStep, s8 tStep);
// Registers a G_SETTIMG's second word as an animated texture showing
// frames[frame] of count (frames: five image addresses). A 51st is refused
// with one "track: " line, as is a count of 0 or more than five.
void Tex_AddAnim(u32* word, void* frames, u8 frame, u8 count, s16 periodMs);
// Once per world update: the timers advance by the race clock's step.
void Anim_UpdateTimers(void);
// Once per viewport: writes every due scroll and frame into its word.
void Tex_UpdateScrollAndAnim(void);
// At track free: releases the tables' textures, frees their blocks, puts
// every animated word back to its first frame and forgets all registrations.
void Track_FreeAnims(void);
