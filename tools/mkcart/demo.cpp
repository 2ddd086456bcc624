#include "tools/mkcart/demo.h"

#include <cstring>

#include "game_addr.h"
#include "src/res.h"
#include "tools/mkcart/car_stats.h"
#include "tools/mkcart/cart_game_objects.h"
#include "tools/mkcart/cart_hud.h"
#include "tools/mkcart/cart_math.h"
#include "tools/mkcart/cart_model.h"
#include "tools/mkcart/cart_race_flow.h"
#include "tools/mkcart/cart_records.h"
#include "tools/mkcart/cart_results.h"
#include "tools/mkcart/cart_sound.h"
#include "tools/mkcart/cart_soundworld.h"
#include "tools/mkcart/cart_track_car_menus.h"
#include "tools/mkcart/dataseg.h"
#include "tools/mkcart/drivers.h"
#include "tools/mkcart/frontend.h"
#include "tools/mkcart/scene.h"
#include "tools/mkcart/track.h"
#include "tools/mkcart/track_objects.h"
#include "tools/mkcart/vehicle.h"

namespace {
u32 align4k(u32 v) { return (v + 0xFFF) & ~0xFFFu; }

// The car stats: every type its own record; the circuit short (one lap, and
// a first deadline of kCartDemoCutoffSeconds: a single race on a circuit
// ends by its deadlines, not by laps, and the human's car, starting at the
// back of the grid, gains the start line's seconds once and misses the next
// crossing), the arena with the player alone against the computer cars of
// its field.
CartCarStats Stats() {
    CartCarStats s;
    s.blobOffset = kCartDemoStatsAt;
    s.types = kCartDemoCarTypes;
    s.fieldSize[kCartDemoCircuit] = kCartDemoCircuitField;
    s.lapsPerTrack[kCartDemoCircuit] = kCartDemoCircuitLaps;
    s.cutoffSeconds[kCartDemoCircuit] = kCartDemoCutoffSeconds;
    // The reference car needs 3.3 s from rest to 20, the speed under which a
    // circuit driver counts as stuck, and the stuck test looks again 3 s
    // after a back-up: a computer car slowed once would back up again and
    // again. The demo's cars reach 20 in 1.4 s (the headless races' loop
    // cars, docs/design.md).
    s.finalDrive = 2.0f;
    return s;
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
    boot.types.push_back({7, 0, 0, GameAddr::ObjRemove_AiDriver, 0, 0});
    for (const CartTypeRow& r : Cart_TrackObjectTypeRows()) boot.types.push_back(r);
    return Cart_PutBootData(cart, boot);
}

int PutMath(Cart* cart, CartDemoBuild*) { return Cart_PutMath(cart); }
int PutSound(Cart* cart, CartDemoBuild*) { return Cart_PutSound(cart); }
int PutSoundWorld(Cart* cart, CartDemoBuild*) { return Cart_PutSoundWorld(cart) | Cart_PutSoundWorldLines(cart); }
int PutScene(Cart* cart, CartDemoBuild*) {
    int r = Cart_PutSceneData(cart, Cart_DefaultSceneData());
    r |= Cart_PutDataF64(cart, GameAddr::kBgUnitScale, 1.0);
    // The animated frames stand unloaded, as the game data starts.
    const u8 unloaded = 1;
    r |= Cart_PutData(cart, GameAddr::gTexAnimFramesUnloaded, &unloaded, 1);
    return r;
}
int PutVehicle(Cart* cart, CartDemoBuild*) {
    CartVehicleData v = Cart_DefaultVehicleData(36);
    // The reference divisor with the reference zones' armour makes a brush
    // with a wall cost more than a car's whole health: a race would end in
    // wrecks before the line.
    v.damageDivisor = 20.0f;
    return Cart_PutVehicleData(cart, v) | Cart_PutLightTexture(cart);
}
int PutRaceData(Cart* cart, CartDemoBuild*) { return Cart_PutRaceData(cart, RaceData()); }
int PutRules(Cart* cart, CartDemoBuild*) { return Cart_PutRulesData(cart, CartRulesData()); }
int PutHud(Cart* cart, CartDemoBuild*) { return Cart_PutHud(cart); }

// The race's resources after the front end's: the bodies, the tracks, the
// HUD's UI files, all below the car stats. A body is drawn at the body
// coefficient of the stats (0.5) in the car's frame: a box of half extents
// 4 x 1 x 2 is the hull's 4 x 1 x 2 on the road, drawn with depth so that a
// car behind another or beyond a wall stays hidden.
int PutBodies(Cart* cart, CartDemoBuild* b) {
    u32 at = kCartDemoFrontEndAt;
    for (const CartUiResource& res : Cart_FrontEndResources(CartFrontEnd{})) at += u32(res.bytes.size());
    at = align4k(at);
    CartCarStats stats = Stats();
    for (s32 t = 0; t < kCartDemoCarTypes; t++) {
        CartModelLayout layout;
        const CartModel body = Cart_BoxModel(stats.bodyModelIdBase + t, at, Cart_DemoBodyColour(t), kCartDemoBodyHalfX,
                                             kCartDemoBodyHalfY, kCartDemoBodyHalfZ, true);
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
        const u32 s = u32(kCartDemoStartLineSeconds);
        const u8 be[4] = {u8(s >> 24), u8(s >> 16), u8(s >> 8), u8(s)};
        memcpy(line + 36, be, 4);
    }
    return 0;
}

// Every track: the title's attract race picks any circuit it has not shown.
// The circuits are made for their computer drivers.
int PutTracks(Cart* cart, CartDemoBuild* b) {
    for (s32 track = 0; track < 12; track++) {
        CartTrackLayout layout;
        const size_t first = b->rows.size();
        const s32 gates = track >= 4 ? s32(kCartDemoLoopGates) : s32(kCartTrackMainLoop);
        if (Cart_PutTrack(cart, track, b->at, &b->rows, &layout, gates) != 0) return -1;
        if (track >= 4) {
            const std::vector<CartResource> rows(b->rows.begin() + std::ptrdiff_t(first), b->rows.end());
            if (Cart_FitCircuitForDrivers(cart, rows, layout) != 0 || TurnStartLines(cart, rows, layout) != 0)
                return -1;
        }
        b->at = align4k(layout.end);
    }
    return 0;
}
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
// The bomb's, the flags' and the bases' models, after the race's other
// resources; the table ends again after them.
int PutGameObjects(Cart* cart, CartDemoBuild* b) {
    if (Cart_PutGameObjectModels(cart, &b->at, kCartDemoStatsAt, &b->rows) != 0) return -1;
    b->rows.push_back({-1, b->at, b->at, 0, 0});
    return 0;
}
// The model loader's animated frames, after the game objects; the table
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
// Last: the front end's data (its save block defaults are the note a fresh
// pak gets) and the one resource table, its rows first, then every other
// piece's, the music's last (a row's bytes run to the next row's).
int PutFrontEnd(Cart* cart, CartDemoBuild* b) {
    std::vector<CartResource> rows = b->rows;
    rows.push_back({s32(kCartSoundMusicRes), kResBlobSize - 12, 0, 0, 0});
    return Cart_PutFrontEnd(cart, CartFrontEnd{}, kCartDemoFrontEndAt, rows);
}
}  // namespace

u32 Cart_DemoBodyColour(s32 type) {
    static const u32 kColours[12] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFF00FF, 0xFF00FFFF, 0x00FFFFFF,
                                     0xFF8000FF, 0x80FF00FF, 0x0080FFFF, 0xFF0080FF, 0x8000FFFF, 0x00FF80FF};
    return kColours[(type % 12 + 12) % 12];
}

const std::vector<CartDemoPiece>& Cart_DemoPieces(void) {
    static const std::vector<CartDemoPiece> pieces = {
        {"boot data", PutBoot},
        {"math", PutMath},
        {"sound", PutSound},
        {"sound world", PutSoundWorld},
        {"scene", PutScene},
        {"vehicle", PutVehicle},
        {"race data", PutRaceData},
        {"rules", PutRules},
        {"hud", PutHud},
        {"bodies", PutBodies},
        {"tracks", PutTracks},
        {"hud resources", PutHudResources},
        {"letter wheel", PutLetterWheel},
        {"game objects", PutGameObjects},
        {"animated frames", PutTexAnimFrames},
        {"car stats", PutStats},
        {"drivers", PutDrivers},
        {"track and car menus", PutMenus},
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
