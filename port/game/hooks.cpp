// The PC edition's hooks in the game's code: game code, on the game's main
// thread (the pedal hooks on the thread that steps the cars), under the OS
// lock's turn rule. Each reads one setting and changes one decision.
#include "port/game/hooks.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "game/audio/world.h"
#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/player_input.h"
#include "game/core/ui.h"
#include "game/frontend/records.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/player_slot.h"
#include "game/race/race.h"
#include "game/race/race_setup.h"
#include "game/race/race_start.h"
#include "game/vehicle/car.h"
#include "game/vehicle/physics.h"
#include "port/game/pak_auto.h"
#include "port/src/config.h"
#include "port/src/input.h"
#include "port/src/log.h"
#include "src/libultra/gu.h"
#include "src/res.h"

s32 gFieldCarIds[kFieldSlots];
Vec3f gFieldLastPos[kFieldSlots];
s32 gFieldD_80095D04[kFieldHostSlots];
s32 gFieldD_80095D34[kFieldHostSlots];
s32 gFieldD_80095D64[kFieldHostSlots];
s32 gFieldD_80095D94[kFieldRoundHostSlots][3];
s32 gFieldD_80095DF4[kFieldHostSlots];
u64 gFieldD_80095E28[kFieldTimesHostSlots][5];
s32 gFieldD_80095CD4[kFieldHostSlots];
s32 gFieldD_80126188[kFieldHostSlots];
s32 gFieldD_80095850[kFieldHostSlots];
FieldEngineSfx gFieldEngineSfx[kFieldSlots];

namespace {

enum : s16 { kDevBootIntroMode = 26, kFreeCamCountdown = 27, kLastScreenMode = 46 };
enum : s32 { kDriverProfileRes = 20001, kPlaceTextElement = 379, kPlaceFontStyle = 70136 };

// Everything here is constant-initialised: game code runs no static
// constructors, so no hook access happens before the memory image exists.

// The car-type coin has a generator of its own: drawing from the game's
// generator would shift every random choice the game makes after it.
u64 sFieldRng;
bool sFieldRngSeeded;
// The wreck-order word handed out for a slot below 0.
s32 sNoSlotWreckPlace;

u32 nextFieldRandom() {
    if (!sFieldRngSeeded) {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        Port_FieldSeed(u64(ts.tv_sec) * 1000000000ull + u64(ts.tv_nsec));
    }
    // xorshift64*: a full period over the non-zero states.
    sFieldRng ^= sFieldRng >> 12;
    sFieldRng ^= sFieldRng << 25;
    sFieldRng ^= sFieldRng >> 27;
    return u32((sFieldRng * 0x2545F4914F6CDD1Dull) >> 32);
}

Race* runningRace() {
    Game* g = gGame;
    return g ? g->race.get() : nullptr;
}

// The pad of a human car; -1 for a car without a player slot or pad.
s32 carPad(const Car* car) {
    const PlayerSlot* slot = car->slot;
    return slot ? s32(s8(slot->padIndex)) : -1;
}

// One GMOR_BOOT value: `key` at the start of the text or after a blank or a
// comma, directly followed by "="; the default when absent or out of range.
s32 bootValue(const char* text, const char* key, s32 lo, s32 hi, s32 def) {
    size_t n = strlen(key);
    for (const char* p = text; (p = strstr(p, key)) != nullptr; p++) {
        bool starts = p == text || p[-1] == ' ' || p[-1] == '\t' || p[-1] == ',';
        if (!starts || p[n] != '=') continue;
        long v = strtol(p + n + 1, nullptr, 10);
        if (v < lo || v > hi) {
            Port_Log("devboot: %s=%ld is not %d-%d; using %d", key, v, lo, hi, def);
            return def;
        }
        return s32(v);
    }
    return def;
}

}  // namespace

void Port_FieldSeed(u64 seed) {
    sFieldRng = seed ? seed : 0x9E3779B97F4A7C15ull;
    sFieldRngSeeded = true;
}

