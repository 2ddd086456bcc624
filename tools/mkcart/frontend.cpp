#include "tools/mkcart/frontend.h"

#include <cstring>
#include <map>

#include "game_addr.h"
#include "tools/mkcart/cart_results.h"
#include "tools/mkcart/cart_records.h"

namespace {
// Front-end cart data of the synthetic cart's own (font map and widths, cup
// entries), in data-segment room no game value uses.
constexpr u32 kFontMap = 0x800A9400u, kFontWidths = 0x800A9440u, kCupTables = 0x800A9480u;
constexpr char kGlyphs[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-";
constexpr u32 kNumGlyphs = sizeof kGlyphs - 1;
constexpr u32 kTextRows = 33, kFirstRowText = 378, kRowBytes = 50, kRows = 0x80123BC0u;
constexpr s32 kScreenBackdrop = 500;  // each layout's own full-screen background

struct Style {
    s32 id;
    u32 colour;
};
// Lit and normal styles of the questions, the new-pak screen and the note list.
constexpr Style kStyles[] = {
    {70132, 0xF8F800FFu}, {70134, 0xC0C0C0FFu}, {70136, 0xF8F8F8FFu}, {70142, 0xF8A000FFu}, {70144, 0xA0A0F8FFu},
    {70140, kCartTextHighlight},  // the results' highlight
    // The HUD's: the racer timer's blink (on, off) and the speed's read-out.
    {70100, 0xF8F8F8FFu}, {70102, 0xA0A0A0FFu}, {70124, 0xF8F8F8FFu},
};
constexpr s32 kNormalStyle = 70136;
constexpr s32 kFontRecordBase = 71800;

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
    s32 texId = 0;  // 0: a texture of its own
    u32 callback = 0;
};

struct ScreenDef {
    CartFrontEndScreen s;
    bool backdrop;  // the full-screen background is in the draw list from the load
    std::vector<Pic> pics;
    std::vector<s32> texts;  // appended at the load
};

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
    v.push_back({{"title", kCartTitleLayoutA, kCartTitleLayoutB, 0x000000FFu}, false,
                 {{32, 0, 0, W, H, kCartTitleColour}, {36, 120, 200, 80, 16, 0xF8F8F8FFu, 0, GameAddr::Ui_UpdateFadeBlink}},
                 {}});
    auto panels = [](std::vector<Pic> p) {
        p.push_back({34, 20, 20, 280, 40, 0x303030FFu});
        p.push_back({33, 20, 180, 280, 20, 0x505050FFu});
        return p;
    };
    v.push_back({{"notice", 70396, 70397, 0x604000FFu}, true, panels({}), {}});
    v.push_back({{"main menu", 70322, 70323, 0x006060FFu}, true, ItemPics(kItemTables[0]), {378}});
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
        for (s32 i = 0; i < 3; i++) {
            s32 y = kCartItemY + kCartItemStep * i;
            p.push_back({kZeroMarkers[i], 60, y, 8, 12, 0xF80000FFu});
            p.push_back({kFullMarkers[i], 240, y, 8, 12, 0x00F800FFu});
            p.push_back({kBars[i], 72, y, 160, 12, 0xF8F8F8FFu});
        }
        p.push_back({100, 72, kCartItemY + kCartItemStep * 4, 32, 12, 0x00F8F8FFu});
        p.push_back({99, 72, kCartItemY + kCartItemStep * 4, 32, 12, 0x404040FFu});
        p.push_back({57, 0, 0, 320, 16, 0x202020FFu});  // the pause's backdrop, shown on the way back
        v.push_back({{"sound options", 70448, 70449, 0x402060FFu}, true, p, {kFirstRowText + 9}});
    }
    // The Controller Pak screens share one set of pictures.
    std::vector<Pic> pak = panels({{1, 20, 70, 280, 100, 0x202020FFu}, {2, 100, 100, 120, 40, 0x404080FFu},
                                   {3, 100, 100, 60, 40, 0x8080F8FFu}, {177, 140, 80, 40, 40, 0x00A000FFu},
                                   {178, 140, 80, 40, 40, 0xA00000FFu}, {304, 280, 60, 24, 24, 0x808000FFu},
                                   {305, 280, 60, 24, 24, 0x008000FFu}, {306, 280, 60, 24, 24, 0x800000FFu},
                                   {311, 250, 60, 24, 24, 0x000080FFu}, {321, 95, 59, 24, 12, 0x808080FFu},
                                   {322, 200, 59, 24, 12, 0x606060FFu}});
    const struct {
        const char* name;
        s32 a;
        u32 colour;
    } paks[] = {
        {"pak manager", 70340, 0x101040FFu},  {"no pak", 70342, 0x401010FFu},     {"no note", 71038, 0x104010FFu},
        {"no save", 71040, 0x404010FFu},      {"note exists", 71070, 0x104040FFu}, {"overwrite", 71072, 0x401040FFu},
        {"pak busy", 71012, 0x303060FFu},     {"pak full", 70344, 0x603030FFu},    {"damaged pak", 70346, 0x306030FFu},
        {"new pak", 70695, 0x606030FFu},      {"insert rumble", 70348, 0x306060FFu},
    };
    for (const auto& p : paks) v.push_back({{p.name, p.a, p.a + 1, p.colour}, true, pak, {}});
    return v;
}

