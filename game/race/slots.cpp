/*
 * Maps a race slot to its result words and chooses what steers each car in a frame. Each result
 * array is split between game memory and a host array, and the lookups hide the split behind one
 * slot number. The driver step reads the pad for a car whose computer field is 0 and runs the
 * computer driver when it is 1, except in attract mode, where the computer driver is used for
 * both.
 */
#include "game/race/slots.h"

#include "game/core/game.h"
#include "game/core/player_input.h"
#include "game/race/ai_think.h"
#include "game/vehicle/car.h"
#include "port/game/hooks.h"
#include "src/main/boot.h"

namespace {
// The host half of an array whose game half holds `gameSlots` slots.
template <typename T, typename G, typename H>
T* pick(s32 slot, G* game, H* host, s32 gameSlots) {
    // The range check comes first because the host index is just the slot less the game half.
    // Round scores have 8 game slots, so slot 7 is the last game row and slot 9 is host row 1.
    if (slot < 0 || slot >= kSlotCount) return nullptr;
    if (slot < gameSlots) return &game[slot][0];
    return &host[slot - gameSlots][0];
}
s32* pick1(s32 slot, s32* game, s32* host) {
    if (slot < 0 || slot >= kSlotCount) return nullptr;
    return slot < kConsoleFieldSlots ? &game[slot] : &host[slot - kConsoleFieldSlots];
}
}  // namespace

s32* Slot_ScoreTotal(s32 slot) { return pick1(slot, gSlotScoreTotal, gFieldD_80095D04); }
s32* Slot_Total2(s32 slot) { return pick1(slot, gSlotTotal2, gFieldD_80095D34); }
s32* Slot_Total3(s32 slot) { return pick1(slot, gSlotTotal3, gFieldD_80095D64); }
s32* Slot_RoundScore(s32 slot) { return pick<s32>(slot, gSlotRoundScore, gFieldD_80095D94, kSlotRoundGame); }
u64* Slot_Times(s32 slot) { return pick<u64>(slot, gSlotTimes, gFieldD_80095E28, kSlotTimesGame); }
s32* Slot_CupTotal(s32 slot) { return pick1(slot, gSlotCupTotal, gFieldD_80095CD4); }
s32* Slot_RacePoints(s32 slot) { return pick1(slot, gSlotRacePoints, gFieldD_80126188); }
s32* Slot_WreckPlace(s32 slot) {
    if (slot < 0 || slot >= kSlotCount) return nullptr;
    return Port_Field0WreckPlace(slot);
}

s32 PlayerSlot_PadOf(const Car* car) {
    const PlayerSlot* slot = car->slot;
    if (!slot || slot->padIndex >= 4) return -1;
    return slot->padIndex;
}

void PlayerSlot_Init(PlayerSlot* slot, u8 pad) {
    slot->header.type = kObjTypePlayerSlot;
    slot->header.id = s16(Obj_NextId());
    slot->header.self = slot;
    slot->camera = nullptr;
    slot->padIndex = pad;
    slot->inputOff = 0;
    for (u8& l : slot->latches) l = 0;
    // Clears any earlier link, so a car has to be attached after this call.
    slot->car = nullptr;
    PlayerInput_Init(slot);
}

namespace {
// The computer driver steps only a car that has one.
void driveByComputer(Car* car) {
    if (car->driver) Ai_UpdateDriver(car);
}
}  // namespace

void Car_UpdateDriver(Car* car) {
    s16 mode = gGame->mode;
    // Tested before the computer field, so attract mode also drives cars marked as a player's.
    if (mode == kModeAttract) {
        driveByComputer(car);
        return;
    }
    if (car->computer == 0) {
        // Once the race is in finish mode, a player's car no longer takes new pad input.
        if (mode == kModeFinish) return;
        PlayerSlot* slot = car->slot;
        CarInput* input = car->input;
        // A human car without a player slot has no pad to read.
        if (!slot || !input) return;
        Player_ClearCarInputLatch(slot);
        CarInput_ReadPad(input, slot);
        return;
    }
    // A finished player's car, switched to 1 by Race_OnLapCompleted, therefore drives on in finish
    // mode. In other modes, such as the race intro, computer cars are not stepped.
    if (car->computer == 1 && (mode == kModeRace || mode == kModeFinish)) driveByComputer(car);
}

void Driver_ApplyInput(Car* car) {
    PlayerSlot* slot = car->slot;
    CarInput* input = car->input;
    if (slot && input) CarInput_ReadPad(input, slot);
}

void Driver_UpdateInput(PlayerSlot* slot) { Player_ReadButtons(slot); }
