#include "tools/mkcart/frontend.h"

#include <cstring>
#include <map>
#include <string>

#include "game/core/ui.h"
#include "game_addr.h"
#include "tools/mkcart/cart_hud.h"
#include "tools/mkcart/cart_race_flow.h"
#include "tools/mkcart/cart_results.h"
#include "tools/mkcart/cart_records.h"

const CartCupRace kCartCups[4][kCartCupRaces] = {
    {{4, 0, 3}, {5, 0, 3}, {0, 0, 3}},
    {{6, 1, 2}, {7, 0, 2}, {1, 0, 2}},
    {{8, 0, 1}, {9, 0, 1}, {2, 0, 1}},
    {{10, 0, 1}, {11, 0, 1}, {3, 0, 1}},
};

namespace {
// Front-end cart data of the synthetic cart's own (font map and widths, cup
// entries), in data-segment room no game value uses.
constexpr u32 kFontMap = 0x800A9400u, kFontWidths = 0x800A9440u, kCupTables = 0x800A9480u;
// The space is a clear cell: a line's words stand apart.
constexpr char kGlyphs[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789- ";
constexpr u32 kNumGlyphs = sizeof kGlyphs - 1;
// The fonts' strip: the glyphs, clear cells, then the glyph the game draws
// for a character the font lacks (the name entry's cursor mark, a time's
// colon and point), a cell in a colour of its own that no text check
// counts.
const std::string kStrip = std::string(kGlyphs) + std::string(kUiFallbackGlyph - kNumGlyphs, ' ') + '\x7F';
constexpr u32 kMissingGlyphColour = 0x584858FFu;
constexpr u32 kTextRows = 33, kFirstRowText = 378, kRowBytes = 50;
constexpr s32 kScreenBackdrop = 500;  // each layout's own full-screen background

struct Style {
    s32 id;
    u32 colour;
};
// Lit and normal styles of the questions, the new-pak screen and the note list.
constexpr Style kStyles[] = {
    {70132, kCartStyleLitColour}, {70134, 0xC0C0C0FFu}, {70136, kCartStyleNormalColour},
    {70142, kCartStyleNoteLitColour}, {70144, kCartStyleNoteColour},
    {70140, kCartTextHighlight},  // the results' highlight
    // The HUD's: the racer timer's blink (on, off) and the speed's read-out.
    {70100, 0xF8F8F8FFu}, {70102, 0xA0A0A0FFu}, {70124, 0xF8F8F8FFu},
};
constexpr s32 kNormalStyle = 70136;
constexpr s32 kLitStyle = 70132;
constexpr s32 kFontRecordBase = 71800;  // + i: the font record of kStyles[i]

struct Bytes {
    CartBytes b;
    Bytes& be32(u32 v) {
        for (int i = 3; i >= 0; i--) b.push_back(u8(v >> (8 * i)));
        return *this;
    }
    Bytes& be16(u16 v) {
        b.push_back(u8(v >> 8));
        b.push_back(u8(v));
        return *this;
    }
    Bytes& f64(double d) {
        u64 u;
        memcpy(&u, &d, 8);
        return be32(u32(u >> 32)).be32(u32(u));
    }
    Bytes& f32(float f) {
        u32 u;
        memcpy(&u, &f, 4);
        return be32(u);
    }
    Bytes& str(const char* s) {
        for (; *s; s++) b.push_back(u8(*s));
        b.push_back(0);
        return *this;
    }
    Bytes& raw(const void* p, u32 n) {
        const u8* q = static_cast<const u8*>(p);
        b.insert(b.end(), q, q + n);
        return *this;
    }
};

void Put(std::vector<CartPlacement>& out, u32 addr, const Bytes& b) { out.push_back({addr, b.b}); }

// Item pictures (normal, lit, locked) of the four menus.
struct ItemTable {
    u32 addr;
    s32 base;  // normal base + i, lit base + 10 + i, locked base + 20 + i
    s32 count;
    s32 x;
};
constexpr ItemTable kItemTables[] = {
    {GameAddr::kMainMenuItems, 600, 4, kCartItemX},
    {GameAddr::kCupMenuItems, 630, 4, kCartItemX},
    {GameAddr::kGameKindItems, 660, 4, kCartItemX},
    {GameAddr::kPlayerCountItems, 690, 3, 60},
};

// Options: item markers, zero and full-scale markers, bars, stereo pictures.
constexpr s32 kOptionMarkers[] = {89, 92, 95, 39, 98};
constexpr s32 kZeroMarkers[] = {90, 93, 96}, kFullMarkers[] = {91, 94, 97}, kBars[] = {101, 102, 103};

struct Pic {
    s32 id;
    s32 x, y, w, h;
    u32 colour;
    s32 texId = 0;  // the texels' resource (a logo's wipe reads it by number); 0: the next free
    u32 callback = 0;
    u8 append = 0;  // in the draw list from the load
    u8 shared = 0;  // texId is another screen's texels: a record of its own, no texels
    s32 kind = 2;   // 1 sprite, 2 background
    s32 siz = 2;    // texel size: 2 16-bit, 3 32-bit
    f32 scale = 1;  // a sprite's base scale, a background's scale
    f32 turn = 0;   // a sprite's rotation (radians), about its centre
    u8 fixedDepth = 0;
    u32 create = 0;  // the texels' loader (0: Res_LoadAlloc)
};

// A text row the screen's layout places elsewhere than in the rows' column.
struct RowAt {
    s32 id;
    s16 x, y;
};

struct ScreenDef {
    CartFrontEndScreen s;
    bool backdrop;  // the full-screen background is in the draw list from the load
    std::vector<Pic> pics;
    std::vector<s32> texts;  // appended at the load
    std::vector<RowAt> placed = {};
    s32 litRow = -1;  // the row of the item the cursor starts on, lit from the load
};

// The Controller Pak screens' lines, at the addresses the screens print them
// from; each fits the room before the next text (the screens' own order).
const CartFrontEndText kPakTexts[] = {
    // Insert Rumble Paks (16).
    {0x800B9D78u, "INSERT A RUMBLE PAK"}, {0x800B9D98u, "IN EVERY CONTROLLER"}, {0x800B9DB4u, "TO FEEL THE"},
    {0x800B9DC4u, "RACE RUMBLE"}, {0x800B9DDCu, "PRESS A TO RACE"},
    // The note list (3): after a note's extension, and its pages.
    {0x800B9DF8u, ""}, {0x800B9E00u, "%d"},
    // No Controller Pak (6).
    {0x800B9E04u, "NO CONTROLLER PAK"}, {0x800B9E20u, "IN CONTROLLER 1"}, {0x800B9E40u, "NOTHING TO LOAD"},
    {0x800B9E54u, "NOTHING TO SAVE"},
    // No note (7), and the yes and no of the questions.
    {0x800B9E68u, "NO NOTE FOR THE GAME"}, {0x800B9E90u, "MAKE ONE NOW"}, {kCartTextYes, "YES"}, {kCartTextNo, "NO"},
    // Continue without saving (8).
    {0x800B9EB4u, "A TO CHOOSE"}, {0x800B9ECCu, "GO ON WITHOUT"}, {0x800B9EE8u, "THE CONTROLLER PAK"},
    {0x800B9F04u, "NOTHING IS SAVED"}, {0x800B9F28u, "NO PAK TO SAVE ON"},
    // A note exists (9).
    {0x800B9F40u, "NOTE FOUND"}, {0x800B9F4Cu, "ON THE CONTROLLER PAK"}, {0x800B9F74u, "LOAD THE NOTE"},
    {0x800B9F8Cu, "WRITE OVER IT"}, {0x800B9FA4u, "GO ON WITHOUT"},
    // Overwrite (10).
    {0x800B9FC0u, "WRITE OVER THE NOTE"}, {0x800B9FE8u, "ITS RECORDS ARE LOST"}, {0x800BA014u, "ARE YOU SURE"},
    // Loading or saving (11), after its two picture records.
    {0x800BA0F8u, "CONTROLLER PAK"}, {0x800BA114u, "LOADING"}, {0x800BA128u, "SAVING"}, {0x800BA13Cu, "DO NOT REMOVE IT"},
    // Pak full (12).
    {kCartTextPakFull, "YOUR CONTROLLER PAK"}, {0x800BA198u, "IS FULL"}, {0x800BA1B4u, "THE"},
    {0x800BA1BCu, "NEEDS %d"}, {0x800BA1C8u, "PAGES FOR ITS NOTE"}, {0x800BA1ECu, "NOTES %d"},
    {0x800BA1FCu, "FREE PAGES %d"}, {0x800BA210u, "DELETE"}, {0x800BA218u, "RETRY"}, {0x800BA220u, "GO ON WITHOUT"},
    // Damaged pak (13).
    {0x800BA238u, "THE CONTROLLER PAK"}, {0x800BA250u, "IS DAMAGED"}, {0x800BA270u, "REPAIR IT"},
    {0x800BA288u, "A AGAIN TO REPAIR"}, {0x800BA2A8u, "A REPAIRS"}, {0x800BA2C0u, "B GOES ON"},
    {0x800BA2DCu, "WITHOUT SAVING"}, {0x800BA2F8u, "OR SWAP THE PAK"},
    // New pak (14); the car preview places follow.
    {0x800BA308u, "A NEW PAK"}, {0x800BA318u, "IS IN"}, {0x800BA324u, "LOAD"}, {0x800BA330u, "SAVE"},
    {0x800BA340u, "GO ON"}, {GameAddr::kCarPreviewPos, nullptr},
};
// The loading and saving screen's pictures: the record each builds its
// background from (load, save).
constexpr u32 kPakBusyRecords[2] = {0x800BA068u, 0x800BA0B0u};
constexpr s32 kPakBusyPics[2] = {323, 324};
constexpr u32 kPakBusyColours[2] = {0x00C0C0FFu, 0xC0C000FFu};
constexpr s32 kPakBusyTex = 71990;  // + 2 k: texels, + 2 k + 1: record

// The pak's character codes, {ASCII, code}: a backslash for 0 (an unused
// name's bytes), the space, the digits, the letters, then punctuation.
std::vector<u8> PakCharTable() {
    std::vector<u8> t = {'\\', 0x00, ' ', 0x0F};
    for (char c = '0'; c <= '9'; c++) t.insert(t.end(), {u8(c), u8(0x10 + (c - '0'))});
    for (char c = 'A'; c <= 'Z'; c++) t.insert(t.end(), {u8(c), u8(0x1A + (c - 'A'))});
    const char punctuation[] = "!\"#'*+,-./:=?@";
    for (u32 i = 0; punctuation[i]; i++) t.insert(t.end(), {u8(punctuation[i]), u8(0x34 + i)});
    return t;
}

std::vector<Pic> ItemPics(const ItemTable& t) {
    std::vector<Pic> p;
    for (s32 i = 0; i < t.count; i++) {
        s32 y = kCartItemY + kCartItemStep * i;
        p.push_back({t.base + i, t.x, y, kCartItemW, kCartItemH, kCartItemNormal});
        p.push_back({t.base + 10 + i, t.x, y, kCartItemW, kCartItemH, kCartItemLit});
        p.push_back({t.base + 20 + i, t.x, y, kCartItemW, kCartItemH, kCartItemLocked});
    }
    return p;
}

std::vector<ScreenDef> Screens(const CartFrontEnd& o) {
    const s32 W = o.picWidth, H = o.picHeight;
    std::vector<ScreenDef> v;
    v.push_back({{"logos", kCartStartupLayoutA, kCartStartupLayoutB, 0x000000FFu}, false,
                 {{176, 0, 0, W, H, kCartLogoN64Colour}, {197, 8, 8, 16, 16, 0xF8F8F8FFu},
                  {30, 0, 0, W, H, kCartLogoPublisherColour, 70400, GameAddr::Ui_RevealStep},
                  {179, 8, 8, 16, 16, 0xF8F8F8FFu},
                  {31, 0, 0, W, H, kCartLogoDeveloperColour, 70402, GameAddr::Fade_Step}},
                 {}});
    {
        Pic title = {32, 0, 0, W, H, kCartTitleColour};
        if (o.titleByBlock) title.create = GameAddr::Ovl_ResLoadAlloc;
        v.push_back({{"title", kCartTitleLayoutA, kCartTitleLayoutB, 0x000000FFu}, false,
                     {title, {36, 120, 200, 80, 16, 0xF8F8F8FFu, 0, GameAddr::Ui_UpdateFadeBlink}},
                     {}});
    }
    auto panels = [](std::vector<Pic> p) {
        p.push_back({34, 20, 20, 280, 40, 0x303030FFu});
        p.push_back({33, 20, 180, 280, 20, 0x505050FFu});
        return p;
    };
    v.push_back({{"notice", 70396, 70397, 0x604000FFu}, true, panels({}), {}});
    {
        std::vector<Pic> p = ItemPics(kItemTables[0]);
        auto pic = [&](const CartMenuPicture& m) {
            p.push_back({m.id, m.x, m.y, m.w, m.h, m.colour});
            p.back().append = 1;
            return &p.back();
        };
        Pic* sprite = pic(kCartMenuSprite);
        sprite->kind = 1, sprite->scale = kCartMenuSpriteScale, sprite->turn = kCartMenuSpriteTurn;
        sprite->fixedDepth = 1;
        pic(kCartMenuWide)->siz = 3;
        Pic* scaled = pic(kCartMenuScaled);
        scaled->scale = kCartMenuScaledBy, scaled->fixedDepth = 1;
        v.push_back({{"main menu", 70322, 70323, 0x006060FFu}, true, p, {378}});
    }
    {
        std::vector<Pic> p = ItemPics(kItemTables[1]);
        p.push_back({62, 8, 8, 32, 16, 0x800080FFu});
        p.push_back({107, 280, 8, 32, 16, 0x008080FFu});
        v.push_back({{"cup menu", 70324, 70325, 0x600060FFu}, true, p, {}});
    }
    {
        std::vector<Pic> p = ItemPics(kItemTables[2]);
        std::vector<Pic> q = ItemPics(kItemTables[3]);
        p.insert(p.end(), q.begin(), q.end());
        p.push_back({58, 8, 8, 32, 16, 0x800080FFu});
        p.push_back({135, 280, 8, 32, 16, 0x008080FFu});
        v.push_back({{"players and game kind", 70326, 70327, 0x206020FFu}, true, p, {}});
    }
    {
        std::vector<Pic> p;
        for (s32 i = 0; i < 5; i++) p.push_back({kOptionMarkers[i], 40, kCartItemY + kCartItemStep * i, 12, 12, kCartItemLit});
        // The volume bars are up from the load: the screen sets their
        // lengths, it never appends them.
        for (s32 i = 0; i < 3; i++) {
            s32 y = kCartItemY + kCartItemStep * i;
            p.push_back({kZeroMarkers[i], kCartOptionsZeroX, y, 8, 12, kCartOptionsZeroColour});
            p.push_back({kFullMarkers[i], kCartOptionsFullX, y, 8, 12, kCartOptionsFullColour});
            p.push_back({kBars[i], kCartOptionsBarX, y, kCartOptionsBarW, 12, kCartOptionsBarColour, 0, 0, 1});
        }
        p.push_back({100, kCartOptionsStereoX, kCartItemY + kCartItemStep * 4, 32, 12, kCartOptionsStereoColour});
        p.push_back({99, kCartOptionsStereoX, kCartItemY + kCartItemStep * 4, 32, 12, kCartOptionsCentredColour});
        // The pause's picture, shown on the way back.
        p.push_back({57, 0, 0, kCartPausePicW, kCartPausePicH, kCartPausePicColour, kCartPausePicture, 0, 0, 1});
        // The music's number beside its item.
        v.push_back({{"sound options", 70448, 70449, 0x402060FFu}, true, p, {kFirstRowText + 9},
                     {{s32(kFirstRowText + 9), 72, s16(kCartItemY + kCartItemStep * 3 + 2)}}});
    }
    // The Controller Pak screens share one set of pictures.
    std::vector<Pic> pak = panels({{1, 20, 70, 280, 100, 0x202020FFu}, {2, 100, 100, 120, 40, 0x404080FFu},
                                   {3, 100, 100, 60, 40, 0x8080F8FFu}, {177, 140, 80, 40, 40, 0x00A000FFu},
                                   {178, 140, 80, 40, 40, 0xA00000FFu}, {304, 280, 60, 24, 24, 0x808000FFu},
                                   {305, 280, 60, 24, 24, 0x008000FFu}, {306, 280, 60, 24, 24, 0x800000FFu},
                                   {311, 250, 60, 24, 24, 0x000080FFu}, {321, 95, 59, 24, 12, 0x808080FFu},
                                   {322, 200, 59, 24, 12, 0x606060FFu}});

    // The questions and menus light only the item they move to: the item
    // the cursor starts on is lit by the layout.
    const struct {
        const char* name;
        s32 a;
        u32 colour;
        s32 litRow;
    } paks[] = {
        {"pak manager", 70340, 0x101040FFu, -1}, {"no pak", 70342, 0x401010FFu, -1},
        {"no note", 71038, 0x104010FFu, 2},      {"no save", 71040, 0x404010FFu, 3},
        {"note exists", 71070, 0x104040FFu, 2},  {"overwrite", 71072, 0x401040FFu, 3},
        {"pak busy", 71012, 0x303060FFu, -1},    {"pak full", 70344, 0x603030FFu, 7},
        {"damaged pak", 70346, 0x306030FFu, -1}, {"new pak", 70695, 0x606030FFu, 0},
        {"insert rumble", 70348, 0x306060FFu, -1},
    };
    for (const auto& p : paks) v.push_back({{p.name, p.a, p.a + 1, p.colour}, true, pak, {}, {}, p.litRow});
    return v;
}

CartUiFont FontOf(s32 style) {
    return {style, kFontMap, kFontWidths, 8, s16(Cart_UiGlyphStripRow(kStrip.c_str(), 8)), 0, u8(kNumGlyphs), 0, 2};
}
}  // namespace

std::vector<CartUiTextPair> Cart_UiTextPairs(void) {
    std::vector<CartUiTextPair> t;
    // Row r of the screens shows in text element 378 + r.
    for (u32 r = 0; r < kTextRows; r++) t.push_back({s32(kFirstRowText + r), GameAddr::gSaveSlotText + kRowBytes * r});
    for (const std::vector<CartUiTextPair>& share : {Cart_HudTextPairs(), Cart_RaceFlowTextPairs(), Cart_ResultsTextPairs()})
        t.insert(t.end(), share.begin(), share.end());
    return t;
}

const std::vector<CartFrontEndText>& Cart_PakScreenTexts(void) {
    static const std::vector<CartFrontEndText> t(std::begin(kPakTexts), std::end(kPakTexts));
    return t;
}

const std::vector<CartFrontEndScreen>& Cart_FrontEndScreens(void) {
    static const std::vector<CartFrontEndScreen> s = [] {
        std::vector<CartFrontEndScreen> out;
        for (const ScreenDef& d : Screens(CartFrontEnd{})) out.push_back(d.s);
        return out;
    }();
    return s;
}

void Cart_FrontEndModes(CartBootData* boot) {
    using namespace GameAddr;
    boot->modes.resize(47);
    // up, down, left, right, B, A, Start, update, enter
    auto row = [&](s32 m, std::initializer_list<u32> slots) {
        CartModeRow r{};
        u32 i = 0;
        for (u32 s : slots) r.slots[i++] = s;
        boot->modes[size_t(m)] = r;
    };
    row(0, {0, 0, 0, 0, 0, 0, 0, Logo_BraskUpdate, Logo_BraskInit});
    row(1, {0, 0, 0, 0, 0, 0, 0, Logo_TallowmereUpdate, Logo_TallowmereInit});
    row(2, {0, 0, 0, 0, 0, 0, 0, Logo_N64Update, Logo_N64Init});
    row(3, {SaveMenu_PrevSlot, SaveMenu_NextSlot, 0, 0, Pak_ManagerExit, SaveMenu_Select, 0, 0, PakMenu_BuildSlotList});
    row(4, {SaveMenu_ToggleDelete, SaveMenu_ToggleDelete, 0, 0, 0, Save_DeleteSlot, 0, 0, SaveMenu_InitDelete});
    row(5, {0, 0, 0, 0, 0, 0, 0, Pak_CheckAfterLogos, 0});
    row(6, {0, 0, 0, 0, 0, PakMenu_NoPakSelect, 0, PakMenu_NoPakTick, PakMenu_NoPak});
    row(7, {PakMenu_NoNoteToggle, PakMenu_NoNoteToggle, 0, 0, 0, PakMenu_NoNoteSelect, 0, 0, PakMenu_NoNote});
    row(8, {PakMenu_NoSaveToggle, PakMenu_NoSaveToggle, 0, 0, 0, PakMenu_NoSaveSelect, 0, 0, PakMenu_NoSaveWarning});
    row(9, {PakMenu_NoteExistsUp, PakMenu_NoteExistsDown, 0, 0, 0, PakMenu_NoteExistsSelect, 0, 0, PakMenu_NoteExists});
    row(10, {PakMenu_OverwriteToggle, PakMenu_OverwriteToggle, 0, 0, 0, PakMenu_OverwriteSelect, 0, 0,
             PakMenu_ConfirmOverwrite});
    row(11, {0, 0, 0, 0, 0, 0, 0, PakMenu_AutoSaveTick, PakMenu_Busy});
    row(12, {PakMenu_PakFullUp, PakMenu_PakFullDown, 0, 0, 0, Menu_SaveGameState, 0, 0, PakMenu_PakFull});
    row(13, {0, 0, 0, 0, PakMenu_DamagedContinue, PakMenu_DamagedRepair, 0, 0, PakMenu_Damaged});
    row(14, {PakMenu_NewPakPrev, PakMenu_NewPakNext, 0, 0, 0, PakMenu_NewPakSelect, 0, 0, PakMenu_NewPak});
    row(15, {0, 0, 0, 0, 0, 0, 0, PakMenu_CheckPaks, 0});
    row(16, {0, 0, 0, 0, 0, PakMenu_InsertPaksSelect, 0, 0, PakMenu_InitInsertPaks});
    row(17, {0, 0, 0, 0, 0, 0, 0, 0, Menu_ShowWrongTvSystem});
    row(18, {0, 0, 0, 0, 0, 0, 0, 0, Menu_ShowNoController});
    // The menus step back with up or left and on with down or right.
    row(19, {MainMenu_Prev, MainMenu_Next, MainMenu_Prev, MainMenu_Next, 0, MainMenu_Select, 0, MainMenu_CheckOptions,
             MainMenu_Show});
    row(20, {DiffMenu_Prev, DiffMenu_Next, DiffMenu_Prev, DiffMenu_Next, DiffMenu_Back, DiffMenu_Select, 0, 0,
             DiffMenu_Show});
    row(21, {GameTypeMenu_Prev, Menu_NextOption, GameTypeMenu_Prev, Menu_NextOption, GameTypeMenu_Back,
             GameTypeMenu_Select, 0, 0, GameTypeMenu_Show});
    row(22, {PlayerMenu_Prev, PlayerMenu_Next, PlayerMenu_Prev, PlayerMenu_Next, PlayerMenu_Back, Menu_SetPlayerCount,
             0, 0, PlayerMenu_Show});
    row(25, {0, 0, 0, 0, 0, 0, TitleScreen_Start, TitleScreen_Update, TitleScreen_Init});
    row(32, {OptionsMenu_Prev, OptionsMenu_Next, OptionsMenu_Left, OptionsMenu_Right, OptionsMenu_Back, 0, 0,
             OptionsMenu_Update, OptionsMenu_Init});
    Cart_ResultsModes(boot);  // 34, 35, 36, 40, 41
    Cart_RecordsModes(boot);  // 37-39, 42-46
}

// "GRINDMOOR" in the pak's character codes, blanks after it.
const u8 kCartNoteName[16] = {0x20, 0x2B, 0x22, 0x27, 0x1D, 0x26, 0x28, 0x28, 0x2B, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F};
const u8 kCartNoteExt[4] = {0x1A, 0, 0, 0};

CartBytes Cart_FrontEndSaveBlock(void) {
    Bytes b;
    b.be32(kCartSaveVersion).be32(0);  // version, cup 0 unlocked
    for (int i = 0; i < 12 + 4; i++) b.b.push_back(0);  // no bonus car; 4 unread bytes
    for (u32 t = 0; t < 12; t++) {
        for (const char* h : {"ACE\0\0\0\0\0\0", "LAPS\0\0\0\0\0", "PACE\0\0\0\0\0"}) b.raw(h, 9);
        for (int i = 0; i < 5; i++) b.b.push_back(0);
        b.be32(1000 + 100 * t).be32(0);
        u64 lap = 90000000000ull + 1000000000ull * t, race = 3 * lap;
        b.be32(u32(lap >> 32)).be32(u32(lap)).be32(u32(race >> 32)).be32(u32(race));
    }
    for (u32 r = 0; r < 4; r++) {
        b.be32(r == 0 ? 1 : 0).raw("CHAMP\0\0\0", 8).be32(0).be32(10 * (r + 1));
    }
    for (int i = 0; i < 24; i++) b.b.push_back(0);  // the pending team records' first two rows
    return b.b;
}

std::vector<CartPlacement> Cart_FrontEndData(void) {
    using namespace GameAddr;
    std::vector<CartPlacement> out;
    // The scene-start layout pairs of the HUD's table that are the front
    // end's: the menus scene's (0x8007F214, 0x8007F210), the title's over
    // the attract race (0x8007F21C, 0x8007F218) and the logos' of the
    // start-up scene (0x8007F224, 0x8007F220).
    {
        Bytes t;
        t.be32(kCartMenusLayoutB).be32(kCartMenusLayoutA);
        t.be32(kCartTitleLayoutB).be32(kCartTitleLayoutA).be32(kCartStartupLayoutB).be32(kCartStartupLayoutA);
        Put(out, 0x8007F210u, t);
    }
    // The screens' button sounds stand at the middle of the stereo field
    // (their x is the pan, 0 to 256) and do not move.
    Put(out, kMenuSoundPos, Bytes{}.f32(128.0f).f32(0.0f).f32(0.0f));
    Put(out, kMenuSoundVel, Bytes{}.f32(0.0f).f32(0.0f).f32(0.0f));
    {
        Bytes t;
        for (const CartUiTextPair& p : Cart_UiTextPairs()) t.be32(u32(p.id)).be32(p.text);
        Put(out, kUiTextTable, t);
    }
    {
        Bytes s;
        for (u32 i = 0; i < sizeof kStyles / sizeof kStyles[0]; i++) s.be32(u32(kFontRecordBase + s32(i))).be32(u32(kStyles[i].id));
        s.be32(0).be32(0);
        Put(out, kUiFontStyles, s);
    }
    Put(out, kFontMap, Bytes{}.raw(kGlyphs, kNumGlyphs));
    {
        Bytes w;
        for (int i = 0; i <= kUiFallbackGlyph; i++) w.b.push_back(8);  // every glyph of the strip
        Put(out, kFontWidths, w);
    }
    Put(out, kFontCenterFactor, Bytes{}.f64(0.5));
    {
        std::vector<u8> t = PakCharTable();
        Put(out, kPakCharTable, Bytes{}.raw(t.data(), u32(t.size())));
    }
    for (const CartFrontEndText& t : kPakTexts)
        if (t.text) Put(out, t.addr, Bytes{}.str(t.text));
    for (s32 k = 0; k < 2; k++) {
        CartBytes rec = Cart_UiElemFile({{kPakBusyPics[k], 2, kPakBusyTex + 2 * k, kPakBusyTex + 2 * k + 1, 140, 130, 0, 0,
                                         1, 1, 0, 0, 0, 0, 0, 0, 0}});
        out.push_back({kPakBusyRecords[k], rec});
    }
    Put(out, kRevealStartDelay, Bytes{}.f64(200000000.0));
    // Texts and constants of the screens.
    Put(out, kTextWrongTv1, Bytes{}.str("TV SYSTEM"));
    Put(out, kTextWrongTv2, Bytes{}.str("NOT SUPPORTED"));
    Put(out, kTextNoController, Bytes{}.str("NO CONTROLLER"));
    Put(out, kMainMenuTitle, Bytes{}.str("SELECT GAME"));
    Put(out, kMainMenuTitleX, Bytes{}.f64(160.0));
    Put(out, kMainMenuTitleScale, Bytes{}.f64(0.5));
    // The main menu's cheat words. An empty word would match the letters of
    // a pad that holds R before its first letter: every cheat at once and
    // the credits.
    {
        const u32 at[8] = {kCheatWord1, kCheatWord2, kCheatWord3, kCheatWord4,
                           kCheatWord5, kCheatWord6, kCheatWord7, kCheatWord8};
        for (u32 i = 0; i < 8; i++) Put(out, at[i], Bytes{}.str(kCartCheatWords[i]));
    }
    Put(out, kVolumeStep, Bytes{}.f32(0.25f));
    // Four bytes: the record separator follows at 0x800BA880.
    Put(out, kOptionsMusicFormat, Bytes{}.str("%d"));
    Put(out, kOptionsMenuMusicFactor, Bytes{}.f64(128.0));
    // The pause's resume puts the music back at the options' level.
    Put(out, kPauseMusicFactor, Bytes{}.f64(128.0));
    {
        Bytes z, f, b;
        for (int i = 0; i < 3; i++) z.be32(u32(kZeroMarkers[i])), f.be32(u32(kFullMarkers[i])), b.be32(u32(kBars[i]));
        Put(out, kOptionsZeroIds, z);
        Put(out, kOptionsFullIds, f);
        Put(out, kOptionsBarIds, b);
    }
    for (const ItemTable& t : kItemTables) {
        Bytes b;
        for (s32 i = 0; i < t.count; i++) b.be32(u32(t.base + i)).be32(u32(t.base + 10 + i)).be32(u32(t.base + 20 + i));
        Put(out, t.addr, b);
    }
    // The save block, the note's identity and the save's state at power-on.
    {
        CartBytes s = Cart_FrontEndSaveBlock();
        out.push_back({gSaveBlock, s});
    }
    Put(out, kNoteCompany, Bytes{}.be16(kCartNoteCompany));
    Put(out, kNoteGameCode, Bytes{}.be32(kCartNoteGameCode));
    Put(out, kNoteGameName, Bytes{}.raw(kCartNoteName, 16));
    Put(out, kNoteExtName, Bytes{}.raw(kCartNoteExt, 4));
    Put(out, gSaveFileNo, Bytes{}.be32(0xFFFFFFFFu));
    Put(out, gPakFirstOpen, Bytes{}.raw("\1", 1));
    {
        const u8 shown[12] = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
        Put(out, gDemoTrackShown, Bytes{}.raw(shown, 12));
    }
    // The cups (kCartCups), 16 bytes a race: track, kind 0 (not mirrored),
    // points needed, final places needed.
    {
        Bytes ptrs, counts, entries;
        for (u32 c = 0; c < 4; c++) {
            ptrs.be32(kCupTables + 16 * kCartCupRaces * c);
            counts.be32(kCartCupRaces);
            for (const CartCupRace& r : kCartCups[c])
                entries.be32(u32(r.track)).be32(0).be32(u32(r.pointsNeeded)).be32(u32(r.placesNeeded));
        }
        Put(out, gCupEntries, ptrs);
        Put(out, gCupEntryCount, counts);
        Put(out, kCupTables, entries);
    }
    for (CartPlacement& p : Cart_ResultsData()) out.push_back(p);
    for (const CartPlacement& p : Cart_RecordsData()) out.push_back(p);  // results, records, credits
    return out;
}

std::vector<CartPlacement> Cart_FrontEndPowerOnSetup(void) {
    using namespace GameAddr;
    // The one the menus give a first start (the player count is the boot
    // data's): a cup, the first, on its first track (circuit 4), not mirrored.
    std::vector<CartPlacement> out;
    Put(out, gRaceSetupGameType, Bytes{}.be32(0));
    Put(out, gRaceSetupSubType, Bytes{}.be32(0));
    Put(out, gRaceSetupCup, Bytes{}.be32(0));
    Put(out, gRaceSetupTrack, Bytes{}.be32(4));
    Put(out, gRaceSetupMirror, Bytes{}.raw("\0", 1));
    return out;
}

std::vector<CartUiResource> Cart_FrontEndResources(const CartFrontEnd& opts) {
    std::vector<CartUiResource> res;
    s32 nextTex = 72000;
    auto textRows = [](const std::vector<s32>& shown) {
        std::vector<CartUiText> texts;
        for (u32 r = 0; r < kTextRows; r++) {
            s32 id = s32(kFirstRowText + r);
            u8 append = 0;
            for (s32 t : shown) append = append || t == id;
            texts.push_back({id, kNormalStyle, kFontRecordBase + 2, 16, s16(8 + 7 * r), 0, append, 0, 0});
        }
        return Cart_UiTextFile(texts);
    };
    {
        std::vector<CartUiFont> fonts;
        for (const Style& s : kStyles) fonts.push_back(FontOf(s.id));
        res.push_back({kCartMenusLayoutA, Cart_UiFontFile(fonts)});
        res.push_back({kCartMenusLayoutB, textRows({})});
    }
    for (const ScreenDef& d : Screens(opts)) {
        std::vector<CartUiElem> elems;
        auto add = [&](const Pic& p, u8 append) {
            s32 data = p.texId ? p.texId : nextTex++;
            s32 record = nextTex++;
            if (!p.shared) res.push_back({data, Cart_UiSolidTexels(p.w, p.h, p.siz, p.colour), p.create});
            res.push_back({record, Cart_UiTexRecord({p.kind, data, p.w, p.h, 0, p.siz})});
            // A sprite's position is its matrix's, which its centre is anchored to.
            const f32 anchor = p.kind == 1 ? 0.5f : 0.0f;
            elems.push_back({p.id, p.kind, data, record, f32(p.x), f32(p.y), anchor, anchor, p.scale, p.scale, p.turn,
                             append, p.fixedDepth, 0, 0, p.callback, 0});
        };
        if (d.backdrop) add({kScreenBackdrop, 0, 0, opts.picWidth, opts.picHeight, d.s.colour}, 1);
        for (const Pic& p : d.pics) add(p, p.append);
        std::vector<CartUiText> texts;
        for (u32 r = 0; r < kTextRows; r++) {
            s32 id = s32(kFirstRowText + r);
            u8 append = 0;
            for (s32 t : d.texts) append = append || t == id;
            s16 x = 16, y = s16(8 + 7 * r);
            for (const RowAt& at : d.placed)
                if (at.id == id) x = at.x, y = at.y;
            const bool lit = d.litRow == s32(r);
            texts.push_back({id, lit ? kLitStyle : kNormalStyle, kFontRecordBase + (lit ? 0 : 2), x, y, 0, append, 0, 0});
        }
        res.push_back({d.s.layoutA, Cart_UiElemFile(elems)});
        res.push_back({d.s.layoutB, Cart_UiTextFile(texts)});
    }
    for (u32 i = 0; i < sizeof kStyles / sizeof kStyles[0]; i++) {
        res.push_back({kFontRecordBase + s32(i), Cart_UiFontRecord(FontOf(kStyles[i].id))});
        res.push_back({kStyles[i].id, Cart_UiGlyphStrip(kStrip.c_str(), 8, 8, kStyles[i].colour, kMissingGlyphColour)});
    }
    // The loading and saving screen's pictures, which records of the cart's
    // data name.
    for (s32 k = 0; k < 2; k++) {
        res.push_back({kPakBusyTex + 2 * k, Cart_UiSolidTexels(40, 24, 2, kPakBusyColours[k])});
        res.push_back({kPakBusyTex + 2 * k + 1, Cart_UiTexRecord({2, kPakBusyTex + 2 * k, 40, 24, 0, 2})});
    }
    for (CartUiResource& r : Cart_ResultsResources(opts)) res.push_back(r);
    for (CartUiResource& r : Cart_RecordsResources(opts)) res.push_back(std::move(r));  // results, records, credits
    return res;
}

int Cart_PutFrontEnd(Cart* cart, const CartFrontEnd& opts, u32 blobOffset, const std::vector<CartResource>& extra) {
    int r = 0;
    for (const CartPlacement& p : Cart_FrontEndData()) r |= Cart_PutData(cart, p.addr, p.bytes.data(), u32(p.bytes.size()));
    for (const CartPlacement& p : Cart_FrontEndPowerOnSetup())
        r |= Cart_PutData(cart, p.addr, p.bytes.data(), u32(p.bytes.size()));
    std::vector<CartResource> rows;
    u32 at = blobOffset;
    for (const CartUiResource& res : Cart_FrontEndResources(opts)) {
        r |= Cart_PutResourceBytes(cart, at, res.bytes.data(), u32(res.bytes.size()));
        rows.push_back({res.id, at, at, Cart_UiResourceLoader(res), GameAddr::Res_FreeLoaded});
        at += u32(res.bytes.size());
    }
    rows.push_back({-1, at, at, 0, 0});  // ends the last resource's bytes
    rows.insert(rows.end(), extra.begin(), extra.end());
    r |= Cart_PutResources(cart, rows.data(), u32(rows.size()));
    return r ? -1 : 0;
}
