#include "tools/race_sim/race_sim.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/objlist.h"
#include "game/frontend/title.h"
#include "game/race/ai_controller.h"
#include "game/race/modes.h"
#include "game/race/player_slot.h"
#include "game/race/progress.h"
#include "game/race/race.h"
#include "game/race/race_setup.h"
#include "game/race/race_start.h"
#include "game/race/grid.h"
#include "game/race/world.h"
#include "game/vehicle/car.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/physics.h"
#include "game_addr.h"
#include "port/game/hooks.h"
#include "port/src/config.h"
#include "port/src/ram.h"
#include "port/src/shadow.h"
#include "src/libc/convert.h"
#include "src/libc/gmor_math.h"
#include "src/res.h"
#include "tests/kit/game_memory.h"
#include "tests/libc/math_tables.h"
#include "tools/mkcart/drivers.h"
#include "tools/mkcart/car_stats.h"
#include "tools/mkcart/cart.h"
#include "tools/mkcart/cart_res.h"
#include "tools/mkcart/dataseg.h"
#include "tools/mkcart/scene.h"
#include "tools/mkcart/track.h"
#include "tools/mkcart/track_objects.h"
#include "tools/mkcart/vehicle.h"

// What the collision pass reports, seen on its way to the drivers (a
// link-time wrap: see tests/CMakeLists.txt).
SimHitLog gSimHits;

extern "C" {
void __real__Z14Ai_OnCollisionP3CariiS0_ii(Car* a, s32 damageByA, s32 zoneA, Car* b, s32 damageByB, s32 zoneB);
void __wrap__Z14Ai_OnCollisionP3CariiS0_ii(Car* a, s32 damageByA, s32 zoneA, Car* b, s32 damageByB, s32 zoneB) {
    gSimHits.note(a, b);
    __real__Z14Ai_OnCollisionP3CariiS0_ii(a, damageByA, zoneA, b, damageByB, zoneB);
}
// The bomb handed on: from the collision pass to a car other than the
// holder (the fuse's end hands it on from the holder itself).
void __real__Z10Tag_PassToP3Car(Car* car);
void __wrap__Z10Tag_PassToP3Car(Car* car) {
    BombData* bomb = GamePtr<BombData>::fromAddr(Port_Rd32(&gBombData));
    Car* holder = bomb ? GamePtr<Car>::fromAddr(Port_Rd32(&bomb->holder)) : nullptr;
    if (car && holder && car != holder) gSimHits.bombPasses.push_back({holder, car});
    __real__Z10Tag_PassToP3Car(car);
}
// No renderer or UI exists in a headless race.
void __wrap__Z14View_SetupRaceP8Renderer(Renderer*) {}
void __wrap__Z18Ui_TogglePauseHideP2Ui(Ui*) {}
}

