// Controller pads and the Controller Pak wrappers over the real host layers:
// controller 1 scripted through the host input's press script, and pak
// images in a temporary base folder, so every call between the game's
// wrappers and the files on disk is the program's own.
#include <gtest/gtest.h>
#include <SDL.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "game/core/pads.h"
#include "port/fast3d/gfx_pc.h"
#include "port/src/config.h"
#include "port/src/input.h"
#include "port/src/pak.h"
#include "port/src/shadow.h"
#include "tests/core/core_kit.h"
#include "tests/kit/game_thread.h"
#include "tests/kit/os_fixture.h"
#include "tests/port/src/temp_folder.h"

namespace {

using Bytes = std::vector<u8>;

// The identity the notes are stored under; a lookup with another game code must miss them.
constexpr u16 kCompany = 0x3459;
constexpr u32 kGameCode = 0x4E475245;
constexpr u32 kName = 0x80300000u;  // 16 bytes, console order
constexpr u32 kExt = 0x80300010u;   // 4 bytes
constexpr u32 kFileNo = 0x80300020u;
constexpr u32 kFree = 0x80300024u;
constexpr u32 kQueue = 0x80300040u;
// The two areas are 4096 bytes apart, so an 800-byte note fits in either without reaching the
// other.
constexpr u32 kOut = 0x80301000u;  // the note's bytes to write
constexpr u32 kIn = 0x80302000u;   // and as read back

// Fixture that joins the game's wrappers to the real input and pak layers. A test gets its own
// temporary base folder, so it starts without pak images, while the layers' state, the environment
// and the present counter are shared by the process and are therefore reset on both sides of a
// test.
class PadsReal : public OsModel {
protected:
    static void SetUpTestSuite() {
        // Has to come before SDL_Init, because SDL looks at this hint when it starts its joystick
        // support.
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    void SetUp() override {
        OsModel::SetUp();
        ASSERT_FALSE(base.path().empty()) << "no temporary folder";
        // Variables inherited from the shell could feed input of their own into a test.
        for (const char* v : {"GMOR_TAP", "GMOR_PRESS", "GMOR_FAKEGAS", "GMOR_FAKERSTICK"}) unsetenv(v);
        Port_ConfigReset(base.path().c_str());
        Port_ConfigLoad();
        // Set after loading, so the loaded configuration cannot override the values the tests
        // count on.
        gPortConfig.raphnet = 0;
        gPortConfig.pakOnAllPorts = 0;
        Port_InputTestReset();
        Port_PakReset();
        // The press script is timed by this counter, so it has to start from zero.
        gfx_presents = 0;
        Port_InputInit();
        PlantBE32(GameAddr::gContStartPending, 1);
        PlantBE32(GameAddr::gPadStartPending, 1);
    }
    void TearDown() override {
        // One test sets this; left in place it would press buttons in the next one.
        unsetenv("GMOR_PRESS");
        Port_InputTestReset();
        Port_PakReset();
        gfx_presents = 0;
        OsModel::TearDown();
    }
    static u32 Field(const void* p) { return Port_Rd32(p); }
    // The image of controller 1. Nothing is put between the two parts, so path() has to end in a
    // separator.
    std::string PakFile() const { return base.path() + "Data/Saves/pak1.mpk"; }
    TempFolder base;
};

// ---- the latch over the scripted controller

TEST_F(PadsReal, AScriptedPressReachesTheLatchedCopyAsNewlyPressedOnce) {
    // A from present 3 on, then A+B from present 6 on: A is new only at 3,
    // B only at 6, and both stay held.
    setenv("GMOR_PRESS", "3:a 6:a+b", 1);
    // Repeated here because SetUp did its reset and initialisation before the script was in the
    // environment.
    Port_InputTestReset();
    RunOnGameStack([] { Pad_InitAll(); });
    // Just bit 0 is looked at, which belongs to controller 1.
    ASSERT_EQ(Port_Rd8(&gContPattern) & 1, 1) << "controller 1 is connected";
    ASSERT_EQ(Field(&gControllers[0].type), 1u);
    struct Frame {
        u32 present;
        u32 held;
        u32 pressed;
    };
    // Present 1 is left out on purpose: the script goes by the present number, not by how often
    // the pad is read. At 6 the held set grows from A to A|B, so just B is new.
    const Frame frames[] = {
        {0, 0, 0},
        {2, 0, 0},
        {3, kBtnA, kBtnA},
        {4, kBtnA, 0},
        {5, kBtnA, 0},
        {6, kBtnA | kBtnB, kBtnB},
        {7, kBtnA | kBtnB, 0},
        {8, kBtnA | kBtnB, 0},
    };
    int aPressed = 0;
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.present);
        // Nothing is drawn; moving the counter by hand is what advances the script.
        gfx_presents = f.present;
        // The only pad call of the frame, so the fresh reading and the copy into
        // gControllersLatched both have to come from it.
        RunOnGameStack([] { Pad_LatchAll(); });
        const Controller* latched = gControllersLatched;
        EXPECT_EQ(Field(&latched[0].buttons), f.held);
        EXPECT_EQ(Field(&latched[0].pressed), f.pressed);
        if (Field(&latched[0].pressed) & kBtnA) aPressed++;
        EXPECT_EQ(Field(&gNumControllers), 1u);
        for (s32 ch = 1; ch < 4; ch++) EXPECT_EQ(Field(&latched[ch].buttons), 0u) << "port " << ch;
    }
    EXPECT_EQ(aPressed, 1);
}

