#include "tools/mkcart/demo.h"

#include <array>
#include <cmath>
#include <cstring>

#include "game/scene/camera_object.h"
#include "game/core/model_res.h"
#include "game_addr.h"
#include "src/res.h"
#include "tools/mkcart/car_stats.h"
#include "tools/mkcart/cart_game_objects.h"
#include "tools/mkcart/cart_hud.h"
#include "tools/mkcart/cart_math.h"
#include "tools/mkcart/cart_model.h"
#include "tools/mkcart/cart_overlay.h"
#include "tools/mkcart/cart_race_flow.h"
#include "tools/mkcart/cart_records.h"
#include "tools/mkcart/cart_results.h"
#include "tools/mkcart/cart_sound.h"
#include "tools/mkcart/cart_soundworld.h"
#include "tools/mkcart/cart_track_car_menus.h"
#include "tools/mkcart/cart_tv.h"
#include "tools/mkcart/cart_weather.h"
#include "tools/mkcart/dataseg.h"
#include "tools/mkcart/drivers.h"
#include "tools/mkcart/frontend.h"
#include "tools/mkcart/scene.h"
#include "tools/mkcart/track.h"
#include "tools/mkcart/track_objects.h"
#include "tools/mkcart/vehicle.h"

namespace {
u32 align4k(u32 v) { return (v + 0xFFF) & ~0xFFFu; }

// The car types: twelve designs from a light, quick car on less grip to a
// heavy, armoured one that holds the road, each geared so that its engine,
// not the wheels' spin limit, sets its top speed (docs/design.md has the
// table and why). Types 12-23, the doubled field's, are types 0-11 again.
// A design's gearbox: five forward gears in even steps from 3.4 down to its
// top gear, a final drive of 2; the engine sound's speed points follow it.
struct DemoCarDesign {
    f32 mass, grip;
    s32 health, armour;
    s32 maxRpm;
    f32 torque0, peakTorque, peakRpm;
    f32 topSpeed;  // units/s at the top gear's max rpm
    f32 brake, coastDrag, surfaceResponse, wheelTurn, lockStandstill, lockFast;
};
constexpr DemoCarDesign kDemoCarDesigns[12] = {
    // mass grip health armour  max rpm torque at 0, peak, its rpm  top speed
    //   brake coast drag surface response wheel turn  locks (standstill, fast)
    {1000, 1.05f, 100, 2, 6000, 180, 300, 3500, 60, 10, 1.0f, 1.0f, 1.0f, 30, 10},
    {950, 1.0f, 95, 2, 6400, 171, 285, 3700, 64, 9, 0.9f, 1.0f, 1.15f, 32, 11},
    {1150, 1.15f, 115, 3, 5700, 207, 345, 3300, 54, 11, 1.1f, 1.0f, 0.9f, 29, 9},
    {970, 0.97f, 95, 2, 6800, 175, 291, 4200, 66, 10, 0.9f, 1.0f, 1.1f, 30, 10},
    {1080, 1.1f, 105, 2, 6100, 194, 324, 3600, 58, 11, 1.0f, 0.8f, 1.0f, 30, 11},
    {1200, 1.2f, 125, 3, 5400, 216, 360, 3100, 50, 12, 1.2f, 1.25f, 0.85f, 28, 9},
    {960, 1.0f, 95, 2, 6300, 173, 288, 3700, 62, 9, 0.9f, 0.8f, 1.2f, 33, 12},
    {1120, 1.12f, 115, 3, 5900, 202, 336, 3400, 56, 11, 1.1f, 1.25f, 0.9f, 29, 9},
    {1020, 1.02f, 100, 2, 6300, 184, 306, 3700, 63, 10, 1.0f, 1.0f, 1.05f, 31, 10},
    {1180, 1.18f, 120, 3, 5500, 212, 354, 3200, 52, 12, 1.2f, 1.0f, 0.85f, 28, 9},
    {940, 0.98f, 90, 2, 6600, 169, 282, 3900, 65, 9, 0.9f, 1.0f, 1.2f, 32, 11},
    {1100, 1.1f, 110, 2, 5900, 198, 330, 3400, 57, 11, 1.1f, 0.8f, 0.95f, 29, 10},
};

CartCarType DemoCarType(const DemoCarDesign& d) {
    CartCarType k;
    k.health = d.health, k.armour = d.armour;
    // A zone holds out for 25 points, well short of any design's health: the
    // zone a car keeps taking its hits on breaks before the car is wrecked,
    // and its panels go to their damaged images (the front and rear ones fly
    // off). With the reference's 100 a car of 100 health or less could
    // never lose a panel, and the others only from their first hits on.
    k.zoneHitPoints = kCartDemoZoneHitPoints;
    k.grip = d.grip, k.brake = d.brake, k.coastDrag = d.coastDrag;
    k.surfaceResponse = d.surfaceResponse, k.wheelTurn = d.wheelTurn;
    k.maxRpm = d.maxRpm, k.torque0 = d.torque0, k.peakTorque = d.peakTorque, k.peakRpm = d.peakRpm;
    k.mass = d.mass, k.lockStandstill = d.lockStandstill, k.lockFast = d.lockFast;
    k.finalDrive = 2.0f;
    // rpm = wheel spin (rad/s) x 9.5493 x ratio x final drive; road speed = spin x 0.35.
    const f32 perRadian = 9.5493f * k.finalDrive / 0.35f;
    const f32 top = f32(d.maxRpm) / (perRadian * d.topSpeed);
    for (s32 g = 1; g <= 5; g++) k.ratios[g] = 3.4f * std::pow(top / 3.4f, f32(g - 1) / 4.0f);
    // Shown gear g ends where gear g shifts up (85 % of max rpm), the top
    // gear at its top speed; the game's mph are 2.235 per unit/s.
    for (s32 g = 1; g <= 5; g++) {
        const f32 rpm = g < 5 ? 0.85f * f32(d.maxRpm) : f32(d.maxRpm);
        k.mph[g] = rpm / (perRadian * k.ratios[g]) * 2.235f;
    }
    return k;
}

// The car stats: every type its own record; the circuit short (one lap, and
// a first deadline of kCartDemoCutoffSeconds: a single race on a circuit
// ends by its deadlines, not by laps, and the human's car, starting at the
// back of the grid, gains the start line's seconds once and misses the next
// crossing), the battle's arena with the player alone against the computer
// cars of its field. The other circuits and arenas are the cups'
// (kCartCups), whose races a whole-game run plays one after another: the
// circuits' first deadline is kCartDemoCupCutoffSeconds, so a player who
// stays on the grid is out and the race over within seconds, and each
// cup's races after its first but the battle have a field of one, the
// player alone.
CartCarStats Stats() {
    CartCarStats s;
    s.blobOffset = kCartDemoStatsAt;
    s.types = kCartDemoCarTypes;
    s.fieldSize[kCartDemoCircuit] = kCartDemoCircuitField;
    s.lapsPerTrack[kCartDemoCircuit] = kCartDemoCircuitLaps;
    for (s32 t = kCartDemoCircuit + 1; t < 12; t++) s.cutoffSeconds[t] = kCartDemoCupCutoffSeconds;
    s.cutoffSeconds[kCartDemoCircuit] = kCartDemoCutoffSeconds;
    s.fieldSize[kCartDemoArena] = kCartDemoArenaField;
    for (const auto& cup : kCartCups)
        for (s32 r = 1; r < kCartCupRaces; r++)
            if (cup[r].track != kCartDemoArena) s.fieldSize[cup[r].track] = 1;
    s.kinds = Cart_DemoCarTypes();
    // The bodies in hundredths of a unit, as the car's lamps are drawn (the
    // light lists' vertices are their points times 100 in the body's
    // frame): at another scale the lamps would stand far off the car. The
    // lamps stand 0.02 out of the hull's ends, in front of the box's faces,
    // half a unit square (the running lamps a fifth), a few pixels from
    // the chase camera.
    s.body.coef = 0.01f;
    s.body.lampsOut = 0.02f;
    s.body.lampHalf = 0.25f;
    return s;
}

// The front end's resources: the credits three pages long, which a
// whole-game run watches to their end after the last cup.
CartFrontEnd FrontEnd() {
    CartFrontEnd f;
    f.creditsLines = kCartDemoCreditsLines;
    return f;
}

CartRaceData RaceData() {
    CartRaceData d;
    // The same table the car stats write, with the same laps.
    const CartCarStats stats = Stats();
    for (s32 t = 0; t < 12; t++) d.lapsPerTrack[t] = stats.lapsPerTrack[t];
    d.writeCups = false;     // the front end's cups
    d.writeRecords = false;  // and its save block's records
    return d;
}

CartTrackCarMenus Menus() {
    CartTrackCarMenus m;
    m.blobOffset = kCartDemoMenusAt;
    m.carStats = false;    // the stats piece's
    m.cups = false;        // the front end's
    m.bodyModels = false;  // the race's bodies
    m.sharedPictures = false;  // the records' and unlock's pictures
    // The race's bodies are the size of the car (4 x 1 x 2): 8 units ahead of
    // the eye the turning preview fills half of the car select's window.
    m.previewScale = 8.0f / 6.0f;
    return m;
}

// Every screen mode and object type the game uses, each handler the game's own.
int PutBoot(Cart* cart, CartDemoBuild*) {
    CartBootData boot = Cart_DefaultBootData();
    Cart_FrontEndModes(&boot);
    Cart_TrackCarMenuRows(&boot);
    Cart_RaceFlowModes(&boot);
    boot.types.push_back({3, 0, GameAddr::Car_AddToLists, GameAddr::Car_RemoveFromLists, GameAddr::Car_UpdateWreck,
                          GameAddr::Car_Draw});
    // A computer driver draws the loaded block's list through the overlay
    // hook (the list's road markers stand in the world, whichever driver
    // draws them).
    boot.types.push_back({7, 0, 0, GameAddr::ObjRemove_AiDriver, 0, GameAddr::Ovl_AppendDl});
    // The camera object: its update is the view button's (the motion step
    // moves the camera itself); its removal frees it.
    boot.types.push_back({kObjTypeCamera, 0, GameAddr::ObjAdd_Update, GameAddr::ObjRemove_Camera,
                          GameAddr::Camera_NextView, 0});
    for (const CartTypeRow& r : Cart_TrackObjectTypeRows()) boot.types.push_back(r);
    // The race's track loader makes the particle object.
    boot.types.push_back(Cart_ParticleTypeRow());
    return Cart_PutBootData(cart, boot);
}

int PutMath(Cart* cart, CartDemoBuild*) { return Cart_PutMath(cart); }
int PutSound(Cart* cart, CartDemoBuild*) { return Cart_PutSound(cart); }
int PutSoundWorld(Cart* cart, CartDemoBuild*) {
    std::array<s32, 12> emitters = {};
    emitters[kCartDemoSpawnTrack] = kCartDemoEmitterList;
    return Cart_PutSoundWorld(cart, emitters);
}
// The battle's arena has steam vents on its infield: four round the middle
// puffing the ambient puff (strip A's third frame, a colour nothing else
// has) every 4 frames, near opaque for their first four steps (alpha step
// 60 over a life of 7), and a dust whirl at the middle (the light dust, its
// life 10) every 8. Rows of no track fill the rest of the table.
void PutDemoVents(CartSceneData* scene) {
    const f32 vents[4][2] = {{40, 0}, {0, 40}, {-40, 0}, {0, -40}};
    for (s32 i = 0; i < 4; i++) {
        CartEmitter& e = scene->particles.emitters[size_t(i)];
        e.track = kCartDemoArena, e.kind = 1, e.size = 2, e.period = 4, e.alphaStep = 60;
        e.pos = {vents[i][0], 0.5f, vents[i][1]}, e.vel = {0, 0.3f, 0};
    }
    CartEmitter& whirl = scene->particles.emitters[4];
    whirl.track = kCartDemoArena, whirl.kind = 0, whirl.size = 1, whirl.period = 8, whirl.alphaStep = 30;
    whirl.pos = {0, 0.2f, 0}, whirl.vel = {0, 0.1f, 0};
    scene->trackHasEmitters[size_t(kCartDemoArena)] = 1;
}
int PutScene(Cart* cart, CartDemoBuild*) {
    CartSceneData scene = Cart_DefaultSceneData();
    PutDemoVents(&scene);
    std::array<std::vector<CartTvShot>, 12> shots;
    for (s32 t = 0; t < 12; t++) shots[size_t(t)] = Cart_DemoTvShots(t);
    int r = Cart_PutTvLists(cart, kCartTvListsAt, kCartTvListsEnd, shots, &scene.tvLists);
    r |= Cart_PutSceneData(cart, scene);
    r |= Cart_PutDataF64(cart, GameAddr::kBgUnitScale, 1.0);
    // The animated frames stand unloaded, as the game data starts.
    const u8 unloaded = 1;
    r |= Cart_PutData(cart, GameAddr::gTexAnimFramesUnloaded, &unloaded, 1);
    return r;
}
int PutOverlayList(Cart* cart, CartDemoBuild*) { return Cart_PutOverlayList(cart); }
int PutLampGlows(Cart* cart, CartDemoBuild*) { return Cart_PutLampGlows(cart, CartLampGlows{}); }
int PutVehicle(Cart* cart, CartDemoBuild*) {
    CartVehicleData v = Cart_DefaultVehicleData(36);
    // The reference divisor with the reference zones' armour makes a brush
    // with a wall cost more than a car's whole health: a race would end in
    // wrecks before the line. Cars of twelve designs bump one another in the
    // pack (a car of one type never closed on another): at 20 half of the
    // doubled field was wrecked within 15 s of the start.
    v.damageDivisor = 60.0f;
    // The tyres' roll torque keeps a tenth of itself (W8): with half of it a
    // car of grip 1 at full lock past 50 units/s rolled onto its roof; with
    // a fifth one rolled on an arena's floor (where its weight is 12 a unit
    // of mass, not the circuits' 15) at 66 in the physics' three-frame chunks.
    v.wheelTorque[8] = -0.9;
    return Cart_PutVehicleData(cart, v);
}
int PutRaceData(Cart* cart, CartDemoBuild*) { return Cart_PutRaceData(cart, RaceData()); }
// Circuit 5's movers (kCartDemoSpawns): each goes round its path across
// the road ahead of the grid, one above another over the row of the still
// objects; the second skips from its second point to its third.
constexpr f32 kMoverA[4][3] = {{84, 3.5f, 12}, {96, 3.5f, 12}, {96, 3.5f, 13}, {84, 3.5f, 13}};
constexpr f32 kMoverB[4][3] = {{96, 5.5f, 12}, {84, 5.5f, 12}, {84, 5.5f, 13}, {96, 5.5f, 13}};
constexpr f32 kMoverC[9][3] = {{83, 7.5f, 12}, {86, 7.5f, 12}, {89, 7.5f, 12}, {92, 7.5f, 12}, {95, 7.5f, 12},
                               {95, 7.5f, 13}, {92, 7.5f, 13}, {89, 7.5f, 13}, {86, 7.5f, 13}};
// The track objects drawn in hundredths of a unit, as the bodies are: a
// carried flag is drawn at twice the body coefficient, a flag at its base at
// twice this scale (Cart_PutGameObjectModels).
int PutRules(Cart* cart, CartDemoBuild*) {
    CartRulesData rules;
    rules.trackObjectScale = Stats().body.coef;
    // Arena 0's team game (the track menu's first): each team's flag and
    // base on its own side of the arena's floor (team 1's cars start at -x,
    // team 0's at +x), each flag on the line that the first car of the
    // other team's first car drives from the game's spawn point with the
    // gas held, some 60 and 95 ahead of it: a human holding the gas takes it.
    const f32 flags[2][3] = {{20, 0, 40.4f}, {-6, 0, -35.4f}}, bases[2][3] = {{30, 0, 0}, {-30, 0, 0}};
    std::memcpy(rules.flags, flags, sizeof flags);
    std::memcpy(rules.bases, bases, sizeof bases);
    // A barrel hit tips over by a quarter turn whatever the car's speed
    // (its spin times its spin time is 1.5707 x this).
    rules.propSpinTime = 1.0;
    // Bomb tag's passes add a tenth of a second per second of the rule (at
    // most one): the computer drivers, chasing the nearest car with the
    // bomb, pass it on every few seconds, and at whole seconds a pass would
    // put the fuse back near its longest each time; a round then lasts some
    // minutes, where a whole-game run plays one to its end.
    rules.bombPassUnit = 1e8;
    std::memcpy(rules.moverA, kMoverA, sizeof kMoverA);
    std::memcpy(rules.moverB, kMoverB, sizeof kMoverB);
    std::memcpy(rules.moverC, kMoverC, sizeof kMoverC);
    return Cart_PutRulesData(cart, rules);
}
int PutHud(Cart* cart, CartDemoBuild*) { return Cart_PutHud(cart); }

// The race's resources after the front end's: the bodies, the tracks, the
// HUD's UI files, all below the car stats. A body is drawn at the body
// coefficient of the stats (0.01) in the car's frame: a box of half extents
// 200 x 50 x 100 is the hull's 4 x 1 x 2 on the road, drawn with depth so
// that a car behind another or beyond a wall stays hidden.
//
// A body's front and rear parts fly off when their zone breaks, which the
// game does only for a part whose slot names a texture command (the one
// before its own): each body's list starts with three, naming the three
// part images, and its slot table gives the front part (slot 0) the second
// and the rear part (slot 1) the third. The images are never drawn (the
// box is shaded by its vertex colours); a part's damaged images are the
// first.
int PutBodies(Cart* cart, CartDemoBuild* b) {
    u32 at = kCartDemoFrontEndAt;
    for (const CartUiResource& res : Cart_FrontEndResources(FrontEnd())) at += u32(res.bytes.size());
    at = align4k(at);
    std::vector<u32> imageCommands;
    std::vector<std::array<u32, 2>> pairs;
    for (s32 i = 0; i < kCartDemoPartImages; i++) {
        const CartBytes texels = Cart_UiSolidTexels(4, 4, 2, 0x808080FFu);
        if (Cart_PutResourceBytes(cart, at, texels.data(), u32(texels.size())) != 0) return -1;
        b->rows.push_back({kCartDemoPartImage + i, at, at, GameAddr::Res_LoadAlloc, GameAddr::Res_FreeLoaded});
        imageCommands.insert(imageCommands.end(), {0xFD100003u, at});
        pairs.push_back({u32(kCartDemoPartImage + i), u32(kCartDemoPartImage + i)});
        at += u32(texels.size() + 7) & ~7u;
    }
    CartCarStats stats = Stats();
    for (s32 t = 0; t < kCartDemoCarTypes; t++) {
        CartModelLayout layout;
        CartModel body = Cart_BoxModel(stats.bodyModelIdBase + t, at, Cart_DemoBodyColour(t), kCartDemoBodyHalfX,
                                       kCartDemoBodyHalfY, kCartDemoBodyHalfZ, true);
        body.list.insert(body.list.begin(), imageCommands.begin(), imageCommands.end());
        body.pairs = pairs;
        body.slots.assign(kModelSlots, 0xFF);
        body.slots[0] = 1, body.slots[1] = 2;
        if (Cart_PutModel(cart, body, &b->rows, &layout) != 0)
            return -1;
        at = layout.end;
    }
    b->at = align4k(at);
    return 0;
}
// The circuits' start line (kind 3, the one checkpoint of a lap once the
// circuit is made for its drivers) runs from the outer edge in, as the lap
// sectors do: a car going the path's way round crosses it forward, and each
// crossing moves the car's deadline on by the line's seconds (less two a
// checkpoint passed; ten more for a computer driver).
int TurnStartLines(Cart* cart, const std::vector<CartResource>& rows, const CartTrackLayout& layout) {
    u32 at = 0;
    for (const CartResource& r : rows)
        if (r.id == layout.lines) at = r.offset;
    if (!at) return -1;
    u8* lines = cart->bytes.data() + kResBlobRom + at;
    for (s32 i = 0; i < kCartTrackLines; i++) {
        if (layout.lineKinds[i] != 3) continue;
        u8* line = lines + 40 * i;
        u8 a[12];
        memcpy(a, line + 8, 12);
        memmove(line + 8, line + 20, 12);
        memcpy(line + 20, a, 12);
        if (Cart_PutResource32(cart, at + 40 * u32(i) + 36, u32(kCartDemoStartLineSeconds)) != 0) return -1;
    }
    return 0;
}

// A point of the circuits' loop: `gate` gates round it (a fraction
// between two), `r` from the ring's centre, in the ground plane.
std::array<f32, 2> LoopPoint(f32 gate, f32 r) {
    const f32 a = 6.2831853f * gate / f32(kCartDemoLoopGates);
    return {r * std::cos(a), r * std::sin(a)};
}
// A line across the whole road at a gate, run from the outer edge in (a car
// going the path's way crosses it forward) or from the inner edge out.
CartTriggerLine AcrossRoad(s32 kind, f32 gate, u32 flags, s32 arg, bool outerIn) {
    std::array<f32, 2> a = LoopPoint(gate, 100), b = LoopPoint(gate, 80);
    if (!outerIn) std::swap(a, b);
    return {kind, {a[0], a[1]}, {b[0], b[1]}, flags, arg};
}
// The storm track's own lines (demo.h): the segment reset for every car by
// the hull's corners, the tunnel's ends for the human-driven cars (its
// weather and its reverb are the player's).
std::vector<CartTriggerLine> PropTrackLines() {
    return {AcrossRoad(4, kCartDemoResetGate, 2 | 8, 0, true), AcrossRoad(2, kCartDemoTunnelGates[0], 1, 0, true),
            AcrossRoad(2, kCartDemoTunnelGates[1], 1, 0, false)};
}

// The storm track's props and trigger props (demo.h), after its other
// resources. Each look is a box model drawn at the track objects' scale
// (0.01 a model unit), standing on the road at its own drawn size: props of
// class 1 are drawn at 0.75, model 51601's at 1.4.
int PutTrackProps(Cart* cart, const CartTrackLayout& track, u32* at, std::vector<CartResource>* rows) {
    struct Look {
        s32 model, propModel;
        u32 rgba;
        s16 hx, hy, hz;
        f32 radius;
        s32 behaviour, contactKind;
        f32 drawn;
    };
    enum { kCone, kBarrel, kCrate, kTriggerProp };
    const Look looks[4] = {
        {51610, 51600, kCartDemoConeColour, 45, 90, 45, 0.9f, 0, 3, 1.0f},
        {51611, 51602, kCartDemoBarrelColour, 50, 70, 50, 0.9f, 1, 2, 0.75f},
        {51612, 51601, kCartDemoCrateColour, 60, 60, 60, 1.2f, 0, 4, 1.4f},
        {51613, 0, kCartDemoTriggerPropColour, 50, 50, 50, 0, 0, 0, 1.0f},
    };
    for (const Look& l : looks) {
        CartModelLayout layout;
        if (Cart_PutModel(cart, Cart_BoxModel(l.model, *at, l.rgba, l.hx, l.hy, l.hz, true), rows, &layout) != 0)
            return -1;
        *at = layout.end;
        if (!l.propModel) continue;
        CartPropModel m;
        m.id = l.propModel, m.radius = l.radius, m.behaviour = l.behaviour, m.modelId = l.model;
        m.contactKind = l.contactKind;
        if (Cart_PutPropModel(cart, at, rows, m) != 0) return -1;
    }
    auto standing = [&](s32 look, f32 gate, f32 r) {
        const Look& l = looks[look];
        const std::array<f32, 2> p = LoopPoint(gate, r);
        return CartProp{l.propModel, {p[0], f32(l.hy) * 0.01f * l.drawn, p[1]}};
    };
    // The human's car stands as the grid puts the last of the field: half a
    // unit past gate 39's point at 0.7 across the road, facing gate 40's.
    const std::array<f32, 2> g39 = LoopPoint(39, 81 + 0.7f * 18), g40 = LoopPoint(40, 81 + 0.7f * 18);
    const f32 dx = g40[0] - g39[0], dz = g40[1] - g39[1], d = std::hypot(dx, dz);
    const f32 ahead = 0.5f + 10.0f;
    std::vector<CartProp> props = {{looks[kCone].propModel,
                                    {g39[0] + dx / d * ahead, f32(looks[kCone].hy) * 0.01f, g39[1] + dz / d * ahead}}};
    for (f32 r : {86.0f, 90.0f, 94.0f}) props.push_back(standing(kBarrel, 46, r));
    props.push_back(standing(kCrate, 52, 90));
    std::vector<CartSpawn> spawns;
    for (f32 r : {87.5f, 92.5f}) {
        const std::array<f32, 2> p = LoopPoint(56, r);
        spawns.push_back({6, looks[kTriggerProp].model, {p[0], f32(looks[kTriggerProp].hy) * 0.01f, p[1], 0, 0, 0}});
    }
    return Cart_PutTrackObjects(cart, at, rows, track, spawns, props);
}

// Circuit 5's track objects (demo.h) after its other resources: a box
// model of each look, its emitter list, then the spawn list that places
// them (no props). A spawn kind's objects are drawn at 0.1 of the model
// (the placed object of kind 23 at 0.01, the third mover at 0.15), the
// static prop at the track objects' scale (0.01): each box is some two
// units across.
int PutTrackSpawns(Cart* cart, const CartTrackLayout& track, u32* at, std::vector<CartResource>* rows) {
    std::vector<CartSpawn> spawns;
    // The still ones in a row across the road at z 10 (the signs stand at
    // 20), each turned a little about its upright axis.
    const f32 rowX[5] = {83, 86.5f, 90, 93.5f, 97};
    for (size_t i = 0; i < 8; i++) {
        const CartDemoSpawnLook& l = kCartDemoSpawns[i];
        const s16 half = l.kind == 19 || l.kind == 23 ? 100 : l.kind == 29 ? 7 : 10;
        CartModelLayout layout;
        if (Cart_PutModel(cart, Cart_BoxModel(l.model, *at, l.rgba, half, half, half, true), rows, &layout) != 0)
            return -1;
        *at = layout.end;
        if (i < 5) {
            // The block's rotation is in degrees, the others' in radians.
            const f32 turn = l.kind == 30 ? 30.0f : 0.5f;
            spawns.push_back({l.kind, l.model, {rowX[i], 1, 10, 0, turn, 0}});
        }
    }
    // The movers start on their paths' first points.
    const f32* starts[3] = {kMoverA[0], kMoverB[0], kMoverC[0]};
    for (size_t i = 5; i < 8; i++) {
        const f32* p = starts[i - 5];
        spawns.push_back({kCartDemoSpawns[i].kind, kCartDemoSpawns[i].model, {p[0], p[1], p[2], 0, 0, 0}});
    }
    CartPlacer emitters{cart, *at, rows};
    emitters.put(kCartDemoEmitterList, Cart_SoundEmitterList({{4, kCartDemoEmitterSound, {90, 1, 20}}}), 0, 0);
    if (emitters.rc != 0) return -1;
    *at = emitters.at;
    return Cart_PutTrackObjects(cart, at, rows, track, spawns, {});
}

// Every track: the title's attract race picks any circuit it has not shown.
// The circuits are made for their computer drivers; the weather, the night
// and the sun of each track (Cart_DemoTrackWeather) follow its resources.
int PutTracks(Cart* cart, CartDemoBuild* b) {
    for (s32 track = 0; track < 12; track++) {
        CartTrackLayout layout;
        const size_t first = b->rows.size();
        const CartTrackWeather weather = Cart_DemoTrackWeather(track);
        CartTrackOptions options;
        options.loopGates = track >= 4 ? s32(kCartDemoLoopGates) : s32(kCartTrackMainLoop);
        if (track == kCartDemoCircuit) options.scale = kCartDemoCircuitScale;
        for (s32 t : kCartDemoArchivedTracks)
            if (t == track) options.archive = &b->archive;
        if (track == kCartDemoPropTrack) options.moreLines = PropTrackLines();
        Cart_TrackWeatherOptions(weather, &options);
        if (Cart_PutTrack(cart, track, b->at, &b->rows, &layout, options) != 0) return -1;
        const std::vector<CartResource> rows(b->rows.begin() + std::ptrdiff_t(first), b->rows.end());
        if (track >= 4 && (Cart_FitCircuitForDrivers(cart, rows, layout) != 0 || TurnStartLines(cart, rows, layout) != 0))
            return -1;
        u32 at = layout.end;
        if (Cart_PutTrackWeather(cart, weather, layout, rows, &at, &b->rows) != 0) return -1;
        if (track == kCartDemoPropTrack && PutTrackProps(cart, layout, &at, &b->rows) != 0) return -1;
        if (track == kCartDemoSpawnTrack && PutTrackSpawns(cart, layout, &at, &b->rows) != 0) return -1;
        b->at = align4k(at);
    }
    return 0;
}
int PutTrackArchive(Cart* cart, CartDemoBuild* b) { return Cart_PutArchive(cart, b->archive); }
int PutHudResources(Cart* cart, CartDemoBuild* b) {
    for (const CartUiResource& res : Cart_HudResources()) {
        if (Cart_PutResourceBytes(cart, b->at, res.bytes.data(), u32(res.bytes.size())) != 0) return -1;
        b->rows.push_back({res.id, b->at, b->at, GameAddr::Res_LoadAlloc, GameAddr::Res_FreeLoaded});
        b->at += u32(res.bytes.size());
    }
    b->rows.push_back({-1, b->at, b->at, 0, 0});
    return b->at <= kCartDemoStatsAt ? 0 : -1;
}
// The letter wheel's box: the car bodies' box, but each face its own four
// vertices in its own colour, wound counter-clockwise seen from outside and
// drawn with back faces culled, so that without depth the faces in view are
// the ones that show. A box of one flat colour looks the same when turned a
// letter about its upright axis: only its faces' colours show the turn.
CartModel LetterWheelModel(u32 at) {
    CartModel m = Cart_BoxModel(60220, at, kCartLetterWheelColour);
    const s16 hx = 200, hy = 120, hz = 200;
    struct Face {
        u8 corner[4];  // corner i: x, y, z at +h where bit 0, 1, 2 of i is set
        u32 rgba;
    };
    const Face faces[6] = {
        {{4, 5, 7, 6}, kCartLetterWheelColour},     {{0, 2, 3, 1}, kCartLetterWheelBackColour},
        {{0, 4, 6, 2}, kCartLetterWheelLeftColour}, {{5, 1, 3, 7}, kCartLetterWheelRightColour},
        {{6, 7, 3, 2}, kCartLetterWheelTopColour},  {{0, 1, 5, 4}, kCartLetterWheelTopColour},
    };
    m.vertices.clear();
    for (const Face& f : faces)
        for (u8 c : f.corner)
            Cart_ModelVertex(&m.vertices, c & 1 ? hx : s16(-hx), c & 2 ? hy : s16(-hy), c & 4 ? hz : s16(-hz), f.rgba);
    // The box's list up to its vertex load (shaded, smooth, back faces
    // culled), then 24 vertices and two triangles a face.
    std::vector<u32>& l = m.list;
    l.resize(8);
    l[3] = 0x00200404;
    l.insert(l.end(), {0x01018030, 0});
    for (u32 f = 0; f < 6; f++) {
        const u32 v = 4 * f * 2;
        l.insert(l.end(), {0x06000000u | v << 16 | (v + 2) << 8 | (v + 4), v << 16 | (v + 4) << 8 | (v + 6)});
    }
    l.insert(l.end(), {0xDF000000, 0});
    return m;
}

// The name entry's letter wheel (model 60220): a box of coloured faces,
// which the name entry draws at a tenth of its size where its place puts it,
// in the window of its backdrop. After the race's resources, which keep
// their places; the table ends again after it.
int PutLetterWheel(Cart* cart, CartDemoBuild* b) {
    CartModelLayout layout;
    b->at = align4k(b->at);
    if (Cart_PutModel(cart, LetterWheelModel(b->at), &b->rows, &layout) != 0) return -1;
    // The wheel turns through the system library's rotations, whose
    // degree-to-radian factors the math piece plants.
    b->at = layout.end;
    b->rows.push_back({-1, b->at, b->at, 0, 0});
    return b->at <= kCartDemoStatsAt ? 0 : -1;
}
// The podium's props at the track objects' scale (a model unit a world
// unit, a car 8 x 2 x 4), both at the cup's podium place: the steps wide
// and low, the cups' props narrow and taller, so that they stand out of the
// step; after the race's other resources, the table ended again after them.
int PutPodium(Cart* cart, CartDemoBuild* b) {
    b->at = align4k(b->at);
    for (s32 i = 0; i < 6; i++) {
        const bool step = i < 3;
        const CartModel m =
            step ? Cart_BoxModel(kCartPodiumStepModel[i], b->at, kCartPodiumStepColour[i], 32, 12, 32, true)
                 : Cart_BoxModel(kCartPodiumCupModel[i - 3], b->at, kCartPodiumCupColour[i - 3], 8, 24, 8, true);
        CartModelLayout layout;
        if (Cart_PutModel(cart, m, &b->rows, &layout) != 0) return -1;
        b->at = layout.end;
    }
    b->rows.push_back({-1, b->at, b->at, 0, 0});
    return b->at <= kCartDemoStatsAt ? 0 : -1;
}
// The bomb's, the flags' and the bases' models, after the race's other
// resources; the table ends again after them.
int PutGameObjects(Cart* cart, CartDemoBuild* b) {
    if (Cart_PutGameObjectModels(cart, &b->at, kCartDemoStatsAt, &b->rows) != 0) return -1;
    b->rows.push_back({-1, b->at, b->at, 0, 0});
    return 0;
}
// The flying pieces of a car (its type's second model, 33000 + type): a
// panel in the debris colour (kCartDemoDebrisColour, which nothing else
// has, so that a view's pixels find the pieces), 2.4 x 0.6 x 1.8 units at the scale of a part
// coming off (0.01), a few tenths of a unit at the scale of the small pieces
// a hit throws (0.001 to 0.0016); z-buffered, so that the road and the cars
// hide them as they fall. After the game objects; the table ends again after
// them.
int PutDebris(Cart* cart, CartDemoBuild* b) {
    const CartCarStats stats = Stats();
    b->at = align4k(b->at);
    for (s32 t = 0; t < kCartDemoCarTypes; t++) {
        CartModelLayout layout;
        const CartModel piece = Cart_BoxModel(stats.secondModelIdBase + t, b->at, kCartDemoDebrisColour,
                                              kCartDemoDebrisHalfX, kCartDemoDebrisHalfY, kCartDemoDebrisHalfZ, true);
        if (Cart_PutModel(cart, piece, &b->rows, &layout) != 0) return -1;
        b->at = layout.end;
    }
    b->rows.push_back({-1, b->at, b->at, 0, 0});
    return b->at <= kCartDemoStatsAt ? 0 : -1;
}
// The model loader's animated frames, after the debris; the table
// ends again after them.
int PutTexAnimFrames(Cart* cart, CartDemoBuild* b) {
    if (Cart_PutTexAnimFrames(cart, &b->at, kCartDemoStatsAt, &b->rows) != 0) return -1;
    b->rows.push_back({-1, b->at, b->at, 0, 0});
    return 0;
}
int PutMenus(Cart* cart, CartDemoBuild* b) { return Cart_PutTrackCarMenus(cart, Menus(), &b->rows); }
int PutStats(Cart* cart, CartDemoBuild* b) { return Cart_PutCarStats(cart, Stats(), &b->rows); }
int PutDrivers(Cart* cart, CartDemoBuild* b) {
    CartDrivers d = Cart_DefaultDrivers();
    d.blobOffset = kCartDemoDriversAt;
    return Cart_PutDrivers(cart, d, &b->rows);
}
// Every track's sky (Cart_DemoSky): the day's textures and the night's
// once each, then the twelve models, after the menus' resources and before
// the music's row at the blob's end; the table ends again after them.
int PutSkies(Cart* cart, CartDemoBuild* b) {
    // A file row's offset is its name's address, outside the blob.
    for (const CartResource& r : b->rows)
        if (r.offset > kCartDemoSkiesAt && r.offset < kResBlobSize && r.id != s32(kCartSoundMusicRes)) return -1;
    std::vector<CartSky> skies;
    for (s32 t = 0; t < 12; t++) skies.push_back(Cart_DemoSky(t));
    u32 end = 0;
    if (Cart_PutSkies(cart, skies, kCartDemoSkiesAt, &b->rows, &end) != 0) return -1;
    b->rows.push_back({-1, end, end, 0, 0});
    return end <= kResBlobSize - 12 ? 0 : -1;
}
// Last: the front end's data (its save block defaults are the note a fresh
// pak gets) and the one resource table, its rows first, then every other
// piece's, the music's last (a row's bytes run to the next row's).
int PutFrontEnd(Cart* cart, CartDemoBuild* b) {
    std::vector<CartResource> rows = b->rows;
    for (const CartResource& row : Cart_SoundMusicRows()) rows.push_back(row);
    return Cart_PutFrontEnd(cart, FrontEnd(), kCartDemoFrontEndAt, rows);
}
}  // namespace

