// The name typed on the letter wheel reaches the Controller Pak: the name
// entry stores it, the new-records page's confirm goes to the saving screen,
// and the write that screen makes puts it in the note of a real pak image
// (the program's pak wrappers and host pak layer under a temporary folder).
#include <gtest/gtest.h>
#include <SDL.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/frontend/tt_results.h"
#include "game/core/pads.h"
#include "game/frontend/pak_save.h"
#include "game/frontend/pak_screens.h"
#include "game/frontend/records.h"
#include "game/frontend/save.h"
#include "game/race/player_slot.h"
#include "game/race/race_setup.h"
#include "game/vehicle/physics.h"
#include "port/src/config.h"
#include "port/src/input.h"
#include "port/src/pak.h"
#include "port/src/shadow.h"
#include "tests/core/core_kit.h"
#include "tests/game/frontend/pak_kit.h"
#include "tests/kit/game_thread.h"
#include "tests/kit/os_fixture.h"
#include "tests/port/src/temp_folder.h"
#include "tools/mkcart/frontend.h"

namespace {

using Bytes = std::vector<u8>;

class RecordsOnPak : public HostPakScene {
protected:
    void SetUp() override {
        HostPakScene::SetUp();
        for (s32 i = 0; i < 4; i++) {
            Port_Wr8(&gPlayerSlots[i].padIndex, u8(i));
            gPlayerSlots[i].input.owner = &gPlayerSlots[i];
        }
    }
    // The front end's data as the synthetic cart has it: the save block,
    // the note's identity, the letter table and formats.
    void PlantCartData() override {
        for (const CartPlacement& p : Cart_FrontEndData()) PlantBEBytes(p.addr, p.bytes.data(), u32(p.bytes.size()));
    }
    static s32 Open() {
        s32 out = -9;
        RunOnGameStack([&] { Pak_Open(&out); });
        return out;
    }
};

TEST_F(RecordsOnPak, TheNameTypedReachesTheNoteOnThePak) {
    // A note exists: first open (identity), second (no note), created.
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(Open(), kPakNoNote);
    s32 code = -9;
    RunOnGameStack([&] { Pak_SaveGame(&code); });
    ASSERT_EQ(code, 0);
    const s32 no = s32(Port_Rd32(&gSaveFileNo));
    ASSERT_GE(no, 0);

    Port_Wr32(&gRaceSetupGameType, 1);
    Port_Wr32(&gRaceSetupTrack, 4);
    RunOnGameStack([] { Records_ClearNew(); });
    gNewRecords[4].bestScore = 2345;
    gNewRecordsPending = 1;
    gNameEntryPlayer = 0;
    gNameLastIndex = -1;
    for (char& c : gNameBuffer) c = 0;
    PlayerInput* in = &gPlayerSlots[0].input;
    RunOnGameStack([&] {
        for (s32 letter : {0, 1, 2}) {
            in->cursor = letter;
            NameEntry_AddLetter(in);
        }
        NameEntry_Confirm(in);
    });
    EXPECT_EQ(Port_Rds16(&gNextMode), kModeNewRecords);
    in->cursor = 4;  // the page shown: no further track has a record
    RunOnGameStack([&] { NewRecords_Next(in); });
    EXPECT_EQ(Port_Rds16(&gNextMode), kModePakBusy) << "a note exists: the saving screen";
    EXPECT_EQ(Port_Rd8(&gPakSaveRequest), 1);
    // What the saving screen does once it has shown itself.
    EXPECT_EQ(Open(), 0);
    code = -9;
    RunOnGameStack([&] { Pak_WriteSave(&code); });
    ASSERT_EQ(code, 0);
    Bytes note = ReadNote(no);
    const u32 at = 0x18 + 56 * 4;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&note[at]), 4), std::string("ABC\0", 4));
    EXPECT_EQ(u32(note[at + 32]) << 24 | u32(note[at + 33]) << 16 | u32(note[at + 34]) << 8 | note[at + 35], 2345u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&note[at + 9]), 4), "LAPS") << "the other holders stay";
}

}  // namespace
