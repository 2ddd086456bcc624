// The sound options screen: volume bars and their limits, the music that
// plays while the cursor is on the music items, the music number's wrap,
// the wait for stopped music, and the way back. The sound driver's calls
// are recorded on their way (link-time wraps) and the number of playing
// music voices is the test's.
#include <cstdio>

#include "game/core/gfxtask.h"
#include "game/frontend/menus.h"
#include "game/frontend/options.h"
#include "game/frontend/pause.h"
#include "game/frontend/title.h"
#include "game/frontend/ui_helpers.h"
#include "tests/game/frontend/frontend_kit.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/log_capture.h"

namespace {
s32 sPlaying;  // music voices that play
}  // namespace

extern "C" {
s32 __wrap__Z18Sound_CountPlayingi(s32) { return sPlaying; }
void __wrap__Z16Sound_FadeOutAllii(s32 mask, s32 frames) { CallTrace_Notef("Sound_FadeOutAll:%d,%d", mask, frames); }
s32 __wrap__Z15Sound_SetVolumeii(s32, s32 level) {
    CallTrace_Notef("Sound_SetVolume:%d", level);
    return 0;
}
s32 __wrap__Z17Res_LoadSoundBanki(s32 id) {
    CallTrace_Notef("Res_LoadSoundBank:%d", id);
    return 0;
}
}

