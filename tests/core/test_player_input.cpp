// The screen input controller over a planted mode table whose handlers
// record their calls, and the car and button readers over latched
// controllers written directly.
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "game/core/game.h"
#include "game/core/pads.h"
#include "game/core/player_input.h"
#include "game/race/slots.h"
#include "game/race/player_slot.h"
#include "game/vehicle/car.h"
#include "tests/core/core_kit.h"
#include "tests/game/audio/world_kit.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/game_thread.h"

namespace {
// Where the tests build their mode table; SetUp points gModeHandlers at it.
constexpr u32 kTable = 0x80330000u;
// The one mode whose row is planted, 36 * 5 = 180 bytes into the table.
constexpr s16 kMode = 5;

// The trace of handler calls in order. An entry is the handler's name, a colon, the pad index and
// a closing space; the enter handler has no player and logs its name alone.
std::string sCalls;
u8 sAccept = 1;   // what the button handlers return
u8 sUpdate = 0;   // what the update handler returns
// A cursor for the update handler to set, which makes a later copy to other players visible; -1
// leaves the cursor alone.
s32 sCursorOnUpdate = -1;

// Goes back from the input to its owning slot, so the trace also proves that the handler got the
// right player.
std::string Who(PlayerInput* in) { return std::to_string(Port_Rd8(&in->owner->padIndex)); }
// The common body of the seven button handlers. One variable decides the answer of them all.
u8 Note(const char* what, PlayerInput* in) {
    sCalls += std::string(what) + ":" + Who(in) + " ";
    return sAccept;
}
u8 HUp(PlayerInput* in) { return Note("up", in); }
u8 HDown(PlayerInput* in) { return Note("down", in); }
u8 HLeft(PlayerInput* in) { return Note("left", in); }
u8 HRight(PlayerInput* in) { return Note("right", in); }
u8 HB(PlayerInput* in) { return Note("b", in); }
u8 HA(PlayerInput* in) { return Note("a", in); }
u8 HStart(PlayerInput* in) { return Note("start", in); }
// Answers with sUpdate instead of sAccept, so a test can let the update and the button handler
// disagree.
u8 HUpdate(PlayerInput* in) {
    sCalls += "update:" + Who(in) + " ";
    if (sCursorOnUpdate >= 0) in->cursor = sCursorOnUpdate;
    return sUpdate;
}
void HEnter() { sCalls += "enter "; }

// A row is nine code addresses of four bytes, 36 in all, in the order up, down, left, right, B, A,
// start, update, enter. Zero means that the mode lacks that handler.
void PlantRow(u32 slots[9]) {
    for (u32 s = 0; s < 9; s++) PlantBE32(kTable + 36 * kMode + 4 * s, slots[s]);
}
// The full row, filled in by SetUp, from which tests copy before blanking a slot.
u32 kAll[9];

// Fixture for the input controller. It plants one mode whose handlers write to sCalls, makes that
// mode both current and next so that no change is pending, and sets up four player slots. Pad
// writes the latched controllers directly, and Update runs Rules_UpdatePlayer for one slot, which
// picks handlers from the row.
class ScreenInput : public GameMemory {
protected:
    void SetUp() override {
        GameMemory::SetUp();
        u32 all[9] = {HostCode(HUp), HostCode(HDown), HostCode(HLeft), HostCode(HRight), HostCode(HB),
                      HostCode(HA), HostCode(HStart), HostCode(HUpdate), HostCode(HEnter)};
        for (u32 i = 0; i < 9; i++) kAll[i] = all[i];
        PlantRow(kAll);
        PlantBE32(GameAddr::gModeHandlers, kTable);
        // Six recognisable numbers, which return in the expected sound requests as
        // @1.5,2,-3/0.25,0,4.
        PlantBEFloat(GameAddr::kMenuSoundPos, 1.5f);
        PlantBEFloat(GameAddr::kMenuSoundPos + 4, 2.0f);
        PlantBEFloat(GameAddr::kMenuSoundPos + 8, -3.0f);
        PlantBEFloat(GameAddr::kMenuSoundVel, 0.25f);
        PlantBEFloat(GameAddr::kMenuSoundVel + 4, 0.0f);
        PlantBEFloat(GameAddr::kMenuSoundVel + 8, 4.0f);
        // Four players, so that the slots with pad index 0 to 3 are all served unless a test
        // lowers the count.
        PlantBE32(GameAddr::gRaceSetupPlayers, 4);
        Wr32(GameAddr::gGame, GameAddr::sGameRecord);
        Port_Wr16(&sGameRecord.mode, u16(kMode));
        Port_Wr16(&gNextMode, u16(kMode));
        Port_Wr8(&sGameRecord.modeEnter, 0);
        RunOnGameStack([] {
            for (s32 i = 0; i < 4; i++) PlayerSlot_Init(&gPlayerSlots[i], u8(i));
        });
        // Comes after the slots are set up, so that calls traced during that do not count towards
        // a test.
        CallTrace_Clear();
        worldkit::PlantWorld();
        sCalls.clear();
        sAccept = 1;
        sUpdate = 0;
        sCursorOnUpdate = -1;
    }
    // Held and pressed are given separately, because a button may be held without being new and
    // the handlers tell the two apart.
    static void Pad(s32 ch, u32 held, u32 pressed, s16 x = 0, s16 y = 0) {
        Port_Wr32(&gControllersLatched[ch].buttons, held);
        Port_Wr32(&gControllersLatched[ch].pressed, pressed);
        Port_Wr16(&gControllersLatched[ch].stickX, u16(x));
        Port_Wr16(&gControllersLatched[ch].stickY, u16(y));
    }
    static PlayerInput* In(s32 i) { return &gPlayerSlots[i].input; }
    static void Update(s32 i) {
        RunOnGameStack([i] { Rules_UpdatePlayer(In(i)); });
    }
    static void SetTotal(u64 ns) { Port_Wr64(&gGameRoot.gameTime.total, ns); }
};

TEST_F(ScreenInput, DuringAPendingModeOrSceneChangeNoHandlerRuns) {
    Pad(0, kBtnA, kBtnA);
    Port_Wr8(&sGameRecord.modeEnter, 1);
    // A next mode that differs from the current one is what makes a change pending.
    Port_Wr16(&gNextMode, u16(kMode + 1));
    Update(0);
    EXPECT_EQ(sCalls, "");
    Port_Wr16(&gNextMode, u16(kMode));
    Port_Wr8(&gSceneRestart, 1);
    Update(0);
    EXPECT_EQ(sCalls, "");
    EXPECT_EQ(Port_Rd8(&sGameRecord.modeEnter), 1) << "the enter flag waits for the new mode";
    Port_Wr8(&gSceneRestart, 0);
    Update(0);
    // Once nothing is pending, the delayed enter comes first, then the update, then the button.
    EXPECT_EQ(sCalls, "enter update:0 a:0 ");
}

TEST_F(ScreenInput, APlayerWhosePadIndexIsAtOrAboveThePlayerCountIsNeverDispatched) {
    // With two players, pad indexes 0 and 1 are served while 2 and 3 are not, though all four hold
    // A.
    PlantBE32(GameAddr::gRaceSetupPlayers, 2);
    for (s32 i = 0; i < 4; i++) Pad(i, kBtnA, kBtnA);
    for (s32 i = 0; i < 4; i++) Update(i);
    EXPECT_EQ(sCalls, "update:0 a:0 update:1 a:1 ");
    // A slot without a controller (0xFF) is above any player count.
    PlantBE32(GameAddr::gRaceSetupPlayers, 4);
    Port_Wr8(&gPlayerSlots[0].padIndex, 0xFF);
    Port_Wr8(&sGameRecord.modeEnter, 1);
    sCalls.clear();
    Update(0);
    EXPECT_EQ(sCalls, "");
    // A player who is not served must not use up the enter flag either.
    EXPECT_EQ(Port_Rd8(&sGameRecord.modeEnter), 1);
}

// One input state. In want, the part before the bar is the button handler's trace and the part
// after it the sound request.
struct Choice {
    u32 held, pressed;
    s16 x, y;
    const char* want;
};

TEST_F(ScreenInput, OneButtonHandlerRunsInTheOrderBAUpDownLeftRightStartWithItsMenuSound) {
    // Two buttons at once show who wins: B over A, A over start, up over down. In the fifth row
    // the D-pad says left and the stick right, and left is tested first. Directions act while
    // held, whereas A, B and start need a new press, so the last row stays silent.
    const Choice cases[] = {
        {kBtnA | kBtnB, kBtnA | kBtnB, 0, 0, "b:0 |36/0@1.5,2,-3/0.25,0,4"},
        {kBtnA | kBtnStart, kBtnA | kBtnStart, 0, 0, "a:0 |38/0@1.5,2,-3/0.25,0,4"},
        {kBtnDUp | kBtnDDown, 0, 0, 0, "up:0 |37/0@1.5,2,-3/0.25,0,4"},
        {0, 0, 0, -63, "down:0 |37/0@1.5,2,-3/0.25,0,4"},
        {kBtnDLeft, 0, 63, 0, "left:0 |37/0@1.5,2,-3/0.25,0,4"},
        {0, 0, 63, 0, "right:0 |37/0@1.5,2,-3/0.25,0,4"},
        {kBtnStart, kBtnStart, 0, 0, "start:0 |35/0@1.5,2,-3/0.25,0,4"},
        {kBtnA, 0, 0, 0, "|"},  // held but not newly pressed
    };
    for (const Choice& c : cases) {
        Pad(0, c.held, c.pressed, c.x, c.y);
        sCalls.clear();
        // Starts the request log afresh, so that a sound from the previous case is not counted.
        worldkit::PlantWorld();
        Update(0);
        // sizeof counts the closing zero, so it equals the length of the update entry including
        // its space and cuts off exactly that.
        EXPECT_EQ(sCalls.substr(sizeof "update:0"), std::string(c.want).substr(0, std::string(c.want).find('|')))
            << c.want;
        EXPECT_EQ(worldkit::Requests(), std::string(c.want).substr(std::string(c.want).find('|') + 1)) << c.want;
    }
}

TEST_F(ScreenInput, AnAbsentHandlerTakesTheFlagButPlaysNothing) {
    u32 row[9];
    for (u32 i = 0; i < 9; i++) row[i] = kAll[i];
    // Slot 4 of the row is B.
    row[4] = 0;  // no B handler
    PlantRow(row);
    Pad(0, kBtnA | kBtnB, kBtnA | kBtnB);
    Update(0);
    EXPECT_EQ(sCalls, "update:0 ") << "B was chosen; A does not run in its place";
    EXPECT_EQ(worldkit::Requests(), std::string(""));
}

TEST_F(ScreenInput, AHandlerReturningZeroSuppressesSoundAndSyncEvenWhenUpdateAskedForIt) {
    // The update handler asks for a sync and moves the cursor to 9, but the button handler that
    // runs after it answers 0, and that answer decides.
    sAccept = 0;
    sUpdate = 1;
    sCursorOnUpdate = 9;
    Pad(0, kBtnA, kBtnA);
    Update(0);
    EXPECT_EQ(sCalls, "update:0 a:0 ");
    EXPECT_EQ(worldkit::Requests(), std::string(""));
    EXPECT_EQ(Port_Rd32(&In(1)->cursor), 0u) << "no sync";
    // Without a button the update's wish alone syncs.
    Pad(0, 0, 0);
    Update(0);
    // With no button handler to overrule it, the update's 1 stands and player 1 receives the
    // cursor.
    EXPECT_EQ(Port_Rd32(&In(1)->cursor), 9u);
}

// The gate blocks the buttons while it lies ahead of the game's total time. It is open on
// equality, as the 1000 against 1000 row shows.
TEST_F(ScreenInput, WithTheGateInTheFutureOnlyEnterAndUpdateRun) {
    struct Gate {
        u64 total, gate;
        const char* want;
    } cases[] = {
        {999, 1000, "enter update:0 "},
        {1000, 1000, "update:0 a:0 "},
        {1001, 1000, "update:0 a:0 "},
    };
    // Set once, outside the loop: the first case uses it up although its gate is closed, so the
    // later ones expect no enter.
    Port_Wr8(&sGameRecord.modeEnter, 1);
    for (const Gate& c : cases) {
        SetTotal(c.total);
        Port_Wr64(&In(0)->gate, c.gate);
        Pad(0, kBtnA, kBtnA);
        sCalls.clear();
        Update(0);
        EXPECT_EQ(sCalls, c.want) << c.total;
    }
}

TEST_F(ScreenInput, TimerStartPutsTheGateAheadOfTheMasterClock) {
    SetTotal(5000);
    // The gate becomes the current total plus the delay: 5000 + 250000000 = 250005000.
    RunOnGameStack([] { Timer_Start(In(2), 250000000ull); });
    EXPECT_EQ(u64(Port_Rd32(&In(2)->gate)) << 32 | Port_Rd32(reinterpret_cast<u8*>(&In(2)->gate) + 4),
              250005000ull);
}

TEST_F(ScreenInput, ZHeldOnAnyControllerSilencesEveryPlayersNavigation) {
    Pad(0, kBtnA | kBtnDUp | kBtnStart, kBtnA | kBtnStart | kBtnL, 100, 100);
    // Z sits on another controller than the buttons, so the check cannot be limited to the
    // player's own pad.
    Pad(3, kBtnZ, 0);
    Update(0);
    EXPECT_EQ(sCalls, "update:0 ");
    PlayerInput* in = In(0);
    // Walks the flags as consecutive bytes from start to l, so it depends on those members staying
    // adjacent and in that order.
    for (u8* f = &in->start; f <= &in->l; f++) EXPECT_EQ(Port_Rd8(f), 0) << "flag at +" << (f - &in->start);
}

// A stick position and the four direction flags it must produce.
struct Stick {
    s16 x, y;
    u8 up, down, left, right;
};

TEST_F(ScreenInput, AStickCountsAsADirectionFrom63) {
    // 62 and 63 on either side of both axes: the threshold is symmetric and includes 63.
    const Stick cases[] = {
        {62, 0, 0, 0, 0, 0}, {63, 0, 0, 0, 0, 1}, {-62, 0, 0, 0, 0, 0}, {-63, 0, 0, 0, 1, 0},
        {0, 62, 0, 0, 0, 0}, {0, 63, 1, 0, 0, 0}, {0, -62, 0, 0, 0, 0}, {0, -63, 0, 1, 0, 0},
    };
    for (const Stick& c : cases) {
        Pad(1, 0, 0, c.x, c.y);
        RunOnGameStack([] { PlayerInput_ReadNav(&gPlayerSlots[1]); });
        PlayerInput* in = In(1);
        EXPECT_EQ(Port_Rd8(&in->up), c.up) << c.x << "," << c.y;
        EXPECT_EQ(Port_Rd8(&in->down), c.down) << c.x << "," << c.y;
        EXPECT_EQ(Port_Rd8(&in->left), c.left) << c.x << "," << c.y;
        EXPECT_EQ(Port_Rd8(&in->right), c.right) << c.x << "," << c.y;
    }
}

TEST_F(ScreenInput, APadIndexOutsideTheFourPortsReadsNoButtonsAndACentredStick) {
    // All four ports are busy, so reading any of them by mistake would show up in the flags.
    for (s32 i = 0; i < 4; i++) Pad(i, kBtnDUp, kBtnA, 100, 100);
    Port_Wr8(&gPlayerSlots[2].padIndex, u8(-1));
    RunOnGameStack([] { PlayerInput_ReadNav(&gPlayerSlots[2]); });
    EXPECT_EQ(Port_Rd8(&In(2)->a), 0);
    EXPECT_EQ(Port_Rd8(&In(2)->up), 0);
    EXPECT_EQ(Port_Rd8(&In(2)->right), 0);
}

TEST_F(ScreenInput, TheFirstPlayerUpdatedAfterAModeChangeConsumesTheEnterFlag) {
    Port_Wr8(&sGameRecord.modeEnter, 1);
    // The flag belongs to the mode, not to a player: the first update clears it and the other
    // three see nothing.
    for (s32 i = 0; i < 4; i++) Update(i);
    EXPECT_EQ(sCalls, "enter update:0 update:1 update:2 update:3 ");
    EXPECT_EQ(Port_Rd8(&sGameRecord.modeEnter), 0);
    u32 row[9];
    for (u32 i = 0; i < 9; i++) row[i] = kAll[i];
    row[8] = 0;  // a mode without an enter handler
    PlantRow(row);
    Port_Wr8(&sGameRecord.modeEnter, 1);
    Update(1);
    EXPECT_EQ(Port_Rd8(&sGameRecord.modeEnter), 0) << "cleared also without a handler";
}

TEST_F(ScreenInput, SyncKindTwoCopiesCursorGateAndKindToTheOtherThree) {
    sUpdate = 1;
    sCursorOnUpdate = 4;
    Port_Wr64(&In(2)->gate, 77);
    Update(2);
    // Everyone but player 2, the one that was updated.
    for (s32 i : {0, 1, 3}) {
        EXPECT_EQ(Port_Rd32(&In(i)->cursor), 4u) << i;
        // Offset 4 is the low word of the 64-bit gate, because the high word comes first.
        EXPECT_EQ(Port_Rd32(reinterpret_cast<u8*>(&In(i)->gate) + 4), 77u) << i;
        EXPECT_EQ(Port_Rd32(&In(i)->syncKind), 2u) << i;
    }
}

TEST_F(ScreenInput, SyncKindOneCopiesCursorAndKindToTheTeammateOnly) {
    // Teams are the pairs 0 and 1, 2 and 3.
    const s32 mate[4] = {1, 0, 3, 2};
    sUpdate = 1;
    for (s32 p = 0; p < 4; p++) {
        // Brings all slots back to cursor 0 and kind 2, so copies made for the previous player
        // cannot be mistaken for new ones. It also clears sUpdate, which is why that is set again.
        SetUp();
        sUpdate = 1;
        sCursorOnUpdate = 10 + p;
        // Just the updated player gets kind 1. The teammate must end up with 1 as well, and the
        // other two keep the 2 from their setup.
        Port_Wr32(&In(p)->syncKind, 1);
        Port_Wr64(&In(p)->gate, 0);
        Update(p);
        for (s32 i = 0; i < 4; i++) {
            if (i == p) continue;
            EXPECT_EQ(Port_Rd32(&In(i)->cursor), i == mate[p] ? u32(10 + p) : 0u) << p << " -> " << i;
            EXPECT_EQ(Port_Rd32(&In(i)->syncKind), i == mate[p] ? 1u : 2u) << p << " -> " << i;
        }
    }
}

TEST_F(ScreenInput, ResetRestoresEveryInputAndClearsTheCarSelectConfirmations) {
    for (s32 i = 0; i < 4; i++) {
        // Every field is moved away from its reset value first; note that the sync kind returns to
        // 2, not to 0.
        Port_Wr32(&In(i)->cursor, 3);
        Port_Wr32(&In(i)->syncKind, 0);
        Port_Wr64(&In(i)->gate, 99);
        Port_Wr8(&In(i)->right, 1);
        Port_Wr8(&gCarSelectConfirmed[i], 1);
    }
    Port_Wr32(&gCarSelectConfirmCount, 3);
    RunOnGameStack([] { Players_Reset(); });
    for (s32 i = 0; i < 4; i++) {
        EXPECT_EQ(Port_Rd32(&In(i)->cursor), 0u);
        EXPECT_EQ(Port_Rd32(&In(i)->syncKind), 2u);
        EXPECT_EQ(Port_Rd32(reinterpret_cast<u8*>(&In(i)->gate) + 4), 0u);
        EXPECT_EQ(Port_Rd8(&In(i)->right), 0);
        EXPECT_EQ(Port_Rd8(&gCarSelectConfirmed[i]), 0);
    }
    EXPECT_EQ(Port_Rd32(&gCarSelectConfirmCount), 0u);
}

// ---- car controls and in-race buttons

constexpr u32 kCar = 0x80340000u;
// The input block is separate from the car, which points to it.
constexpr u32 kCarInput = 0x80340100u;

// Adds a car with its input block to the first player slot. ReadWheel goes straight to the stick
// and button conversion, while CarInput_ReadPad adds the once-a-frame latch and the mirror.
class CarReaders : public ScreenInput {
protected:
    void SetUp() override {
        ScreenInput::SetUp();
        // With scale and minimum both 1.0, the reverse angle is compared in plain radians: pi/2 =
        // 1.571 passes and pi/4 = 0.785 does not.
        PlantBEDouble(GameAddr::kReverseAngleScale, 1.0);
        PlantBEFloat(GameAddr::kReverseAngleMin, 1.0f);
        Wr32(kCar + offsetof(Car, input), kCarInput);
        Port_Wr32(&gPlayerSlots[0].car, kCar);
    }
    static CarInput* Input() { return static_cast<CarInput*>(At(kCarInput)); }
    static void ReadWheel() {
        RunOnGameStack([] { Input_ReadWheel(gControllersLatched, 0, Input()); });
    }
};

// A pad state and the steering and pedal flags it must produce.
struct Wheel {
    u32 held;
    s16 x, y;
    s16 steer;
    u8 accelerate, brake, handbrake, reverse;
};

TEST_F(CarReaders, TheWheelHasADeadZoneOfSevenAndFullLockAt61) {
    struct DeadZone {
        s16 x, steer;
    } cases[] = {
        {7, 0}, {8, 1}, {-7, 0}, {-8, -1}, {67, 60}, {68, 61}, {69, 61},
        {-68, -61}, {-69, -61}, {100, 61}, {-100, -61},
    };
    for (const DeadZone& c : cases) {
        Pad(0, 0, 0, c.x, 0);
        ReadWheel();
        EXPECT_EQ(Port_Rds16(&Input()->steer), c.steer) << c.x;
    }
}

TEST_F(CarReaders, BWithTheStickPulledBackFarEnoughSelectsReverseWithThrottle) {
    // Reverse replaces the brake by throttle plus the reverse flag. The pull counts once it leaves
    // the dead zone, so -8 is enough and -7 still brakes. In the sixth row the steering is 50 - 7
    // = 43.
    const Wheel cases[] = {
        {kBtnA, 0, 0, 0, 1, 0, 0, 0},
        {kBtnB | kBtnR, 0, 0, 0, 0, 1, 1, 0},
        {kBtnB, 0, -50, 0, 1, 0, 0, 1},    // straight back: angle -pi/2
        {kBtnB, 0, -8, 0, 1, 0, 0, 1},     // the least pull that counts
        {kBtnB, 0, -7, 0, 0, 1, 0, 0},     // not pulled back: brake
        {kBtnB, 50, -50, 43, 0, 1, 0, 0},  // back and right: -pi/4, under the planted 1.0
        {kBtnA, 0, -50, 0, 1, 0, 0, 0},    // without B no reverse
    };
    for (const Wheel& c : cases) {
        Pad(0, c.held, 0, c.x, c.y);
        ReadWheel();
        CarInput* in = Input();
        std::string at = std::to_string(c.held) + " " + std::to_string(c.x) + "," + std::to_string(c.y);
        EXPECT_EQ(Port_Rds16(&in->steer), c.steer) << at;
        EXPECT_EQ(Port_Rd8(&in->accelerate), c.accelerate) << at;
        EXPECT_EQ(Port_Rd8(&in->brake), c.brake) << at;
        EXPECT_EQ(Port_Rd8(&in->handbrake), c.handbrake) << at;
        EXPECT_EQ(Port_Rd8(&in->reverse), c.reverse) << at;
    }
}

TEST_F(CarReaders, MirrorNegatesOnlyTheSteering) {
    Pad(0, kBtnA | kBtnR, 0, 30, 0);
    for (u8 mirror : {0, 1}) {
        Port_Wr8(&gRaceSetupMirror, mirror);
        // Without this the second pass would be skipped as a repeated read of the same frame, and
        // would still show the unmirrored value.
        Port_Wr8(&Input()->read, 0);
        RunOnGameStack([] { CarInput_ReadPad(Input(), &gPlayerSlots[0]); });
        // 30 less the dead zone of 7 is 23; the mirror flips its sign and leaves the pedals as
        // they are.
        EXPECT_EQ(Port_Rds16(&Input()->steer), mirror ? -23 : 23);
        EXPECT_EQ(Port_Rd8(&Input()->accelerate), 1);
        EXPECT_EQ(Port_Rd8(&Input()->handbrake), 1);
    }
}

TEST_F(CarReaders, ACarReadsItsPadOncePerFrameUntilTheLatchIsCleared) {
    Pad(0, 0, 0, 20, 0);
    RunOnGameStack([] { CarInput_ReadPad(Input(), &gPlayerSlots[0]); });
    Pad(0, 0, 0, -20, 0);
    RunOnGameStack([] { CarInput_ReadPad(Input(), &gPlayerSlots[0]); });
    // 13 is 20 - 7 from the first read; the stick has since moved to -20.
    EXPECT_EQ(Port_Rds16(&Input()->steer), 13) << "the second read of the frame is skipped";
    RunOnGameStack([] {
        Player_ClearCarInputLatch(&gPlayerSlots[0]);
        CarInput_ReadPad(Input(), &gPlayerSlots[0]);
    });
    EXPECT_EQ(Port_Rds16(&Input()->steer), -13);
    Port_Wr32(&gPlayerSlots[0].inputOff, 1);
    Pad(0, 0, 0, 50, 0);
    RunOnGameStack([] {
        // The latch is cleared here too, so it is the input-off flag and not the latch that makes
        // the read do nothing: the steering keeps -13 and the read flag stays 0.
        Player_ClearCarInputLatch(&gPlayerSlots[0]);
        CarInput_ReadPad(Input(), &gPlayerSlots[0]);
    });
    EXPECT_EQ(Port_Rds16(&Input()->steer), -13) << "input off";
    EXPECT_EQ(Port_Rd8(&Input()->read), 0);
}

TEST_F(CarReaders, ViewAndZLatchOnlyInTheRaceModesAndAnyLatchStampsTheTime) {
    struct Latch {
        s16 mode;
        u32 held, pressed;
        const char* want;
        bool stamped;
    } cases[] = {
        {28, kBtnZ, kBtnStart | kBtnCUp, "11100", true},
        {27, kBtnZ, 0, "00100", true},
        {26, kBtnZ, kBtnStart | kBtnCUp, "10000", true},
        {29, kBtnZ, kBtnCUp, "00000", false},
    };
    for (const Latch& c : cases) {
        Port_Wr16(&sGameRecord.mode, u16(c.mode));
        Pad(0, c.held, c.pressed);
        // A value other than 4242, so an untouched time can be told from a fresh stamp.
        Port_Wr64(&gLastButtonTime, 1);
        SetTotal(4242);
        // The cases share one slot, so the 1s of the first row must be gone in the second: a read
        // rewrites the latches instead of adding to them.
        RunOnGameStack([] { Player_ReadButtons(&gPlayerSlots[0]); });
        std::string got;
        for (u8& l : gPlayerSlots[0].latches) got += char('0' + Port_Rd8(&l));
        EXPECT_EQ(got, c.want) << c.mode;
        EXPECT_EQ(Port_Rd32(reinterpret_cast<u8*>(&gLastButtonTime) + 4), c.stamped ? 4242u : 1u) << c.mode;
    }
}
}  // namespace
