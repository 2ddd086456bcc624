// ui_scene_cart OUT: writes the UI test scene's cart (tests/core/ui_scene.h).
#include <cstring>

#include "game_addr.h"
#include "tests/core/ui_scene.h"
#include "tests/kit/cart_writer.h"
#include "tools/mkcart/cart.h"
#include "tools/mkcart/cart_sound.h"
#include "tools/mkcart/cart_ui.h"
#include "tools/mkcart/dataseg.h"

namespace {
enum : s32 { kSpriteTex = 500, kGreenTex = 600, kBlueTex = 601, kFontTex = 900, kTextId = 701 };
// Data-segment bytes of the scene: the font's map and widths, the text.
constexpr u32 kMap = 0x800A9000u, kWidths = 0x800A9010u, kText = 0x800A9080u;
}  // namespace


int UiScene_PutCart(Cart* cart) {
    CartBootData boot = Cart_DefaultBootData();
    // Whichever first screen the start-up checks pick enters the scene.
    for (CartModeRow& row : boot.modes) row.slots[8] = GameAddr::UiScene_Enter;
    int r = Cart_PutBootData(cart, boot);
    // The sound driver starts at every boot: the cart carries its banks and
    // tables as every cart does (the scene's resource table replaces the
    // music row it writes).
    r |= Cart_PutSound(cart);
    r |= Cart_PutDataF64(cart, GameAddr::kBgUnitScale, 1.0);

    // Two glyphs of 8 x 8 side by side: A white, B yellow.
    const u8 map[2] = {'A', 'B'};
    u8 widths[50];
    memset(widths, 8, sizeof widths);
    r |= Cart_PutData(cart, kMap, map, 2);
    r |= Cart_PutData(cart, kWidths, widths, sizeof widths);
    r |= Cart_PutData(cart, kText, "AB", 3);
    r |= Cart_PutData32(cart, GameAddr::kUiTextTable, u32(kTextId));
    r |= Cart_PutData32(cart, GameAddr::kUiTextTable + 4, kText);
    CartBytes fontTex = Cart_UiSolidTexels(16, 8, 2, 0xFFFFFFFF);
    CartBytes yellow = Cart_UiSolidTexels(1, 1, 2, 0xFFFF00FF);
    for (u32 row = 0; row < 8; row++)
        for (u32 x = 8; x < 16; x++) memcpy(&fontTex[(row * 16 + x) * 2], yellow.data(), 2);

    std::vector<CartUiResource> res = {
        {kUiSceneTexList, Cart_UiTexFile({{1, kSpriteTex, 16, 16, 0, 2}, {2, kGreenTex, 32, 32, 0, 2},
                                          {2, kBlueTex, 16, 16, 0, 2}})},
        {kUiSceneFonts, Cart_UiFontFile({{kFontTex, kMap, kWidths, 8, 16, 0, 2, 0, 2}})},
        {kUiSceneTexts, Cart_UiTextFile({{kTextId, kFontTex, 0, 40, 160, 1, 1, 0, 0}})},
        {kUiSceneElems,
         Cart_UiElemFile({{1, 1, kSpriteTex, 0, 80, 60, 0.5f, 0.5f, 1, 1, 0, 1, 0, 0, 0, 0, 0},
                          {2, 2, kGreenTex, 0, 200, 40, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0},
                          {3, 2, kBlueTex, 0, 200, 150, 0, 0, 2, 2, 0, 1, 0, 0, 0, 0, 0}})},
        {kSpriteTex, Cart_UiSolidTexels(16, 16, 2, 0xFF0000FF)},
        {kGreenTex, Cart_UiSolidTexels(32, 32, 2, 0x00FF00FF)},
        {kBlueTex, Cart_UiSolidTexels(16, 16, 2, 0x0000FFFF)},
        {kFontTex, fontTex},
    };
    r |= Cart_PutUiResources(cart, 0x1000, res);
    return r ? -1 : 0;
}

int main(int argc, char** argv) {
    return CartWriterMain(argc, argv, UiScene_PutCart, "ui_scene_cart: the scene does not fit the cart");
}
