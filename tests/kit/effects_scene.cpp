/*
 * Builds a scene of one car and one still camera on a track picked by the environment, and moves
 * the car by a formula of the frame number. EffScene_Enter creates the race record, loads the
 * resources, makes the car and camera, and puts a stepper object and the car on the game's object
 * list. EffScene_Update then steps the race's sub-clock and rewrites the car's two body states.
 * The two share sCar, sSlide and sFrame, so the enter handler has to run first.
 */
#include "tests/kit/effects_scene.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/model.h"
#include "game/core/model_res.h"
#include "game/core/objlist.h"
#include "game/core/view.h"
#include "game/race/race.h"
#include "game/race/track.h"
#include "game/scene/camera_object.h"
#include "game/scene/car_light.h"
#include "game/scene/shadow.h"
#include "game/scene/skid.h"
#include "game/scene/track_display.h"
#include "game/vehicle/car.h"
#include "game/vehicle/physics.h"
#include "port/src/log.h"
#include "port/src/shadow.h"
#include "src/mem/mem.h"
#include "src/res.h"

namespace {
constexpr f32 kSlideFrom = -16.0f;        // z where the slide begins
constexpr f32 kSlideYaw = 0.5235988f;     // 30 degrees across the path

// Null until makeCar has run; with no car, EffScene_Update only steps the clock.
Car* sCar;
CameraObject* sCam;
bool sSlide;
// Updates since the scene was entered, the time base of slideZ and of the skid flags.
s32 sFrame;

// A cleared block as the game clears one: untyped bytes.
void* zeroed(u32 n) {
    void* p = Mem_Alloc(n);
    static const u8 kZeros[256] = {};
    // A failed allocation skips the loop and comes back as null for the caller to test. The last
    // piece is cut to fit: 600 bytes go as 256, 256 and 88.
    for (u32 i = 0; p && i < n; i += sizeof kZeros)
        Port_WrBytes(static_cast<u8*>(p) + i, kZeros, n - i < sizeof kZeros ? n - i : u32(sizeof kZeros));
    return p;
}
void wrF(void* p, f32 v) { Port_Wr32(p, std::bit_cast<u32>(v)); }
void wrVec(Vec3f* p, f32 x, f32 y, f32 z) { wrF(&p->x, x), wrF(&p->y, y), wrF(&p->z, z); }

// A body state at z on x = 90, its forward (row 0) turned yaw from +z toward +x.
void placeBody(BodyState* b, f32 z, f32 yaw) {
    f32 s = std::sin(yaw), c = std::cos(yaw);
    wrVec(&b->pos, 90, 0.6f, z);
    // The rows stay perpendicular and of unit length for any yaw. Yaw 0 gives forward (0, 0, 1);
    // 30 degrees gives (0.5, 0, 0.866) with row 2 at (-0.866, 0, 0.5).
    wrVec(&b->rot[0], s, 0, c);
    wrVec(&b->rot[1], 0, 1, 0);
    wrVec(&b->rot[2], -c, 0, s);
}

// The slide: from kSlideFrom to the line, slowing evenly to a stop.
f32 slideZ(s32 frame) {
    if (frame <= kEffSceneSlideStart) return kSlideFrom;
    if (frame >= kEffSceneSlideEnd) return 0.0f;
    // The returns above leave only frames strictly between start and end, so the divisor is at
    // least 2 and t lies inside 0 to 1.
    f32 t = f32(frame - kEffSceneSlideStart) / f32(kEffSceneSlideEnd - kEffSceneSlideStart);
    // The square makes the speed fall linearly to zero. Halfway, t = 0.5 gives -16 * 0.25 = -4, so
    // three quarters of the path is already covered.
    return kSlideFrom * (1.0f - t) * (1.0f - t);
}

void setSkidding(bool on) {
    for (Wheel& w : sCar->rb.wheels) {
        Port_Wr8(&w.skid, on ? 1 : 0);
        Port_Wr32(&w.skidKind, 1);  // the handbrake's
    }
}

// Car 0 as a race makes a human's car: in play, the red box as its body at
// the box's scale, four dark wheels at its corners, the shadow, the skid
// trails and, on the night tracks, the headlight.
bool makeCar(s32 track) {
    auto* body = static_cast<ModelHeader*>(Res_Get(kEffSceneBodyModel));
    auto* wheel = static_cast<ModelHeader*>(Res_Get(kEffSceneWheelModel));
    auto* bodyModel = static_cast<Model*>(zeroed(sizeof(Model)));
    auto* wheelModel = static_cast<Model*>(zeroed(sizeof(Model)));
    auto* pairs = static_cast<ModelTexPair*>(zeroed(2 * sizeof(ModelTexPair)));
    sCar = static_cast<Car*>(zeroed(sizeof(Car)));
    if (!body || !wheel || !bodyModel || !wheelModel || !pairs || !sCar) return false;
    Model_Init(bodyModel, GamePtr<Gfx>::fromAddr(Port_Rd32(&body->list)), nullptr, nullptr);
    Model_Init(wheelModel, GamePtr<Gfx>::fromAddr(Port_Rd32(&wheel->list)), nullptr, nullptr);
    Port_Wr32(&pairs[0].tex, GamePtr<void>::toAddr(wheel));
    Port_Wr32(&pairs[1].tex, GamePtr<void>::toAddr(wheel));
    Port_Wr32(&gWheelTexturePairs, GamePtr<void>::toAddr(pairs));
    Port_Wr16(&sCar->header.type, u16(kEffSceneCarType));
    Port_Wr32(&sCar->header.self, GamePtr<void>::toAddr(sCar));
    Port_Wr8(&sCar->inPlay, 1);
    wrF(&sCar->rb.body.coef, 0.05f);
    ModelInst_Init(reinterpret_cast<ModelInst*>(sCar->bodyInst), bodyModel);
    for (s32 i = 0; i < 4; i++) {
        ModelInst_Init(reinterpret_cast<ModelInst*>(sCar->wheelInst[i]), wheelModel);
        Wheel* w = &sCar->rb.wheels[i];
        // Bit 0 of i picks the side in x and bit 1 the end in z: wheel 1 sits at (1.1, -0.4,
        // -1.1), wheel 2 at (-1.1, -0.4, 1.1).
        wrVec(&w->state.pos, i & 1 ? 1.1f : -1.1f, -0.4f, i & 2 ? 1.1f : -1.1f);
        wrVec(&w->state.rot[0], 1, 0, 0);
        wrVec(&w->state.rot[1], 0, 1, 0);
        wrVec(&w->state.rot[2], 0, 0, 1);
        wrF(&w->coef, 0.02f);
    }
    Obj_AllocSubBuffers(&sCar->shadow);
    for (GamePtr<SkidTrail>& s : sCar->skids) Skid_InitMgr(&s);
    if (track == 2 || track == 11) CarLight_Create(&sCar->headlight);
    // A null headlight is a failure only on tracks 2 and 11; elsewhere it keeps the null of the
    // cleared block.
    return sCar->shadow && sCar->skids[3] && (sCar->headlight || !(track == 2 || track == 11));
}

bool makeCamera(void) {
    sCam = static_cast<CameraObject*>(zeroed(sizeof(CameraObject)));
    if (!sCam) return false;
    Port_Wr16(&sCam->header.type, 9);
    Port_Wr32(&sCam->header.self, GamePtr<void>::toAddr(sCam));
    Camera_Init(&sCam->camera, kCameraLookAt);
    Port_Wr8(&sCam->mode, kCamModeStill);
    wrF(&sCam->camera.nearPlane, 1.0f);
    wrF(&sCam->camera.farPlane, 700.0f);
    wrF(&sCam->camera.fovy, 60.0f);
    // The eye looks along +z and slightly down at the stopping line. A sliding car starts at z =
    // -16, 2 units behind the eye, and passes it into view.
    wrVec(&sCam->eye, 90, 6, -14);
    wrVec(&sCam->target, 90, 1, 4);
    return true;
}
}  // namespace