void Port_DevBoot(void) {
    const char* text = getenv("GMOR_BOOT");
    if (!text) return;
    // The logos that load the save are skipped: load it here, as they would,
    // or a record made in this session has no note to go to. First, as the
    // load starts the cups the save has unlocked and the set-up below is
    // this start's own.
    Port_PakAutoLoad();
    s32 car = bootValue(text, "car", 0, 23, 0);
    s32 players = bootValue(text, "players", 1, 4, 1);
    s32 type = bootValue(text, "type", 0, 3, 1);
    s32 sub = bootValue(text, "sub", 0, 3, 0);
    s32 cup = bootValue(text, "cup", 0, 3, 0);
    s32 track = bootValue(text, "track", 0, 11, 5);
    // Beyond the last screen mode the request would read past the mode table.
    s32 menu = bootValue(text, "menu", 0, kLastScreenMode, 0);
    // A multiplayer game's sub-type 3 plays on the arenas (tracks 4 to 11),
    // the others on tracks 0 to 3.
    if (type == 3) {
        bool arena = sub == 3;
        if (arena != (track >= 4)) {
            Port_Log("devboot: track %d for multiplayer game %d", track, sub);
            track = arena ? 4 : 0;
        }
    }
    gRaceSetupPlayers = players;
    gRaceSetupGameType = type;
    gRaceSetupSubType = sub;
    gRaceSetupCup = cup;
    gRaceSetupTrack = track;
    gRaceSetupRound = 0;
    gRaceSetupCars[0] = car;
    gRaceSetupCars[1] = 1;
    gRaceSetupCars[2] = 2;
    gRaceSetupCars[3] = 3;
    // As the menus' choice of a game does: the cup begins and no record is
    // pending (the name entry would store whatever the pending rows hold).
    Cup_Begin(cup);
    Records_ClearNew();
    // The results, name entry and records after the race run in the menus
    // scene and read this set-up: its start must not put the menus'
    // defaults over it, as a menus start after the title's would.
    gRaceSetupFirstStart = 0;
    Players_Reset();
    if (menu > 0) {
        Game_SetNextMode(s16(menu), 1);
        Port_Log("devboot: menu mode %d", menu);
    } else {
        Game_RequestScene(kSceneRace);
        Game_SetNextMode(kDevBootIntroMode, 1);
        Port_Log("devboot: track %d type %d sub %d cup %d car %d players %d", track, type, sub, cup, car,
                 players);
    }
}

s32 Port_SkipIntros(void) { return gPortConfig.skipIntros != 0; }

s32 Port_FieldExtraCars(s32 n) {
    if (!gPortConfig.doubleField || n <= 0 || n >= kFieldSlots) return 0;
    return n < kFieldSlots - n ? n : kFieldSlots - n;
}

s32 Port_FieldCarType(s32 type) {
    if (!gPortConfig.cpuUnlockables || type < 0 || type >= kConsoleFieldSlots) return type;
    return type + kConsoleFieldSlots * s32(nextFieldRandom() >> 31);
}

void Port_Field0SetCarType(s32 slot, s32 type) {
    if (slot < 0 || slot >= kFieldSlots) return;
    if (slot < kConsoleFieldSlots) gSlotCarType[slot] = type;
    gFieldCarIds[slot] = type;
}

s32 Port_Field0CarSlot(Car* car, s32 slot) {
    Race* race = runningRace();
    if (!race) return slot;
    s32 n = race->carCount;
    if (n > kFieldSlots) n = kFieldSlots;
    for (s32 i = kConsoleFieldSlots; i < n; i++)
        if (race->cars[i].get() == car) return i;
    return slot;
}

s32* Port_Field0WreckPlace(s32 slot) {
    if (slot < 0) return &sNoSlotWreckPlace;
    if (slot < kConsoleFieldSlots) return &gSlotWreckPlace[slot];
    return &gFieldD_80095DF4[(slot < kFieldSlots ? slot : kFieldSlots) - kConsoleFieldSlots];
}