std::vector<CartCarType> Cart_DemoCarTypes(void) {
    std::vector<CartCarType> kinds;
    for (const DemoCarDesign& d : kDemoCarDesigns) kinds.push_back(DemoCarType(d));
    return kinds;
}

u32 Cart_DemoBodyColour(s32 type) {
    static const u32 kColours[12] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFF00FF, 0xFF00FFFF, 0x00FFFFFF,
                                     0xFF8000FF, 0x80FF00FF, 0x0080FFFF, 0xFF0080FF, 0x8000FFFF, 0x00FF80FF};
    return kColours[(type % 12 + 12) % 12];
}

CartSky Cart_DemoSky(s32 track) {
    const CartTrackWeather weather = Cart_DemoTrackWeather(track);
    const s32 id = Cart_DefaultSceneData().skyIds[size_t(track)];
    if (weather.lightning) {
        CartSky sky = Cart_FlatSky(id, kCartDemoStormSkyTextures, kCartDemoStormSkyRgb);
        sky.lightning = true;
        return sky;
    }
    const bool night = weather.night;
    CartSky sky;
    sky.id = id;
    sky.firstTexture = night ? kCartDemoNightSkyTextures : kCartDemoDaySkyTextures;
    for (size_t k = 0; k < 8; k++) {
        const u32 red = kCartDemoSkyRed[k];
        sky.foot[k] = night ? (red / 4) << 16 | 0x3050 : red << 16 | kCartDemoSkyFootGreen << 8 | kCartDemoSkyBlue;
        sky.top[k] = night ? (red / 8) << 16 | 0x1040 : red << 16 | kCartDemoSkyTopGreen << 8 | kCartDemoSkyBlue;
    }
    return sky;
}