// ---- the pak wrappers on real images

void PutN64(u32 addr, const void* bytes, u32 n) { Port_WriteN64Bytes(At(addr), bytes, n); }

// Passes addresses in console memory, so the name and extension must have been written to kName
// and kExt beforehand. It also initialises the pak. The -9 shows up if the call did not deliver a
// result.
s32 SetGameInfo() {
    s32 r = -9;
    RunOnGameStack([&] {
        r = Pak_SetGameInfo(kCompany, kGameCode, static_cast<u8*>(At(kName)), static_cast<u8*>(At(kExt)),
                            static_cast<OSMesgQueue*>(At(kQueue)));
    });
    return r;
}

// Despite the wrapper's name the result is in bytes: an empty pak gives 123 * 256 = 31488.
s32 FreeBytes() {
    s32 r = -9;
    RunOnGameStack([&] { r = Pak_FreeBlocks(0, static_cast<s32*>(At(kFree))); });
    EXPECT_EQ(r, 0);
    return s32(Rd32(kFree));
}

// The counterpart of PutN64: it undoes the console byte order, so the result can be compared
// directly with host data.
Bytes ReadBack(u32 addr, u32 n) {
    Bytes b(n);
    Port_ReadN64Bytes(b.data(), At(addr), n);
    return b;
}