CartUiFont FontOf(s32 style) {
    return {style, kFontMap, kFontWidths, 8, s16(8 * kNumGlyphs), 0, u8(kNumGlyphs), 0, 2};
}
}  // namespace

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
    // The text table: row r of the screens shows in text element 378 + r.
    {
        Bytes t;
        for (u32 r = 0; r < kTextRows; r++) t.be32(kFirstRowText + r).be32(kRows + kRowBytes * r);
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
        for (int i = 0; i < 50; i++) w.b.push_back(8);
        Put(out, kFontWidths, w);
    }
    Put(out, kFontCenterFactor, Bytes{}.f64(0.5));
    Put(out, kRevealStartDelay, Bytes{}.f64(200000000.0));
    // Texts and constants of the screens.
    Put(out, kTextWrongTv1, Bytes{}.str("TV SYSTEM"));
    Put(out, kTextWrongTv2, Bytes{}.str("NOT SUPPORTED"));
    Put(out, kTextNoController, Bytes{}.str("NO CONTROLLER"));
    Put(out, kMainMenuTitle, Bytes{}.str("SELECT GAME"));
    Put(out, kMainMenuTitleX, Bytes{}.f64(160.0));
    Put(out, kMainMenuTitleScale, Bytes{}.f64(0.5));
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
    {
        // "GRINDMOOR" in the pak's character codes, blanks after it.
        const u8 name[16] = {0x20, 0x2B, 0x22, 0x27, 0x1D, 0x26, 0x28, 0x28, 0x2B, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F};
        const u8 ext[4] = {0x1A, 0, 0, 0};
        Put(out, kNoteGameName, Bytes{}.raw(name, 16));
        Put(out, kNoteExtName, Bytes{}.raw(ext, 4));
    }
    Put(out, gSaveFileNo, Bytes{}.be32(0xFFFFFFFFu));
    Put(out, gPakFirstOpen, Bytes{}.raw("\1", 1));
    {
        const u8 shown[12] = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
        Put(out, gDemoTrackShown, Bytes{}.raw(shown, 12));
    }
    // Cups: cup c races on circuits 4 + 2c and 5 + 2c, then arena c.
    {
        Bytes ptrs, counts, entries;
        for (u32 c = 0; c < 4; c++) {
            ptrs.be32(kCupTables + 48 * c);
            counts.be32(3);
            for (u32 t : {4 + 2 * c, 5 + 2 * c, c}) entries.be32(t).be32(0).be32(0).be32(3);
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
            res.push_back({data, Cart_UiSolidTexels(p.w, p.h, 2, p.colour)});
            res.push_back({record, Cart_UiTexRecord({2, data, p.w, p.h, 0, 2})});
            elems.push_back({p.id, 2, data, record, f32(p.x), f32(p.y), 0, 0, 1, 1, 0, append, 0, 0, 0, p.callback, 0});
        };
        if (d.backdrop) add({kScreenBackdrop, 0, 0, opts.picWidth, opts.picHeight, d.s.colour}, 1);
        for (const Pic& p : d.pics) add(p, 0);
        res.push_back({d.s.layoutA, Cart_UiElemFile(elems)});
        res.push_back({d.s.layoutB, textRows(d.texts)});
    }
    for (u32 i = 0; i < sizeof kStyles / sizeof kStyles[0]; i++) {
        res.push_back({kFontRecordBase + s32(i), Cart_UiFontRecord(FontOf(kStyles[i].id))});
        res.push_back({kStyles[i].id, Cart_UiSolidTexels(s32(8 * kNumGlyphs), 8, 2, kStyles[i].colour)});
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
        rows.push_back({res.id, at, at, GameAddr::Res_LoadAlloc, GameAddr::Res_FreeLoaded});
        at += u32(res.bytes.size());
    }
    rows.push_back({-1, at, at, 0, 0});  // ends the last resource's bytes
    rows.insert(rows.end(), extra.begin(), extra.end());
    r |= Cart_PutResources(cart, rows.data(), u32(rows.size()));
    return r ? -1 : 0;
}
