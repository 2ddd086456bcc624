#include "tests/kit/camera_scene.h"

#include <bit>
#include <cmath>
#include <cstdlib>

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/model.h"
#include "game/core/model_res.h"
#include "game/race/player_slot.h"
#include "game/race/race.h"
#include "game/scene/camera_object.h"
#include "game/scene/car_draw.h"
#include "game/vehicle/car.h"
#include "game/vehicle/physics.h"
#include "game/vehicle/trackmesh.h"
#include "port/src/log.h"
#include "port/src/shadow.h"
#include "src/mem/mem.h"
#include "src/res.h"
#include "tools/mkcart/mesh.h"

namespace {
constexpr f32 kRadius = 90.0f, kStepDt = 0.05f;

struct SceneCar {
    Car* car;
    ModelInst* inst;
    f32 angle, speed;
};
SceneCar sCars[2];
s32 sPlayers;
bool sArena;
bool sCarDraw;

// A cleared block as the game clears one: untyped bytes, so that the game's
// byte and halfword loads of fields left at zero read no wider value.
void* zeroed(u32 n) {
    void* p = Mem_Alloc(n);
    static const u8 kZeros[256] = {};
    for (u32 i = 0; p && i < n; i += sizeof kZeros)
        Port_WrBytes(static_cast<u8*>(p) + i, kZeros, n - i < sizeof kZeros ? n - i : u32(sizeof kZeros));
    return p;
}
void wrF(void* p, f32 v) { Port_Wr32(p, std::bit_cast<u32>(v)); }
void wrVec(Vec3f* p, f32 x, f32 y, f32 z) { wrF(&p->x, x), wrF(&p->y, y), wrF(&p->z, z); }

// The car on the loop at its angle, heading round it (counter-clockwise);
// on the arena 2 units before the wall at x = 32, facing away from it.
void placeCar(const SceneCar& c) {
    f32 s = std::sin(c.angle), co = std::cos(c.angle);
    BodyState* st[2] = {&c.car->rb.body.state, &c.car->rb.body.prev};
    if (sArena) {
        for (BodyState* b : st) {
            wrVec(&b->pos, 30, 0.6f, 32);
            wrVec(&b->rot[0], -1, 0, 0);
            wrVec(&b->rot[1], 0, 1, 0);
            wrVec(&b->rot[2], 0, 0, -1);
        }
        ModelInst_SetPos(c.inst, 30, 0.6f, 32);
        return;
    }
    for (BodyState* b : st) {
        wrVec(&b->pos, kRadius * co, 0.6f, kRadius * s);
        wrVec(&b->vel, -s * c.speed, 0, co * c.speed);
        wrVec(&b->angvel, 0, c.speed / kRadius, 0);
        wrVec(&b->rot[0], -s, 0, co);
        wrVec(&b->rot[1], 0, 1, 0);
        wrVec(&b->rot[2], -co, 0, -s);
    }
    ModelInst_SetPos(c.inst, kRadius * co, 0.6f, kRadius * s);
}

void stepScene(void) {
    for (s32 i = 0; i < sPlayers; i++) {
        SceneCar& c = sCars[i];
        if (sArena) continue;
        c.speed += 8.0f * kStepDt;  // accelerating
        c.angle += c.speed / kRadius * kStepDt;
        placeCar(c);
    }
    for (s32 i = 0; i < sPlayers; i++) {
        auto* cam = static_cast<CameraObject*>(gPlayerSlots[i].camera.get());
        Camera_Update(cam, kStepDt);
        Camera_CollideTrack(cam);
    }
}

bool buildTrack(void) {
    MeshDesc desc = sArena ? Mesh_Wall() : Mesh_Loop();
    u32 size = u32(Mesh_Build(desc, 0).bytes.size());
    void* block = Mem_Alloc(size);
    auto* race = static_cast<Race*>(zeroed(sizeof(Race)));
    auto* root = static_cast<TrackRoot*>(zeroed(sizeof(TrackRoot)));
    if (!block || !race || !root) return false;
    MeshBlock mb = Mesh_Build(desc, GamePtr<void>::toAddr(block));
    Port_WriteN64Bytes(block, mb.bytes.data(), size);
    Port_Wr32(&root->data, GamePtr<void>::toAddr(block));
    Port_Wr32(&race->trackRoot, GamePtr<void>::toAddr(root));
    Port_Wr32(&gGame->race, GamePtr<void>::toAddr(race));
    return Track_CheckMesh(static_cast<TrackCollisionMesh*>(block), block, size) == 0;
}
// Car 0 as the car drawing sees it: in play, the red box as its body at
// the box's scale, four dark wheels at its corners, the wheel model's
// texture table (any readable bytes: the wheel list shades without it).
bool setUpCarDraw(Car* car, Model* body) {
    auto* h = static_cast<ModelHeader*>(Res_Get(kCamSceneWheelModel));
    auto* wheel = static_cast<Model*>(zeroed(sizeof(Model)));
    auto* pairs = static_cast<ModelTexPair*>(zeroed(2 * sizeof(ModelTexPair)));
    if (!h || !wheel || !pairs) return false;
    Model_Init(wheel, GamePtr<Gfx>::fromAddr(Port_Rd32(&h->list)), nullptr, nullptr);
    Port_Wr32(&pairs[0].tex, GamePtr<void>::toAddr(h));
    Port_Wr32(&pairs[1].tex, GamePtr<void>::toAddr(h));
    Port_Wr32(&gWheelTexturePairs, GamePtr<void>::toAddr(pairs));
    // The car drawing draws a race's cars: this scene is that race. The
    // request must say so too, or the next frame's scene check sees a change
    // of scene, rebuilds it and enters this mode again, every frame.
    Port_Wr16(&gGame->kind, kSceneRace);
    Port_Wr16(&gRequestedScene, kSceneRace);
    Port_Wr8(&car->inPlay, 1);
    Port_Wr32(&car->id, 0);
    // No checkpoint deadline: the race's rules leave this car in play.
    Port_Wr64(&car->cutoffTime, 0x7FFFFFFFFFFFFFFFull);
    wrF(&car->rb.body.coef, 0.05f);
    ModelInst_Init(reinterpret_cast<ModelInst*>(car->bodyInst), body);
    for (s32 i = 0; i < 4; i++) {
        ModelInst_Init(reinterpret_cast<ModelInst*>(car->wheelInst[i]), wheel);
        Wheel* w = &car->rb.wheels[i];
        wrVec(&w->state.pos, i & 1 ? 1.1f : -1.1f, -0.4f, i & 2 ? 1.1f : -1.1f);
        wrVec(&w->state.rot[0], 1, 0, 0);
        wrVec(&w->state.rot[1], 0, 1, 0);
        wrVec(&w->state.rot[2], 0, 0, 1);
        wrF(&w->coef, 0.02f);
    }
    return true;
}
}  // namespace

