// pcmenu_e2e_cart OUT: the cart of the options menu's test build. Every
// mode's enter handler loads the UI test scene's files (tests/core/ui_scene.h);
// here they hold one text element whose font has a solid 8 x 8 glyph for
// every capital and digit, and one small sprite, both outside the menu's
// panel, so each character the menu draws is a block of its colour.
#include <cstring>

#include "game_addr.h"
#include "tests/core/ui_scene.h"
#include "tests/kit/cart_writer.h"
#include "tools/mkcart/cart.h"
#include "tools/mkcart/cart_sound.h"
#include "tools/mkcart/cart_ui.h"
#include "tools/mkcart/dataseg.h"

namespace {
enum : s32 { kSpriteTex = 500, kFontTex = 900, kTextId = 701 };
constexpr u32 kMap = 0x800A9000u, kWidths = 0x800A9040u, kText = 0x800A9080u;
constexpr char kGlyphs[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr u32 kNumGlyphs = sizeof kGlyphs - 1;

int PutCart(Cart* cart) {
    CartBootData boot = Cart_DefaultBootData();
    for (CartModeRow& row : boot.modes) row.slots[8] = GameAddr::UiScene_Enter;
    int r = Cart_PutBootData(cart, boot);
    r |= Cart_PutSound(cart);
    r |= Cart_PutDataF64(cart, GameAddr::kBgUnitScale, 1.0);
    u8 widths[50];
    memset(widths, 8, sizeof widths);
    r |= Cart_PutData(cart, kMap, kGlyphs, kNumGlyphs);
    r |= Cart_PutData(cart, kWidths, widths, sizeof widths);
    r |= Cart_PutData(cart, kText, "A", 2);
    r |= Cart_PutData32(cart, GameAddr::kUiTextTable, u32(kTextId));
    r |= Cart_PutData32(cart, GameAddr::kUiTextTable + 4, kText);
    const s16 perRow = s16(8 * kNumGlyphs);
    std::vector<CartUiResource> res = {
        {kUiSceneTexList, Cart_UiTexFile({{1, kSpriteTex, 16, 16, 0, 2}})},
        {kUiSceneFonts, Cart_UiFontFile({{kFontTex, kMap, kWidths, 8, perRow, 0, u8(kNumGlyphs), 0, 2}})},
        {kUiSceneTexts, Cart_UiTextFile({{kTextId, kFontTex, 0, 4, 4, 1, 1, 0, 0}})},
        {kUiSceneElems, Cart_UiElemFile({{1, 1, kSpriteTex, 0, 300, 20, 0.5f, 0.5f, 1, 1, 0, 1, 0, 0, 0, 0, 0}})},
        {kSpriteTex, Cart_UiSolidTexels(16, 16, 2, 0xFF0000FF)},
        {kFontTex, Cart_UiSolidTexels(u32(perRow), 8, 2, 0xFFFFFFFF)},
    };
    r |= Cart_PutUiResources(cart, 0x1000, res);
    return r ? -1 : 0;
}
}  // namespace

int main(int argc, char** argv) {
    return CartWriterMain(argc, argv, PutCart, "pcmenu_e2e_cart: the scene does not fit the cart");
}
