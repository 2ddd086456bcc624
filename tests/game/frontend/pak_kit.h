// The front end's saving over real Controller Pak images: the program's pak
// wrappers, host pak layer and input under a temporary base folder (one pak,
// on port 1; the pak screens on), the menus scene with one player and the
// pads started.
#pragma once
#include <gtest/gtest.h>
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/pads.h"
#include "game/frontend/pak_save.h"
#include "game/frontend/save.h"
#include "game/race/race_setup.h"
#include "port/src/config.h"
#include "port/src/input.h"
#include "port/src/pak.h"
#include "port/src/shadow.h"
#include "tests/core/core_kit.h"
#include "tests/kit/game_thread.h"
#include "tests/kit/os_fixture.h"
#include "tests/port/src/temp_folder.h"

class HostPakScene : public OsModel {
protected:
    using Bytes = std::vector<u8>;
    // Where a note read back lands in RAM.
    static constexpr u32 kNoteIn = 0x80302000u;

    static void SetUpTestSuite() {
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    void SetUp() override {
        OsModel::SetUp();
        ASSERT_FALSE(base.path().empty());
        for (const char* v : {"GMOR_TAP", "GMOR_PRESS", "GMOR_FAKEGAS", "GMOR_FAKERSTICK"}) unsetenv(v);
        Port_ConfigReset(base.path().c_str());
        Port_ConfigLoad();
        gPortConfig.raphnet = 0;
        gPortConfig.pakOnAllPorts = 0;
        gPortConfig.pakScreens = 1;
        Port_InputTestReset();
        Port_PakReset();
        remove(PakFile().c_str());  // a set-up run again starts on a new pak
        Port_InputInit();
        PlantBE32(GameAddr::gContStartPending, 1);
        PlantBE32(GameAddr::gPadStartPending, 1);
        PlantCartData();
        FreshHeap();
        FreshScene();
        Port_Wr16(&gGame->kind, u16(kSceneMenus));
        Port_Wr16(&gNextMode, u16(-1));
        Port_Wr16(&gRequestedScene, u16(-1));
        Port_Wr32(&gRaceSetupPlayers, 1);
        RunOnGameStack([] { Pad_InitAll(); });
        Save_AllowOverwrite();
    }
    void TearDown() override {
        Save_AllowOverwrite();
        Port_InputTestReset();
        Port_PakReset();
        OsModel::TearDown();
    }
    // The cart data the saving reads (the save block, the note's identity),
    // planted before the scene starts.
    virtual void PlantCartData() = 0;

    std::string PakFile() const { return base.path() + "Data/Saves/pak1.mpk"; }
    // The note as it stands on the pak.
    static Bytes ReadNote(s32 no) {
        s32 r = -9;
        RunOnGameStack([&] { r = Pak_ReadFile(0, no, 0, kSaveNoteSize, static_cast<u8*>(At(kNoteIn))); });
        EXPECT_EQ(r, 0);
        Bytes b(kSaveNoteSize);
        Port_ReadN64Bytes(b.data(), At(kNoteIn), kSaveNoteSize);
        return b;
    }

    TempFolder base;
};
