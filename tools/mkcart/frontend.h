// The synthetic cart's front end: the screen-mode rows of the logos, the pak
// screens, the title, the set-up menus and the sound options; the UI text
// table (text element 378 + r shows screen row r) and the font styles with a
// font whose every glyph is a solid block; per screen a layout pair whose
// first file holds a full-screen background of the screen's own colour and
// the pictures the screen shows, and whose second holds its texts; the cart
// texts, formats and constants the screens read; the save block's defaults
// and version, the note's identity, the cups and the attract race's
// shown-track flags. Everything in the console's byte order.
#pragma once
#include <vector>

#include "tools/mkcart/cart.h"
#include "tools/mkcart/cart_res.h"
#include "tools/mkcart/cart_ui.h"
#include "tools/mkcart/dataseg.h"
#include "types.h"

// Console-order bytes at a game address (data segment or boot block).
struct CartPlacement {
    u32 addr;
    CartBytes bytes;
};

enum : s32 { kCartCreditsLines = 190 };  // the most the credits show
struct CartFrontEnd {
    s32 picWidth = 320, picHeight = 240;  // each screen's own full-screen background
    s32 creditsLines = kCartCreditsLines;  // of the credits text ("LINE i")
    // The title picture's texels load by the loader of the block the boot
    // loads second: only for a cart whose boot loads that block.
    u8 titleByBlock = 0;
};

// One screen's layout pair and its colour (0xRRGGBBAA).
struct CartFrontEndScreen {
    const char* name;
    s32 layoutA, layoutB;
    u32 colour;
};
// Every screen with a layout pair: the start-up scene's (logos) and the race
// scene's (title) first, then the screens that reset themselves.
const std::vector<CartFrontEndScreen>& Cart_FrontEndScreens(void);
// The layout pair the synthetic cart gives each scene kind at its start
// (the front end's scene layouts): start-up, race and menus. The menus
// scene's shows nothing of its own (its screens reset themselves, and the
// pak checks that keep it show the screen black): the front end's fonts,
// then the screens' text rows, none of them shown.
enum : s32 {
    kCartStartupLayoutA = 71900, kCartStartupLayoutB = 71901,
    kCartTitleLayoutA = 71902, kCartTitleLayoutB = 71903,
    kCartMenusLayoutA = 71904, kCartMenusLayoutB = 71905,
};
// Colours the screens' pictures show: logos, title, and the menu items.
enum : u32 {
    kCartLogoN64Colour = 0xC02020FFu,
    kCartLogoPublisherColour = 0x20C020FFu,
    kCartLogoDeveloperColour = 0x2020C0FFu,
    kCartTitleColour = 0xC0C020FFu,
    kCartItemNormal = 0x808080FFu,
    kCartItemLit = 0xF8F800FFu,
    kCartItemLocked = 0x400000FFu,
    kCartTextHighlight = 0x40F840FFu,  // the results' highlight style (70140): a new record
};
// The main menu's three pictures of the 2D kinds the other screens leave
// out, each in a colour of its own (5 bits a channel, as every kind shows
// it), all in the draw list from the load:
// - a sprite of 16 x 8 texels whose matrix stands at its centre, doubled
//   by its base scale, turned a little and at a fixed depth;
// - a 32-bit picture of 40 x 40 texels, which is drawn as 32-texel tiles
//   (32 + 8 across and down);
// - a 64 x 16 picture scaled by 1.5 at a fixed depth, drawn as scaled tiles
//   (three columns of 64 texels shown over 96 pixels).
struct CartMenuPicture {
    s32 id;
    s32 x, y, w, h;
    u32 colour;
};
inline constexpr CartMenuPicture kCartMenuSprite = {650, 250, 60, 16, 8, 0xF87838FFu};
inline constexpr f32 kCartMenuSpriteScale = 2.0f, kCartMenuSpriteTurn = 0.1f;
inline constexpr CartMenuPicture kCartMenuWide = {651, 200, 120, 40, 40, 0x38F8B8FFu};
inline constexpr CartMenuPicture kCartMenuScaled = {652, 200, 176, 64, 16, 0xB838F8FFu};
inline constexpr f32 kCartMenuScaledBy = 1.5f;