TEST_F(PadsReal, ANoteWrittenThroughTheWrappersReadsBackAndIsFoundAgainFromItsFile) {
    const u8 name[16] = {0x1A, 0x1B, 0x1C, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F,
                         0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F};
    const u8 ext[4] = {0x1D, 0, 0, 0};
    PutN64(kName, name, 16);
    PutN64(kExt, ext, 4);
    Bytes data(800);
    for (size_t i = 0; i < data.size(); i++) data[i] = u8(i * 7 + 3);  // no page repeats another
    PutN64(kOut, data.data(), u32(data.size()));

    ASSERT_EQ(SetGameInfo(), 0);
    EXPECT_EQ(Field(&gPakReady[0]), 1u);
    s32 before = FreeBytes();
    // A pak has 128 pages of 256 bytes, and the file system keeps the first five for itself.
    EXPECT_EQ(before, 123 * 256) << "a new pak";

    s32 r = -9;
    RunOnGameStack([&] { r = Pak_FindFile(0, static_cast<s32*>(At(kFileNo))); });
    EXPECT_EQ(r, PFS_ERR_INVALID) << "no note yet";

    RunOnGameStack([&] { r = Pak_AllocateFile(0, 800, static_cast<s32*>(At(kFileNo))); });
    ASSERT_EQ(r, 0);
    // Kept to compare with later lookups, since kFileNo is overwritten below.
    const s32 fileNo = s32(Rd32(kFileNo));
    // 800 / 256 is 3.125, which rounds up to four pages of 256.
    EXPECT_EQ(before - FreeBytes(), 1024) << "800 bytes take four whole pages";

    RunOnGameStack([&] { r = Pak_WriteFile(0, fileNo, 0, 800, static_cast<u8*>(At(kOut))); });
    ASSERT_EQ(r, 0);
    RunOnGameStack([&] { r = Pak_ReadFile(0, fileNo, 0, 800, static_cast<u8*>(At(kIn))); });
    ASSERT_EQ(r, 0);
    EXPECT_TRUE(ReadBack(kIn, 800) == data);

    // Wipes the old number, so the lookup has to deliver it again and a stale value cannot pass.
    Wr32(kFileNo, 0xFFFFFFFFu);
    RunOnGameStack([&] { r = Pak_FindFile(0, static_cast<s32*>(At(kFileNo))); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(s32(Rd32(kFileNo)), fileNo);

    // The image went to its file: forgotten and loaded again, the note and
    // its bytes are still there.
    struct stat st{};
    // Checked before the reset, which shows that the image reaches the disk without a separate
    // closing step.
    ASSERT_EQ(stat(PakFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 32768);
    // Drops the image held in memory. The SetGameInfo that follows initialises the pak again, this
    // time from the file.
    Port_PakReset();
    ASSERT_EQ(SetGameInfo(), 0);
    Wr32(kFileNo, 0xFFFFFFFFu);
    RunOnGameStack([&] { r = Pak_FindFile(0, static_cast<s32*>(At(kFileNo))); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(s32(Rd32(kFileNo)), fileNo);
    EXPECT_EQ(FreeBytes(), before - 1024);
    // Clears what the earlier read left in kIn, which would otherwise satisfy the comparison below
    // by itself.
    PutN64(kIn, Bytes(800, 0).data(), 800);
    RunOnGameStack([&] { r = Pak_ReadFile(0, fileNo, 0, 800, static_cast<u8*>(At(kIn))); });
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(ReadBack(kIn, 800) == data);

    // Another game's identity does not find it.
    RunOnGameStack([&] {
        // Differs in the game code alone. The call itself succeeds because the pak is in order; it
        // is the lookup afterwards that must fail.
        r = Pak_SetGameInfo(kCompany, kGameCode + 1, static_cast<u8*>(At(kName)), static_cast<u8*>(At(kExt)),
                            static_cast<OSMesgQueue*>(At(kQueue)));
    });
    ASSERT_EQ(r, 0);
    RunOnGameStack([&] { r = Pak_FindFile(0, static_cast<s32*>(At(kFileNo))); });
    EXPECT_EQ(r, PFS_ERR_INVALID);
}

TEST_F(PadsReal, ANoteTakesWholePagesAndDeletingItGivesThemBack) {
    const u8 name[16] = {0x1A};
    PutN64(kName, name, 16);
    // The extension is simply the first four bytes of the same array.
    PutN64(kExt, name, 4);
    ASSERT_EQ(SetGameInfo(), 0);
    // The baseline for the loop: a case must take its pages from this figure and return to it.
    const s32 empty = FreeBytes();
    struct Case {
        s32 size;
        s32 taken;
    };
    // Sizes on both sides of a page boundary. 256 fills one page exactly, 257 needs a second, and
    // 1025 needs a fifth, 5 * 256 = 1280.
    for (const Case& c : {Case{256, 256}, Case{257, 512}, Case{768, 768}, Case{769, 1024}, Case{1024, 1024},
                          Case{1025, 1280}}) {
        SCOPED_TRACE(c.size);
        s32 r = -9;
        RunOnGameStack([&] { r = Pak_AllocateFile(0, c.size, static_cast<s32*>(At(kFileNo))); });
        ASSERT_EQ(r, 0);
        EXPECT_EQ(empty - FreeBytes(), c.taken);
        // No file number is passed: the note is picked by the stored identity. It has to go before
        // the next case allocates one under the same identity.
        RunOnGameStack([&] { r = Pak_DeleteFile(0); });
        EXPECT_EQ(r, 0);
        EXPECT_EQ(FreeBytes(), empty);
    }
}

}  // namespace