void CamScene_Enter(void*) {
    const char* p = getenv("GMOR_SCENE_PLAYERS");
    sPlayers = p && *p == '2' ? 2 : 1;
    const char* arena = getenv("GMOR_SCENE_ARENA");
    sArena = arena && *arena == '1';
    if (sArena) sPlayers = 1;
    const char* carDraw = getenv("GMOR_SCENE_CARDRAW");
    sCarDraw = carDraw && *carDraw == '1';
    const char* press = getenv("GMOR_SCENE_VIEWPRESS");
    Port_Wr8(&gGameRoot.humanCount, u8(sPlayers));
    Port_Wr32(&gRaceSetupTrack, sArena ? 2 : 5);
    if (!buildTrack()) {
        Port_Log("scene: the camera scene's track could not be set up");
        return;
    }
    ObjList* list = &gGame->objList;
    for (s32 i = 0; i < sPlayers; i++) {
        auto* h = static_cast<ModelHeader*>(Res_Get(i == 0 ? kCamSceneRedModel : kCamSceneBlueModel));
        auto* m = static_cast<Model*>(zeroed(sizeof(Model)));
        auto* mi = static_cast<ModelInst*>(zeroed(sizeof(ModelInst)));
        auto* car = static_cast<Car*>(zeroed(sizeof(Car)));
        auto* obj = static_cast<u8*>(zeroed(16));
        if (!h || !m || !mi || !car || !obj) {
            Port_Log("scene: the camera scene could not be set up");
            return;
        }
        Model_Init(m, GamePtr<Gfx>::fromAddr(Port_Rd32(&h->list)), nullptr, nullptr);
        ModelInst_Init(mi, m);
        ModelInst_SetScale(mi, 0.05f);
        PlayerSlot* slot = &gPlayerSlots[i];
        Port_Wr16(&slot->header.type, 1);
        Port_Wr8(&slot->padIndex, u8(i));
        Port_Wr32(&slot->car, GamePtr<void>::toAddr(car));
        Port_Wr32(&car->slot, GamePtr<void>::toAddr(slot));
        sCars[i] = {car, mi, 3.14159265f * f32(i), 5.0f};
        placeCar(sCars[i]);
        CameraObject* cam = Obj_Create(slot);
        if (!cam) return;
        Port_Wr32(&slot->camera, GamePtr<void>::toAddr(cam));
        Camera_UpdateChase(cam);
        if (i == 0 && sCarDraw && !setUpCarDraw(car, m)) {
            Port_Log("scene: the camera scene's car drawing could not be set up");
            return;
        }
        if (i == 0 && press && *press == '1') {
            Port_Wr8(&slot->latches[1], 1);
            Camera_CycleView(cam);
            Port_Wr8(&slot->latches[1], 0);
        }
        Port_Wr16(obj, u16(kCamSceneCarType));
        Port_Wr32(obj + 4, GamePtr<void>::toAddr(obj));
        Port_Wr32(obj + 8, GamePtr<void>::toAddr(mi));
        Port_Wr32(obj + 12, u32(i));
        ObjList_Add(obj);
        Port_Wr32(&list->views[i], GamePtr<void>::toAddr(cam));
    }
    if (sArena) {
        // The wall, drawn as the track drawing would: an object of the scene's
        // type with no car (index 2).
        auto* h = static_cast<ModelHeader*>(Res_Get(kCamSceneWallModel));
        auto* m = static_cast<Model*>(zeroed(sizeof(Model)));
        auto* mi = static_cast<ModelInst*>(zeroed(sizeof(ModelInst)));
        auto* obj = static_cast<u8*>(zeroed(16));
        if (!h || !m || !mi || !obj) return;
        Model_Init(m, GamePtr<Gfx>::fromAddr(Port_Rd32(&h->list)), nullptr, nullptr);
        ModelInst_Init(mi, m);
        ModelInst_SetPos(mi, 32, 0, 32);
        Port_Wr16(obj, u16(kCamSceneCarType));
        Port_Wr32(obj + 4, GamePtr<void>::toAddr(obj));
        Port_Wr32(obj + 8, GamePtr<void>::toAddr(mi));
        Port_Wr32(obj + 12, 2);
        ObjList_Add(obj);
    }
    Port_Wr16(&list->numViews, u16(sPlayers));
    View_SetupSplitScreen(gRenderer, sPlayers, 0);
    Port_Wr8(&gViewCount, u8(sPlayers));
    Port_Log("scene: camera scene with %d players%s", sPlayers, sArena ? " on the arena" : "");
}

Gfx* CamScene_Draw(void* obj, Gfx* list, Camera*, void*) {
    u32 index = Port_Rd32(static_cast<u8*>(obj) + 12);
    // One step per frame, before car 0 is drawn in view 0.
    if (index == 0 && Port_Rd8(&gViewIndex) == 0) stepScene();
    if (index == 0 && sCarDraw) return Car_Draw(sCars[0].car, list, nullptr, gGame->objList.views[Port_Rd8(&gViewIndex)]);
    auto* mi = reinterpret_cast<ModelInst*>(uintptr_t(Port_Rd32(static_cast<u8*>(obj) + 8)));
    return Model_Draw(mi, list);
}
