// The main loop's call sequences on the real thread model, with a scheduler
// stand-in thread that reports every task done as soon as it arrives.
#include <gtest/gtest.h>

#include "game/audio/sound.h"
#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/sched.h"
#include "game/frontend/hud.h"
#include "tests/core/core_kit.h"
#include "game/core/pads.h"
#include "game/core/player_input.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/fake_pads.h"
#include "tests/kit/os_fixture.h"
#include "port/src/config.h"

// Every latch of the controllers is noted in the call trace, so the
// sequences show where a frame reads the pads (the call is wrapped at link
// time; see tests/CMakeLists.txt).
extern "C" {
void __real__Z12Pad_LatchAllv(void);
void __wrap__Z12Pad_LatchAllv(void) {
    CallTrace_Note("Pad_LatchAll");
    __real__Z12Pad_LatchAllv();
}
void __real__Z15Hud_InitForModeP2UiPi(Ui* ui, s32 pair[2]);
void __wrap__Z15Hud_InitForModeP2UiPi(Ui* ui, s32 pair[2]) {
    CallTrace_Note("Hud_InitForMode");
    __real__Z15Hud_InitForModeP2UiPi(ui, pair);
}
void __real__Z12Ui_FreeExtrav(void);
void __wrap__Z12Ui_FreeExtrav(void) {
    CallTrace_Note("Ui_FreeExtra");
    __real__Z12Ui_FreeExtrav();
}
// The track drawing's free is noted as the scene end reaches it.
void __real__Z16TrackRender_Freev(void);
void __wrap__Z16TrackRender_Freev(void) {
    CallTrace_Note("TrackRender_Free");
    __real__Z16TrackRender_Freev();
}
}

namespace {
constexpr const char* kStart =
    "Scene_CreateRace Race_Start Pad_LatchAll Hud_InitForMode Race_Setup";
constexpr const char* kEnd =
    "Game_FreeModeResources Ui_FreeExtra TrackRender_Free";

class MainLoop : public OsModel {
protected:
    void SetUp() override {
        OsModel::SetUp();
        PlantVideoAndTimerTables();
        // The screen input is what runs a mode's enter handler.
        PlantTypeTable({{kObjTypePlayerInput, 1, 0, 0, HostCode(Rules_UpdatePlayer), 0}});
        PlantBE32(GameAddr::gRaceSetupPlayers, 1);
        PlantBE32(GameAddr::gContStartPending, 1);
        PlantBE32(GameAddr::gPadStartPending, 1);
        FakePads_Reset();
        FakePads_Set(0, FakePad{true, 0, 0, 0, false});
        PlantModeTable();
        CallTrace_Clear();
        Wr32(GameAddr::gVoices, 0);
        Wr32(GameAddr::gSeqFps, 60);
        // Mode requests pass as asked: the pak screens are shown.
        gPortConfig.pakScreens = 1;
    }
    void TearDown() override {
        gPortConfig.pakScreens = 0;
        OsModel::TearDown();
    }
    // The sound driver's voices with `music` music and `effects` effect
    // voices playing, each held on one endless note (from a game thread).
    Voice* PlantVoices(s32 music, s32 effects) {
        Voice* v = Alloc<Voice>(kNumVoices);
        u8* held = Alloc<u8>(4);
        Port_Wr8(held, 0);
        Port_Wr8(held + 1, 0xFF);
        Port_Wr8(held + 2, 0xFF);
        for (s32 i = 0; i < kNumVoices; i++) Seq_ResetVoice(&v[i]);
        for (s32 i = 0; i < music + effects; i++) {
            Port_Wr16(&v[i].soundId, u16(i < music ? 0 : 1));
            Port_Wr32(&v[i].stream, u32(uintptr_t(held)));
        }
        // Synthesizer voices without a physical voice: the player's calls do nothing.
        Wr32(GameAddr::gSynVoices, u32(uintptr_t(Alloc<ALVoice>(kNumVoices))));
        Wr32(GameAddr::gVoices, u32(uintptr_t(v)));
        return v;
    }
    // Runs `body` on the game's main thread after the systems and the first
    // scene are up (the trace then starts empty); a scheduler stand-in
    // answers every task.
    void RunGame(std::function<void()> body) {
        OSThread* sched = Thread(4, 120, [] {
            for (;;) {
                OSMesg m;
                osRecvMesg(&gSched.cmdQ, &m, OS_MESG_BLOCK);
                if (!m) return;
                OSScTask* t = reinterpret_cast<OSScTask*>(uintptr_t(m));
                osSendMesg(t->msgQ, t->msg, OS_MESG_NOBLOCK);
            }
        });
        OSThread* game = Thread(3, 10, [this, sched, body] {
            CoreSystemsWithoutSchedulerThread();
            Pad_InitAll();
            osStartThread(sched);
            Game_Init(&gGameRoot);
            Game_MainLoopStart(&gGameRoot);
            startTrace = CallTrace_Text();
            CallTrace_Clear();
            body();
            Gfx_FlushFrames();
            osSendMesg(&gSched.cmdQ, 0, OS_MESG_BLOCK);
        });
        osStartThread(game);
        Finish();
    }
    static void Frame() {
        Pad_LatchAll();
        Clock_Update(&gGameRoot.gameTime);
        Game_Frame(&gGameRoot);
    }
    std::string startTrace;
};
}  // namespace

