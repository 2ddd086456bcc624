// The synthetic cart's race HUD: the layout ids of every race game, the
// formats, the HUD's units, thresholds, spans and positions, the element ids
// the callbacks move, a map record per track, and the UI files the layouts,
// the markers and the map are made from.
#pragma once
#include <vector>

#include "tools/mkcart/cart.h"
#include "tools/mkcart/cart_ui.h"
#include "types.h"

// What the synthetic HUD holds, for tests that look for it.
enum : s32 {
    kCartHudTexts = 70210,     // text elements with their callbacks, player 0
    kCartHudElems = 70211,     // bar, its frames, the damage diagram, the pop-up
    kCartHudFont = 70212,      // the font record of the texts
    kCartHudFontTex = 70213,   // its glyphs: solid white blocks
    kCartHudMapPicture = 70320,
    kCartHudMapRecord = 70321,
    kCartHudMarkerTex = 71700,  // + 0..14: one colour per marker (ids no game screen uses)
    kCartHudMarkerRecord = 71720,  // + 0..14
    // The markers' element ids: the four humans', then the eleven computer
    // cars' (400-414). The pause removes its items from the race's draw list
    // by id, whatever their kind: no race element shares the items' ids.
    kCartHudMarkerId = 400,
    kCartHudBar = 40,
    kCartHudDiagram = 41,
    kCartHudPopText = 900,     // the score gain's pop-up (its text the gain's)
    kCartHudPopBack = 901,
    // Player 0's numbers: the text element of each, which shows its buffer
    // (the game's own ids for the race time and the racer timer; 511 and
    // 512 + player).
    kCartHudSpeedText = 600,
    kCartHudPlaceText = 601,
    kCartHudCarsLeftText = 602,
    kCartHudRaceTimeText = 511,
    kCartHudBestLapText = 604,
    kCartHudRacerTimerText = 512,
    kCartHudScoreText = 605,
    kCartHudSeparatorText = 606,
    kCartHudTeamScoreText = 607,  // team 0's, 608 team 1's
    kCartHudBombText = 609,
    kCartHudLapText = 520,   // + row 0-2: the lap's time
    kCartHudLapLabel = 530,  // + row 0-2: its number
    // Where they stand: the top line (place, cars left, speed centred on
    // x 160, race time), the lap rows under the race time, the best lap, the
    // second line (score, racer timer, team scores, bomb fuse).
    kCartHudTopY = 8, kCartHudSecondY = 24,
    kCartHudPlaceX = 8, kCartHudCarsLeftX = 40, kCartHudSpeedX = 150, kCartHudTimesX = 250,
    kCartHudLapY = 20, kCartHudLapStep = 10, kCartHudBestLapY = 56,
    kCartHudGlyphW = 4,  // the HUD font's glyphs: solid cells 4 x 8
    kCartHudMapX = 224, kCartHudMapY = 160, kCartHudMapW = 64, kCartHudMapH = 32,
    kCartHudBarX = 16, kCartHudBarY = 120, kCartHudBarW = 8, kCartHudBarH = 80,
};
// The split-screen HUD of the multiplayer games (2-4 players, every game
// kind): each player's view holds its own place, cars left, speed, score,
// best lap, bomb fuse and health bar at the same place within the view;
// with two players also the racer timer, the lap rows and the damage
// diagram (the game keeps those for players 0 and 1 only). The race time
// and the team scores stand once, in the first view.
enum : s32 {
    kCartHudViewTexts = 70222,  // + 2 (players - 2): the texts of that many views
    kCartHudViewElems = 70223,  // + 2 (players - 2): their pictures
    // Player p's (1-3) texts: kCartHudViewText + 10 (p - 1) + the item.
    kCartHudViewText = 610,
    kCartHudViewSpeed = 0, kCartHudViewPlace = 1, kCartHudViewCarsLeft = 2, kCartHudViewScore = 3,
    kCartHudViewBestLap = 4, kCartHudViewBomb = 5, kCartHudViewLap = 6,  // + row 0-2 (player 1)
    kCartHudViewLapLabel = 640,  // + row 0-2: player 1's lap numbers
    // Within a view: the top line, the second line, the bar (its frame two
    // pixels round it).
    kCartHudViewTopY = 8, kCartHudViewSecondY = 24, kCartHudViewBarX = 4, kCartHudViewBarY = 36,
};
// View p's rectangle on the 320 x 240 screen for that many players: one
// above the other for two, the quarters for three and four.
struct CartHudView {
    s32 x, y, w, h;
};
CartHudView Cart_HudView(s32 players, s32 p);
// The health bar's colours (RGBA): its frame, the warning frame shown in its
// place when the car's health runs low, and the bar, which empties from the top.
constexpr u32 kCartHudFrameColour = 0x202020FFu, kCartHudWarnColour = 0xC00000FFu, kCartHudBarColour = 0x00E000FFu;
// The HUD font's colour: no other picture of the race shows it.
constexpr u32 kCartHudTextColour = 0xFFE0A0FFu;
// The damage diagram's zone overlays (elements 300 on): solid squares of
// this size and colour. The team game's carrier markers (elements 308 for
// team 0's flag, 309 for team 1's) are that picture: with one or two
// players the overlays' own elements, with three or four elements of their
// own in each layout.
enum : s32 { kCartHudOverlaySize = 8, kCartHudCarrierMarker0 = 308, kCartHudCarrierMarker1 = 309 };
constexpr u32 kCartHudOverlayColour = 0xFF8000FFu;
// The marker colours (RGBA): the four humans, then the eleven computer markers.
u32 Cart_HudMarkerColour(s32 k);
// The teammates' marker of a two-player team game: a colour of its own.
constexpr u32 kCartHudTeamMarkerColour = 0xC0FF40FFu;
// The map picture's colour at column x (a ramp, so a mirrored map shows).
u32 Cart_HudMapColour(s32 x);

// The data-segment values of the race HUD (the race layout ids, not those
// of the start-up and menus scenes). 0, or -1 when something does not fit.
int Cart_PutHud(Cart* cart);
// The HUD texts' pairs of the UI text table (the front end writes the table).
std::vector<CartUiTextPair> Cart_HudTextPairs(void);
// The HUD's UI resources, for the caller to lay out with its others.
std::vector<CartUiResource> Cart_HudResources(void);