namespace {

class SoundOptions : public FrontEndScreens {
protected:
    void SetUp() override {
        FrontEndScreens::SetUp();
        sPlaying = 0;
        Sound_SetSilenceWaitNs(1000000);
        // One player: what a frame's update sees is that player's own move.
        Port_Wr32(&gRaceSetupPlayers, 1);
        for (u32 t = 0; t < 12; t++) PlantBE32(GameAddr::gMusicTable + 4 * t, 30000 + t);
    }
    void TearDown() override {
        Sound_SetSilenceWaitNs(1000000000ull);
        FrontEndScreens::TearDown();
    }
    void Press(u32 buttons) {
        CallTrace_Clear();
        Frame({buttons});
    }
    s32 Bar(s32 item) {
        UiBgElem* b = nullptr;
        RunOnGameStack([&] { b = reinterpret_cast<UiBgElem*>(Ui_FindElement(gUi, kUiKindBg, kOptionsBarIds[item])); });
        return b ? s32(Port_Rd32(&b->width)) : -1;
    }
};

TEST_F(SoundOptions, ABarIsTwoPlusSeventyTwoAndAHalfPerUnitAndOneMoreAtExactlyOne) {
    struct Case {
        f32 value;
        s32 length;
    };
    const Case cases[] = {{0.0f, 2}, {0.25f, 20}, {0.99f, 73}, {1.0f, 75}, {1.01f, 75}, {2.0f, 147}};
    for (const Case& c : cases) EXPECT_EQ(Options_BarLength(c.value), c.length) << c.value;
}

// Right from 0 to 2 and back down by the cart's step: the markers at the
// ends, the bars, and no click past either end.
TEST_F(SoundOptions, VolumesStepBetweenZeroAndTwoAndRefuseToGoPast) {
    WrF(&World()->musicVolume, 0.0f);
    Open(kModeOptions);
    EXPECT_EQ(Bar(0), 2);
    EXPECT_TRUE(IsShown(kOptionsZeroIds[0]));
    EXPECT_TRUE(IsShown(89)) << "the first item's marker";
    for (s32 i = 1; i <= 8; i++) {
        Press(kBtnDRight);
        EXPECT_TRUE(Clicked()) << i;
    }
    EXPECT_EQ(RdF(&World()->musicVolume), 2.0f);
    EXPECT_EQ(Bar(0), 147);
    EXPECT_FALSE(IsShown(kOptionsZeroIds[0]));
    EXPECT_TRUE(IsShown(kOptionsFullIds[0]));
    EXPECT_NE(Trace().find("Sound_SetVolume:256"), std::string::npos) << Trace();
    Press(kBtnDRight);
    EXPECT_FALSE(Clicked()) << "right on 2";
    EXPECT_EQ(RdF(&World()->musicVolume), 2.0f);
    for (s32 i = 0; i < 4; i++) Press(kBtnDLeft);
    EXPECT_EQ(RdF(&World()->musicVolume), 1.0f);
    EXPECT_EQ(Bar(0), 75);
    EXPECT_FALSE(IsShown(kOptionsFullIds[0]));
    for (s32 i = 0; i < 4; i++) Press(kBtnDLeft);
    EXPECT_EQ(Bar(0), 2);
    EXPECT_TRUE(IsShown(kOptionsZeroIds[0]));
    Press(kBtnDLeft);
    EXPECT_FALSE(Clicked()) << "left on 0";
    // The announcer's volume lets the announcer speak at the new level.
    Press(kBtnDDown);
    Press(kBtnDLeft);
    EXPECT_NE(Trace().find("Msg_Queue(169,0,0,0)"), std::string::npos) << Trace();
    EXPECT_EQ(RdF(&World()->announcerVolume), 0.75f);
    EXPECT_EQ(Bar(1), Options_BarLength(0.75f));
}

// The chosen music plays while the cursor is on the music volume or the
// music number: leaving stops it at once, coming back starts it again on
// the next frame.
TEST_F(SoundOptions, TheMusicPlaysOnlyOnTheMusicItems) {
    Open(kModeOptions);
    Press(kBtnDDown);  // 0 -> 1
    EXPECT_NE(Trace().find("Sound_FadeOutAll:2,0"), std::string::npos) << Trace();
    Press(kBtnDUp);  // 1 -> 0
    EXPECT_EQ(Port_Rd8(&gOptionsMusicRestart), 1);
    EXPECT_EQ(Trace().find("Res_LoadSoundBank"), std::string::npos) << "not in the same frame";
    Press(0);
    EXPECT_NE(Trace().find("Res_LoadSoundBank:30112"), std::string::npos) << Trace();
    EXPECT_EQ(Port_Rd8(&gOptionsMusicRestart), 0);
    // While a music voice still plays the update waits.
    Press(kBtnDDown);
    Press(kBtnDUp);
    sPlaying = 1;
    Press(0);
    EXPECT_EQ(Trace().find("Res_LoadSoundBank"), std::string::npos);
    sPlaying = 0;
    Press(0);
    EXPECT_NE(Trace().find("Res_LoadSoundBank:30112"), std::string::npos);
}

// The cursor moved between items given outright: the old item's marker
// down and the new one's up, the music stopped on leaving the music items
// (0 and 3) and asked to restart on reaching them; a target outside items
// 0-4 moves nothing.
TEST_F(SoundOptions, TheCursorMovesBetweenTheItemsItIsGiven) {
    const s32 kMarkerIds[5] = {89, 92, 95, 39, 98};
    struct Case {
        s32 from, to;
        u8 rc;
        bool stops, restarts;
    } cases[] = {
        {1, 3, 1, false, true}, {0, 2, 1, true, false}, {0, 3, 1, false, false}, {4, 0, 1, false, true},
        {-1, 4, 1, false, false}, {1, 5, 0, false, false}, {1, -1, 0, false, false},
    };
    Open(kModeOptions);
    PlayerInput* in = &gPlayerSlots[0].input;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        Port_Wr32(&in->cursor, u32(c.from));
        Port_Wr8(&gOptionsMusicRestart, 0);
        for (s32 id : kMarkerIds) RunOnGameStack([&] { Ui_RemoveElement(gUi, id); });
        if (c.from >= 0 && c.from < 5) RunOnGameStack([&] { Ui_AddElement(gUi, kUiKindBg, kMarkerIds[c.from]); });
        CallTrace_Clear();
        Port_Wr64(&in->gate, 0);
        u8 rc = 0;
        RunOnGameStack([&] { rc = OptionsMenu_MoveCursor(in, c.from, c.to); });
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(Rd64(&in->gate) != 0, c.rc == 1);
        EXPECT_EQ(Cursor(), c.rc ? c.to : c.from);
        for (s32 i = 0; i < 5; i++)
            EXPECT_EQ(IsShown(kMarkerIds[i]), c.rc ? i == c.to : i == c.from) << "marker of item " << i;
        EXPECT_EQ(Trace().find("Sound_FadeOutAll:2,0") != std::string::npos, c.stops) << Trace();
        EXPECT_EQ(Port_Rd8(&gOptionsMusicRestart), c.restarts ? 1 : 0);
    }
}

