/*
 * Turns a track's spawn list into live objects, moves them, draws them and frees them.
 * Track_LoadObjects hands each entry to Obj_CreateFromSpawn, where the kind number picks both the
 * record kept in obj->data and a model slot. Objects of one kind share that slot's model and root,
 * and a use count per slot decides when the model is loaded and released, so creation and Obj_Free
 * must stay paired. The update functions change only the position or angles in the record.
 * Obj_DrawModel carries them into the model instance, and also advances the sway of a free flag
 * and the spin of a base.
 */
#include "game/race/track_object.h"

#include "game/core/game.h"
#include "game/core/objlist.h"
#include "game/race/modes.h"
#include "game/race/race.h"
#include "game/scene/car_frame.h"
#include "game/vehicle/car.h"
#include "game/vehicle/rigidbody.h"
#include "port/src/log.h"
#include "port/src/ram.h"
#include "src/mem/mem.h"
#include "src/res.h"

namespace {
constexpr Vec3f kIdentity[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// Reads the word's bits as a float instead of converting its value: 0x3F800000 gives 1.0. The copy
// avoids reading one type through a pointer to another.
f32 wordF(u32 w) {
    f32 f;
    __builtin_memcpy(&f, &w, 4);
    return f;
}

Vec3f vecAt(const u32* w) { return {wordF(w[0]), wordF(w[1]), wordF(w[2])}; }

void identityBasis(Vec3f* rows) {
    for (s32 i = 0; i < 3; i++) rows[i] = kIdentity[i];
    Basis_Orthonormalize(rows);
}

// A kind's record, zeroed, its position the entry's first three words,
// stored in the object; null (nothing stored) when the heap has no room.
template <class T>
T* newRecord(TrackObject* obj, const u32* w) {
    T* p = static_cast<T*>(Mem_Alloc(sizeof(T)));
    if (!p) return nullptr;
    __builtin_memset(p, 0, sizeof(T));
    p->pos = vecAt(w);
    obj->data = p;
    return p;
}

// Builds the kind data; false when the heap could not serve it.
bool createKindData(TrackObject* obj, s32 kind, const u32* w) {
    switch (kind) {
    case kObjTypeTriggerProp: return Prop_Create(obj, w) != nullptr;
    case kObjTypeBomb: return Timer_Create(obj) != nullptr;
    case kObjTypeFlagTeam1: return Obj_CreateWithBasis(obj, 1) != nullptr;
    case kObjTypeFlagTeam0: return Obj_CreateWithBasis(obj, 0) != nullptr;
    case kObjTypeBaseTeam1: return TeamBase_Create(obj, 1) != nullptr;
    case kObjTypeBaseTeam0: return TeamBase_Create(obj, 0) != nullptr;
    case kObjTypeStaticProp: return Prop_CreateStatic(obj, w) != nullptr;
    case kObjTypePlaced:
    case kObjTypePlaced2:
    case kObjTypePlaced3: return SpawnObj_Create(obj, w) != nullptr;
    case kObjTypeMover:
    case kObjTypeMover2:
    case kObjTypeMover3: return Mover_Create(obj, w) != nullptr;
    case kObjTypeBlock: return SpawnBlock_Create(obj, w) != nullptr;
    // A kind without a record counts as a failure, so Obj_CreateFromSpawn gives the object back.
    default: return false;
    }
}

// Must see the same obj->type that createKindData was given, since the type alone tells what data
// points to. The flag and base cases also clear the matching gFlagData or gTeamRecord entry, so
// the team code does not keep a freed record.
void freeKindData(TrackObject* obj) {
    void* data = obj->data;
    obj->data = nullptr;
    switch (obj->type) {
    case kObjTypeTriggerProp: Prop_Free(static_cast<TriggerProp*>(data)); break;
    case kObjTypeBomb: Tag_Free(static_cast<BombData*>(data)); break;
    case kObjTypeFlagTeam1:
    case kObjTypeFlagTeam0: Flag_Free(static_cast<FlagData*>(data)); break;
    case kObjTypeBaseTeam1:
    case kObjTypeBaseTeam0: TeamBase_Free(static_cast<TeamRecord*>(data)); break;
    case kObjTypeStaticProp: PropStatic_Free(static_cast<StaticProp*>(data)); break;
    case kObjTypePlaced:
    case kObjTypePlaced2:
    case kObjTypePlaced3: SpawnObj_Free(static_cast<PlacedObject*>(data)); break;
    case kObjTypeMover:
    case kObjTypeMover2:
    case kObjTypeMover3: Mover_Free(static_cast<Mover*>(data)); break;
    case kObjTypeBlock: SpawnBlock_Free(static_cast<SpawnBlock*>(data)); break;
    default: Mem_Free(data); break;
    }
}

Race* runningRace() {
    Game* g = gGame;
    return g ? g->race.get() : nullptr;
}

// One step of a mover along its waypoints. `first` is the offset added to
// (or, for the first path, taken from) the heading; `jump` makes the second
// path skip from waypoint 1 to waypoint 2.
void stepMover(TrackObject* obj, const Vec3f* path, s32 count, f32 step, f64 offset, bool subtract, bool jump,
               bool zeroHeading) {
    Mover* m = static_cast<Mover*>(obj->data.get());
    if (!m) return;
    // The pause counts calls, not time: a value of 5 holds the mover still for five updates.
    if (m->pause > 0) {
        m->pause--;
        return;
    }
    // Keeps the read inside the path; an index past the end aims at the last waypoint, and
    // reaching that wraps as usual.
    s32 i = m->next;
    if (i >= count) i = count - 1;
    Vec3f target = path[i];
    Vec3f d = {target.x - m->pos.x, target.y - m->pos.y, target.z - m->pos.z};
    Vec3f dir;
    Vec3f_Normalize(&dir, &d);
    Vec3f s = {dir.x * step, dir.y * step, dir.z * step};
    Vec3f p = {m->pos.x + s.x, m->pos.y + s.y, m->pos.z + s.z};
    f32 heading = Math_Atan2(p.x - m->pos.x, p.z - m->pos.z);
    m->rot.y = subtract ? f32(f64(heading) - offset) : f32(f64(heading) + offset);
    // A zero step (the mover already stands on its waypoint) counts as
    // passing it, so a mover never stalls on a waypoint.
    f32 past = (p.x - target.x) * s.x + (p.y - target.y) * s.y + (p.z - target.z) * s.z;
    bool still = s.x == 0 && s.y == 0 && s.z == 0;
    // The product is positive once the step has carried p beyond the target. With the mover at x
    // 0.8, the target at 1.0 and a step of 0.5, p is 1.3 and past is 0.3 * 0.5 = 0.15, so the
    // mover snaps back to the waypoint. Landing exactly on it gives 0, and the next call's zero
    // step moves on instead.
    if (past > 0 || still) {
        s32 next = m->next + 1;
        // Waypoint 1 was just reached: the mover is put straight on waypoint 2 and then heads for
        // 3, without travelling the leg between them.
        if (jump && next == 2) {
            next = 3;
            p = path[2];
            m->pause = 5;
        } else if (next < count) {
            p = target;
        } else {
            // The last waypoint was reached. The mover is placed on waypoint 0 rather than driven
            // there, so the next target is 1.
            next = 1;
            p = path[0];
            if (zeroHeading) m->rot.y = 0;
            m->pause = 5;
        }
        m->next = u8(next);
    }
    m->pos = p;
}

// The angles of the kinds that keep them as a vector. Kinds that keep basis rows, and objects
// without data, give null, which makes the swing and turn updates do nothing.
Vec3f* rotOf(TrackObject* obj) {
    void* d = obj->data;
    if (!d) return nullptr;
    switch (obj->type) {
    case kObjTypePlaced:
    case kObjTypePlaced2:
    case kObjTypePlaced3:
        return &static_cast<PlacedObject*>(d)->rot;
    case kObjTypeMover:
    case kObjTypeMover2:
    case kObjTypeMover3:
        return &static_cast<Mover*>(d)->rot;
    case kObjTypeBlock:
        return &static_cast<SpawnBlock*>(d)->rot;
    default:
        return nullptr;
    }
}
}  // namespace

TriggerProp* Prop_Create(TrackObject* obj, const u32* w) {
    TriggerProp* p = newRecord<TriggerProp>(obj, w);
    if (!p) return nullptr;
    p->state = -1.0f;
    p->radius = 1.5f;
    identityBasis(p->rot);
    return p;
}

StaticProp* Prop_CreateStatic(TrackObject* obj, const u32* w) {
    StaticProp* p = newRecord<StaticProp>(obj, w);
    if (!p) return nullptr;
    p->radius = 0.5f;
    identityBasis(p->rot);
    return p;
}

// Words 0 to 2 are the position and words 3 to 5 the angles, so w must hold six words here and for
// movers and blocks.
PlacedObject* SpawnObj_Create(TrackObject* obj, const u32* w) {
    PlacedObject* p = newRecord<PlacedObject>(obj, w);
    if (p) p->rot = vecAt(w + 3);
    return p;
}

Mover* Mover_Create(TrackObject* obj, const u32* w) {
    Mover* p = newRecord<Mover>(obj, w);
    if (!p) return nullptr;
    p->rot = vecAt(w + 3);
    p->word18 = 2.0f;
    // The spawn position stands in for waypoint 0, so the first leg runs from there to waypoint 1.
    p->next = 1;
    p->pause = 0;
    return p;
}

SpawnBlock* SpawnBlock_Create(TrackObject* obj, const u32* w) {
    SpawnBlock* p = newRecord<SpawnBlock>(obj, w);
    if (!p) return nullptr;
    p->rot = vecAt(w + 3);
    p->rotStart = p->rot;
    return p;
}

void Prop_Free(TriggerProp* p) { Mem_Free(p); }
void PropStatic_Free(StaticProp* p) { Mem_Free(p); }
void SpawnObj_Free(PlacedObject* p) { Mem_Free(p); }
void Mover_Free(Mover* p) { Mem_Free(p); }
void SpawnBlock_Free(SpawnBlock* p) { Mem_Free(p); }

// Follows the address stored 0x20 bytes into the model to its display list. Both the word and the
// list's first 8 bytes must lie in RAM; otherwise one line is logged and the model gets a null
// list.
Gfx* Model_RootList(s32 id, void* root) {
    if (!root) {
        Port_Log("race: model resource %d is not in the resource table; drawn without a display list", id);
        return nullptr;
    }
    u32 at = GamePtr<void>::toAddr(root) + 0x20;
    u32 list = Port_InRam(at, 4) ? *reinterpret_cast<const u32*>(uintptr_t(at)) : 0;
    if (!list || !Port_InRam(list, 8)) {
        Port_Log("race: model resource %d names no display list in RAM (%08x); drawn without one", id, list);
        return nullptr;
    }
    return reinterpret_cast<Gfx*>(uintptr_t(list));
}

// Gives each known kind its own index, 0 to 13, into the shared model, root and use-count tables.
// Creation and freeing both go through it, so a new kind needs a slot here as well as its cases in
// createKindData and freeKindData.
s32 Spawn_ModelSlot(s32 kind) {
    switch (kind) {
    case 6: return 1;
    case 14: return 5;
    case 15: return 6;
    case 16: return 7;
    case 17: return 8;
    case 18: return 9;
    case 19: return 2;
    case 23: return 0;
    case 27: return 3;
    case 28: return 4;
    case 29: return 10;
    case 30: return 11;
    case 32: return 13;
    case 33: return 12;
    default: return -1;
    }
}

TrackObject* Obj_CreateFromSpawn(SpawnEntry* entry) {
    s32 kind = entry->kind;
    s32 slot = Spawn_ModelSlot(kind);
    if (slot < 0) return nullptr;
    TrackObject* obj = static_cast<TrackObject*>(Mem_AllocAligned(sizeof(TrackObject), 7, 0));
    if (!obj) return nullptr;
    __builtin_memset(obj, 0, sizeof *obj);
    obj->type = s16(kind);
    // Converts the words inside the entry itself, so an entry must pass through here only once.
    Port_Convert(entry->words, 6, 4);
    u32 w[6];
    for (s32 i = 0; i < 6; i++) w[i] = entry->words[i];
    // Comes before any model work: on failure only the object has to be returned, and the slot's
    // use count is still untouched.
    if (!createKindData(obj, kind, w)) {
        Mem_Free(obj);
        return nullptr;
    }
    s32 id = entry->modelId;
    // The first object of a kind loads the model for those that follow, which counts on entries of
    // one kind naming the same model id. A root that came back null is tried again by the next
    // object.
    if (!gSpawnModelRoot[slot]) {
        void* root = Res_GetEnd(Res_Get(id));
        gSpawnModelRoot[slot] = root;
        Model_Init(&gSpawnModels[slot], Model_RootList(id, root), CodeAddr<ModelInfoFn>(), CodeAddr<ModelDrawFn>());
    }
    obj->model = &gSpawnModels[slot];
    obj->modelRoot = gSpawnModelRoot[slot];
    obj->modelId = id;
    gSpawnModelUses[slot]++;
    ModelInst_Init(&obj->inst, obj->model);
    ModelInst_SetScale(&obj->inst, 0.1f);
    return obj;
}

void Obj_Free(void* p) {
    TrackObject* obj = static_cast<TrackObject*>(p);
    if (!obj) return;
    s32 slot = Spawn_ModelSlot(obj->type);
    // Obj_CreateFromSpawn makes no object without a slot, so whatever stops here did not come from
    // it.
    if (slot < 0) return;
    freeKindData(obj);
    ModelInst_Free(&obj->inst);
    // With three objects of a kind, the frees bring the count to 2, 1 and 0, and only the third
    // releases the model.
    if (--gSpawnModelUses[slot] <= 0) {
        gSpawnModelUses[slot] = 0;
        // The next object of the kind holds the model again: a root kept here
        // would name a released resource.
        if (gSpawnModelRoot[slot]) Res_Release(obj->modelId);
        gSpawnModelRoot[slot] = nullptr;
    }
    Mem_Free(obj);
}

void* Track_LoadObjects(s32 id) {
    u32 size = Res_GetSize(id);
    u32 n = size / sizeof(SpawnEntry);
    if (n == 0) return nullptr;
    SpawnEntry* block = static_cast<SpawnEntry*>(Mem_AllocAlignedAlt(size, 63, 0));
    if (!block) {
        Port_Log("race: no room for spawn list %d (%u bytes); no objects", id, size);
        return nullptr;
    }
    Res_Load(id, block);
    for (u32 i = 0; i < n; i++) {
        TrackObject* obj = Obj_CreateFromSpawn(&block[i]);
        // A nonzero answer means the list did not take the object; Obj_Free then also takes back
        // its model use.
        if (obj && ObjList_Add(obj) != 0) Obj_Free(obj);
    }
    // The objects copied their words and model id, so none of them points into the list any more.
    Mem_Free(block);
    return nullptr;
}

// Only the rotation rows are scaled; the position goes unscaled into the fourth row. Any scale
// already in the rows multiplies with it, which is how a flag's doubled rows make it twice as
// large.
void Mtx_FromRotPosScaled(ModelInst* inst, Vec3f pos, const Vec3f* rows) {
    MtxF m;
    const f64 k = kTrackObjectScale;
    for (s32 i = 0; i < 3; i++) {
        m[i][0] = f32(f64(rows[i].x) * k);
        m[i][1] = f32(f64(rows[i].y) * k);
        m[i][2] = f32(f64(rows[i].z) * k);
        m[i][3] = 0;
    }
    m[3][0] = pos.x, m[3][1] = pos.y, m[3][2] = pos.z, m[3][3] = 1.0f;
    ModelInst_SetMatrix(inst, m);
}

void PathMover_Update(TrackObject* obj) {
    stepMover(obj, kMoverPathA, 4, 0.5f, kMoverHeadingA, true, false, true);
}
// Drives only two legs: toward waypoint 1, a jump to 2, on to 3, then a jump to 0.
void PathMover_Update2(TrackObject* obj) {
    stepMover(obj, kMoverPathB, 4, 0.5f, kMoverHeadingB, false, true, false);
}
void Mover_FollowPath(TrackObject* obj) {
    stepMover(obj, kMoverPathC, 9, 0.2f, kMoverHeadingC, false, false, false);
}

// Sweeps the angle between -3.0 and -0.6, a span of 480 steps of 0.005. The direction is one
// global, so every object swung this way shares it, and one reaching a limit turns them all.
void TrackObject_UpdateSwing(TrackObject* obj) {
    Vec3f* rot = rotOf(obj);
    if (!rot) return;
    rot->y += f32(gSwingDirection) * 0.005f;
    if (rot->y < -3.0f) gSwingDirection = 1;
    else if (rot->y > -0.6f) gSwingDirection = -1;
}

void Angle_StepWrap(TrackObject* obj) {
    Vec3f* rot = rotOf(obj);
    if (!rot) return;
    rot->y += 0.01f;
    if (rot->y > 6.2831855f) rot->y = 0;
}

void TrackObject_Nop(void) {}

// Returning gfx unchanged means the object adds no commands this time.
Gfx* Obj_DrawModel(TrackObject* obj, Gfx* gfx) {
    void* d = obj->data;
    ModelInst* inst = &obj->inst;
    switch (obj->type) {
    case kObjTypeTriggerProp: {
        TriggerProp* p = static_cast<TriggerProp*>(d);
        Mtx_FromRotPosScaled(inst, p->pos, p->rot);
        break;
    }
    case kObjTypeBomb: {
        BombData* b = static_cast<BombData*>(d);
        Race* race = runningRace();
        Car* holder = b ? b->holder.get() : nullptr;
        // The bomb shows only on a holder, and only while at least two cars are in play.
        if (!holder || !race || race->carsInPlay < 2) return gfx;
        MtxF m;
        Frame_ToScaledMatrix(m, holder);
        ModelInst_SetMatrix(inst, m);
        break;
    }
    case kObjTypeFlagTeam1:
    case kObjTypeFlagTeam0: {
        FlagData* f = static_cast<FlagData*>(d);
        if (!f) return gfx;
        if (Car* carrier = f->carrier) {
            MtxF m;
            Frame_ToScaledMatrix(m, carrier);
            // Enlarges the rotation part alone, leaving the carrier's position in row 3 as it is.
            for (s32 i = 0; i < 3; i++)
                for (s32 j = 0; j < 3; j++) m[i][j] *= 2.0f;
            ModelInst_SetMatrix(inst, m);
        } else {
            // Counts draws from 0 to 119: 60 of them turn the flag one way and 60 the other, so
            // the sway of about 0.6 radians cancels out over a cycle.
            f->byte48 = u8((f->byte48 + 1) % 120);
            Mtx3_RotateY(f->rows, f->byte48 < 60 ? -0.01f : 0.01f);
            // The drop of 2.8 is for drawing only; the pickup test keeps using f->pos itself.
            Vec3f pos = {f->pos.x, f32(f->pos.y - 2.8f), f->pos.z};
            Mtx_FromRotPosScaled(inst, pos, f->rows);
        }
        break;
    }
    case kObjTypeBaseTeam1:
    case kObjTypeBaseTeam0: {
        TeamRecord* t = static_cast<TeamRecord*>(d);
        if (!t) return gfx;
        Game* g = gGame;
        // The spin advances per draw, so the pause has to be checked here to hold the base still.
        if (!g || !g->sceneClock.paused) Mtx3_RotateY(t->rows, 0.03f);
        Mtx_FromRotPosScaled(inst, t->base, t->rows);
        break;
    }
    case kObjTypeStaticProp: {
        StaticProp* p = static_cast<StaticProp*>(d);
        Mtx_FromRotPosScaled(inst, p->pos, p->rot);
        break;
    }
    case kObjTypePlaced:
    case kObjTypeMover:
    case kObjTypeMover2:
    case kObjTypeMover3:
    case kObjTypePlaced2:
    case kObjTypePlaced3: {
        PlacedObject* p = static_cast<PlacedObject*>(d);  // movers start with the same two vectors
        if (obj->type == kObjTypePlaced) ModelInst_SetScale(inst, 0.01f);
        if (obj->type == kObjTypeMover3) ModelInst_SetScale(inst, 0.15f);
        ModelInst_SetPos(inst, p->pos.x, p->pos.y, p->pos.z);
        ModelInst_SetRot(inst, p->rot.x, p->rot.y, p->rot.z);
        break;
    }
    case kObjTypeBlock: {
        SpawnBlock* p = static_cast<SpawnBlock*>(d);
        ModelInst_SetPos(inst, p->pos.x, p->pos.y, p->pos.z);
        // A block's angles are in degrees, so 90 becomes about 1.5708; placed objects and movers
        // pass theirs on unconverted.
        const f32 k = 0.0174532925f;
        ModelInst_SetRot(inst, p->rot.x * k, p->rot.y * k, p->rot.z * k);
        break;
    }
    default:
        break;
    }
    return Model_Draw(inst, gfx);
}
