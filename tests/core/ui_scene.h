// A test scene for the UI: the enter handler of every mode in the test build of
// the program loads the UI files the scene's cart carries (a texture list,
// fonts, texts, sprites and backgrounds), and the cart writer that makes
// that cart with the mkcart library. The picture it shows, on the 320 x 240
// screen:
// - a red 16 x 16 sprite centred on (80, 60) by anchor 0.5;
// - a green 32 x 32 background at (200, 40), drawn by the microcode's copy;
// - a blue 16 x 16 background at (200, 150) scaled by 2, drawn as tiles;
// - glyph A (white) at (40, 160) and glyph B (yellow) a line lower, 8 x 8
//   each (one character per line);
// black everywhere else.
#pragma once
#include "types.h"

struct Cart;

enum : s32 {
    kUiSceneTexList = 11,  // 1011: the sprite's and the backgrounds' textures
    kUiSceneFonts = 12,    // 1008
    kUiSceneTexts = 13,    // 1009
    kUiSceneElems = 14,    // 1010
};

// Mode 0's enter handler: loads the four files in that order.
void UiScene_Enter(void* arg);
// Writes everything the scene needs into a cart that boots. 0, or -1.
int UiScene_PutCart(Cart* cart);