s32 Port_Field0Doubled(void) {
    Race* race = runningRace();
    return race && race->carCount > kConsoleFieldSlots;
}

void Port_FieldLoadDrivers(void) {
    Race* race = runningRace();
    if (!race || race->carCount <= kConsoleFieldSlots) return;
    s32 n = race->carCount < kFieldSlots ? race->carCount : kFieldSlots;
    // Forced, so that each extra car gets a controller of its own rather
    // than a share of the one its type already holds.
    for (s32 slot = kConsoleFieldSlots; slot < n; slot++) {
        Res_SetForceLoad();
        Res_Get(kDriverProfileRes + gFieldCarIds[slot] % kConsoleFieldSlots);
    }
    Res_ClearForceLoad();
}

void Port_FieldPlaceText(s32 place, char* out) {
    s32 n = place + 1;
    s32 last = n % 10, lastTwo = n % 100;
    const char* suffix = "TH";
    if (lastTwo < 11 || lastTwo > 13) {
        if (last == 1) suffix = "ST";
        if (last == 2) suffix = "ND";
        if (last == 3) suffix = "RD";
    }
    snprintf(out, 16, "%d%s", n, suffix);
}

void Port_FieldShowPlace(s32 place) {
    char text[16];
    Port_FieldPlaceText(place, text);
    // Copied by game stores, so the row's bytes are marked as the game's own.
    char* row = gSaveSlotText[1];
    for (u32 i = 0;; i++) {
        row[i] = text[i];
        if (!text[i]) break;
    }
    Ui* ui = gUi;
    if (!ui) return;
    Ui_AddElement(ui, kUiKindText, kPlaceTextElement);
    Ui_SetElementX(ui, kUiKindText, kPlaceTextElement, Font_CenterX(row, kPlaceFontStyle, 160.0f));
}

void Port_FieldSfxStopPair(SoundWorld* world, s32 slot) {
    if (slot < 0 || slot >= kFieldSlots) return;
    EngineSfx_StopRecord(world, &gFieldEngineSfx[slot]);
}

s32 Port_FieldAnnounceCarsLeft(s32 left) { return left < kConsoleFieldSlots; }

void Port_FreeCamEye(s32 player, const Vec3f* eye, const Vec3f* at, Vec3f* out) {
    const Vec3f e = *eye, a = *at;
    *out = e;
    Game* g = gGame;
    if (!g || (g->mode != kFreeCamCountdown && g->mode != kModeRace)) return;
    f32 x, y;
    if (!Port_InputRightStick(player, &x, &y) || (x == 0.0f && y == 0.0f)) return;
    f32 m = sqrtf(x * x + y * y);
    if (m > 1.0f) m = 1.0f;
    // The angle from straight up, positive to the right; within 10 degrees
    // of a quarter turn it is that quarter turn, so a stick held roughly
    // sideways or back looks exactly sideways or back.
    const f32 kQuarter = f32(M_PI / 2);
    f32 yaw = atan2f(x, y);
    f32 q = roundf(yaw / kQuarter) * kQuarter;
    if (fabsf(yaw - q) <= 0.17453294f) yaw = q;
    yaw *= m;
    f32 s = gmor_sinf(yaw), c = gmor_cosf(yaw);
    f32 dx = e.x - a.x, dz = e.z - a.z;
    out->x = a.x + c * dx - s * dz;
    out->y = e.y;
    out->z = a.z + s * dx + c * dz;
}

f32 Port_CarDrive(Car* car, s32 reverse) {
    if (car->computer) return 1.0f;
    s32 pad = carPad(car);
    if (pad < 0) return 1.0f;
    return reverse ? Port_InputBrake(pad) : Port_InputGas(pad);
}

f32 Port_CarBrake(Car* car) {
    if (car->computer) return 1.0f;
    s32 pad = carPad(car);
    return pad >= 0 ? Port_InputBrake(pad) : 1.0f;
}
