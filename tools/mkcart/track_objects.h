// Synthetic track objects: spawn lists, prop lists and prop models as
// resources of the blob (big-endian, with the rows that load them), the
// object-type rows of the spawn kinds and of props, and the constants of
// the movers, props, bomb tag, team flags and commentary.
#pragma once
#include <vector>

#include "tools/mkcart/cart_res.h"
#include "tools/mkcart/dataseg.h"
#include "types.h"

struct CartSpawn {
    s16 kind;
    s32 modelId;
    f32 words[6];   // position, then rotation
};
struct CartProp {
    s32 propModelId;
    f32 pos[3];
    f32 rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};
struct CartPropModel {
    s32 id;
    f32 radius = 1.0f;
    f32 centre[3] = {0, 0, 0};
    s32 behaviour = 0;
    s32 modelId = 0;
    s32 contactKind = 3;
    u32 size = 0x34;   // the resource's length (0x34 or more is whole)
};

// An arena spawn point: where a console car starts and the point it faces.
struct CartSpawnPoint {
    f32 pos[3];
    f32 faces[3];
};
// The spawn-point resource's bytes: 28 per point (position, facing point,
// a spare word), big-endian.
std::vector<u8> Cart_SpawnPointBytes(const std::vector<CartSpawnPoint>& points);
// The synthetic arena's twelve points: round its ring road, each facing
// along it.
std::vector<CartSpawnPoint> Cart_ArenaSpawnPoints(void);

// Each places its resource at the first 8-aligned offset from *at, appends
// its row and advances *at. 0, or -1 when the bytes do not fit.
int Cart_PutSpawnList(Cart* cart, u32* at, std::vector<CartResource>* rows, s32 id, const std::vector<CartSpawn>& list);
int Cart_PutPropList(Cart* cart, u32* at, std::vector<CartResource>* rows, s32 id, const std::vector<CartProp>& props);
int Cart_PutPropModel(Cart* cart, u32* at, std::vector<CartResource>* rows, const CartPropModel& model);
// The spawn points, loaded as the track load does (an aligned raw block).
int Cart_PutSpawnPoints(Cart* cart, u32* at, std::vector<CartResource>* rows, s32 id,
                        const std::vector<CartSpawnPoint>& points);

// The track's own objects: the spawn list and the prop list under ids of
// their own (the track's first set id + 30 and + 31), named by its second
// resource set after the spawn points, so that the race scene's track load
// builds them; Cart_PutTrack's rows must be in rows. 0, or -1.
struct CartTrackLayout;
int Cart_PutTrackObjects(Cart* cart, u32* at, std::vector<CartResource>* rows, const CartTrackLayout& track,
                         const std::vector<CartSpawn>& spawns, const std::vector<CartProp>& props);

// Type rows: every spawn kind (added and removed as a track object, drawn by
// Obj_DrawModel; movers, the bomb and the flags with their update handlers)
// and props (type 31, drawn by Prop_Draw).
std::vector<CartTypeRow> Cart_TrackObjectTypeRows(void);

struct CartRulesData {
    f32 moverA[4][3] = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
    f32 moverB[4][3] = {{0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {0, 0, 4}};
    f32 moverC[9][3] = {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {6, 0, 0}, {8, 0, 0},
                        {8, 0, 2}, {6, 0, 2}, {4, 0, 2}, {2, 0, 2}};
    f64 headings[3] = {0.5, 0.25, 0.125};
    s32 swingDirection = 1;
    f64 trackObjectScale = 1.0;
    f64 propSpinTime = 2.0;       // spin time = this / (clamped L x 0.35)
    f64 bombSeconds = 1e-9;       // both seconds-per-unit constants
    f64 bombPassUnit = 1e9;
    f64 bombFuseMax = 45e9;
    f32 flags[6][3] = {{-20, 0, 0}, {20, 0, 0}, {-21, 0, 1}, {21, 0, 1}, {-22, 0, 2}, {22, 0, 2}};
    f32 bases[6][3] = {{-30, 0, 0}, {30, 0, 0}, {-31, 0, 1}, {31, 0, 1}, {-32, 0, 2}, {32, 0, 2}};
    f64 carryDelay0 = 5e9, carryDelay1 = 4e9, carryHeight = 1.5;
    f64 banner1 = 3e9, banner0 = 2e9;
    s32 carsLeft[11] = {201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211};
    s32 leaderCircuit[4] = {212, 213, 214, 215};
    s32 leaderArena[2] = {216, 217};
    s32 lowHealth[4] = {218, 219, 220, 221};
    s32 deadline[5] = {222, 223, 224, 225, 226};
    f64 deadlineWarn1 = 10e9, deadlineWarn2 = 5e9;
};
// 0, or -1 when a value could not be placed.
int Cart_PutRulesData(Cart* cart, const CartRulesData& data);