namespace {
constexpr u32 kTrackBlob = 0x20000;
constexpr s32 kLoopTrack = 4, kArenaTrack = 0, kFirstCircuitTrack = 4;
constexpr f64 kSecondNs = 1e9;

u32 rd32(const void* p) { return Port_Rd32(p); }
f32 rdf(const void* p) {
    u32 b = Port_Rd32(p);
    f32 f;
    std::memcpy(&f, &b, 4);
    return f;
}
// A u64 of game memory: its console words, high first.
u64 rd64(const void* p) { return u64(rd32(p)) << 32 | rd32(static_cast<const u8*>(p) + 4); }
Car* carAt(Race* race, s32 i) { return GamePtr<Car>::fromAddr(rd32(&race->cars[i])); }
AiController* controllerOf(Car* car) { return GamePtr<AiController>::fromAddr(rd32(&car->driver)); }

bool parseInt(const char* s, long lo, long hi, long* out) {
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (!s[0] || *end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// The cart of one run: boot data with the car, driver and track-object
// types, the scene, vehicle, race and rules data, the car stats with the
// run's field and the track.
bool buildCart(const SimOptions& o, s32 track, s32 field) {
    Cart* cart = TestCartImage();
    CartBootData boot = Cart_DefaultBootData();
    boot.types.push_back({3, 0, GameAddr::Car_AddToLists, GameAddr::Car_RemoveFromLists, GameAddr::Car_UpdateWreck, 0});
    boot.types.push_back({7, 0, 0, GameAddr::ObjRemove_AiDriver, 0, 0});
    for (const CartTypeRow& r : Cart_TrackObjectTypeRows()) boot.types.push_back(r);
    bool ok = Cart_PutBootData(cart, boot) == 0;
    ok &= Cart_PutSceneData(cart, Cart_DefaultSceneData()) == 0;
    // Every car on the full physics: no far car glides on the kinematic path.
    CartVehicleData vehicle = Cart_DefaultVehicleData(36);
    vehicle.kinematicEnabled = 0;
    // The reference divisor (1) with the reference zones' armour of 2 costs
    // a car more health for a brush with a wall than its whole stock: no car
    // would live to reach its target. The races run with a divisor of 20.
    vehicle.damageDivisor = 20.0f;
    ok &= Cart_PutVehicleData(cart, vehicle) == 0;
    CartRaceData race;
    race.kinematicEnabled = 0;
    // The game's own laps never end a headless race: the run counts them.
    for (s32& l : race.lapsPerTrack) l = 99;
    ok &= Cart_PutRaceData(cart, race) == 0;
    CartRulesData rules;
    // Flags and bases on the ring road, the two teams' on opposite sides.
    for (s32 i = 0; i < 6; i++) {
        f32 side = i % 2 ? 1.0f : -1.0f, off = f32(i / 2) * 2;
        rules.flags[i][0] = side * 90, rules.flags[i][1] = 0, rules.flags[i][2] = off;
        rules.bases[i][0] = off, rules.bases[i][1] = 0, rules.bases[i][2] = side * 90;
    }
    ok &= Cart_PutRulesData(cart, rules) == 0;
    std::vector<CartResource> rows;
    CartTrackLayout layout;
    ok &= Cart_PutTrack(cart, track, kTrackBlob, &rows, &layout) == 0;
    // The loop made for its computer drivers: limits above the stuck test's
    // slow speed, branch gates across the road, one start line (the attract
    // race's grid stands the field behind the first).
    if (track >= 4) ok &= Cart_FitCircuitForDrivers(cart, rows, layout) == 0;
    CartCarStats stats;
    stats.fieldSize[track] = field;
    // The reference car needs 3.3 s from rest to 20, the speed under which
    // a circuit driver counts as stuck, and a driver's stuck test waits only
    // 3 s after a back-up before it looks again: a car slowed once by a wall
    // or a rival would back up again and again and crawl round the loop.
    // The loop's cars carry a final drive of 2 (20 in 1.4 s, the loop's
    // limits still well below the top gear's end). In an arena a driver is
    // stuck only under 3: its cars keep the reference car.
    if (track >= kFirstCircuitTrack) {
        CartCarType loopCar;
        loopCar.finalDrive = 2.0f;
        stats.kinds = {loopCar};
    }
    ok &= Cart_PutCarStats(cart, stats, &rows) == 0;
    ok &= Cart_PutDrivers(cart, Cart_DefaultDrivers(), &rows) == 0;
    ok &= Cart_PutResources(cart, rows.data(), u32(rows.size())) == 0;
    (void)o;
    return ok;
}

void plantCart(void) {
    PlantFromCart(kRamStart, kDataSegEnd - kRamStart);
    PlantMathTables();
    Res_ComputeSizes();
}

// One frame of the frame timer, as its tick would count it at the game rate.
void stepFrameTimer(void) {
    f32 spf = gFrameTimer.secondsPerFrame;
    Port_Wr32(&gFrameTimer.deltaFrames, 1);
    f32 s = spf;
    u32 bits;
    std::memcpy(&bits, &s, 4);
    Port_Wr32(&gFrameTimer.deltaSeconds, bits);
    Port_Wr64(&gFrameTimer.deltaNs, Math_TruncU64(f64(s) * 1e9));
}

// The main loop: segment midpoints' loop length and the speed that covers
// it in the time the segments' limits allow.
void loopMeasure(Race* race, f64* length, f64* speed) {
    s32 n = s32(rd32(&race->nodeCount));
    TrackNode* nodes = GamePtr<TrackNode>::fromAddr(rd32(&race->nodes));
    SegmentInfo* info = GamePtr<SegmentInfo>::fromAddr(rd32(&race->nodeInfo));
    f64 L = 0, T = 0;
    for (s32 i = 0; nodes && i < n; i++) {
        const TrackNode& a = nodes[i];
        const TrackNode& b = nodes[(i + 1) % n];
        f64 ax = (rdf(&a.edge[0].x) + rdf(&a.edge[1].x)) / 2, az = (rdf(&a.edge[0].z) + rdf(&a.edge[1].z)) / 2;
        f64 bx = (rdf(&b.edge[0].x) + rdf(&b.edge[1].x)) / 2, bz = (rdf(&b.edge[0].z) + rdf(&b.edge[1].z)) / 2;
        f64 d = std::sqrt((bx - ax) * (bx - ax) + (bz - az) * (bz - az));
        s32 v = info ? s32(rd32(&info[i].speedLimit)) : 0;
        L += d;
        T += v > 0 ? d / v : 0;
    }
    *length = L;
    *speed = T > 0 ? L / T : 0;
}

// Every float of the car's motion and of its controller's aim.
bool carFinite(Car* car) {
    const u32* body = reinterpret_cast<const u32*>(&car->rb.body.state);
    for (u32 k = 0; k < sizeof(BodyState) / 4; k++)
        if (!Sim_Finite(rd32(body + k))) return false;
    if (AiController* c = controllerOf(car)) {
        const u32* aim = reinterpret_cast<const u32*>(&c->aim);
        for (u32 k = 0; k < 4; k++)
            if (!Sim_Finite(rd32(aim + k))) return false;
    }
    return true;
}

void addCheck(SimResult* r, FILE* out, const char* name, bool ok, const std::string& detail) {
    r->checks.push_back({name, ok, detail});
    fprintf(out, "check: %s %s%s%s\n", name, ok ? "ok" : "FAILED", detail.empty() ? "" : ": ", detail.c_str());
}
}  // namespace

void SimHitLog::note(Car* a, Car* b) {
    if (!a || !b) return;
    for (s32 k = 0; k < 2; k++) {
        Car* x = k ? b : a;
        Car* y = k ? a : b;
        AiController* c = controllerOf(x);
        if (c && GamePtr<Car>::fromAddr(rd32(&c->target)) == y) hitTarget.push_back(x);
    }
    pairs.push_back({a, b});
}

void SimHitLog::clear() {
    hitTarget.clear();
    pairs.clear();
    bombPasses.clear();
}

const char* Sim_GameName(SimGame game) {
    switch (game) {
    case SimGame::Loop: return "loop";
    case SimGame::Battle: return "battle";
    case SimGame::Tag: return "tag";
    case SimGame::Flag: return "flag";
    }
    return "?";
}

bool Sim_ParseArgs(int argc, char** argv, SimOptions* out, std::string* error) {
    SimOptions o;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        auto value = [&](const char** v) {
            if (i + 1 >= argc) {
                *error = a + " needs a value";
                return false;
            }
            *v = argv[++i];
            return true;
        };
        const char* v = nullptr;
        long n = 0;
        if (a == "--check") {
            o.check = true;
        } else if (a == "--game") {
            if (!value(&v)) return false;
            std::string g = v;
            if (g == "loop") o.game = SimGame::Loop;
            else if (g == "battle") o.game = SimGame::Battle;
            else if (g == "tag") o.game = SimGame::Tag;
            else if (g == "flag") o.game = SimGame::Flag;
            else {
                *error = "--game is loop, battle, tag or flag, not " + g;
                return false;
            }
        } else if (a == "--cars") {
            if (!value(&v)) return false;
            if (!parseInt(v, 1, 24, &n)) {
                *error = std::string("--cars is 1 to 24, not ") + v;
                return false;
            }
            o.cars = s32(n);
        } else if (a == "--seed") {
            if (!value(&v)) return false;
            if (!parseInt(v, 0, 0xFFFFFFFFl, &n)) {
                *error = std::string("--seed is 0 to 4294967295, not ") + v;
                return false;
            }
            o.seed = u32(n);
        } else if (a == "--laps") {
            if (!value(&v)) return false;
            if (!parseInt(v, 1, 20, &n)) {
                *error = std::string("--laps is 1 to 20, not ") + v;
                return false;
            }
            o.laps = s32(n);
        } else if (a == "--seconds") {
            if (!value(&v)) return false;
            char* end = nullptr;
            f64 s = std::strtod(v, &end);
            if (!v[0] || *end || !(s > 0 && s <= 3600)) {
                *error = std::string("--seconds is above 0 and at most 3600, not ") + v;
                return false;
            }
            o.seconds = f32(s);
        } else {
            *error = "unknown option " + a;
            return false;
        }
    }
    if (o.game == SimGame::Loop && o.cars > 12 && o.cars % 2) {
        *error = "--cars above 12 is an even number (a doubled field)";
        return false;
    }
    *out = o;
    return true;
}

void SimDigest::add(const void* bytes, u32 n) {
    const u8* p = static_cast<const u8*>(bytes);
    for (u32 i = 0; i < n; i++) h = (h ^ p[i]) * 0x100000001B3ull;
}

s32 SimLapCounter::feed(s32 seg) {
    if (loop <= 0 || seg < 0 || seg >= loop) return kNothing;
    if (last < 0) {
        last = seg;
        return kNothing;
    }
    s32 d = seg - last;
    if (d < -loop / 2) d += loop;
    else if (d > loop / 2) d -= loop;
    const bool wrapped = d > 0 && seg < last;
    last = seg;
    progress += d;
    if (!wrapped) return kNothing;
    if (!crossed) {
        crossed = true;
        mark = progress;
        return kFirstCrossing;
    }
    // One segment of slack: a car's segment may lag its crossing by one.
    if (progress - mark < loop - 1) return kNothing;
    mark = progress;
    laps++;
    return kLap;
}

void SimStuckWatch::feed(f32 t, f32 x, f32 z) {
    if (t < after) return;
    if (since < 0 || (x - ax) * (x - ax) + (z - az) * (z - az) > radius * radius) {
        ax = x, az = z, since = t;
        return;
    }
    if (!stuck && t - since >= span) stuck = true, stuckAt = t;
}

bool SimResult::ok() const {
    for (const SimCheck& c : checks)
        if (!c.ok) return false;
    return true;
}

Race* Sim_StartRace(const SimOptions& o, FILE* out) {
    const bool loop = o.game == SimGame::Loop;
    const s32 track = loop ? kLoopTrack : kArenaTrack;
    s32 field = o.cars > 12 ? o.cars / 2 : o.cars;
    GameMemoryReset();
    GameHeapReset();
    if (!buildCart(o, track, field)) {
        fprintf(out, "race_sim: the synthetic cart could not be built\n");
        return nullptr;
    }
    plantCart();
    gSimHits.clear();
    gPortConfig.doubleField = o.cars > 12 ? 1 : 0;

    // The game root and the scene as the main loop's start leaves them.
    Timer_InitRate();
    Clock_Init(&gGameRoot.gameTime, nullptr);
    Clock_Reset(&gGameRoot.gameTime);
    Clock_Resume(&gGameRoot.gameTime);
    game::srand(o.seed);
    // Host stores into the game's globals go through the marking writers:
    // the data segment's words start out in the cart's byte order.
    auto w32 = [](void* p, u32 v) { Port_Wr32(p, v); };
    w32(&gGame, GamePtr<void>::toAddr(&sGameRecord));
    w32(&gRenderer, 0);
    w32(&gUi, 0);
    w32(&gSoundWorld, 0);
    s16 mode = kModeRace;
    w32(&gRaceSetupCup, 0);
    w32(&gRaceSetupMirror, 0);
    w32(&gRaceSetupRound, 0);
    w32(&gRaceSetupTrack, u32(track));
    for (s32 i = 0; i < 4; i++) w32(&gRaceSetupCars[i], u32(i));
    u32 players = 1, type = 1, sub = 0;
    switch (o.game) {
    case SimGame::Loop:
        // The attract race picks an unshown track: only the loop is left.
        mode = kModeAttract;
        for (s32 t = 0; t < kTracks; t++) Port_Wr8(&gDemoTrackShown[t], t == kLoopTrack ? 0 : 1);
        break;
    case SimGame::Battle: break;
    case SimGame::Tag: type = 3, sub = 1; break;
    case SimGame::Flag: players = 2, type = 3, sub = 2; break;
    }
    w32(&gRaceSetupPlayers, players);
    w32(&gRaceSetupGameType, type);
    w32(&gRaceSetupSubType, sub);
    Game* g = gGame;
    Port_Wr16(&gNextMode, u16(mode));
    Port_Wr8(&gNextModeEnter, 1);
    Game_InitScene(g, kSceneRace);
    Game_SetMode(mode, 1);
    Race_Start();
    Clock_Reset(&gGameRoot.gameTime);
    Clock_Reset(&g->sceneClock);
    Race_Setup();
    Race* race = g->race;
    if (!race) return nullptr;
    const s32 n = s32(rd32(&race->carCount));
    // Every car is computer-driven, the players' included.
    for (s32 i = 0; i < n; i++) Port_Wr32(&carAt(race, i)->computer, 1);
    // The synthetic arena is the ring road, which neither its few spawn
    // points nor the team games' fixed ones cover: its cars start spread
    // round the ring, facing along it (in team games the teams alternate).
    if (!loop)
        for (s32 i = 0; i < n; i++) {
            f32 a = 6.2831853f * f32(i) / f32(n);
            Vec3f pos = {90 * std::cos(a), 1.0f, 90 * std::sin(a)}, fwd = {-std::sin(a), 0, std::cos(a)};
            Car* car = carAt(race, i);
            Car_PlaceAt(car, pos, fwd);
            // The settling steps pushed apart the cars that shared a spawn
            // point: moved round the ring they start at rest, not flung at
            // the wall with that push.
            for (BodyState* b : {&car->rb.body.prev, &car->rb.body.state}) b->vel = {0, 0, 0}, b->angvel = {0, 0, 0};
        }
    fprintf(out, "race: %s, %d cars, seed %u, track %d, mode %d\n", Sim_GameName(o.game), n, o.seed, track, mode);
    return race;
}

void Sim_StepFrame(void) {
    gSimHits.clear();
    stepFrameTimer();
    Clock_Update(&gGameRoot.gameTime);
    World_Update(gGame);
}

SimResult Sim_Run(const SimOptions& o, FILE* out) {
    SimResult result;
    const bool loop = o.game == SimGame::Loop;
    Race* race = Sim_StartRace(o, out);
    if (!race) {
        addCheck(&result, out, "start", false, "no race");
        return result;
    }
    const s32 n = s32(rd32(&race->carCount));

    f64 L = 0, V = 0;
    if (loop) loopMeasure(race, &L, &V);
    f32 limit = o.seconds;
    if (limit <= 0) {
        switch (o.game) {
        case SimGame::Loop: limit = V > 0 ? f32(2 * L / V * o.laps + 30) : 120; break;
        case SimGame::Battle: limit = 180; break;
        case SimGame::Tag: limit = 120; break;
        case SimGame::Flag: limit = 120; break;
        }
    }
    const f32 spf = gFrameTimer.secondsPerFrame;
    const s32 frames = s32(std::ceil(limit / spf));
    std::vector<SimLapCounter> laps = std::vector<SimLapCounter>(size_t(n));
    std::vector<SimStuckWatch> stuck = std::vector<SimStuckWatch>(size_t(n));
    std::vector<f64> lapStart = std::vector<f64>(size_t(n), 0.0);
    std::vector<std::string> lapFaults;
    for (auto& c : laps) c.loop = s32(rd32(&race->nodeCount));
    // A lap's upper bound: twice the limits' lap. The doubled field puts a
    // car every 24 units of the loop, and a pack that closes up backs up
    // together (each is under the stuck speed) and drives into itself again:
    // a lap caught in one such pile took up to 2.3 of the limits' laps (seeds
    // 1 to 30). Its bound is three, still well below a crawl's lap.
    const f64 slowLaps = n > kConsoleFieldSlots ? 3 : 2;
    bool finite = true;
    std::string finiteDetail;
    f32 firstHit[24];
    for (f32& t : firstHit) t = -1;
    f32 wreckAt = -1, passAt = -1, explodeAt = -1, flagAt = -1;
    s64 nextFuse = -1, wantFuse = -2;
    s32 inPlayWas = 0;
    Car* holderWas = nullptr;
    // Car frames spent in reverse, out of the frames the car was unwrecked:
    // drivers that keep backing off never finish a battle.
    s64 reversing = 0, driven = 0;
    f32 lastStandingAt = -1;
    s32 frame = 0;
    for (; frame < frames; frame++) {
        Sim_StepFrame();
        const f32 t = f32(frame + 1) * spf;
        bool allDone = loop;
        for (s32 i = 0; i < n; i++) {
            Car* car = carAt(race, i);
            if (finite && !carFinite(car)) {
                finite = false;
                finiteDetail = "car " + std::to_string(i) + " at frame " + std::to_string(frame + 1);
            }
            f32 x = rdf(&car->rb.body.state.pos.x), z = rdf(&car->rb.body.state.pos.z);
            if (loop) {
                s32 seen = laps[size_t(i)].feed(s32(rd32(&car->seg)));
                if (seen == SimLapCounter::kFirstCrossing) lapStart[size_t(i)] = t;
                if (seen == SimLapCounter::kLap) {
                    f64 span = t - lapStart[size_t(i)];
                    fprintf(out, "lap: car %d lap %d at %.3f s: %.3f s\n", i, laps[size_t(i)].laps, f64(t), span);
                    if (laps[size_t(i)].laps > 1 && V > 0 && (span < L / (1.2 * V) || span > slowLaps * L / V))
                        lapFaults.push_back("car " + std::to_string(i) + " lap " +
                                            std::to_string(laps[size_t(i)].laps));
                    lapStart[size_t(i)] = t;
                }
                stuck[size_t(i)].feed(t, x, z);
                allDone = allDone && laps[size_t(i)].laps >= o.laps;
            }
            if (wreckAt < 0 && Port_Rd8(&car->wrecked)) wreckAt = t;
            if (!Port_Rd8(&car->wrecked)) {
                CarInput* in = GamePtr<CarInput>::fromAddr(rd32(&car->input));
                driven++;
                if (in && Port_Rd8(&in->reverse)) reversing++;
            }
        }
        if (!loop && lastStandingAt < 0 && s32(rd32(&race->carsInPlay)) <= 1) lastStandingAt = t;
        for (Car* c : gSimHits.hitTarget)
            for (s32 i = 0; i < n; i++)
                if (carAt(race, i) == c && firstHit[i] < 0) firstHit[i] = t;
        if (o.game == SimGame::Tag) {
            BombData* bomb = GamePtr<BombData>::fromAddr(rd32(&gBombData));
            Car* holder = bomb ? GamePtr<Car>::fromAddr(rd32(&bomb->holder)) : nullptr;
            if (holder != holderWas && holderWas) {
                bool byCollision = false;
                for (const auto& p : gSimHits.bombPasses)
                    byCollision = byCollision || (p.first == holderWas && p.second == holder);
                if (byCollision && passAt < 0) passAt = t;
                // The fuse ran out: the holder's health went to 0 and the
                // bomb moved on with a fresh fuse for the cars in play.
                if (!byCollision && explodeAt < 0 && s32(rd32(&holderWas->health)) == 0) {
                    explodeAt = t;
                    nextFuse = s64(rd64(&bomb->fuse));
                    s32 k = inPlayWas - 3 < 0 ? 0 : inPlayWas - 3 > 5 ? 5 : inPlayWas - 3;
                    wantFuse = s64(22 - 2 * k) * s64(kSecondNs);
                }
            }
            holderWas = holder;
            inPlayWas = s32(rd32(&race->carsInPlay));
        }
        if (o.game == SimGame::Flag && flagAt < 0)
            for (s32 f = 0; f < 2; f++) {
                FlagData* flag = GamePtr<FlagData>::fromAddr(rd32(&gFlagData[f]));
                Car* carrier = flag && rd32(&flag->carried) ? GamePtr<Car>::fromAddr(rd32(&flag->carrier)) : nullptr;
                AiController* c = carrier ? controllerOf(carrier) : nullptr;
                if (c && s32(rd32(&c->state)) == 14) flagAt = t;
            }
        if (allDone && n > 0) {
            frame++;
            break;
        }
    }
    result.frames = frame;

    // The summary: every car and its controller, and the digest of them all.
    SimDigest all;
    fprintf(out, "summary: %s, %d cars, %d frames, %.3f s\n", Sim_GameName(o.game), n, frame, f64(frame) * spf);
    fprintf(out, "reversing: %.1f%% of the unwrecked cars' time; %d cars in play",
            driven > 0 ? 100.0 * f64(reversing) / f64(driven) : 0.0, s32(rd32(&race->carsInPlay)));
    if (lastStandingAt >= 0) fprintf(out, "; one left at %.3f s", f64(lastStandingAt));
    fprintf(out, "\n");
    for (s32 i = 0; i < n; i++) {
        Car* car = carAt(race, i);
        SimDigest one;
        u8 bytes[sizeof(Car)];
        Port_ReadN64Bytes(bytes, car, sizeof bytes);
        // The collision pass points these at its scratch on its own stack,
        // which lies elsewhere in every process: they are no part of the race.
        for (u32 at : {u32(offsetof(Car, rb.body.worldNormals)), u32(offsetof(Car, rb.body.worldVerts)),
                       u32(offsetof(Car, rb.body.contacts))})
            std::memset(bytes + at, 0, 4);
        one.add(bytes, sizeof bytes);
        AiController* c = controllerOf(car);
        s32 state = -1, target = -1;
        if (c) {
            u8 cb[sizeof(AiController)];
            Port_ReadN64Bytes(cb, c, sizeof cb);
            one.add(cb, sizeof cb);
            state = s32(rd32(&c->state));
            Car* tc = GamePtr<Car>::fromAddr(rd32(&c->target));
            for (s32 k = 0; k < n; k++)
                if (carAt(race, k) == tc && tc) target = k;
        }
        all.add(&one.h, 8);
        fprintf(out, "car %d: type %d seg %d laps %d health %d wrecked %d pos %.3f %.3f %.3f state %d target %d digest %016llx\n",
                i, s32(rd32(&car->id)), s32(rd32(&car->seg)), loop ? laps[size_t(i)].laps : 0,
                s32(rd32(&car->health)), s32(Port_Rd8(&car->wrecked)), f64(rdf(&car->rb.body.state.pos.x)),
                f64(rdf(&car->rb.body.state.pos.y)), f64(rdf(&car->rb.body.state.pos.z)), state, target,
                static_cast<unsigned long long>(one.h));
    }
    result.digest = all.h;
    fprintf(out, "digest: %016llx\n", static_cast<unsigned long long>(all.h));

    addCheck(&result, out, "finite", finite, finiteDetail);
    if (!o.check) return result;
    switch (o.game) {
    case SimGame::Loop: {
        std::string missing;
        for (s32 i = 0; i < n; i++)
            if (laps[size_t(i)].laps < o.laps) missing += (missing.empty() ? "car " : ", ") + std::to_string(i);
        addCheck(&result, out, "laps", n > 0 && missing.empty(), missing);
        std::string faults;
        for (const std::string& f : lapFaults) faults += (faults.empty() ? "" : ", ") + f;
        char bounds[96];
        snprintf(bounds, sizeof bounds, "L %.1f V %.1f: %.2f to %.2f s", L, V, V > 0 ? L / (1.2 * V) : 0.0,
                 V > 0 ? slowLaps * L / V : 0.0);
        addCheck(&result, out, "lap times", V > 0 && faults.empty(), faults.empty() ? bounds : faults);
        std::string held;
        for (s32 i = 0; i < n; i++)
            if (stuck[size_t(i)].stuck) held += (held.empty() ? "car " : ", ") + std::to_string(i);
        addCheck(&result, out, "moving", held.empty(), held);
        break;
    }
    case SimGame::Battle: {
        std::string late;
        for (s32 i = 0; i < n; i++)
            if (firstHit[i] < 0 || firstHit[i] > 60) late += (late.empty() ? "car " : ", ") + std::to_string(i);
        addCheck(&result, out, "hits", n > 0 && late.empty(), late);
        addCheck(&result, out, "wreck", wreckAt >= 0 && wreckAt <= 180, wreckAt < 0 ? "none" : "");
        break;
    }
    case SimGame::Tag: {
        addCheck(&result, out, "pass", passAt >= 0, passAt < 0 ? "no pass by collision" : "");
        addCheck(&result, out, "explosion", explodeAt >= 0, explodeAt < 0 ? "none" : "");
        addCheck(&result, out, "next fuse", nextFuse == wantFuse,
                 std::to_string(nextFuse) + " ns, the table's " + std::to_string(wantFuse));
        break;
    }
    case SimGame::Flag:
        addCheck(&result, out, "flag", flagAt >= 0 && flagAt <= 120, flagAt < 0 ? "no attacker took a flag" : "");
        break;
    }
    return result;
}
