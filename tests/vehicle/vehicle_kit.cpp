#include "tests/vehicle/vehicle_kit.h"

#include "game/core/game.h"
#include "game/race/race.h"
#include "game/vehicle/rigidbody.h"
#include "port/src/ram.h"
#include "port/src/shadow.h"
#include "src/mem/mem.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/cart_plant.h"
#include "tests/libc/math_tables.h"

void PlantVehicleData(const CartVehicleData& data) {
    EXPECT_EQ(Cart_PutVehicleData(TestCartImage(), data), 0);
    PlantFromCart(kRamStart, kDataSegEnd - kRamStart);
    PlantMathTables();
    Hull_Reset();
    Track_ForgetMesh();
}

PlacedMesh PlaceMesh(const MeshDesc& desc, void (*edit)(MeshBlock*)) {
    PlacedMesh p = {};
    u32 size = Mesh_Build(desc, 0).bytes.size();
    void *block = nullptr, *game = nullptr, *race = nullptr, *root = nullptr;
    RunOnGameStack([&] {
        block = Mem_Alloc(size);
        game = Mem_Alloc(sizeof(Game));
        race = Mem_Alloc(sizeof(Race));
        root = Mem_Alloc(sizeof(TrackRoot));
    });
    u32 base = GamePtr<void>::toAddr(block);
    p.block = Mesh_Build(desc, base);
    if (edit) edit(&p.block);
    PlantBEBytes(base, p.block.bytes.data(), u32(p.block.bytes.size()));
    for (u32 i = 0; i < sizeof(Game); i += 4) Port_Wr32(static_cast<u8*>(game) + i, 0);
    for (u32 i = 0; i < sizeof(Race); i += 4) Port_Wr32(static_cast<u8*>(race) + i, 0);
    for (u32 i = 0; i < sizeof(TrackRoot); i += 4) Port_Wr32(static_cast<u8*>(root) + i, 0);
    Port_Wr16(static_cast<u8*>(game) + offsetof(Game, kind), 2);  // a race scene
    Port_Wr32(static_cast<u8*>(game) + offsetof(Game, race), GamePtr<void>::toAddr(race));
    Port_Wr32(static_cast<u8*>(race) + offsetof(Race, trackRoot), GamePtr<void>::toAddr(root));
    Port_Wr32(static_cast<u8*>(root) + offsetof(TrackRoot, data), base);
    Port_Wr32(At(GameAddr::gGame), GamePtr<void>::toAddr(game));
    p.mesh = reinterpret_cast<TrackCollisionMesh*>(block);
    p.size = u32(p.block.bytes.size());
    RunOnGameStack([&] { p.checked = Track_CheckMesh(p.mesh, block, p.size); });
    return p;
}
