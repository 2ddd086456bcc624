// The scripted controllers of the demo program's test build for whole-game
// runs (gmor_demo_players, frame-locked by tests/kit/frame_lock.cpp):
// controller 1 stays the host's (the keyboard and GMOR_PRESS), controllers
// 2 to 4 are scripted. Linked with --wrap for Port_InputConnected,
// Port_InputGetPad and Port_PakPresent.
//
// GMOR_PRESS_2, GMOR_PRESS_3, GMOR_PRESS_4: a controller's presses in
// GMOR_PRESS's form ("frame:input+input ..." with the settings file's input
// names, counted in presents), each held until the next; a controller is
// plugged in exactly when its variable is set, and has no pak.
//
// GMOR_CHEATS: the cheat switches player 1's cars get ("1,2": numbers 1 to
// 4 of the car's switches, 1 no damage, 2 no cut-off, 3 full armour, 4 soft
// springs), as if the player had typed their cheat words: each is held in
// player 1's cheat record, which a car copies when it is made. A whole-game
// run whose human must survive (the last car of an arena battle) or win
// takes it; the program itself reads no such switch.
//
// GMOR_HUNT: controller 1 hunts in an arena battle: while the battle has
// more than one car in play and player 1's car is one of them, the gas is
// held and the stick steers at the nearest other car in play (backing out
// for a while when the car has stood still), over what the keyboard and
// GMOR_PRESS give. Computer drivers left to themselves wreck one another
// slowly, the last two often not in minutes; a run that plays a battle to
// its last car takes it, with GMOR_CHEATS=1,3 so that the hunter is the
// one left.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/race/race.h"
#include "game/vehicle/car.h"
#include "game/vehicle/lifecycle.h"
#include "port/fast3d/gfx_pc.h"
#include "port/src/input_keys.h"
#include "port/src/shadow.h"
#include "tests/kit/virtual_pad.h"
#include "ultra64.h"