// Fourteen steps in one direction come back to the first number; each step
// is started by the update of the frame after it.
TEST_F(SoundOptions, FourteenMusicStepsComeBackToTheStart) {
    Port_Wr32(&World()->musicNumber, 0);
    Open(kModeOptions);
    for (s32 i = 0; i < 3; i++) Press(kBtnDDown);
    ASSERT_EQ(Cursor(), 3);
    for (u32 dir : {kBtnDRight, kBtnDLeft}) {
        std::vector<s32> seen;
        for (s32 i = 0; i < 14; i++) {
            Press(dir);
            Press(0);
            seen.push_back(s32(Port_Rd32(&World()->musicNumber)));
        }
        EXPECT_EQ(seen.back(), 0);
        EXPECT_EQ(seen[dir == kBtnDRight ? 11 : 1], dir == kBtnDRight ? 12 : 12);
        EXPECT_EQ(seen[dir == kBtnDRight ? 12 : 0], 13);
    }
    EXPECT_STREQ(gSaveSlotText[9], "1");
}

TEST_F(SoundOptions, MusicThatWillNotStopIsWaitedForOnlyUpToTheLimit) {
    Open(kModeOptions);
    sPlaying = 1;
    LogCapture log;
    Press(kBtnDDown);
    std::string text = log.text();
    EXPECT_EQ(CountOf(text, "audio: the music still plays after 1 s; going on"), 1u)
        << text;
    EXPECT_EQ(Cursor(), 1);
}

TEST_F(SoundOptions, PanToggleSwapsItsPicture) {
    Open(kModeOptions);
    EXPECT_TRUE(IsShown(100));
    for (s32 i = 0; i < 4; i++) Press(kBtnDDown);
    Press(kBtnDLeft);
    EXPECT_EQ(Port_Rd8(&World()->panOn), 0);
    EXPECT_TRUE(IsShown(99) && !IsShown(100));
    Press(kBtnDRight);
    EXPECT_EQ(Port_Rd8(&World()->panOn), 1);
    EXPECT_TRUE(IsShown(100) && !IsShown(99));
}

TEST_F(SoundOptions, BackLeadsToTheMainMenuOrOverARaceToThePauseMuted) {
    Port_Wr32(&gRaceSetupGameType, 2);
    Open(kModeOptions);
    Press(kBtnB);
    EXPECT_EQ(Mode(), kModeMainMenu);
    EXPECT_EQ(Cursor(), 2);
    EXPECT_NE(Trace().find("Sound_SetVolume:128"), std::string::npos) << Trace();

    // Over a race the options' layout names the pause's picture: on the way
    // back the pause shows it from a copy of its own.
    Port_Wr16(&gGame->kind, u16(kSceneRace));
    CartFrontEnd small;
    small.picWidth = small.picHeight = 8;
    std::vector<CartUiResource> res = Cart_FrontEndResources(small);
    res.push_back({kPausePicture, Cart_UiSolidTexels(64, 16, 2, 0x204020FFu)});  // the race scene's
    UiPlantResources(res);
    Open(kModeOptions);
    LogCapture log;
    Press(kBtnB);
    EXPECT_EQ(Mode(), kModePauseMenu);
    EXPECT_EQ(Cursor(), 2);
    EXPECT_TRUE(IsShown(57));
    std::string t = Trace();
    EXPECT_EQ(t.substr(t.rfind("Sound_SetVolume:"), 17), "Sound_SetVolume:0") << t;
    const std::string logged = log.text();
    EXPECT_EQ(logged.find("ui: the pause picture"), std::string::npos) << logged;
    EXPECT_NE(gOptionsPausePicSaved, 0u) << "the slot shows the copy";
}

}  // namespace
