// The sound world over the synthetic cart's sound and sound-world tables, the
// real driver with zero-filled voices and no audio thread, and synthetic cars,
// player slots and a race record in the image.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "game/audio/world.h"
#include "game/core/game.h"
#include "game/race/player_slot.h"
#include "game/race/race.h"
#include "game/vehicle/car.h"
#include "game/vehicle/physics.h"
#include "port/src/shadow.h"
#include "tests/game/audio/sound_kit.h"
#include "tests/libc/math_tables.h"
#include "tools/mkcart/cart_soundworld.h"

namespace worldkit {

constexpr u32 kRace = 0x80480000u;
constexpr u32 kCars = 0x80500000u;  // car i at kCars + 0x1000 i

inline void PlantSoundWorld() {
    static bool put = (Cart_PutSoundWorld(TestCartImage()), true);
    (void)put;
    soundkit::PlantSound();
}

class WorldTest : public GameHeap {
protected:
    void SetUp() override {
        GameHeap::SetUp();
        PlantSoundWorld();
        PlantMathTables();
        voices = soundkit::PlantVoices();
        soundkit::RelocatedBankA();
        Wr32(GameAddr::gSoundStreamTable, GameAddr::gSoundStreams);
        Wr32(GameAddr::gSoundPriorityTable, GameAddr::gSoundPriorities);
        PlantBEBytes(GameAddr::gBankB, TestCart() + kBankBRom, kBankBSize);
        RunOnGameStack([] { Sound_RelocateBank(&gBankB, s32(kBankBSamples)); });
        // The player slots and the race set-up lie in the data segment: the
        // test writes them as the game would, natively.
        static const u8 zeros[sizeof gPlayerSlots] = {};
        Port_WrBytes(&gPlayerSlots, zeros, sizeof gPlayerSlots);
        Port_WrBytes(&gRaceSetupTrack, zeros, 4);
        race = reinterpret_cast<Race*>(uintptr_t(kRace));
        gGame = &sGameRecord;
        sGameRecord.kind = kSceneRace;
        sGameRecord.mode = kModeRace;
        sGameRecord.race = race;
        sGameRecord.objList.numSounds = 0;
        sGameRecord.sceneClock.parent = &gGameRoot.gameTime;
        gGameRoot.humanCount = 1;
        gSoundWorld = reinterpret_cast<SoundWorld*>(uintptr_t(GameAddr::sSoundWorldObj));
        w = gSoundWorld;
        RunOnGameStack([this] { World_Init(w); });
    }
    // A car of race slot i at pos facing fwd; human cars get player slot p.
    Car* AddCar(s32 i, Vec3f pos, Vec3f fwd = {0, 0, 1}, s32 computer = 1, s32 soundIndex = 0) {
        Car* c = reinterpret_cast<Car*>(uintptr_t(kCars + 0x1000u * u32(i)));
        memset(c, 0, sizeof *c);
        c->header.type = 3;
        c->inPlay = 1;
        c->computer = computer;
        c->engine.soundIndex = soundIndex;
        c->engine.maxRpm = 7000;
        c->rb.body.state.pos = pos;
        c->rb.body.prev.pos = pos;
        c->rb.body.prev.rot[0] = fwd;
        race->cars[i] = c;
        if (race->carCount < i + 1) race->carCount = i + 1;
        return c;
    }
    void MakeHuman(Car* c, s32 p) {
        c->computer = 0;
        c->slot = &gPlayerSlots[p];
        gPlayerSlots[p].car = c;
        gPlayerSlots[p].padIndex = u8(p);
        if (gGameRoot.humanCount < p + 1) gGameRoot.humanCount = u8(p + 1);
    }
    // Silences the driver and starts the scene again (a fresh row of a table).
    void Restart() {
        voices = soundkit::PlantVoices();
        RunOnGameStack([this] {
            World_Free(w);
            World_ResetObjects(w);
        });
    }
    void StartScene() {
        RunOnGameStack([this] { World_ResetObjects(w); });
    }
    // One frame as the core runs it, the clocks moved by dt first.
    void Frame(f32 dt = 1.0f / 60) {
        u64 ns = u64(dt * 1e9);
        gGameRoot.gameTime.total += ns;
        gGameRoot.gameTime.deltaSeconds = dt;
        if (!sGameRecord.sceneClock.paused) {
            sGameRecord.sceneClock.total += ns;
            sGameRecord.sceneClock.deltaSeconds = dt;
        } else {
            sGameRecord.sceneClock.deltaSeconds = 0;
        }
        RunOnGameStack([this] {
            ElemList_ExpireAndSortById(w);
            World_UpdateSounds(w);
        });
    }
    // A request of category cat for sound id at pos.
    static SndReq Req(s16 id, s32 cat, s32 sound, Vec3f pos = {}, f32 range = 1000, s32 volume = 200) {
        SndReq r;
        memset(&r, 0, sizeof r);
        r.kind = kSndReqKind;
        r.id = id;
        r.category = cat;
        r.soundId = u16(sound);
        r.volume = volume;
        r.pos[0] = pos.x, r.pos[1] = pos.y, r.pos[2] = pos.z;
        r.range = range;
        r.expiry = ~0ull;
        r.active = 1;
        r.tempo = -1;
        return r;
    }
    u8 Push(const SndReq& r) {
        u8 ok = 0;
        RunOnGameStack([&] { ok = Pool_PushCopy(w, &r); });
        return ok;
    }
    // The driver voice playing handle h, or null.
    Voice* VoiceOf(s32 h) {
        for (s32 i = 0; i < kNumVoices; i++)
            if (h && voices[i].handle == h && voices[i].stream) return &voices[i];
        return nullptr;
    }
    SoundEntry* Entry(s32 list, s32 k) { return list < 0 ? w->global[k].get() : w->lists[list][k].get(); }
    s32 Playing() {
        s32 n = 0;
        RunOnGameStack([&] { n = Sound_CountPlaying(3); });
        return n;
    }

    Voice* voices = nullptr;
    SoundWorld* w = nullptr;
    Race* race = nullptr;
};

}  // namespace worldkit