namespace {
// The console's button bits of the inputs, in kPortInputKeys's order; the
// stick's four directions last (no bit: a full push).
constexpr u16 kBits[kPortInputCount] = {0x8000, 0x4000, 0x2000, 0x1000, 0x0020, 0x0010, 0x0800, 0x0400, 0x0200,
                                        0x0100, 0x0008, 0x0004, 0x0002, 0x0001, 0,      0,      0,      0};
enum { kStickUp = 14, kStickDown, kStickLeft, kStickRight };
constexpr s8 kPush = 80;

struct Press {
    u32 frame;
    u32 inputs;  // bit i: kPortInputKeys[i]
};
struct Script {
    bool set = false;
    std::vector<Press> presses;
};
Script sScripts[4];
std::once_flag sRead;

int InputIndex(const char* name, size_t len) {
    for (int i = 0; i < kPortInputCount; i++)
        if (strlen(kPortInputKeys[i]) == len && !strncmp(kPortInputKeys[i], name, len)) return i;
    return -1;
}

void Parse(Script* s, const char* text) {
    s->set = true;
    const char* p = text;
    while (*p) {
        while (*p == ' ') p++;
        const char* end = p;
        while (*end && *end != ' ') end++;
        const char* colon = static_cast<const char*>(memchr(p, ':', size_t(end - p)));
        if (!colon) break;
        Press press{u32(strtoul(p, nullptr, 10)), 0};
        for (const char* k = colon + 1; k < end;) {
            const char* plus = k;
            while (plus < end && *plus != '+') plus++;
            int i = InputIndex(k, size_t(plus - k));
            if (i >= 0) press.inputs |= 1u << i;
            k = plus + 1;
        }
        s->presses.push_back(press);
        p = end;
    }
}

void ReadScripts() {
    std::call_once(sRead, [] {
        for (int ch = 1; ch < 4; ch++) {
            const std::string name = "GMOR_PRESS_" + std::to_string(ch + 1);
            if (const char* t = getenv(name.c_str())) Parse(&sScripts[ch], t);
        }
    });
}

// The cheat record's byte of each car switch (the record's byte 3 gives
// none): as the car's creation reads them.
constexpr u32 kSwitchByte[4] = {0, 1, 2, 4};
u8 sCheatBytes[24];
bool sCheats = false;

void ReadCheats() {
    static std::once_flag once;
    std::call_once(once, [] {
        const char* t = getenv("GMOR_CHEATS");
        if (!t) return;
        for (const char* p = t; *p; p++)
            if (*p >= '1' && *p <= '4') sCheatBytes[kSwitchByte[*p - '1']] = 1, sCheats = true;
    });
}

// ---- The hunter. Game records read as host code reads them: through the
// shadow's readers, each pointer a 32-bit game address.
template <typename T>
T* At(const GamePtr<T>& p) {
    return reinterpret_cast<T*>(uintptr_t(Port_Rd32(&p)));
}
f32 F32(const f32& v) { return std::bit_cast<f32>(Port_Rd32(&v)); }
struct Flat {
    f32 x, z;
};
Flat Where(const Car* c) { return {F32(c->rb.body.state.pos.x), F32(c->rb.body.state.pos.z)}; }
bool InPlay(const Car* c) { return Port_Rd8(&c->inPlay) && !Port_Rd8(&c->wrecked); }

// The wheel's dead zone and full lock as the car's controls read the
// stick; a full lock from kLockAngle radians off the aim on.
constexpr s32 kDeadZone = 7, kFullLock = 61;
constexpr f32 kLockAngle = 0.5f;
// The prey: the car in play whose distance plus kTurnCost units a radian
// of turning toward it is least (a car ahead before a nearer one behind),
// aimed at where it will be when reached at kChaseSpeed units a second, at
// most kLeadSeconds ahead.
constexpr f32 kTurnCost = 20.0f, kChaseSpeed = 30.0f, kLeadSeconds = 1.5f;
// Standing still: under kStillDistance track units in kStillFrames frames
// once the car has moved at all (not on the grid before the green light);
// then kBackFrames frames backing out, the wheel turned the other way.
constexpr f32 kStillDistance = 1.0f;
constexpr u32 kStillFrames = 45, kBackFrames = 40;
constexpr u16 kButtonA = 0x8000, kButtonB = 0x4000;

struct Hunter {
    u32 frame = 0, backUntil = 0, lastMark = 0;
    Flat mark{};
    bool moved = false;
};
Hunter sHunter;

bool Hunting() {
    static const bool on = getenv("GMOR_HUNT") != nullptr;
    return on;
}

// The aim as the computer drivers take it: the angle between the heading
// (fx, fz) and the way from p to q in the ground plane in *angle, its side
// by the cross product's y (the return).
s32 Aim(f32 fx, f32 fz, Flat p, Flat q, f32* angle) {
    const f32 dx = q.x - p.x, dz = q.z - p.z;
    const f32 len = std::hypot(fx, fz) * std::hypot(dx, dz);
    const f32 c = len > 0 ? (fx * dx + fz * dz) / len : 1.0f;
    *angle = std::acos(c < -1 ? -1 : c > 1 ? 1 : c);
    return fz * dx - fx * dz < 0 ? -1 : 1;
}

// Controller 1's wheel and pedals at this frame of the battle, into out;
// false when there is no battle to play (menus, the course intro, a
// circuit, the battle decided, the car out): the keyboard's and GMOR_PRESS's
// buttons then reach the screens as they are.
bool Hunt(OSContPad* out) {
    const Game* game = At(gGame);
    if (!game || s16(Port_Rd16(&game->mode)) != kModeRace) return false;
    const Race* race = At(game->race);
    if (!race || !Port_Rd32(&race->arena) || s32(Port_Rd32(&race->carsInPlay)) < 2) return false;
    const s32 n = s32(Port_Rd32(&race->carCount));
    const Car* me = nullptr;
    for (s32 i = 0; i < n && i < kRaceMaxCars && !me; i++)
        if (const Car* c = At(race->cars[i]); c && !Port_Rd32(&c->computer)) me = c;
    if (!me || !InPlay(me)) return false;
    const Flat p = Where(me);
    const f32 fx = F32(me->rb.body.prev.rot[0].x), fz = F32(me->rb.body.prev.rot[0].z);
    const Car* prey = nullptr;
    f32 preyDistance = 0, best = 0;
    for (s32 i = 0; i < n && i < kRaceMaxCars; i++) {
        const Car* c = At(race->cars[i]);
        if (!c || c == me || !InPlay(c)) continue;
        const Flat q = Where(c);
        f32 angle;
        Aim(fx, fz, p, q, &angle);
        const f32 d = std::hypot(q.x - p.x, q.z - p.z), cost = d + kTurnCost * angle;
        if (!prey || cost < best) prey = c, best = cost, preyDistance = d;
    }
    if (!prey) return false;

    Hunter& h = sHunter;
    h.frame++;
    if (h.frame - h.lastMark >= kStillFrames) {
        const f32 moved = std::hypot(p.x - h.mark.x, p.z - h.mark.z);
        if (h.lastMark && moved >= kStillDistance) h.moved = true;
        if (h.moved && moved < kStillDistance && h.frame >= h.backUntil) h.backUntil = h.frame + kBackFrames;
        h.mark = p, h.lastMark = h.frame;
    }
    Flat q = Where(prey);
    const f32 lead = std::min(preyDistance / kChaseSpeed, kLeadSeconds);
    q.x += F32(prey->rb.body.state.vel.x) * lead;
    q.z += F32(prey->rb.body.state.vel.z) * lead;
    f32 angle;
    const s32 side = Aim(fx, fz, p, q, &angle);
    const s32 lock = angle >= kLockAngle ? kFullLock : s32(f32(kFullLock) * angle / kLockAngle);
    s32 x = -side * (lock + kDeadZone);
    u16 buttons = Port_Rd16(&out->button);
    s32 y = s8(Port_Rd8(&out->stick_y));
    if (h.frame < h.backUntil) {
        // Backing out: B with the stick pulled down, the wheel the other way.
        buttons = u16((buttons | kButtonB) & ~kButtonA);
        x = -x, y = -kPush;
    } else {
        buttons |= kButtonA;
    }
    Port_Wr16(&out->button, buttons);
    Port_Wr8(&out->stick_x, u8(s8(x)));
    Port_Wr8(&out->stick_y, u8(s8(y)));
    return true;
}

bool Scripted(s32 ch) {
    if (ch < 1 || ch > 3) return false;
    ReadScripts();
    return sScripts[ch].set;
}

u32 HeldNow(s32 ch) {
    const u32 now = gfx_presents.load(std::memory_order_relaxed);
    u32 held = 0;
    for (const Press& p : sScripts[ch].presses)
        if (p.frame <= now) held = p.inputs;
    return held;
}
}  // namespace

