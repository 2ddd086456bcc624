// MenuScreens: the track menu's and the car select's cart data
// (Cart_PutTrackCarMenus) with the vehicle constants planted over a fresh
// heap and scene, the Ui object, four player slots owning their inputs, and
// helpers to set the race set-up and read the screen back.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/core/player_input.h"
#include "game/core/ui.h"
#include "game/race/player_slot.h"
#include "port/src/shadow.h"
#include "tests/kit/game_memory.h"
#include "tools/mkcart/cart_track_car_menus.h"
#include "tools/mkcart/cart_ui.h"

// Writes the screens' data and any further UI resources into the test cart
// and plants the data segment, the resource rows, the math tables and a
// fresh scene with the Ui object (GameMemory and the heap set up first).
// False when something does not fit.
bool Menus_PlantCart(const CartTrackCarMenus& d, const std::vector<CartUiResource>& extra = {});

class MenuScreens : public GameHeap {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes the cart data (d) and plants it; SetUp does it with the defaults.
    void Plant(const CartTrackCarMenus& d);

    static Ui* ui() { return reinterpret_cast<Ui*>(uintptr_t(GameAddr::sUiObj)); }
    static PlayerInput* P(s32 i) { return &gPlayerSlots[i].input; }
    static void Setup(s32 type, s32 sub, s32 players, s32 cup = 0);
    static void Cars(std::vector<s32> cars);
    static void InMode(s16 mode);
    static s16 Next() { return Port_Rds16(&gNextMode); }
    static s32 R32(const void* p) { return s32(Port_Rd32(p)); }
    static void W32(void* p, s32 v) { Port_Wr32(p, u32(v)); }
    static s32 Cursor(s32 i) { return R32(&gPlayerSlots[i].input.cursor); }
    // The draw list's element ids in order.
    static std::vector<s32> DrawIds();
    static bool Drawn(s32 id);
    static UiBgElem* Bg(s32 id);
    // The texture slot that holds resource id, or null.
    static TexSlot* Slot(s32 id);
    static u16 FirstTexel(const TexSlot* s);
    static std::string Row(s32 r);
    static u32 HeapFree();
};
