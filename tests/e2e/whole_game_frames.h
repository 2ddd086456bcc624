// Whole-game runs shot at frames of the test's choosing: a quick effect (a
// flash of a few frames) is only caught by shots closer together than it
// lasts, and only in the stretch where it comes.
#pragma once
#include <string>
#include <vector>

#include "tests/e2e/whole_game_kit.h"

// The frames from `from` to `to` (both included when on the step), `step`
// apart.
std::vector<int> FramesFrom(int from, int to, int step);

// Plays as PlayProgram does, shooting at `frames` (ascending, each before
// `last`) in place of every kStep frames: run->shots[i] is the shot of
// frames[i], and the shots stop at the first one missing.
void PlayProgramAt(Played* run, const char* program, const std::vector<std::string>& extraEnv,
                   const std::string& ini, const std::string& press, int last, const std::vector<int>& frames);

// The pixels of [x0, x1) x [y0, y1) of the 320 x 240 screen that `seen`
// accepts.
template <typename F>
int CountWhere(const Bmp& b, int x0, int x1, int y0, int y1, F seen) {
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) n += seen(ScreenPx(b, x, y)) ? 1 : 0;
    return n;
}
// The pixels of that box in colour rgba (Is).
int CountOf(const Bmp& b, u32 rgba, int x0, int x1, int y0, int y1);