extern "C" {
int __real__Z19Port_InputConnectedi(s32 ch);
void __real__Z16Port_InputGetPadiP9OSContPad(s32 ch, OSContPad* out);
int __real__Z15Port_PakPresenti(s32 ch);

int __wrap__Z19Port_InputConnectedi(s32 ch) { return Scripted(ch) ? 1 : __real__Z19Port_InputConnectedi(ch); }

void __wrap__Z16Port_InputGetPadiP9OSContPad(s32 ch, OSContPad* out) {
    if (!Scripted(ch)) {
        __real__Z16Port_InputGetPadiP9OSContPad(ch, out);
        if (ch == 0 && Hunting()) Hunt(out);
        return;
    }
    const u32 held = HeldNow(ch);
    u16 buttons = 0;
    for (int i = 0; i < kPortInputCount; i++)
        if (held >> i & 1) buttons |= kBits[i];
    const s8 x = held >> kStickRight & 1 ? kPush : held >> kStickLeft & 1 ? s8(-kPush) : 0;
    const s8 y = held >> kStickUp & 1 ? kPush : held >> kStickDown & 1 ? s8(-kPush) : 0;
    Port_Wr16(&out->button, buttons);
    Port_Wr8(&out->stick_x, u8(x));
    Port_Wr8(&out->stick_y, u8(y));
}

int __wrap__Z15Port_PakPresenti(s32 ch) { return Scripted(ch) ? 0 : __real__Z15Port_PakPresenti(ch); }

// Player 1's cheat switches held once a game frame, from the frame lock's
// step (the start-up clears every cheat record before the first).
void ScriptedPlayers_GameFrame(void) {
    VirtualPad_GameFrame();
    ReadCheats();
    if (sCheats)
        for (u32 i = 0; i < 24; i++)
            if (sCheatBytes[i]) Port_Wr8(&gCheatRecords[0][i], 1);
}
}
