// Model resources: a block of the resource blob holding a display list, its
// vertices, the texture resources it uses and optional tables, every pointer
// inside stored as a blob offset. Loading copies the block, turns the
// offsets into addresses, loads the textures, rewrites the list's vertex and
// texture addresses, flips its culling on a mirrored track, registers
// animated textures and records the commands other code patches later.
#pragma once
#include <cstddef>
#include "game_addr.h"
#include "gptr.h"
#include "types.h"
#include "ultra64.h"

// Texture pair: the texture resource's id (then its loaded instance), and a
// resource id (then that resource's blob offset, the address its texture
// commands name before the fix-up).
struct ModelTexPair {
    u32 tex;
    u32 base;
};
static_assert(sizeof(ModelTexPair) == 8);

// A texture slot: the command that loads the pair's texture, for patching.
// On a car body the slots are its display parts and name the pairs of their
// damaged textures.
struct ModelTexSlot {
    u8 pair;
    u8 damaged;   // pair of the damaged texture
    u8 damaged2;  // pair of the second damaged texture (front and rear parts)
    u8 pad3;
    GamePtr<Gfx> cmd;
};
static_assert(sizeof(ModelTexSlot) == 8);

enum : u32 { kModelSlots = 12, kModelHeaderBytes = 0x28, kWheelModelId = 18000 };

struct ModelHeader {
    u8 pad00[0x0C];
    u8 capturePrim;                  // 0x0C non-zero: record the first G_SETPRIMCOLOR
    u8 pad0D[3];
    GamePtr<Gfx> primCmd;            // 0x10
    u8 pad14[2];
    u8 numPairs;                     // 0x16
    u8 pad17;
    GamePtr<ModelTexPair> pairs;     // 0x18
    GamePtr<ModelTexSlot> slots;     // 0x1C 12 slots, or null
    GamePtr<Gfx> list;               // 0x20
    GamePtr<void> vertices;          // 0x24
};
static_assert(sizeof(ModelHeader) == kModelHeaderBytes && offsetof(ModelHeader, primCmd) == 0x10 &&
              offsetof(ModelHeader, numPairs) == 0x16 && offsetof(ModelHeader, pairs) == 0x18 &&
              offsetof(ModelHeader, slots) == 0x1C && offsetof(ModelHeader, list) == 0x20 &&
              offsetof(ModelHeader, vertices) == 0x24);

// One animated texture: its frames' instances and resource ids.
struct TexAnimRecord {
    GamePtr<void> frames[5];  // 0x00
    s32 ids[5];               // 0x14
    u8 count;                 // 0x28
    u8 pad29;
    s16 param;                // 0x2A
    u8 pad2C[4];
};
static_assert(sizeof(TexAnimRecord) == 48 && offsetof(TexAnimRecord, ids) == 0x14 &&
              offsetof(TexAnimRecord, count) == 0x28 && offsetof(TexAnimRecord, param) == 0x2A);

enum : u32 { kTexAnimRecords = 7 };

GMOR_DECLARE_GLOBAL(TexAnimRecord[kTexAnimRecords], gTexAnimFrames);
GMOR_DECLARE_GLOBAL(u8, gTexAnimFramesUnloaded);
GMOR_DECLARE_GLOBAL(GamePtr<ModelTexPair>, gWheelTexturePairs);

// The create entry of model rows: the loaded, fixed-up block, or null (one
// "res: " line) when memory is short or the block is damaged.
void* Res_LoadModel(s32 id);
// The destroy entry: releases the animated frames (once after they were
// loaded) and the textures, and frees the block. 0 for null or a block that
// is no loaded resource, else 1.
s32 Model_Free(void* instance);
// Rewrites the list's vertex and texture addresses (old vertex: the stored
// vertex offset before rebasing), swaps one-sided culling when mirrored and
// fills the slots and the primitive-colour capture. 0 when the model has no
// display list, else 1.
s32 Model_FixupDisplayList(ModelHeader* h, u32 oldVertices, u8 mirror);
