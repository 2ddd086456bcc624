// Fixtures of the race tests: a race scene with its race record in the game
// heap, cars placed by writing their body state, human players on pads,
// and a path of segments written into the race as the loaders leave it.
#pragma once
#include <functional>
#include <vector>

#include "game/race/race.h"
#include "tests/kit/game_memory.h"

struct Car;
struct CameraObject;

// Runs game code on a game stack.
void OnGame(const std::function<void()>& fn);

struct Seg {
    f32 ax, az, bx, bz;
};

// GameHeap with the scene record named by gGame (a race scene in screen
// mode 28), a fresh race record, the doubled-field tables cleared, the
// call trace cleared and the progress constants of the cart planted.
class RaceScene : public GameHeap {
protected:
    void SetUp() override;
    Race* race = nullptr;

    // A zeroed car of this id in the next race slot (a computer car unless
    // a pad is given, whose player slot then names it and gets a camera).
    Car* addCar(s32 id, s32 pad = -1);
    // Writes the car's current position (y 0).
    static void place(Car* car, f32 x, f32 z);
    // The race slot's last position (y 0).
    static void lastPos(s32 slot, f32 x, f32 z);
    // Segments with their edge points at height 0, the main loop of `loop`
    // segments (all of them when 0).
    void setPath(const std::vector<Seg>& segs, s32 loop = 0);
    // A straight road along +x: segment i is the line across it at x = 10 i
    // from z = +8 to z = -8, so that driving toward +x is forward.
    void straightPath(s32 n);
    // The race clock's total.
    static void setNow(u64 ns);
    static CameraObject* camera(s32 pad);
};

// What RaceScene's set-up does over memory already reset; the new race.
Race* RaceSceneReset(void);
// RaceScene::addCar for any race.
Car* RaceAddCar(Race* race, s32 id, s32 pad = -1);

// Heap bytes free.
u32 HeapFree(void);
