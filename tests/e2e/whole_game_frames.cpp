/*
 * Runs a program with shots at the caller's frames, gathers its log, sound and shots into one
 * record, and counts a colour's pixels in a shot.
 */
#include "tests/e2e/whole_game_frames.h"

std::vector<int> FramesFrom(int from, int to, int step) {
    std::vector<int> out;
    // From 10 to 20 by 4 gives 10, 14, 18; `step` must be positive or the loop cannot end
    // normally.
    for (int f = from; f <= to; f += step) out.push_back(f);
    return out;
}

void PlayProgramAt(Played* run, const char* program, const std::vector<std::string>& extraEnv,
                   const std::string& ini, const std::string& press, int last, const std::vector<int>& frames) {
    if (!PlaceProgram(run->dir, program)) return;
    WriteFile(run->dir / "gmor.ini", ReadFile(run->dir / "gmor.ini") + ini);
    std::string shots;
    for (int f : frames) shots += (shots.empty() ? "" : ",") + std::to_string(f);
    std::vector<std::string> env = {"GMOR_ROM=" GMOR_DEMO_CART, "GMOR_PRESS=" + press, "GMOR_SHOT=" + shots,
                                    "GMOR_WAVOUT=" + (run->dir / "out.wav"),
                                    "GMOR_EXIT_AFTER=" + std::to_string(last)};
    AddDisplayAuthority(&env);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    run->rc = RunPlacedProgram(run->dir, env);
    run->log = ReadFile(run->dir / "Data/Logs/gmor.log");
    run->wav = BothChannels(ReadFile(run->dir / "out.wav"), &run->rate);
    for (int f : frames) {
        Bmp b;
        // Skipping a missing shot instead would shift later ones onto the wrong frame's index.
        if (!LoadBmp(run->dir / ("shot_" + std::to_string(f) + ".bmp"), &b)) break;
        run->shots.push_back(b);
    }
}

int CountOf(const Bmp& b, u32 rgba, int x0, int x1, int y0, int y1) {
    // Converted once, to 5-bit channels as the screen shows them: 0xC0 becomes 24, then 198.
    const Px want = Shown(rgba);
    return CountWhere(b, x0, x1, y0, y1, [&](const Px& p) { return Near(p, want, 10); });
}
