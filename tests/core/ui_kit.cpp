/*
 * Shared helpers for the user-interface tests: they turn display lists into readable text and set
 * up a scene with known resources and texts. Resources go into the test cart image first and are
 * copied from there into the game's tables, while texts are written straight to memory. The
 * fixture starts a new scene for each test, and gUi has to point at the UI object before Ui_Init
 * runs.
 */
#include "tests/core/ui_kit.h"

#include <cstdio>

#include "game/core/game.h"
#include "port/src/shadow.h"
#include "src/res.h"
#include "tests/core/core_kit.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/math_tables.h"
#include "tools/mkcart/cart_res.h"

// Names a command by its top byte, using the sprite microcode's numbering. The same byte can mean
// something else under the 3D microcode: 0xDA is a matrix load there.
std::string DlName(u32 w0) {
    switch (w0 >> 24) {
    case 0x01: return "OBJ_RECTANGLE";
    case 0x02: return "OBJ_SPRITE";
    case 0x05: return "OBJ_LOADTXTR";
    case 0x0A: return "BG_COPY";
    case 0x0B: return "OBJ_RENDERMODE";
    case 0xDA: return "OBJ_RECTANGLE_R";
    case 0xDC: return "OBJ_MOVEMEM";
    case 0xDD: return "LOAD_UCODE";
    case 0xE1: return "RDPHALF_1";
    case 0xE2: return "SETOTHERMODE_L";
    case 0xE3: return "SETOTHERMODE_H";
    case 0xE4: return "TEXRECT";
    case 0xE6: return "LOADSYNC";
    case 0xE7: return "PIPESYNC";
    case 0xED: return "SETSCISSOR";
    case 0xEE: return "SETPRIMDEPTH";
    case 0xF1: return "RDPHALF_2";
    case 0xF2: return "SETTILESIZE";
    case 0xF4: return "LOADTILE";
    case 0xF5: return "SETTILE";
    case 0xF9: return "SETBLENDCOLOR";
    case 0xFA: return "SETPRIMCOLOR";
    case 0xFC: return "SETCOMBINE";
    case 0xFD: return "SETTIMG";
    default: return "?";
    }
}

DlPrinter& DlPrinter::name(const void* addr, const std::string& n) {
    return name(u32(reinterpret_cast<uintptr_t>(addr)), n);
}
DlPrinter& DlPrinter::name(u32 addr, const std::string& n) {
    names_[addr] = n;
    return *this;
}

// An empty list of names selects every command. The second word is replaced by a name only when it
// equals a registered address exactly; an address inside a named object prints as hex.
std::string DlPrinter::only(const Gfx* from, const Gfx* to, const std::vector<std::string>& names) const {
    std::string out;
    for (const Gfx* g = from; g < to; g++) {
        u32 w0 = Port_Rd32(&g->w0), w1 = Port_Rd32(&g->w1);
        std::string n = DlName(w0);
        bool wanted = names.empty();
        for (const std::string& x : names) wanted |= x == n;
        if (!wanted) continue;
        // Registered names of up to 53 characters fit beside the longest command name; snprintf
        // cuts anything longer.
        char line[80];
        auto named = names_.find(w1);
        if (named != names_.end()) snprintf(line, sizeof line, "%s %08X %s\n", n.c_str(), w0, named->second.c_str());
        else snprintf(line, sizeof line, "%s %08X %08X\n", n.c_str(), w0, w1);
        out += line;
    }
    return out;
}
std::string DlPrinter::text(const Gfx* from, const Gfx* to) const { return only(from, to, {}); }

void UiPlantResources(const std::vector<CartUiResource>& res) {
    // On failure ASSERT_EQ leaves this function before the tables are planted, but the caller
    // carries on.
    ASSERT_EQ(Cart_PutUiResources(TestCartImage(), 0x1000, res), 0);
    PlantFromCart(GameAddr::gResTypes, u32((res.size() + 1) * sizeof(ResType)));
    PlantFromCart(GameAddr::gNumResTypes, 4);
    RunOnGameStack([] { Res_ComputeSizes(); });
}

void UiPlantTexts(const std::vector<std::pair<s32, std::string>>& texts) {
    u32 at = kUiTestData + 0x800;
    u32 pair = GameAddr::kUiTextTable;
    for (const auto& t : texts) {
        PlantBE32(pair, u32(t.first));
        PlantBE32(pair + 4, at);
        PlantBEString(at, t.second.c_str());
        pair += 8;
        // Steps past the string and its terminator to a multiple of 4: 3 characters take 8 bytes,
        // 4 take 12.
        at += u32(t.second.size() + 8) & ~3u;
    }
}

void UiSceneStart(void) {
    PlantMathTables();
    PlantBEDouble(GameAddr::kBgUnitScale, 1.0);
    FreshScene();
    Wr32(GameAddr::gUi, GameAddr::sUiObj);
    RunOnGameStack([] { Ui_Init(gUi); });
}

void UiFixture::SetUp() {
    GameHeap::SetUp();
    UiSceneStart();
}

// Empties the cart image's resource list, so one test's resources do not reach the next.
void UiFixture::TearDown() { Cart_PutResources(TestCartImage(), nullptr, 0); }

Ui* UiFixture::ui() const { return reinterpret_cast<Ui*>(uintptr_t(GameAddr::sUiObj)); }

bool UiDrawsItsSlot(s32 id) {
    const UiBgElem* b = reinterpret_cast<UiBgElem*>(Ui_FindElement(gUi, kUiKindBg, id));
    const TexSlot* slot = nullptr;
    for (s32 i = 0; b && i < gUi->slotCount; i++)
        if (&gUi->slots[i].img == b->tex.get()) slot = &gUi->slots[i];
    const ResType* r = slot ? Res_Find(slot->id) : nullptr;
    const u32 list = r && s32(Port_Rd32(&r->count)) > 0 ? Port_Rd32(&r->list) : 0;
    const u32 held = list ? Port_Rd32(&GamePtr<LNode>::fromAddr(list)->value) : 0;
    // A missing element, slot, resource or list node leaves held at 0, which must fail here;
    // otherwise it could match an image pointer that was also 0.
    return held && Port_Rd32(&b->bg.bg.imagePtr) == held;
}