TEST_F(MainLoop, FirstSceneStartsTwiceButItsEnterHandlerRunsOnce) {
    RunGame([] {
        Frame();
        Frame();
    });
    EXPECT_EQ(startTrace, std::string("Pad_LatchAll Pak_Open PlayerSlot_Init PlayerSlot_Init "
                                      "PlayerSlot_Init PlayerSlot_Init ") +
                              kStart);
    EXPECT_EQ(Port_Rd32(&gRumbleRetry), 1u);
    EXPECT_EQ(CallTrace_Text(), std::string("Pad_LatchAll ") + kEnd + " " + kStart +
                                   " World_Update enter:2"
                                   " Pad_LatchAll World_Update");
    EXPECT_EQ(Port_Rd8(&gSceneRestart), 0);
    EXPECT_EQ(Port_Rd32(&gGame), GameAddr::sGameRecord);
    EXPECT_EQ(Port_Rd32(&gRenderer), GameAddr::sRendererObj);
}

TEST_F(MainLoop, SceneRequestRebuildsTheSceneAtTheNextFrameEvenForTheSameKind) {
    RunGame([] {
        Frame();
        CallTrace_Clear();
        Game_RequestScene(kSceneStartup);  // the kind already running
        Game_SetNextMode(3, 1);
        Frame();
    });
    EXPECT_EQ(CallTrace_Text(), std::string("Pad_LatchAll ") + kEnd + " " + kStart +
                                   " World_Update enter:3");
    EXPECT_EQ(Rds16(&sGameRecord.mode), 3);
}

TEST_F(MainLoop, ModeRequestsTakeEffectNextFrameAndTheLastOneWins) {
    std::string afterRequest, sameMode;
    RunGame([&] {
        Frame();
        Game_SetNextMode(7, 1);
        Game_SetNextMode(9, 0);  // the last one wins, with its own enter flag
        CallTrace_Clear();
        Frame();
        afterRequest = CallTrace_Text();
        Game_SetNextMode(4, 1);
        Frame();
        Game_SetNextMode(4, 1);  // equal to the current mode: ignored
        CallTrace_Clear();
        Frame();
        sameMode = CallTrace_Text();
    });
    EXPECT_EQ(afterRequest, "Pad_LatchAll World_Update");
    EXPECT_EQ(sameMode, "Pad_LatchAll World_Update");
    EXPECT_EQ(Rds16(&sGameRecord.mode), 4);
}

TEST_F(MainLoop, EnterHandlerRunsOnceAfterAModeChange) {
    std::string trace;
    RunGame([&] {
        Frame();
        Game_SetNextMode(12, 1);
        CallTrace_Clear();
        Frame();
        Frame();
        trace = CallTrace_Text();
    });
    EXPECT_EQ(trace, "Pad_LatchAll World_Update enter:12 Pad_LatchAll World_Update");
}

TEST_F(MainLoop, ResetEventTurnsEveryLaterFrameIntoTheQuitPath) {
    std::string quitFrame;
    u8 quitAfterReset = 0, quitBefore = 0;
    s32 playingAfterQuit = -1;
    RunGame([&] {
        Frame();
        quitBefore = gGameRoot.quit;
        Port_PostEvent(kEventPreNmi);  // the console's reset button
        Frame();                       // its submission reports the reset
        quitAfterReset = gGameRoot.quit;
        PlantVoices(1, 1);
        // The player tick on a thread of its own, as the audio manager runs it.
        OSMesgQueue* tickQ = Queue(4);
        OSTimer* timer = Alloc<OSTimer>();
        OSThread* ticker = Thread(5, 11, [tickQ] {
            for (OSMesg m = 1; m;) {
                osRecvMesg(tickQ, &m, OS_MESG_BLOCK);
                if (m) Audio_UpdateVoices(nullptr);
            }
        });
        osStartThread(ticker);
        osSetTimer(timer, 46875, 46875, tickQ, 1);
        Game_RequestScene(kSceneRace);  // no effect any more
        Game_SetNextMode(28, 1);
        CallTrace_Clear();
        Frame();
        quitFrame = CallTrace_Text();
        playingAfterQuit = Sound_CountPlaying(3);
        osStopTimer(timer);
        osSendMesg(tickQ, 0, OS_MESG_BLOCK);
    });
    EXPECT_EQ(quitBefore, 0);
    EXPECT_EQ(quitAfterReset, 1);
    EXPECT_EQ(quitFrame, "Pad_LatchAll");
    EXPECT_EQ(playingAfterQuit, 0) << "the quit path waits until no voice plays";
    EXPECT_EQ(Rds16(&sGameRecord.kind), kSceneStartup);
}

TEST_F(MainLoop, PendingSoundBankLoadsOnlyWhileNoMusicPlays) {
    std::string playing, quiet;
    u32 wordWhilePlaying = 0;
    RunGame([&] {
        Frame();
        u32* bank = reinterpret_cast<u32*>(uintptr_t(GameAddr::sSoundWorldObj + 0x52C));
        *bank = 77;
        Voice* v = PlantVoices(1, 0);  // music still plays on this frame
        CallTrace_Clear();
        Frame();
        playing = CallTrace_Text();
        wordWhilePlaying = Port_Rd32(bank);
        Port_Wr32(&v[0].stream, 0);
        CallTrace_Clear();
        Frame();
        quiet = CallTrace_Text();
    });
    EXPECT_EQ(playing, "Pad_LatchAll World_Update");
    EXPECT_EQ(wordWhilePlaying, 77u) << "kept while music plays";
    EXPECT_EQ(quiet, "Pad_LatchAll World_Update");
    EXPECT_EQ(Rd32(GameAddr::sSoundWorldObj + 0x52C), 0u) << "taken once no music plays";
}