// Where the cup menu's items are drawn: item i's picture is 40 x 20 at
// (x, y + 30 i); the same for the other menus.
enum : s32 { kCartItemX = 140, kCartItemY = 60, kCartItemStep = 30, kCartItemW = 40, kCartItemH = 20 };
// The sound options' volume bars (items 0-2, each at the item's height):
// their left end, their texture's width (the longest bar, at 2.0, is 147)
// and colour.
enum : s32 { kCartOptionsBarX = 72, kCartOptionsBarW = 160 };
enum : u32 { kCartOptionsBarColour = 0x40C0F8FFu };
// The sound options' markers of a volume at exactly 0 (8 x 12 at the zero
// marker's x and the item's y) and at 2 (at the full-scale marker's x), and
// the pan's pictures, stereo (100) and centred (99), both 32 x 12 at the
// stereo x on item 4's line.
enum : s32 { kCartOptionsZeroX = 60, kCartOptionsFullX = 240, kCartOptionsStereoX = 72 };
enum : u32 {
    kCartOptionsZeroColour = 0xF80000FFu,
    kCartOptionsFullColour = 0x00F800FFu,
    kCartOptionsStereoColour = 0x00F8F8FFu,
    kCartOptionsCentredColour = 0x404040FFu,
};
// The colours of the front end's text styles: the questions' lit (70132)
// and normal (70136) items, the note list's (70142, 70144).
enum : u32 {
    kCartStyleLitColour = 0xF8F800FFu,
    kCartStyleNormalColour = 0xF8F8F8FFu,
    kCartStyleNoteLitColour = 0xF8A000FFu,
    kCartStyleNoteColour = 0xA0A0F8FFu,
};
// The save block's version word and the note identity.
enum : u32 { kCartSaveVersion = 0x00010002u, kCartNoteGameCode = 0x4E475245u };
enum : u16 { kCartNoteCompany = 0x3531 };
// The note's name and extension in the pak's character codes, as a note's
// entry holds them.
extern const u8 kCartNoteName[16];
extern const u8 kCartNoteExt[4];

// A zero-ended text of the cart's data at its game address.
struct CartFrontEndText {
    u32 addr;
    const char* text;  // null: no text, the end of the one before
};
// The Controller Pak screens' lines in address order, ended by the next
// value of the data segment: each text fits the room before the next.
const std::vector<CartFrontEndText>& Cart_PakScreenTexts(void);
// Lines the checks read: the questions' yes and no, the pak-full screen's
// first line.
enum : u32 { kCartTextYes = 0x800B9EACu, kCartTextNo = 0x800B9EB0u, kCartTextPakFull = 0x800BA178u };
// The UI text table in its order: the screens' 33 rows, the HUD's texts,
// the pause items, the result cells; the table's room in the cart's data.
std::vector<CartUiTextPair> Cart_UiTextPairs(void);
constexpr u32 kCartUiTextPairs = 148;

// The main menu's cheat words, entered on a pad while R is held (A, B,
// C-right, C-left, C-up, C-down give A, B, R, L, U, D): every car, every
// cup, the five car switches, the credits. Each fits its place in the data
// segment, and none begins another, so that entering one sets only its own.
inline constexpr const char* kCartCheatWords[8] = {"BAR", "ULDR", "BAD", "RUB", "DRAB", "LAD", "RULL", "ABBA"};
enum : s32 { kCartCheatAllCups = 1 };

// The cups: three races each, cup c's on circuits 4 + 2c and 5 + 2c, then
// arena c (the demo's one battle, kCartDemoArena, is cup 1's last race). A
// whole cup is a whole-game run, so the cups are short: the demo races each
// cup's second circuit and its arena but the battle's with the player alone
// (the car stats' field of 1 there), which a player wins whatever it does,
// so that the first race's winner cannot catch up. Cup 1 asks for a point
// from its first race, which a player out at its deadline (last, no point)
// does not have: the retry. The final places needed are the retry screen's
// own: 3, 2, 1, 1.
struct CartCupRace {
    s32 track;
    s32 pointsNeeded;  // cup points needed after this race
    s32 placesNeeded;  // the final places that win the cup (its last race)
};
enum : s32 { kCartCupRaces = 3 };
extern const CartCupRace kCartCups[4][kCartCupRaces];

// The 47 mode rows (the track menu's and the car select's, 23 and 24, left
// to their own builder) into the boot data.
void Cart_FrontEndModes(CartBootData* boot);
// Every data-segment value of the front end.
std::vector<CartPlacement> Cart_FrontEndData(void);
// The race set-up at power-on (game type, sub-type, cup, track, mirror),
// which the cart holds and Cart_PutFrontEnd writes: apart from the front
// end's data, which tests plant whole and whose set-up they write
// themselves.
std::vector<CartPlacement> Cart_FrontEndPowerOnSetup(void);
// The save block's 800 bytes as the cart holds them (the note a fresh pak gets).
CartBytes Cart_FrontEndSaveBlock(void);
// The layouts, their textures, the font records and glyph textures.
std::vector<CartUiResource> Cart_FrontEndResources(const CartFrontEnd& opts);
// Places the data and lays the resources out from blobOffset, writing their
// rows with `extra` rows (resources placed by others) after them. 0, or -1.
int Cart_PutFrontEnd(Cart* cart, const CartFrontEnd& opts, u32 blobOffset, const std::vector<CartResource>& extra);