void EffScene_Enter(void*) {
    const char* t = getenv("GMOR_EFFECTS_TRACK");
    // Unset or empty means track 5; text that is not a number becomes 0 through atoi.
    s32 track = t && *t ? atoi(t) : 5;
    const char* slide = getenv("GMOR_EFFECTS_SLIDE");
    sSlide = slide && *slide == '1';
    const char* sun = getenv("GMOR_EFFECTS_SUN");
    sFrame = 0;
    Game* g = gGame;
    // A race scene from here on, without a rebuild of the scene.
    Port_Wr16(&g->kind, u16(kSceneRace));
    // The request must agree with the kind just set, or the next scene check would see a change
    // and enter this mode again.
    Port_Wr16(&gRequestedScene, u16(kSceneRace));
    Port_Wr32(&gRaceSetupTrack, u32(track));
    Port_Wr8(&gGameRoot.humanCount, 1);
    Race* race = Race_Create(g);
    if (!race) {
        Port_Log("scene: the effects scene has no race record");
        return;
    }
    Clock_Init(&g->subClocks[1], nullptr);
    Clock_Resume(&g->subClocks[1]);
    Res_Get(Track_SetId(u32(track), 0));
    View_SetupRace(gRenderer);
    // Any other value loads no flare, though the closing log line still prints it.
    if (sun && strcmp(sun, "ahead") == 0) Res_Get(kEffSceneFlareAhead);
    if (sun && strcmp(sun, "behind") == 0) Res_Get(kEffSceneFlareBehind);

    auto* stepper = static_cast<u8*>(zeroed(16));
    // A failure returns here before the object list or its views are touched.
    if (!stepper || !makeCar(track) || !makeCamera()) {
        Port_Log("scene: the effects scene could not be set up");
        return;
    }
    for (BodyState* b : {&sCar->rb.body.state, &sCar->rb.body.prev})
        placeBody(b, sSlide ? kSlideFrom : 0.0f, sSlide ? kSlideYaw : 0.0f);
    ObjList* list = &g->objList;
    Port_Wr32(&list->views[0], GamePtr<void>::toAddr(sCam));
    Port_Wr16(&list->numViews, 1);
    Port_Wr8(&gViewCount, 1);
    Port_Wr16(stepper, u16(kEffSceneType));
    Port_Wr32(stepper + 4, GamePtr<void>::toAddr(stepper));
    ObjList_Add(stepper);
    ObjList_Add(sCar);
    Port_Log("scene: effects scene on track %d%s%s%s", track, sSlide ? ", a slide" : "",
             sun ? ", the sun " : "", sun ? sun : "");
}

void EffScene_Update(void*) {
    // One game frame per drawn frame, however late the frames come.
    Clock_Step(&gGame->subClocks[1], 1);
    if (!sCar) return;
    sFrame++;
    if (!sSlide) return;
    // The frame's start is the last frame's end.
    placeBody(&sCar->rb.body.prev, slideZ(sFrame - 1), kSlideYaw);
    placeBody(&sCar->rb.body.state, slideZ(sFrame), kSlideYaw);
    // Both bounds are strict: the flags are off on the frame that reaches the line, and stay off
    // while the car stands.
    setSkidding(sFrame > kEffSceneSlideStart && sFrame < kEffSceneSlideEnd);
}
