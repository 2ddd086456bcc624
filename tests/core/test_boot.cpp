#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "game/core/debug.h"
#include "game/core/gfxtask.h"
#include "game/race/player_slot.h"
#include "port/src/os_hw.h"
#include "port/src/rcp.h"
#include "src/main/boot.h"
#include "tests/core/core_kit.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/game_thread.h"
#include "tests/kit/os_fixture.h"
#include "tools/mkcart/dataseg.h"
#include "port/src/ram.h"

namespace {
constexpr u32 kOverlay = 0x80134280u;  // first function of the second block

class BootTest : public GameMemory {};
}  // namespace

TEST_F(BootTest, VideoStandardFollowsTheTvType) {
    struct Case { s32 tv, mode; } cases[] = {{0, 1}, {1, 0}, {2, 2}, {3, 0}, {-1, 0}};
    for (const Case& c : cases) {
        s32 got = -5;
        RunOnGameStack([&] { got = Boot_VideoModeFor(c.tv); });
        EXPECT_EQ(got, c.mode) << "tv type " << c.tv;
    }
    RunOnGameStack([] { Boot_WriteConfig(); });  // the host's osTvType is 1: NTSC
    EXPECT_EQ(Rd32(GameAddr::gInitConfig), 0x80137170u);
    EXPECT_EQ(Rd32(GameAddr::gInitConfig + 4), 1500u);
    EXPECT_EQ(Rd32(GameAddr::gInitConfig + 8), 0u);
}

TEST_F(BootTest, ObjectIdsCountOnFromTheCartsValue) {
    PlantBE32(GameAddr::gNextObjId, 41);
    s32 a = 0, b = 0;
    RunOnGameStack([&] {
        a = Obj_NextId();
        b = Obj_NextId();
    });
    EXPECT_EQ(a, 41);
    EXPECT_EQ(b, 42);
}

TEST_F(BootTest, VoiceClearZeroesItsFiveFieldsOnly) {
    u8* v = static_cast<u8*>(At(0x80370000u));
    for (u32 i = 0; i < 160; i++) Port_Wr8(v + i, 0xEE);
    RunOnGameStack([&] { Voice_Clear(v); });
    for (u32 i = 0; i < 160; i++) {
        bool cleared = (i >= 48 && i < 56) || (i >= 64 && i < 68) || (i >= 112 && i < 116) || i == 158 || i == 159;
        EXPECT_EQ(Port_Rd8(v + i), cleared ? 0 : 0xEE) << "byte " << i;
    }
}

TEST_F(BootTest, OverlaySlotExistsOnlyOnceTheSecondBlockIsLoaded) {
    EXPECT_NE(Port_Rd8(At(kOverlay)), 0xE9) << "a slot before the block was loaded";
    CallTrace_Clear();
    RunOnGameStack([] { Boot_LoadBlocks(); });
    // The sound driver started from the banks copied between the two blocks.
    EXPECT_NE(Rd32(GameAddr::gBankA + 16) & 0x80000000u, 0u) << "bank A relocated";
    EXPECT_NE(Rd32(GameAddr::gVoices), 0u) << "the driver's voices exist";
    ASSERT_EQ(Port_Rd8(At(kOverlay)), 0xE9);
    u32 got = 0;
    RunOnGameStack([&] { got = CodeAddr<u32(u32)>::fromAddr(kOverlay)(1234); });
    EXPECT_EQ(got, 1234u);
}

// The whole boot on the thread model, in a child process: its threads never end.
namespace {
int BootAndCheck() {
    // The cart as mkcart's boot data makes it, with one type row.
    Cart cart;
    Cart_Init(&cart);
    CartBootData data = Cart_DefaultBootData();
    data.types.push_back({5, 0, GameAddr::ObjAdd_Update, GameAddr::ObjRemove_Update, 0, 0});
    data.firstObjectId = 100;
    if (Cart_PutBootData(&cart, data) != 0) return 30;
    memcpy(TestCart() + kRomDataStart, cart.bytes.data() + kRomDataStart, 0xBF790 + 12016 - kRomDataStart);
    GameMemoryReset();
    // As the memory image's start-up copies the data segment from the cart.
    PlantBEBytes(kRamStart, TestCart() + kRomDataStart, kDataSegEnd - kRamStart);
    Port_OsInit();
    Port_RcpInit();
    CallTrace_Clear();
    boot();
    if (!WaitFor([] { return CallTrace_SoFar().find("World_Update") != std::string::npos; }, 5000))
        return 10;
    // Every N64 thread stops where it is; what they wrote is then settled.
    Port_OsFreeze();
    if (Port_Rd16(&sIdleThread.state) != OS_STATE_STOPPED) return 11;
    if (Port_Rd32(&sIdleThread.id) != 1 || Port_Rd32(&sMainThread.id) != 4) return 12;
    if (Port_Rd32(&sMainThread.priority) != 2 || Port_Rd32(&sIdleThread.priority) != 0) return 13;
    if (Port_Rd32(&gSched.thread.id) != 4 || Port_Rd32(&gSched.thread.priority) != 120) return 14;
    if (Rd32(GameAddr::gInitConfig + 8) != 0 || Rd32(GameAddr::gInitConfig + 4) != 1500) return 15;
    if (Rd32(GameAddr::gSchedCmdQueue) != GameAddr::gSched + 120) return 16;
    if (Port_Rd8(At(kOverlay)) != 0xE9) return 17;
    // The debug menu: the root holds the video and frame set-up submenus and is current.
    if (Port_Rd32(&gDebugMenuRoot.count) != 2 || Port_Rd32(&gDebugMenuRoot.items[0].kind) != 3 ||
        Port_Rd32(&gDebugMenuRoot.items[1].value) != GameAddr::gDebugMenuFrameSetup)
        return 18;
    if (Port_Rd32(&sDebugMenuStack[0]) != GameAddr::gDebugMenuRoot) return 19;
    if (Port_Rd32(&gDebugMenuFrameSetup.count) != 3) return 20;
    // Ids counted on from the cart's value: root, renderer, scenes and lists took some.
    if (Rd32(GameAddr::gNextObjId) <= 100 || Port_Rds16(&gGameRoot.header.id) != 100) return 22;
    if (Rd32(GameAddr::gTypeHandlerCount) != 2 || Port_Rd32(&gRenderer->config.width) != 320) return 23;
    // The start-up checks set up the player slots and, with controller 1 always
    // present through the host input, asked for the normal first screen.
    if (Port_Rd8(&gPlayerSlots[3].padIndex) != 3 || Port_Rds16(&gPlayerSlots[3].input.header.type) != 20 ||
        Port_Rds16(&gNextMode) != 2)
        return 24;
    std::string trace = CallTrace_SoFar();
    const char* t = trace.c_str();
    if (Rd32(GameAddr::gVoices) == 0 || Rd32(GameAddr::amThreadCreated) != 1) return 25;
    // The sound world is made before the first scene.
    if (Port_Rds16(At(GameAddr::sSoundWorldObj)) != 1003) return 26;
    const char* order[] = {"PlayerSlot_Init", "Scene_CreateRace"};
    for (const char* name : order) {
        const char* at = strstr(t, name);
        if (!at) return 21;
        t = at;
    }
    return 0;
}
}  // namespace

TEST(BootThreads, BootRunsTheIdleAndMainThreadsIntoTheMainLoop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(BootAndCheck()), testing::ExitedWithCode(0), "");
}