const std::vector<CartDemoPiece>& Cart_DemoPieces(void) {
    static const std::vector<CartDemoPiece> pieces = {
        {"boot data", PutBoot},
        {"math", PutMath},
        {"sound", PutSound},
        {"sound world", PutSoundWorld},
        {"scene", PutScene},
        {"overlay list", PutOverlayList},
        {"lamp glows", PutLampGlows},
        {"vehicle", PutVehicle},
        {"race data", PutRaceData},
        {"rules", PutRules},
        {"hud", PutHud},
        {"bodies", PutBodies},
        {"tracks", PutTracks},
        {"track archive", PutTrackArchive},
        {"hud resources", PutHudResources},
        {"letter wheel", PutLetterWheel},
        {"game objects", PutGameObjects},
        {"podium", PutPodium},
        {"debris", PutDebris},
        {"animated frames", PutTexAnimFrames},
        {"car stats", PutStats},
        {"drivers", PutDrivers},
        {"track and car menus", PutMenus},
        {"skies", PutSkies},
        {"front end", PutFrontEnd},
    };
    return pieces;
}

int Cart_PutDemo(Cart* cart) {
    CartDemoBuild build;
    for (const CartDemoPiece& p : Cart_DemoPieces())
        if (p.put(cart, &build) != 0) return -1;
    return 0;
}
