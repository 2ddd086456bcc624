// The end-to-end scenes that both rendering backends draw through gfx_run:
// each builds its display list (at E2eSceneList) and data in game memory;
// the points are places in the 320 x 240 picture (top row 0) checked by hand.
#pragma once
#include <vector>

#include "tests/port/fast3d/kit/gl_kit.h"
#include "types.h"

struct ScenePoint {
    int x, y;
    Px want;
    const char* what;
};

// The N64 address of the scenes' display list.
u32 E2eSceneList(void);

// Left half a red quad; right half blue at the bottom shading to white at
// the top. The points include the frame-rate counter's "0" top left.
void BuildShadedScene(void);
std::vector<ScenePoint> ShadedScenePoints(void);

// Red left of x = 160.75, black right of it: the edge runs through column
// 160 (the N64-style anti-aliasing fixture).
void BuildAaEdgeScene(void);

// A CI4 textured quad, a fill rectangle and a flipped S2DEX sprite over a
// fill-mode background.
void BuildTexturedScene(void);
std::vector<ScenePoint> TexturedScenePoints(void);
// The picture's expected colour in texel (s, t) of the quad (at 0.5 its
// centre), and of the sprite at a pixel.
ScenePoint TexturedQuadPoint(u32 s, u32 t, float at);
Px TexturedSpriteAt(int x, int y);
