/*
 * Builds a test cart holding the menu screens' data, copies it into the game's RAM and reads the
 * resulting Ui state back. Menus_PlantCart does the writing and planting and ends with Ui_Init;
 * SetUp calls it through Plant, then sets the player slots, scene and track flags that the screens
 * read. The readers fetch their values through the Port_Rd helpers from the same Ui object and
 * globals that the game code works on.
 */
#include "tests/game/frontend/menus_kit.h"

#include "game/core/gfxtask.h"
#include "game/frontend/pak_screens.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/race_setup.h"
#include "game/vehicle/physics.h"
#include "port/src/config.h"
#include "port/src/ram.h"
#include "src/mem/mem.h"
#include "src/res.h"
#include "tests/core/core_kit.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/math_tables.h"
#include "tools/mkcart/dataseg.h"
#include "tools/mkcart/vehicle.h"

bool Menus_PlantCart(const CartTrackCarMenus& d, const std::vector<CartUiResource>& extra) {
    std::vector<CartResource> rows;
    bool ok = Cart_PutTrackCarMenus(TestCartImage(), d, &rows) == 0;
    // Further UI files and textures after the car stats, in blob order.
    u32 at = 0x710000;
    // Each start is rounded up to 8 bytes: a 13-byte file at 0x710000 puts the next one at
    // 0x710010.
    for (const CartUiResource& r : extra) {
        ok &= Cart_PutResourceBytes(TestCartImage(), at, r.bytes.data(), u32(r.bytes.size())) == 0;
        rows.push_back({r.id, at, at, GameAddr::Res_LoadAlloc, GameAddr::Res_FreeLoaded});
        at += (u32(r.bytes.size()) + 7) & ~7u;
    }
    // A row's bytes run to the start of the next row, so this closing row gives the last extra
    // file its end.
    if (!extra.empty()) rows.push_back({-1, at, at, 0, 0});
    ok &= Cart_PutResources(TestCartImage(), rows.data(), u32(rows.size())) == 0;
    ok &= Cart_PutBootData(TestCartImage(), Cart_DefaultBootData()) == 0;
    ok &= Cart_PutVehicleData(TestCartImage(), Cart_DefaultVehicleData()) == 0;
    ok &= Cart_PutDataF64(TestCartImage(), GameAddr::kBgUnitScale, 1.0) == 0;
    // The copy to RAM comes after all the cart writes, as a later write would reach only the cart.
    PlantFromCart(kRamStart, kDataSegEnd - kRamStart);
    PlantFromCart(GameAddr::gResTypes, u32((rows.size() + 1) * sizeof(ResType)));
    PlantMathTables();
    FreshScene();
    Port_Wr32(&gUi, GameAddr::sUiObj);
    // Ui_Init takes the object from gUi, so the pointer has to be stored before this runs.
    RunOnGameStack([] {
        Res_ComputeSizes();
        Ui_Init(gUi);
    });
    return ok;
}

// ASSERT_TRUE can only return from a void function, hence this wrapper around the bool result.
void MenuScreens::Plant(const CartTrackCarMenus& d) { ASSERT_TRUE(Menus_PlantCart(d)); }

void MenuScreens::SetUp() {
    GameHeap::SetUp();
    gPortConfig.pakScreens = 1;  // mode 15 is the Rumble Pak screen, not the PC shortcut
    Plant(CartTrackCarMenus{});
    // The HUD's time formats the records rows are printed with.
    PlantBEString(0x800B8270u, "%1d:%2d:%3d");
    PlantBEString(0x800B827Cu, "%2d:%2d:%3d");
    PlantBE64(GameAddr::kSplitNsPerSecond, 1000000000ull);
    PlantBE64(GameAddr::kSplitNsPerFraction, 1000000ull);  // thousandths, as the formats print
    for (s32 i = 0; i < 4; i++) {
        Port_Wr8(&gPlayerSlots[i].padIndex, u8(i));
        Port_Wr32(&gPlayerSlots[i].input.owner, GamePtr<PlayerSlot>::toAddr(&gPlayerSlots[i]));
        Port_Wr32(&gPlayerSlots[i].camera, 0);
    }
    Port_Wr16(&gGame->kind, u16(kSceneMenus));
    Port_Wr16(&gRequestedScene, u16(kSceneMenus));
    for (s32 t = 0; t < 12; t++) Port_Wr8(&gCupTrackEnabled[t], 1);
}

void MenuScreens::TearDown() { Cart_PutResources(TestCartImage(), nullptr, 0); }

void MenuScreens::Setup(s32 type, s32 sub, s32 players, s32 cup) {
    W32(&gRaceSetupGameType, type);
    W32(&gRaceSetupSubType, sub);
    W32(&gRaceSetupPlayers, players);
    W32(&gRaceSetupCup, cup);
}

// Entries past the fourth are dropped, and a shorter list leaves the remaining cars as they were.
void MenuScreens::Cars(std::vector<s32> cars) {
    for (size_t i = 0; i < cars.size() && i < 4; i++) W32(&gRaceSetupCars[i], cars[i]);
}

// Both modes are set alike, so no change is pending and a different Next() afterwards comes from
// the code under test.
void MenuScreens::InMode(s16 mode) {
    Port_Wr16(&gGame->mode, u16(mode));
    Port_Wr16(&gNextMode, u16(mode));
}

// Nodes are followed as 32-bit game addresses: word 0 of a node is its element, word 1 the next
// node, and an element's first word is its id.
std::vector<s32> MenuScreens::DrawIds() {
    std::vector<s32> ids;
    for (u32 n = Port_Rd32(&ui()->drawList); n; n = Port_Rd32(reinterpret_cast<void*>(uintptr_t(n + 4)))) {
        u32 e = Port_Rd32(reinterpret_cast<void*>(uintptr_t(n)));
        ids.push_back(s32(Port_Rd32(reinterpret_cast<void*>(uintptr_t(e)))));
    }
    return ids;
}

bool MenuScreens::Drawn(s32 id) {
    for (s32 i : DrawIds())
        if (i == id) return true;
    return false;
}

UiBgElem* MenuScreens::Bg(s32 id) {
    Ui* u = ui();
    s32 n = Port_Rds16(&u->bgCount);
    for (s32 i = 0; i < n; i++)
        if (s32(Port_Rd32(&u->bgs[i].head.id)) == id) return &u->bgs[i];
    return nullptr;
}

TexSlot* MenuScreens::Slot(s32 id) {
    Ui* u = ui();
    s32 n = Port_Rds16(&u->slotCount);
    for (s32 i = 0; i < n; i++)
        if (s32(Port_Rd32(&u->slots[i].id)) == id) return &u->slots[i];
    return nullptr;
}

// A slot without an image gives 0, the same as a zero texel. The slot itself must not be null, so
// check what Slot() returned first.
u16 MenuScreens::FirstTexel(const TexSlot* s) {
    u32 image = Port_Rd32(&s->img.image);
    return image ? u16(Port_RdN64(reinterpret_cast<void*>(uintptr_t(image)), 2)) : 0;
}

// Stops at the first zero byte or at the row's full width, so an unterminated row does not run
// into the next.
std::string MenuScreens::Row(s32 r) {
    std::string s;
    for (s32 i = 0; i < kSaveSlotRowBytes; i++) {
        char c = char(Port_Rd8(&gSaveSlotText[r][i]));
        if (!c) break;
        s += c;
    }
    return s;
}

u32 MenuScreens::HeapFree() { return Port_Rd32(&gMainHeap.bytesFree); }
