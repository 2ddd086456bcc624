// ResultsScreens: the front end's screens with a planted race record for
// the results screens: the field's size and car ids, per-slot totals, race
// points and cup totals, the human players' car types and the set-up words,
// and readers of the results table, the screen rows and the visible cells.
// No race runs: the screens come after the race scene.
#pragma once
#include <cstdio>
#include <string>

#include "game/core/gfxtask.h"
#include "game/frontend/results.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/race_setup.h"
#include "game/race/slots.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/physics.h"
#include "port/game/hooks.h"
#include "tests/game/frontend/frontend_kit.h"

class ResultsScreens : public FrontEndScreens {
protected:
    void SetUp() override {
        FrontEndScreens::SetUp();
        Setup(0, 0, 0, 4, 1);
        Field(12);
    }
    static void W(void* p, s32 v) { Port_Wr32(p, u32(v)); }
    static s32 R(const void* p) { return s32(Port_Rd32(p)); }
    template <typename F>
    static s32* At(F f, s32 slot) {
        s32* p = nullptr;
        RunOnGameStack([&] { p = f(slot); });
        return p;
    }
    static s32* Slot_ScoreTotal(s32 k) { return At(::Slot_ScoreTotal, k); }
    static s32* Slot_Total2(s32 k) { return At(::Slot_Total2, k); }
    static s32* Slot_Total3(s32 k) { return At(::Slot_Total3, k); }
    static s32* Slot_RacePoints(s32 k) { return At(::Slot_RacePoints, k); }
    static s32* Slot_CupTotal(s32 k) { return At(::Slot_CupTotal, k); }
    static void Setup(s32 type, s32 sub, s32 cup, s32 track, s32 players) {
        W(&gRaceSetupGameType, type);
        W(&gRaceSetupSubType, sub);
        W(&gRaceSetupCup, cup);
        W(&gRaceSetupTrack, track);
        W(&gRaceSetupPlayers, players);
    }
    // `cars` raced on tracks whose grids hold `fieldSize`; every slot unset
    // (totals -1), no points, car id = slot.
    static void Field(s32 cars, s32 fieldSize = 12) {
        W(&gRaceCarCount, cars);
        for (s32 t = 0; t < 12; t++) PlantBE32(GameAddr::kFieldSizePerTrack + 4 * t, u32(fieldSize));
        for (s32 k = 0; k < 24; k++) {
            W(Slot_ScoreTotal(k), -1);
            W(Slot_Total2(k), 0);
            W(Slot_Total3(k), 0);
            W(Slot_RacePoints(k), 0);
            W(Slot_CupTotal(k), 0);
            gFieldCarIds[k] = k;
        }
    }
    // Score total and total 3 (the race results' sum) of a slot.
    static void Score(s32 k, s32 total, s32 total3) {
        W(Slot_ScoreTotal(k), total);
        W(Slot_Total3(k), total3);
    }
    static void CarId(s32 k, s32 id) { gFieldCarIds[k] = id; }
    // Player p drives the car of race slot `slot`.
    static void Human(s32 p, s32 slot) { W(&gRaceSetupCars[p], gFieldCarIds[slot]); }
    // The synthetic cart's name of car id k.
    static std::string Name(s32 k) {
        char s[32];
        snprintf(s, sizeof s, "CAR%02d MK%c", k, 'A' + k % 12);
        return s;
    }
    static void PlantName(s32 car, const char* a, const char* b) {
        u8 bytes[kCarNameBytes] = {};
        for (s32 i = 0; i < kCarNamePart && a[i]; i++) bytes[i] = u8(a[i]);
        for (s32 i = 0; i < kCarNamePart && b[i]; i++) bytes[kCarNamePart + i] = u8(b[i]);
        PlantBEBytes(GameAddr::gCarNames + kCarNameBytes * car, bytes, kCarNameBytes);
    }
    static std::string Text(const char* p, s32 n) {
        std::string s;
        for (s32 i = 0; i < n; i++) {
            char c = char(Port_Rd8(p + i));
            if (!c) break;
            s += c;
        }
        return s;
    }
    static std::string RowName(s32 r) { return Text(gResultRows[r].name, 20); }
    static std::string RowCol(s32 r, s32 c) { return Text(gResultRows[r].col[c], 10); }
    static s32 RowPlayer(s32 r) { return Port_Rd8(&gResultRows[r].player); }
    static std::string Row(s32 l) { return Text(gSaveSlotText[l], kSaveSlotRowBytes); }
    static std::string Cell(s32 l, s32 c) { return Text(gResultCells[l] + kResultCellBytes * c, kResultCellBytes); }
    Vec3f BgPos(s32 id) const {
        Vec3f p{};
        RunOnGameStack([&] { p = Ui_GetElementPos(ui(), kUiKindBg, id); });
        return p;
    }
};
