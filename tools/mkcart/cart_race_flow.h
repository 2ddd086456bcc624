// The synthetic cart's race flow screens: the mode rows of the course
// intro, the countdown, the race, the race over screen and the replay (and
// the pause rows they lead to); the texts, formats, delays, announcer
// tables, the course intro table and the needed-place table in the data
// segment; the four sprite records; the race scene's pictures the screens
// add (intro pictures, start pictures, wrong-way signs, the pause's
// pictures) and text rows; the race-over layout pair; the banner and place
// textures. Every picture is one solid colour, so a screenshot tells them
// apart.
#pragma once
#include <vector>

#include "tools/mkcart/cart.h"
#include "tools/mkcart/cart_ui.h"
#include "tools/mkcart/dataseg.h"
#include "types.h"

// Where the pictures stand and their colours (0xRRGGBBAA).
enum : s32 {
    kCartIntroPicX = 0, kCartIntroPicY = 200, kCartIntroPicW = 320, kCartIntroPicH = 40,
    kCartIntroNameX = 96, kCartIntroNameY = 16, kCartIntroNameW = 128, kCartIntroNameH = 24,
    kCartStartPicX = 128, kCartStartPicY = 64, kCartStartPicW = 32, kCartStartPicH = 32,  // and a twin at x + 32
    kCartBannerX = 64, kCartBannerY = 40, kCartBannerW = 192, kCartBannerH = 24,
    kCartPlaceX = 136, kCartPlaceY = 96, kCartPlaceW = 48, kCartPlaceH = 48,
    kCartPauseBackX = 80, kCartPauseBackY = 60, kCartPauseBackW = 160, kCartPauseBackH = 120,
    kCartPausePicW = 64, kCartPausePicH = 16,
};
// The pause's picture (element 57 at (0, 0)): its texels are the race
// scene's; the options and records layouts name the same texture, so the
// pause's way back from them finds its slot.
constexpr s32 kCartPausePicture = 70692;
enum : u32 {
    kCartIntroPicColour = 0x2040A0FFu,
    kCartStart3Colour = 0xE02020FFu,   // 260 and 263
    kCartStart2Colour = 0xE0A020FFu,   // 161 and 162
    kCartStart1Colour = 0xE0E020FFu,   // 261 and 264
    kCartStartGoColour = 0x20E020FFu,  // 262 and 265
    kCartWinBannerColour = 0xF0C000FFu,
    kCartDoneBannerColour = 0x8080C0FFu,
    kCartPauseBackColour = 0x402080FFu,
    kCartPausePicColour = 0x204020FFu,
    // The race-over screen's new-record labels (146 and 152, 128 x 16 at
    // (96, 160)): a new best race, a new best lap only.
    kCartRaceRecordLabelColour = 0x00C0C0FFu,
    kCartLapRecordLabelColour = 0xC000C0FFu,
};
// The pause menu's items: their text elements (resume, quit, options,
// records, as gPauseItemIds holds them), each a line inside the pause's
// backdrop from (x, y), step rows apart.
constexpr s32 kCartPauseItemIds[4] = {423, 422, 432, 433};
enum : s32 { kCartPauseItemX = 104, kCartPauseItemY = 76, kCartPauseItemStep = 24 };
// Item i's text; null outside 0-3.
const char* Cart_PauseItemText(s32 item);
// The quit question's texts: the question (row 0) and the two choices
// (rows 2 and 3), as the confirmation prints them.
enum : u32 { kCartQuitQuestion = 0x800BACC8u, kCartQuitStay = 0x800BACE8u, kCartQuitLeave = 0x800BACECu };
// The text the race flow plants at game address addr; null when none.
const char* Cart_RaceFlowText(u32 addr);
// Track t's name banner colour; place p's picture colour.
u32 Cart_IntroNameColour(s32 track);
u32 Cart_PlaceColour(s32 place);
// The cup line's thresholds: entry i is the points of place i + 2, so that
// the place named is the lowest whose points still make up the rest.
extern const s32 kCartNeededPlacePoints[8];

// Rows 26-31 and 33 into the boot data (up, down, left, right, B, A, Start,
// update, enter): A or B ends the intro and confirms the race over screen,
// Start pauses the countdown and the race.
void Cart_RaceFlowModes(CartBootData* boot);
// The data-segment values. 0, or -1 when something does not fit.
int Cart_PutRaceFlow(Cart* cart);
// The race scene's text rows (378-410, not shown at the load, in the front
// end's normal style) for the race layouts' text file.
void Cart_RaceFlowRaceTexts(std::vector<CartUiText>* texts);
// The pause menu's item texts (not shown at the load), the first lit.
void Cart_RaceFlowPauseTexts(std::vector<CartUiText>* texts);
// The pause items' pairs of the UI text table (the front end writes the table).
std::vector<CartUiTextPair> Cart_RaceFlowTextPairs(void);
// The race scene's pictures for the race layouts' element file, and their
// textures, the banner and place textures and the race-over layout pair
// into res.
void Cart_RaceFlowRaceElems(std::vector<CartUiElem>* elems, std::vector<CartUiResource>* res);
