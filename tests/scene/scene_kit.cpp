/*
 * Plants what the camera tests run on: cart tables, a race scene record, human slots with cars, TV
 * shot lists and the course intro. Game state is written in host order, cart records in big-endian
 * order through the PlantBE helpers. SetUp needs the heap first, as the scene record is allocated
 * from it.
 */
#include "tests/scene/scene_kit.h"

#include <bit>
#include <cstring>

#include "game/core/game.h"
#include "game/frontend/race_flow.h"
#include "game/race/player_slot.h"
#include "game/vehicle/car.h"
#include "port/src/shadow.h"
#include "src/mem/mem.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/cart_plant.h"

namespace {
void zeroNative(void* p, u32 n) {
    std::vector<u8> z(n, 0);
    Port_WrBytes(p, z.data(), n);
}
}  // namespace

void PlantSceneData(const CartSceneData& data) {
    EXPECT_EQ(Cart_PutSceneData(TestCartImage(), data), 0);
    PlantVehicleData(Cart_DefaultVehicleData(36));
    // These clears come after the vehicle plant, whose copy of the data segment would otherwise
    // overwrite them.
    zeroNative(&gPlayerSlots, sizeof(PlayerSlot) * 4);
    zeroNative(&gGameRoot, sizeof(GameRoot));
    zeroNative(At(GameAddr::gRaceSetupTrack), 4);
    zeroNative(At(GameAddr::gTvCamActive), 1);
    zeroNative(At(GameAddr::gTvCamRecord), 4);
    zeroNative(At(GameAddr::gTvCamList), 4);
    zeroNative(At(GameAddr::gTvShotActive), 16);
    for (s32 i = 0; i < 4; i++) Port_Wr32(At(GameAddr::gOrbitAngles + 4 * i), std::bit_cast<u32>(data.orbitAngles[i]));
    gGameRoot.humanCount = 1;
}

Game* PlantRaceScene(s16 mode) {
    Game* g = nullptr;
    RunOnGameStack([&] { g = static_cast<Game*>(Mem_Alloc(sizeof(Game))); });
    std::memset(g, 0, sizeof(Game));
    g->kind = kSceneRace;
    g->mode = mode;
    Port_Wr32(At(GameAddr::gGame), GamePtr<void>::toAddr(g));
    return g;
}

// i must be 0 to 3, the slots PlantSceneData clears. Slot and car point at each other; without a
// car the slot's pointer is reset to null, dropping one from an earlier call.
PlayerSlot* HumanSlot(s32 i, bool withCar) {
    PlayerSlot* s = &gPlayerSlots[i];
    s->header.type = 1;
    s->padIndex = u8(i);
    s->car = nullptr;
    if (withCar) {
        Car* car = NewTestCar();
        car->rb.body.prev = car->rb.body.state;
        car->slot = s;
        s->car = car;
    }
    return s;
}

// count goes into the header as given, so it may differ from the number of records written. An
// empty list still gets room for one record, but a null record pointer.
u32 PlantTvList(const std::vector<TvShot>& shots, s32 count) {
    u32 n = u32(shots.size());
    void* block = nullptr;
    RunOnGameStack([&] { block = Mem_Alloc(8 + 76 * (n ? n : 1)); });
    u32 base = GamePtr<void>::toAddr(block);
    u32 recs = base + 8;
    PlantBE32(base, u32(count));
    PlantBE32(base + 4, n ? recs : 0);
    for (u32 i = 0; i < n; i++) {
        const TvShot& s = shots[i];
        u32 r = recs + 76 * i;
        std::vector<u8> zero(76, 0);
        PlantBEBytes(r, zero.data(), 76);
        PlantBE32(r + 0x00, u32(s.kind));
        PlantBE32(r + 0x04, u32(s.eyeRule));
        PlantBE32(r + 0x08, u32(s.targetRule));
        const Vec3f* v[3] = {&s.eye, &s.target, &s.centre};
        // Byte offsets within a 76-byte record: the third shot (i = 2) starts at base + 8 + 152,
        // and its target's y sits 0x20 into it.
        const u32 at[3] = {0x10, 0x1C, 0x3C};
        for (s32 k = 0; k < 3; k++) {
            PlantBEFloat(r + at[k], v[k]->x);
            PlantBEFloat(r + at[k] + 4, v[k]->y);
            PlantBEFloat(r + at[k] + 8, v[k]->z);
        }
        PlantBEFloat(r + 0x28, s.fovy);
        PlantBEFloat(r + 0x2C, s.minTime);
        PlantBEFloat(r + 0x30, s.maxTime);
        PlantBEFloat(r + 0x34, s.hold);
        PlantBEFloat(r + 0x38, s.range);
        PlantBE8(r + 0x4B, s.hideWeather);
    }
    return base;
}
u32 PlantTvList(const std::vector<TvShot>& shots) { return PlantTvList(shots, s32(shots.size())); }

void PlantCourseIntro(Vec3f from, Vec3f to, Vec3f aim, f32 t) {
    // Reads the track at the call, so choose it first; PlantSceneData leaves it at 0. The three
    // points land at row offsets 8, 20 and 32.
    u32 row = GameAddr::gTrackIntro + u32(sizeof(TrackIntro)) * Port_Rd32(At(GameAddr::gRaceSetupTrack));
    const Vec3f v[3] = {from, to, aim};
    for (u32 i = 0; i < 3; i++) {
        PlantBEFloat(row + 8 + 12 * i, v[i].x);
        PlantBEFloat(row + 12 + 12 * i, v[i].y);
        PlantBEFloat(row + 16 + 12 * i, v[i].z);
    }
    Port_Wr32(At(GameAddr::gIntroProgress), std::bit_cast<u32>(t));
}

void SceneCameras::SetUp() {
    GameHeap::SetUp();
    data = Cart_DefaultSceneData();
    PlantSceneData(data);
    PlantRaceScene();
}
