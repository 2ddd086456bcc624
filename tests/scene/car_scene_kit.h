// Fixtures of the car drawing and debris tests: a race scene with its race
// record, the shared pool, and cars whose body, wheel and debris models are
// tiny lists of their own in the heap, so a drawn list reads as the models
// it calls.
#pragma once
#include <string>
#include <vector>

#include "game/core/model.h"
#include "game/core/model_res.h"
#include "tests/scene/scene_kit.h"

struct Car;
struct Race;

class CarScene : public SceneCameras {
protected:
    void SetUp() override;
    // A car with its three models, body texture table (pairs 0-3: images
    // 0x80001000 + 0x100 k) and part table (part p: its texture command,
    // damaged pair 1, second damaged pair 2), light lists and a colour
    // command, in the race's car table.
    Car* NewCar(s32 id, bool human = false);
    // The drawn commands as names: body, wheels (the texture set-up),
    // wheel, debris, brake, running, head, vp-2 / vp0 (the decal viewport
    // stand-in), noop (a reserved slot).
    std::string Tokens(const Gfx* from, const Gfx* to) const;
    Gfx* List() const { return list; }

    Race* race = nullptr;
    Gfx* list = nullptr;
    Model* wheelModel = nullptr;
    u32 bodyList = 0, wheelList = 0, debrisList = 0;
    ModelTexPair* wheelPairs = nullptr;
};

// n words from game memory as the console reads them.
std::vector<u32> CarWords(const void* at, u32 n);
// Element [row][col] of a pool matrix (s15.16) at addr.
f32 CarMtxElement(u32 addr, s32 row, s32 col);
