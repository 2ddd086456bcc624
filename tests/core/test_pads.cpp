// Controller pads, rumble and the Controller Pak wrappers, over FakePads:
// the system library's controller calls, the SI event and the motor calls
// are the real ones; only the host input answers from the script.
#include <gtest/gtest.h>

#include <vector>

#include "game/core/pads.h"
#include "tests/kit/fake_pfs.h"
#include "tests/core/core_kit.h"
#include "tests/kit/fake_pads.h"
#include "tests/kit/game_thread.h"
#include "tests/kit/os_fixture.h"

namespace {
// A u64 as the console reads it: the high word first.
u64 Rd64(const void* p) {
    // Each half goes through Port_Rd32 by itself, and the high one is widened before the shift,
    // since shifting a 32-bit value by 32 is undefined.
    return u64(Port_Rd32(p)) << 32 | Port_Rd32(static_cast<const u8*>(p) + 4);
}
// Not zero, so that a time stamp still equal to kT0 can be told from a field that was cleared.
constexpr u64 kT0 = 1000000;  // the fake clock at start-up

// Fixture for the tests below. A test scripts the host side with Connect, runs Init so that the
// game finds the ports, then calls Read and inspects gControllers in console byte order. Game
// calls go through RunOnGameStack. The clock stands still unless a test moves it, so the timed
// motor restarts and stops do not fire by accident.
class Pads : public OsModel {
protected:
    void SetUp() override {
        OsModel::SetUp();
        FakePads_Reset();
        FakePfs_Reset();
        // The two read cycles have separate flags. With both set, the first read of either cycle
        // starts its own transfer.
        PlantBE32(GameAddr::gContStartPending, 1);
        PlantBE32(GameAddr::gPadStartPending, 1);
        FakeClock_Set(kT0);
    }
    void TearDown() override {
        FakeClock_Off();
        OsModel::TearDown();
    }
    // Replaces the whole scripted state of the port: arguments left out release the buttons and
    // centre the stick. To change one field and keep the rest, go through FakePads_At.
    static void Connect(s32 ch, u16 buttons = 0, s8 x = 0, s8 y = 0) {
        FakePads_Set(ch, FakePad{true, buttons, x, y, false});
    }
    static void Init() { RunOnGameStack([] { Pad_InitAll(); }); }
    static void Read() { RunOnGameStack([] { Pad_Read(); }); }
    static Controller& C(s32 ch) { return gControllers[ch]; }
    // Reads a word whatever the field's declared type, so counts and stored pointers are compared
    // as unsigned values.
    static u32 Field(const void* p) { return Port_Rd32(p); }
};

// One scripted read and what it must leave in the controller: the buttons newly down and the
// stick's change since the previous read.
struct Reading {
    u16 buttons;
    s8 x;
    u32 wantPressed;
    s32 wantDeltaX;
};

TEST_F(Pads, AHeldButtonIsPressedOnlyAtTheFirstReadAndDeltasFollowTheStick) {
    // Each row is judged against the one before. A|B after A leaves just B as pressed, and A in
    // the last row counts again because the fourth row released it. The deltas follow the same
    // way: 30 - 10 = 20, -20 - 30 = -50, -128 - (-20) = -108.
    const Reading script[] = {
        {kBtnA, 10, kBtnA, 10},
        {kBtnA, 30, 0, 20},
        {kBtnA | kBtnB, 30, kBtnB, 0},
        {0, -20, 0, -50},
        {kBtnA, -128, kBtnA, -108},
    };
    Connect(0);
    Init();
    for (const Reading& r : script) {
        FakePads_At(0).buttons = r.buttons;
        FakePads_At(0).stickX = r.x;
        Read();
        EXPECT_EQ(Field(&C(0).buttons), r.buttons);
        EXPECT_EQ(Field(&C(0).pressed), r.wantPressed) << "buttons " << r.buttons;
        EXPECT_EQ(Port_Rds16(&C(0).stickX), r.x);
        EXPECT_EQ(Port_Rds16(&C(0).deltaX), r.wantDeltaX) << "stick " << int(r.x);
    }
}

TEST_F(Pads, AnAbsentPortOrOneReportingAnErrorHasEveryInputFieldZero) {
    Connect(0, kBtnStart, 40, -40);
    Connect(2, kBtnA | kBtnZ, 100, 100);
    Init();
    // One bit per port: ports 0 and 2 give 1 + 4 = 5.
    EXPECT_EQ(Port_Rd8(&gContPattern), 0x5);
    EXPECT_EQ(Field(&gNumControllers), 2u);
    Read();
    EXPECT_EQ(Field(&C(2).buttons), kBtnA | kBtnZ);
    EXPECT_EQ(Field(&gNumControllers), 2u);
    FakePads_At(2).connected = false;  // unplugged: the port answers with an error
    Read();
    // The count is taken anew by a read, not kept from Init.
    EXPECT_EQ(Field(&gNumControllers), 1u);
    // Port 2 was unplugged after a reading with buttons and stick set, ports 1 and 3 had no
    // controller at all. The sweep takes the input fields word by word from 0x08 up to 0x1F, so it
    // depends on the layout of Controller.
    for (s32 ch : {1, 2, 3}) {
        for (u32 off = 0x08; off < 0x20; off += 4) EXPECT_EQ(Field(reinterpret_cast<u8*>(&C(ch)) + off), 0u) << ch << " +" << off;
    }
    EXPECT_EQ(Field(&C(0).buttons), kBtnStart) << "the port still connected keeps its reading";
    EXPECT_EQ(Field(&C(1).type), 0u);
    // The type found at Init outlives the unplugging; just the inputs are zeroed.
    EXPECT_EQ(Field(&C(2).type), 1u);
}

TEST_F(Pads, EveryReadCompletesEvenWhenNoReadWasStartedBefore) {
    // Undoes what SetUp planted. A read that merely waited for a completion would now hang, since
    // nothing has been started.
    PlantBE32(GameAddr::gContStartPending, 0);
    PlantBE32(GameAddr::gPadStartPending, 0);
    Connect(1, kBtnL);
    Init();
    RunOnGameStack([] {
        Cont_ReadAll();  // no start pending and none outstanding
        Cont_ReadAll();  // again: the first started none after it
        Pad_Read();
    });
    EXPECT_EQ(Field(&C(1).buttons), kBtnL);
    // Two Cont_ReadAll and one Pad_Read: one transfer for each call, none skipped and none
    // doubled.
    EXPECT_EQ(FakePads_Reads(1), 3);
}

TEST_F(Pads, TheStartPendingFlagStartsOneReadAndIsCleared) {
    Connect(0);
    Init();
    Read();
    EXPECT_EQ(Field(&gPadStartPending), 0u);
    EXPECT_EQ(Field(&gContStartPending), 1u) << "the other cycle's flag is its own";
    // The flag is zero by now, so this read has to rely on the transfer that is already
    // outstanding, and must leave another one behind it.
    Read();
    EXPECT_EQ(Port_Rd32(&gSiMesgQueue.validCount), 1u) << "the next read is under way";
}

// How many more times Hook asks for a repeat. It is at file scope because the game calls Hook
// without arguments. Starting at 2, the answers are 1, 1, 0, which makes three reads.
s32 sHookAnswers;
s32 Hook() { return sHookAnswers-- > 0 ? 1 : 0; }

TEST_F(Pads, AReadHookRepeatsTheReadWhileItAsks) {
    Connect(0, kBtnA);
    Init();
    sHookAnswers = 2;
    RunOnGameStack([] {
        // The game keeps the hook as a 32-bit code address, so the host function has to be given
        // one through HostCode first.
        Pad_SetReadHook(CodeAddr<s32(void)>::fromAddr(HostCode(Hook)));
        Pad_Read();
    });
    EXPECT_EQ(FakePads_Reads(0), 3);
    RunOnGameStack([] {
        Pad_ClearReadHook();
        Pad_Read();
    });
    // The counter runs on from the 3 above; with the hook gone, one call is one read.
    EXPECT_EQ(FakePads_Reads(0), 4);
    EXPECT_EQ(Field(&gPadReadHook), 0u);
}

TEST_F(Pads, TheDPadOverridesTheStickWithRightAndDownWinning) {
    // A D-pad direction replaces its own axis with 50 or -50 and leaves the other one at the
    // stick's value, here 3 or 7. With opposite directions held, right beats left and down beats
    // up.
    struct Dpad {
        u16 buttons;
        s16 x, y;
    } cases[] = {
        {kBtnDLeft, -50, 7}, {kBtnDRight, 50, 7}, {kBtnDLeft | kBtnDRight, 50, 7},
        {kBtnDUp, 3, 50}, {kBtnDUp | kBtnDDown, 3, -50}, {0, 3, 7},
    };
    Connect(1, 0, 3, 7);
    Init();
    for (const Dpad& c : cases) {
        FakePads_At(1).buttons = c.buttons;
        RunOnGameStack([] { Pad_ReadAll(); });
        EXPECT_EQ(Port_Rds16(&C(1).stickX), c.x) << c.buttons;
        EXPECT_EQ(Port_Rds16(&C(1).stickY), c.y) << c.buttons;
    }
}

// What Pad_Rumble must store for one strength. A period of 0 keeps the motor on throughout, a
// period of 5 gives one pulse in five reads, and 0xFFFFFFFF is the -1 that marks a stop.
struct Strength {
    f32 strength;
    s32 wantFrames;
    u32 wantPeriod;
    u32 wantRetry;
};

TEST_F(Pads, RumbleStrengthSetsThePulsePeriodAndAtMostATenthStopsIt) {
    // The limit belongs to the stopping side: 0.1 stops, 0.11 still pulses with period 8.
    // Strengths above 1 behave like 1.
    const Strength cases[] = {
        {0.1f, 0, 0xFFFFFFFFu, 1},
        {0.11f, 9, 8, 0},
        {0.5f, 9, 5, 0},
        {1.0f, 9, 0, 0},
        {2.0f, 9, 0, 0},
        {0.0f, 0, 0xFFFFFFFFu, 1},
    };
    Connect(0);
    Init();
    for (const Strength& c : cases) {
        // Cleared for each case, so a 1 found afterwards was set by this call and a 0 shows that a
        // running rumble leaves it alone.
        Port_Wr32(&gRumbleRetry, 0);
        f32 s = c.strength;
        RunOnGameStack([s] { Pad_Rumble(0, 9, s); });
        EXPECT_EQ(Field(&C(0).rumbleFrames), u32(c.wantFrames)) << c.strength;
        EXPECT_EQ(Field(&C(0).rumblePeriod), c.wantPeriod) << c.strength;
        EXPECT_EQ(Field(&gRumbleRetry), c.wantRetry) << c.strength;
    }
    // An empty port, then channels just outside the four ports on either side. The last two merely
    // have to return.
    RunOnGameStack([] { Pad_Rumble(1, 9, 1.0f); Pad_Rumble(4, 9, 1.0f); Pad_Rumble(-1, 9, 1.0f); });
    EXPECT_EQ(Field(&C(1).rumbleFrames), 0u) << "no controller on port 2";
}

TEST_F(Pads, ThreeFramesAtFullStrengthKeepTheMotorOnForThreeReadsAndStopItAtTheFourth) {
    Connect(0);
    Init();
    FakePads_ClearRumble();
    RunOnGameStack([] { Pad_Rumble(0, 3, 1.0f); });
    std::vector<std::string> perRead;
    for (int i = 0; i < 5; i++) {
        // Emptying the log before the read ties the motor commands to that read. The start is sent
        // once, at the first read, and the stop once, at the fourth; the reads between them send
        // nothing.
        FakePads_ClearRumble();
        Read();
        perRead.push_back(FakePads_Rumble() + (Port_Rd8(&C(0).motorOn) ? " [on]" : " [off]"));
    }
    EXPECT_EQ(perRead, (std::vector<std::string>{"on:0 [on]", " [on]", " [on]", "off:0 [off]", " [off]"}));
}

TEST_F(Pads, AHalfStrengthPulseIsOnOneReadInFive) {
    Connect(0);
    Init();
    // Strength 0.5 gives period 5, so ten frames hold two pulses, at the fifth and the tenth read.
    RunOnGameStack([] { Pad_Rumble(0, 10, 0.5f); });
    std::string pattern;
    for (int i = 0; i < 10; i++) {
        Read();
        pattern += Port_Rd8(&C(0).motorOn) ? '#' : '.';
    }
    EXPECT_EQ(pattern, "....#....#");
}

// Counter ticks since kT0, and whether the timed motor action is due by then.
struct Elapsed {
    u64 counts;
    bool wantAction;
};

TEST_F(Pads, ARumblingMotorIsRestartedJustOverASecondAfterTheLastRestart) {
    // The console's counter runs at 46875000 ticks a second. 1000001 microseconds are 46875046.875
    // ticks, so 46875047 is the first count with that many whole microseconds behind it.
    const Elapsed cases[] = {{46875046, false}, {46875047, true}};
    for (const Elapsed& c : cases) {
        // The previous case moved the clock, so it goes back before Init; otherwise the elapsed
        // time would not be c.counts.
        FakeClock_Set(kT0);
        Connect(0);
        Init();
        RunOnGameStack([] { Pad_Rumble(0, 5, 1.0f); });
        FakePads_ClearRumble();
        FakeClock_Set(kT0 + c.counts);
        Read();
        EXPECT_EQ(Rd64(&C(0).rumbleCheckTime), c.wantAction ? kT0 + c.counts : kT0) << c.counts;
        // The first on:0 is the pulse itself beginning at this read. The second is there just when
        // the restart is due.
        EXPECT_EQ(FakePads_Rumble(), c.wantAction ? "on:0 on:0" : "on:0") << c.counts;
    }
}

TEST_F(Pads, AnIdleMotorIsStoppedJustOverATenthOfASecondAfterTheLastStop) {
    // The same arithmetic for a tenth of a second: 100001 microseconds are 4687546.875 ticks.
    const Elapsed cases[] = {{4687546, false}, {4687547, true}};
    for (const Elapsed& c : cases) {
        FakeClock_Set(kT0);
        Connect(0);
        Init();
        // Allows the stop to send its commands, of which there are three in a row.
        Port_Wr32(&gRumbleRetry, 1);
        FakePads_ClearRumble();
        FakeClock_Set(kT0 + c.counts);
        Read();
        EXPECT_EQ(Rd64(&C(0).idleCheckTime), c.wantAction ? kT0 + c.counts : kT0) << c.counts;
        EXPECT_EQ(FakePads_Rumble(), c.wantAction ? "off:0 off:0 off:0" : "") << c.counts;
    }
    // Without the retry allowed, the stop only notes its time.
    Init();
    Port_Wr32(&gRumbleRetry, 0);
    FakePads_ClearRumble();
    // The last case left both the clock and the noted time at kT0 + 4687547, so twice that
    // distance is again one tick past the limit.
    FakeClock_Set(kT0 + 2 * 4687547);
    Read();
    EXPECT_EQ(FakePads_Rumble(), "");
    EXPECT_EQ(Rd64(&C(0).idleCheckTime), kT0 + 2 * 4687547);
}

// ---- Controller Pak wrappers

constexpr u32 kQueue = 0x80300000u;
// Scratch space in console memory, 256 bytes above the queue; At turns such an address into a host
// pointer.
constexpr u32 kBuf = 0x80300100u;

// One pak wrapper with its other arguments fixed, and the name under which the fake logs the
// library call it must end in.
struct Wrapper {
    const char* name;
    s32 (*call)(s32 ch);
    const char* wantCall;
};
s32 gFileNo;
// Reading and writing share one library call, so their log entries carry the direction as well.
const Wrapper kWrappers[] = {
    {"Pak_Check", [](s32 ch) { return Pak_Check(ch); }, "osPfsChecker"},
    {"Pak_FindFile", [](s32 ch) { return Pak_FindFile(ch, &gFileNo); }, "osPfsFindFile"},
    {"Pak_AllocateFile", [](s32 ch) { return Pak_AllocateFile(ch, 800, &gFileNo); }, "osPfsAllocateFile"},
    {"Pak_DeleteFile", [](s32 ch) { return Pak_DeleteFile(ch); }, "osPfsDeleteFile"},
    {"Pak_FreeBlocks", [](s32 ch) { return Pak_FreeBlocks(ch, &gFileNo); }, "osPfsFreeBlocks"},
    {"Pak_ReadFile", [](s32 ch) { return Pak_ReadFile(ch, 0, 0, 32, static_cast<u8*>(At(kBuf))); },
     "osPfsReadWriteFile(read)"},
    {"Pak_WriteFile", [](s32 ch) { return Pak_WriteFile(ch, 0, 0, 32, static_cast<u8*>(At(kBuf))); },
     "osPfsReadWriteFile(write)"},
};

TEST_F(Pads, PakWrappersRefuseAPakThatIsNotInitialisedWithoutTouchingIt) {
    gFakePfs.result = 7;
    for (const Wrapper& w : kWrappers) {
        for (s32 ch : {0, 3}) {
            FakePfs_Reset();
            // Neither 0 nor -1, so getting 7 back proves that the library's result was handed
            // through unchanged.
            gFakePfs.result = 7;
            Port_Wr32(&gPakReady[ch], 0);
            Port_Wr32(&gPakFs[ch].channel, u32(ch));  // as initialising the pak leaves it
            s32 r = 0;
            RunOnGameStack([&] { r = w.call(ch); });
            EXPECT_EQ(r, -1) << w.name << " " << ch;
            EXPECT_EQ(gFakePfs.calls, "") << w.name;
            // The same call again with nothing but the ready flag changed, which shows that the
            // flag alone held it back.
            Port_Wr32(&gPakReady[ch], 1);
            RunOnGameStack([&] { r = w.call(ch); });
            EXPECT_EQ(r, 7) << w.name << " " << ch;
            EXPECT_EQ(gFakePfs.calls, std::string(w.wantCall) + ":" + std::to_string(ch)) << w.name;
        }
        // Just outside the four ports. The ready flags are left alone here because these indexes
        // have no entry.
        for (s32 ch : {-1, 4}) {
            FakePfs_Reset();
            s32 r = 0;
            RunOnGameStack([&] { r = w.call(ch); });
            EXPECT_EQ(r, -1) << w.name << " " << ch;
            EXPECT_EQ(gFakePfs.calls, "") << w.name;
        }
    }
}

// The results the fake gives to successive initialisations, and the outcome expected of Pak_Init.
struct InitScript {
    std::vector<s32> results;
    s32 want;
    u32 wantReady;
    s32 wantCalls;
    bool wantMotorInit;
};

TEST_F(Pads, PakInitRetriesAMissingPakFiveTimesAndANewPakOnce) {
    // Result 1 is tried up to five times, so the 0 in sixth place is not reached. Result 2 gets
    // one more try, whose result is final: a 1 there is not retried. Any failure after a 2 also
    // initialises the motor, while 4 ends at once without it.
    const InitScript cases[] = {
        {{1, 1, 1, 1, 1, 0}, 1, 0, 5, false},
        {{1, 1, 1, 1, 0}, 0, 1, 5, false},
        {{2, 3}, 3, 0, 2, true},
        {{2, 1}, 1, 0, 2, true},
        {{2, 0}, 0, 1, 2, false},
        {{4}, 4, 0, 1, false},
    };
    for (const InitScript& c : cases) {
        FakePfs_Reset();
        for (s32 r : c.results) gFakePfs.initResults[gFakePfs.numInitResults++] = r;
        // Set beforehand, so that the cases expecting 0 show a failed initialisation clearing it.
        Port_Wr32(&gPakReady[0], 1);
        // Zeroed so that finding kQueue here afterwards can come from nothing but this run's motor
        // initialisation.
        Port_Wr32(&gControllers[0].pfs.queue, 0);
        s32 r = -9;
        RunOnGameStack([&] { r = Pak_Init(static_cast<OSMesgQueue*>(At(kQueue))); });
        EXPECT_EQ(r, c.want) << c.results.size() << " results";
        EXPECT_EQ(Field(&gPakReady[0]), c.wantReady);
        EXPECT_EQ(gFakePfs.initCalls, c.wantCalls);
        EXPECT_EQ(Field(&gControllers[0].pfs.queue), c.wantMotorInit ? kQueue : 0u)
            << "the motor of port 1 initialised on that queue";
    }
}

TEST_F(Pads, SetGameInfoStoresTheNoteIdentityForTheWrappers) {
    gFakePfs.initResults[0] = 0;
    gFakePfs.numInitResults = 1;
    s32 r = -9;
    RunOnGameStack([&] {
        r = Pak_SetGameInfo(0x3431, 0x4E475245, static_cast<u8*>(At(kBuf)), static_cast<u8*>(At(kBuf + 16)),
                            static_cast<OSMesgQueue*>(At(kQueue)));
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Port_Rd16(&gPakCompanyCode), 0x3431);
    EXPECT_EQ(Field(&gPakGameCode), 0x4E475245u);
    // The addresses are stored, not the text, so a caller must keep both buffers alive as long as
    // the wrappers are used.
    EXPECT_EQ(Field(&gPakGameName), kBuf);
    EXPECT_EQ(Field(&gPakExtName), kBuf + 16);
    EXPECT_EQ(Field(&gPakReady[0]), 1u);
    // Drops the log of the initialisation, leaving just the three calls below to compare.
    FakePfs_Reset();
    RunOnGameStack([] {
        Pak_RecheckId(0);
        Pak_FileState(0, static_cast<OSPfsState*>(At(kBuf + 64)), 3);
        Pak_DeleteNote(0, static_cast<OSPfsState*>(At(kBuf + 64)));
    });
    EXPECT_EQ(gFakePfs.calls, "Pfs_RepairId:0 osPfsFileState:0 osPfsDeleteFile:0");
}

// ---- pak character codes

void PlantCharTable() {
    // A small table: 'A'..'C' as codes 10..12, '-' as 40, 'Z' as 52 (above
    // the extension's range); the rest of the 52 pairs map '\0' to 0.
    const u8 pairs[][2] = {{'A', 10}, {'B', 11}, {'C', 12}, {'-', 40}, {'Z', 52}};
    // Five pairs, ten bytes; the entries behind them are not written here.
    PlantBEBytes(GameAddr::kPakCharTable, pairs, sizeof pairs);
}

// Codes and the text they must become. The length of src picks the rule, because it is passed on
// as n.
struct MapCase {
    std::vector<u8> src;
    std::string want;
};

TEST_F(Pads, PakCodesBecomeTextWithADashOrASpaceForCodesTheTableLacks) {
    PlantCharTable();
    // With n 16 the unknown codes 99 and 33 become dashes. With n 4 they become spaces, and so
    // does 52, although the table has it. With other lengths 99 is a space again but 52 is found
    // as Z.
    const MapCase cases[] = {
        {{10, 11, 12, 99, 40, 52, 10, 10, 10, 10, 10, 10, 10, 10, 10, 33}, "ABC--ZAAAAAAAAA-"},  // a name: n 16
        {{10, 52, 51, 99}, "A   "},                                  // an extension: n 4
        {{12, 99, 52}, "C Z"},                                       // any other length
    };
    for (const MapCase& c : cases) {
        u32 n = u32(c.src.size());
        PlantBEBytes(kBuf, c.src.data(), n);
        // The destination starts 32 bytes on, clear of the longest source of 16.
        RunOnGameStack([n] { Text_MapChars2(static_cast<u8*>(At(kBuf)), static_cast<u8*>(At(kBuf + 32)), s32(n)); });
        std::string got;
        for (u32 i = 0; i < n; i++) got += char(Port_Rd8(At(kBuf + 32 + i)));
        EXPECT_EQ(got, c.want) << "n " << n;
    }
}

TEST_F(Pads, TextBecomesPakCodesAndUnknownCharactersLeaveTheDestinationAlone) {
    PlantCharTable();
    PlantBEString(kBuf, "BAD?");
    // A filler that no table entry produces, so untouched bytes can be recognised.
    PlantBEBytes(kBuf + 32, "\x77\x77\x77\x77", 4);
    RunOnGameStack([] { Text_MapChars(static_cast<u8*>(At(kBuf)), static_cast<u8*>(At(kBuf + 32)), 4); });
    // B is 11 and A is 10, giving 0B 0A; D and ? are not in the table and leave their 77 in place.
    EXPECT_EQ(Field(At(kBuf + 32)), 0x0B0A7777u);
}
}  // namespace
