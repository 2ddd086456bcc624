// The event pump and the main loop's pass: the scripted key, what each event
// does, and a quit that arrives before the loop runs.
#include <gtest/gtest.h>
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "port/fast3d/gfx_pc.h"
#include "port/src/main.h"
#include "port/src/rcp.h"

namespace {

// What the pump did, recorded through its sink.
struct Seen {
    struct Key {
        u32 type;
        int scancode;
        int state;
        // The value of gfx_presents when the event was delivered, which lets a test check when a
        // scripted key arrived and not only that it did.
        u32 atPresent;
    };
    std::vector<Key> keys;  // key events offered to the input layer
    int toggles = 0;
    std::vector<int> added, removed;
    // Makes the recording sink claim every event it is offered, as an input layer that consumes
    // everything would.
    bool captureAll = false;
} sSeen;

// The callbacks in order: an event offered to the input layer (nonzero means consumed), a
// fullscreen toggle, a controller added, a controller removed. The lambdas capture nothing, so
// they record into the global sSeen.
const PortEventSink kRecording = {
    [](const SDL_Event* e) {
        if (e->type == SDL_KEYDOWN || e->type == SDL_KEYUP)
            sSeen.keys.push_back({e->type, int(e->key.keysym.scancode), int(e->key.state), gfx_presents.load()});
        return sSeen.captureAll ? 1 : 0;
    },
    [] { sSeen.toggles++; },
    [](int i) { sSeen.added.push_back(i); },
    [](int i) { sSeen.removed.push_back(i); },
};

class Pump : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The dummy driver must be chosen before SDL_Init; it lets the tests run without a
        // display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS | SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    // The sink, the present counter, the environment and SDL's queue all outlive a single test, so
    // each is put back here. Without the flush, events left in the queue would be counted by the
    // next test.
    void SetUp() override {
        unsetenv("GMOR_FAKEKEY");
        unsetenv("GMOR_GFXLOG");
        Port_MainTestReset();
        Port_SetEventSink(&kRecording);
        sSeen = Seen{};
        gfx_presents = 0;
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        Port_SetEventSink(nullptr);
        Port_MainTestReset();
        unsetenv("GMOR_FAKEKEY");
    }
    // Queues a key press with no release. SDL_PushEvent copies the event, so the local one may go
    // out of scope before the pump runs.
    static void Key(SDL_Scancode sc, u16 mod = 0, u8 repeat = 0) {
        SDL_Event e;
        memset(&e, 0, sizeof e);
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.repeat = repeat;
        e.key.keysym.scancode = sc;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
};

TEST(FakeKeyText, IsAPresentNumberAColonAndAKeyName) {
    struct Case {
        const char* text;
        u32 present;
        const char* name;
    } cases[] = {
        {"300:F11", 300, "F11"},
        {"12", 12, ""},          // no colon: no key name
        {"7x:Return", 7, "Return"},  // the number stops at the first non-digit
        {":F11", 0, "F11"},
        {"5:Left Alt:x", 5, "Left Alt:x"},  // everything after the first colon
        {"99999999999:F1", 0xFFFFFFFFu, "F1"},
        {"", 0, ""},
    };
    // The oversized number must stop at the largest u32; wrapped to 32 bits, 99999999999 would
    // become 1215752191.
    for (const Case& c : cases) {
        FakeKey k = Port_ParseFakeKey(c.text);
        EXPECT_EQ(k.present, c.present) << c.text;
        EXPECT_STREQ(k.name, c.name) << c.text;
    }
}

TEST_F(Pump, TheScriptedF11TogglesOnceAtItsPresentAndIsReleasedSixPresentsLater) {
    setenv("GMOR_FAKEKEY", "300:F11", 1);
    // One pump per present, as in a running game. Going on to 400, well past the release at 306,
    // shows that the script plays only once.
    for (u32 n = 0; n <= 400; n++) {
        gfx_presents = n;
        Port_PumpEvents();
    }
    ASSERT_EQ(sSeen.keys.size(), 2u);
    EXPECT_EQ(sSeen.keys[0].type, u32(SDL_KEYDOWN));
    EXPECT_EQ(sSeen.keys[0].scancode, int(SDL_SCANCODE_F11));
    EXPECT_EQ(sSeen.keys[0].state, SDL_PRESSED);
    EXPECT_EQ(sSeen.keys[0].atPresent, 300u);
    EXPECT_EQ(sSeen.keys[1].type, u32(SDL_KEYUP));
    EXPECT_EQ(sSeen.keys[1].scancode, int(SDL_SCANCODE_F11));
    EXPECT_EQ(sSeen.keys[1].state, SDL_RELEASED);
    EXPECT_EQ(sSeen.keys[1].atPresent, 306u);
    EXPECT_EQ(sSeen.toggles, 1);
}

// With no colon the key name is empty, which gives scancode 0. The press still comes at present 2
// and the release six later, at 8.
TEST_F(Pump, AScriptedKeyWithoutAColonPressesAndReleasesScancodeZero) {
    setenv("GMOR_FAKEKEY", "2", 1);
    for (u32 n = 0; n < 20; n++) {
        gfx_presents = n;
        Port_PumpEvents();
    }
    ASSERT_EQ(sSeen.keys.size(), 2u);
    EXPECT_EQ(sSeen.keys[0].scancode, 0);
    EXPECT_EQ(sSeen.keys[0].atPresent, 2u);
    EXPECT_EQ(sSeen.keys[1].scancode, 0);
    EXPECT_EQ(sSeen.keys[1].atPresent, 8u);
    EXPECT_EQ(sSeen.toggles, 0);
}

// At present 50 both the press (due at 1) and the release (due at 7) are overdue. They still go
// out in separate pumps, so the key is seen held for at least one pump, and the third pump sends
// nothing more.
TEST_F(Pump, PresentsAlreadyPastTheScriptSendOneEventPerPump) {
    setenv("GMOR_FAKEKEY", "1:F11", 1);
    gfx_presents = 50;
    Port_PumpEvents();
    EXPECT_EQ(sSeen.keys.size(), 1u);
    Port_PumpEvents();
    EXPECT_EQ(sSeen.keys.size(), 2u);
    Port_PumpEvents();
    EXPECT_EQ(sSeen.keys.size(), 2u);
}

TEST_F(Pump, OnlyF11AndAltReturnToggleFullscreenAndAHeldKeyTogglesOnce) {
    struct Case {
        const char* what;
        SDL_Scancode sc;
        u16 mod;
        u8 repeat;
        int toggles;
    } cases[] = {
        {"F11", SDL_SCANCODE_F11, 0, 0, 1},
        {"F11 auto-repeat", SDL_SCANCODE_F11, 0, 1, 0},
        {"Return", SDL_SCANCODE_RETURN, 0, 0, 0},
        {"left Alt+Return", SDL_SCANCODE_RETURN, KMOD_LALT, 0, 1},
        {"right Alt+Return", SDL_SCANCODE_RETURN, KMOD_RALT, 0, 1},
        {"Ctrl+Return", SDL_SCANCODE_RETURN, KMOD_LCTRL, 0, 0},
        {"Alt+F10", SDL_SCANCODE_F10, KMOD_LALT, 0, 0},
    };
    for (const Case& c : cases) {
        sSeen.toggles = 0;
        Key(c.sc, c.mod, c.repeat);
        Port_PumpEvents();
        EXPECT_EQ(sSeen.toggles, c.toggles) << c.what;
    }
    // Holding F11: one press, then the system's repeats.
    sSeen.toggles = 0;
    Key(SDL_SCANCODE_F11);
    // All six presses wait in the queue together and one pump handles them; the repeat flag alone
    // marks the last five as not new.
    for (int i = 0; i < 5; i++) Key(SDL_SCANCODE_F11, 0, 1);
    Port_PumpEvents();
    EXPECT_EQ(sSeen.toggles, 1);
}

// The sink is asked first, so a consumed F11 does not toggle fullscreen and a consumed SDL_QUIT
// does not set gPortQuit.
TEST_F(Pump, AnEventTheInputLayerConsumesDoesNothingElse) {
    sSeen.captureAll = true;
    Key(SDL_SCANCODE_F11);
    SDL_Event q;
    memset(&q, 0, sizeof q);
    q.type = SDL_QUIT;
    SDL_PushEvent(&q);
    Port_PumpEvents();
    EXPECT_EQ(sSeen.toggles, 0);
    EXPECT_EQ(gPortQuit, 0);
}

// SDL identifies a controller by device index when it is added but by instance id when it is
// removed. The two numbers are not interchangeable, so the pump must hand each on unchanged.
TEST_F(Pump, QuitAndGamepadEventsReachTheirHandlersWithSdlsIds) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_CONTROLLERDEVICEADDED;
    e.cdevice.which = 2;  // a device index
    SDL_PushEvent(&e);
    e.type = SDL_CONTROLLERDEVICEREMOVED;
    e.cdevice.which = 17;  // an instance id
    SDL_PushEvent(&e);
    Port_PumpEvents();
    EXPECT_EQ(sSeen.added, std::vector<int>{2});
    EXPECT_EQ(sSeen.removed, std::vector<int>{17});
    EXPECT_EQ(gPortQuit, 0);

    memset(&e, 0, sizeof e);
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    Port_PumpEvents();
    EXPECT_EQ(gPortQuit, 1);
    Port_PumpEvents();
    EXPECT_EQ(gPortQuit, 1);  // never cleared
}

TEST_F(Pump, AWindowClosedDuringStartUpEndsTheLoopAfterOnePass) {
    Port_RcpInit();
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    // Nothing has looked at the queue yet; the first pass's pump does.
    EXPECT_EQ(gPortQuit, 0);
    // The quit is found by the pump inside the first pass, and that pass still counts, so the loop
    // returns 1 and not 0.
    EXPECT_EQ(Port_MainLoop(), 1u);
    EXPECT_EQ(gPortQuit, 1);
}

}  // namespace
