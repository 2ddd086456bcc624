// The synthetic cart's results screens: the race results (modes 34, 35),
// the circuit table (36), the retry screen (40) and the podium (41). Their
// mode rows, layout pairs (a full-screen background of the screen's own
// colour, the backgrounds, row icons and player markers the screens add,
// the 33 text rows and 18 column texts), the tables of the visible lines,
// the car names, points by place, the fixed texts and formats, the bonus
// car of each cup and the retry choices. Everything in console byte order.
#pragma once
#include <vector>

#include "tools/mkcart/cart_ui.h"
#include "tools/mkcart/dataseg.h"
#include "tools/mkcart/frontend.h"
#include "types.h"

enum : s32 {
    kCartResultIconBase = 200,  // row icons 200-211 on every results screen
    kCartResultCellBase = 440,  // column text of line l, column c: 440 + 3 l + c (clear of the pause items)
    kCartResultLineY = 60, kCartResultLineStep = 20,
    kCartResultNameX = 40,  // where line l's name (text row l) starts
};
// The pictures a screen adds (each screen's backgrounds but the rows' icons
// and markers): k-th at (kCartResultsPicX + kCartResultsPicStep k,
// kCartResultsPicY), the podium's place labels (104 first, 105 second, 106
// third) at kCartPodiumLabelY, below its text rows.
enum : s32 {
    kCartResultsPicX = 8, kCartResultsPicStep = 40, kCartResultsPicY = 8, kCartPodiumLabelY = 200,
    kCartResultsPicW = 24, kCartResultsPicH = 12,
};
enum : u32 { kCartResultsPicColour = 0x808080FFu };
// The podium is see-through in this window of the screen, where the
// player's car turns over the props of its place (the demo's podium steps).
enum : s32 { kCartPodiumWindowX = 96, kCartPodiumWindowY = 96, kCartPodiumWindowW = 208, kCartPodiumWindowH = 80 };
// Points of places 1-12.
extern const s32 kCartRacePoints[12];
// Colour of each screen's full-screen background.
enum : u32 {
    kCartArenaResultsColour = 0x402000FFu,
    kCartRaceResultsColour = 0x004020FFu,
    kCartCircuitTableColour = 0x200040FFu,
    kCartRetryColour = 0x400020FFu,
    kCartPodiumColour = 0x204040FFu,
    kCartResultIconColour = 0xE0E0E0FFu,
};

void Cart_ResultsModes(CartBootData* boot);
std::vector<CartPlacement> Cart_ResultsData(void);
// The result cells' pairs of the UI text table (the front end writes the table).
std::vector<CartUiTextPair> Cart_ResultsTextPairs(void);
std::vector<CartUiResource> Cart_ResultsResources(const CartFrontEnd& opts);
