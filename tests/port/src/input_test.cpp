// Host input: the keyboard and SDL gamepads (virtual ones, headless) as the
// N64 controllers the game reads through the system library's calls.
#include <gtest/gtest.h>
#include <SDL.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "port/fast3d/gfx_pc.h"
#include "port/src/config.h"
#include "port/src/input.h"
#include "port/src/main.h"
#include "port/src/os_hw.h"
#include "port/src/shadow.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/log_capture.h"
#include "tests/port/src/hid_sim.h"
#include "tests/port/src/input_game_fixture.h"
#include "tests/port/src/temp_folder.h"

namespace {

// A fixed address in the game's RAM, so it is usable once GameMemory has set that memory up. The
// helpers below look at this one array and show what the last ReadPads left there.
OSContPad* Pads() { return reinterpret_cast<OSContPad*>(uintptr_t(0x80200000)); }
u16 Buttons(int ch) { return Port_Rd16(&Pads()[ch].button); }
s8 StickX(int ch) { return s8(Port_Rd8(&Pads()[ch].stick_x)); }
s8 StickY(int ch) { return s8(Port_Rd8(&Pads()[ch].stick_y)); }
void ReadPads() { osContGetReadData(Pads()); }

// Hands the event straight to the input code, past SDL's queue, so it counts at the next ReadPads.
// A key stays held until the matching call with down = false.
void Key(SDL_Scancode sc, bool down, u16 mod = 0) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    Port_InputCaptureEvent(&e);
}

// The time in nanoseconds that the input code sees. It moves when a test changes it, so time
// limits can be tested to the nanosecond without waiting.
u64 sFakeNow;
u64 FakeNow() { return sFakeNow; }

// One virtual gamepad: six axes, fifteen buttons, a rumble recorder.
struct VirtualPad {
    // Attaches the device to SDL and opens it, but the input code doesn't hear of it until Plug. A
    // test can thus set buttons or axes first, or start a log capture between the two.
    explicit VirtualPad(u16 vendor = 0x045E) {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = 6;
        d.nbuttons = 15;
        d.vendor_id = vendor;
        d.product_id = 0x0001;
        // The masks tell SDL which controls exist: (1 << 15) - 1 = 0x7FFF covers buttons 0 to 14,
        // and 0x3F covers axes 0 to 5.
        d.button_mask = (1u << 15) - 1;
        d.axis_mask = 0x3F;
        d.name = "Test Pad";
        // The rumble callback gets this pointer back and writes into the object, so a VirtualPad
        // must stay at its address while it is attached.
        d.userdata = this;
        d.Rumble = [](void* self, Uint16 lo, Uint16 hi) {
            auto* p = static_cast<VirtualPad*>(self);
            p->rumbleLo = lo;
            p->rumbleHi = hi;
            p->rumbleCalls++;
            return 0;
        };
        index = SDL_JoystickAttachVirtualEx(&d);
        js = SDL_JoystickOpen(index);
        id = SDL_JoystickInstanceID(js);
        // The triggers rest at their lowest raw value.
        Trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
        Trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
    }
    ~VirtualPad() { Unplug(); }
    void Plug() { Port_InputGamepadAdded(index); }
    // Closes, detaches, then reports the removal by instance id. The device is looked up by that
    // id because SDL renumbers device indexes when one goes away. Clearing js makes a second call
    // do nothing, which lets the destructor follow an explicit Unplug.
    void Unplug() {
        if (!js) return;
        SDL_JoystickClose(js);
        js = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); i++)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        Port_InputGamepadRemoved(id);
    }
    // A virtual axis takes effect at SDL's next update; updating here makes the new value visible
    // to the very next read.
    void Axis(int axis, s16 v) {
        SDL_JoystickSetVirtualAxis(js, axis, v);
        SDL_GameControllerUpdate();
    }
    // A trigger's raw range -32768..32767 reads 0..32767.
    void Trigger(int axis, float t) { Axis(axis, s16(t * 65535.0f - 32768.0f)); }
    void Button(int b, bool down) {
        SDL_JoystickSetVirtualButton(js, b, down ? 1 : 0);
        SDL_GameControllerUpdate();
    }
    int index;
    SDL_Joystick* js;
    SDL_JoystickID id;
    int rumbleCalls = 0;
    u16 rumbleLo = 0, rumbleHi = 0;
};

// Gives each test fresh game memory, its own settings folder, a fake clock at one second and a
// present count of zero. Tests then change gPortConfig directly and read the result through
// ReadPads or the Port_Input calls.
class Input : public GameMemory {
protected:
    static void SetUpTestSuite() {
        // SDL looks at this hint when its joystick drivers start, so it has to be set before
        // SDL_Init. It turns the HIDAPI drivers off.
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    void SetUp() override {
        GameMemory::SetUp();
        // Environment variables outlive a test, and the script tests leave theirs set. They are
        // cleared before the reset because a script takes effect through a reset: those tests call
        // setenv and then Port_InputTestReset.
        for (const char* v : {"GMOR_TAP", "GMOR_PRESS", "GMOR_FAKEGAS", "GMOR_FAKERSTICK"}) unsetenv(v);
        Port_ConfigReset(dir.path().c_str());
        // Loading the settings again undoes what the previous test wrote into the global
        // gPortConfig. Changes made by this function or by a test have to come after it.
        Port_ConfigLoad();
        Port_InputTestReset();
        Port_InputSetClock(FakeNow);
        sFakeNow = 1000000000ull;
        gfx_presents = 0;
        gPortConfig.raphnet = 0;  // no adapter search here (InputRaphnet has its own)
        Port_InputInit();
    }
    void TearDown() override {
        Port_InputTestReset();
        // Takes FakeNow out again, so the input code doesn't keep the test's clock after the test.
        Port_InputSetClock(nullptr);
    }
    TempFolder dir;
};

// ---- the keyboard

TEST_F(Input, KeyboardDrivesControllerOneThroughTheSystemCalls) {
    // With no key held, controller 1 is connected and reads zero, while controller 2 reports that
    // nothing answers. A connected idle controller and a missing one differ in errnum, not in the
    // buttons.
    ReadPads();
    EXPECT_EQ(Buttons(0), 0);
    EXPECT_EQ(Port_Rd8(&Pads()[0].errnum), 0);
    EXPECT_EQ(Port_Rd8(&Pads()[1].errnum), CONT_NO_RESPONSE_ERROR);
    Key(SDL_SCANCODE_X, true);
    Key(SDL_SCANCODE_UP, true);
    ReadPads();
    EXPECT_EQ(Buttons(0), 0x8000);  // A
    EXPECT_EQ(StickY(0), 80);
    EXPECT_EQ(StickX(0), 0);
    Key(SDL_SCANCODE_X, false);
    Key(SDL_SCANCODE_UP, false);
    // Both earlier keys are up by now, so the -80 comes from Left alone. A direction key gives the
    // full stick value at once, with no ramp.
    Key(SDL_SCANCODE_LEFT, true);
    ReadPads();
    EXPECT_EQ(Buttons(0), 0);
    EXPECT_EQ(StickX(0), -80);
}

TEST_F(Input, GameCodeReadsTheKeyboardControllerFromRam) {
    Key(SDL_SCANCODE_X, true);
    Key(SDL_SCANCODE_UP, true);
    // Fix_ReadPad loads the fields as ordinary struct members, where Buttons and StickY go through
    // Port_Rd16 and Port_Rd8. This checks that the pads also look right to code that knows nothing
    // of those accessors.
    FixPadRead one = Fix_ReadPad(Pads(), 0);
    EXPECT_EQ(one.button, 0x8000);
    EXPECT_EQ(one.stickY, 80);
    EXPECT_EQ(one.stickX, 0);
    EXPECT_EQ(one.errnum, 0);
    FixPadRead two = Fix_ReadPad(Pads(), 1);
    EXPECT_EQ(two.button, 0);
    EXPECT_EQ(two.errnum, CONT_NO_RESPONSE_ERROR);
}

TEST_F(Input, AltReturnIsNotStart) {
    Key(SDL_SCANCODE_RETURN, true);
    ReadPads();
    EXPECT_EQ(Buttons(0), 0x1000);
    // Return is still held here, yet Start goes away. Alt is seen as a held key: Key passes a
    // modifier state of 0, so a check of keysym.mod would miss it.
    Key(SDL_SCANCODE_RALT, true);
    ReadPads();
    EXPECT_EQ(Buttons(0), 0);
}

TEST_F(Input, KeyboardPlayerChoosesTheController) {
    // Changed after Port_InputInit on purpose: the setting is looked up at the read, so the
    // keyboard moves to another controller without a restart.
    gPortConfig.keyboardPlayer = 2;
    Key(SDL_SCANCODE_X, true);
    ReadPads();
    EXPECT_EQ(Buttons(0), 0);  // controller 1 stays connected, empty
    EXPECT_EQ(Port_Rd8(&Pads()[1].errnum), 0);
    EXPECT_EQ(Buttons(1), 0x8000);
    gPortConfig.keyboardPlayer = 0;
    EXPECT_EQ(Port_InputConnected(1), 0);
}

// A keyboard_player outside 0 to 4 drives no controller, and says so.
TEST_F(Input, AKeyboardPlayerOutOfRangeIsLoggedAndDrivesNone) {
    struct Case {
        int value;
        bool logged;
    } cases[] = {{-1, true}, {0, false}, {4, false}, {5, true}};
    // The values sit on both sides of each limit: 0 and 4 are accepted silently, -1 and 5 are
    // logged and treated as 0. The capture must begin before Port_InputInit, which prints the
    // line.
    for (const Case& c : cases) {
        Port_InputTestReset();
        gPortConfig.keyboardPlayer = c.value;
        LogCapture log;
        Port_InputInit();
        std::string text = log.text();
        std::string line = "input: keyboard_player = " + std::to_string(c.value) + " is out of range; using 0\n";
        EXPECT_EQ(CountOf(text, line), c.logged ? 1u : 0u) << c.value << ": " << text;
        if (c.logged) {
            Key(SDL_SCANCODE_X, true);
            ReadPads();
            for (int ch = 0; ch < 4; ch++) EXPECT_EQ(Buttons(ch), 0) << c.value << " " << ch;
            // Lets the key go so that it isn't held into the next case.
            Key(SDL_SCANCODE_X, false);
        }
    }
}

// Covers the route that Key leaves out: the event waits in SDL's queue until Port_PumpEvents
// delivers it. SDL_PushEvent returns 1 when the event was queued and 0 when a filter dropped it,
// hence the ASSERT.
TEST_F(Input, KeyPushedThroughThePumpPressesItsInput) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = SDL_SCANCODE_Z;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    Port_PumpEvents();
    ReadPads();
    EXPECT_EQ(Buttons(0), 0x2000);
}

TEST_F(Input, DefaultBindingsAreWrittenToTheSettingsFile) {
    // SetUp has already loaded the settings and started the input code in an empty folder, so the
    // file holds what a first start writes.
    std::string ini = ReadFile(dir / "gmor.ini");
    size_t kb = ini.find("[keyboard]"), gp = ini.find("[gamepad]");
    ASSERT_NE(kb, std::string::npos);
    ASSERT_NE(gp, std::string::npos);
    // Key lines of each section: those not starting with '#' or '['.
    auto keys = [](const std::string& section) {
        int n = 0;
        size_t at = 0;
        while (at < section.size()) {
            size_t end = section.find('\n', at);
            // A last line without a newline ends at the section's end; at then becomes size + 1
            // and the loop stops.
            if (end == std::string::npos) end = section.size();
            std::string line = section.substr(at, end - at);
            if (!line.empty() && line[0] != '#' && line[0] != '[' && line.find('=') != std::string::npos) n++;
            at = end + 1;
        }
        return n;
    };
    // The counts rest on this order: the keyboard slice ends where [gamepad] begins, and the
    // gamepad slice runs to the end of the file. A section with keys placed after [gamepad] would
    // raise the second count.
    EXPECT_LT(kb, gp);
    EXPECT_EQ(keys(ini.substr(kb, gp - kb)), 18) << ini.substr(kb);
    EXPECT_EQ(keys(ini.substr(gp)), 18) << ini.substr(gp);
    EXPECT_NE(ini.find("c_up = -righty,y"), std::string::npos) << ini.substr(kb);
    // The first argument picks the device, 0 for the keyboard and 1 for the gamepad; the second is
    // the input's index, with 0 for A, 1 for B and 3 for Start. Several sources for one input are
    // joined by commas.
    EXPECT_STREQ(Port_InputBinding(0, 3), "Return");
    EXPECT_STREQ(Port_InputBinding(1, 1), "x,b");
}

// The README shows a player every default key: its [keyboard] block is the
// section a first start writes, line for line (r = S, the key that opens the
// options menu, among them).
TEST_F(Input, TheReadmeListsEveryDefaultKeyboardBinding) {
    auto lines = [](const std::string& text, size_t from, const std::string& indent) {
        std::vector<std::string> out;
        for (size_t at = from; at < text.size();) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            at = end + 1;
            // The block ends at a blank line, at a line with less indent or at the next section
            // header. Other lines without " = ", such as notes between the keys, are passed over
            // and don't end it.
            if (line.empty() || line.compare(0, indent.size(), indent) != 0 || line[indent.size()] == '[') break;
            if (line.find(" = ") != std::string::npos) out.push_back(line.substr(indent.size()));
        }
        return out;
    };
    std::string readme = ReadFile(GMOR_README);
    size_t block = readme.find("    [keyboard]\n");
    ASSERT_NE(block, std::string::npos) << "no [keyboard] block in the README";
    std::string ini = ReadFile(dir / "gmor.ini");
    size_t section = ini.find("[keyboard]\n");
    ASSERT_NE(section, std::string::npos) << ini;
    // 11 is the length of "[keyboard]" with its newline; the README's header has four more blanks,
    // hence 15 below. Both scans begin on the first line after the header.
    std::vector<std::string> written = lines(ini, section + 11, "");
    EXPECT_EQ(written.size(), 18u) << ini.substr(section);
    EXPECT_EQ(lines(readme, block + 15, "    "), written);
}

// ---- conversions and parsing

TEST_F(Input, StickConversion) {
    struct Case {
        int deadzone, range;
        float pos, neg;
        int value;
    };
    // The dead zone is a percentage and the rest of the travel is stretched over the range: 0.56
    // with 12 and 80 gives (0.56 - 0.12) / 0.88 * 80 = 40. Equal opposite inputs cancel. A range
    // of 128 is held to 127, a negative range gives 0, a negative dead zone counts as 0, and one
    // of 100 or more leaves the stick dead.
    const Case cases[] = {
        {12, 80, 0.10f, 0, 0},    {12, 80, 0.12f, 0, 0},   {12, 80, 0.13f, 0, 1},
        {12, 80, 1.0f, 0, 80},    {12, 80, 0, 1.0f, -80},  {12, 80, 1.0f, 1.0f, 0},
        {12, 80, 0.56f, 0, 40},   {0, 127, 1.0f, 0, 127},  {0, 128, 1.0f, 0, 127},
        {0, -5, 1.0f, 0, 0},      {0, 3, 0.5f, 0, 2},      {0, 3, 0, 0.5f, -2},  // halves away from zero
        {100, 80, 1.0f, 0, 0},    {-10, 80, 0.05f, 0, 4},  {150, 80, 1.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.deadzone << " " << c.range << " " << c.pos << " " << c.neg);
        gPortConfig.deadzone = c.deadzone;
        gPortConfig.stickRange = c.range;
        EXPECT_EQ(Port_InputStickValue(c.pos, c.neg), c.value);
    }
}

TEST_F(Input, BindingTextParse) {
    LogCapture log;
    // Blanks around a name are dropped and a binding holds four sources. "dpup" is the fifth: it
    // goes without a message, as the empty log below shows.
    PortPadBind p = Port_InputParsePad("  a, +righty ,lefttrigger,-leftx,dpup");
    std::string text = log.text();
    ASSERT_EQ(p.n, 4);  // the fifth is ignored
    // An axis of -1 marks the source as a button. For an axis, sign tells which half of its travel
    // counts, and a name without a sign means the positive half.
    EXPECT_EQ(p.src[0].axis, -1);
    EXPECT_EQ(p.src[0].button, SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(p.src[1].axis, SDL_CONTROLLER_AXIS_RIGHTY);
    EXPECT_EQ(p.src[1].sign, 1);
    EXPECT_EQ(p.src[2].axis, SDL_CONTROLLER_AXIS_TRIGGERLEFT);  // an axis without sign
    EXPECT_EQ(p.src[2].sign, 1);
    EXPECT_EQ(p.src[3].axis, SDL_CONTROLLER_AXIS_LEFTX);
    EXPECT_EQ(p.src[3].sign, -1);
    EXPECT_EQ(text, "");

    LogCapture log2;
    // An unknown name is logged and takes no place in the list, so "b" becomes the first source.
    // Blanks are trimmed at the ends of a name and not inside it: "Left Shift" stays whole while "
    // Nokey " is logged as "Nokey".
    PortPadBind q = Port_InputParsePad("wheel,,b");
    PortKeyBind k = Port_InputParseKeys("X, Nokey ,,Left Shift");
    text = log2.text();
    EXPECT_EQ(q.n, 1);
    EXPECT_EQ(q.src[0].button, SDL_CONTROLLER_BUTTON_B);
    ASSERT_EQ(k.n, 2);
    EXPECT_EQ(k.keys[0], SDL_SCANCODE_X);
    EXPECT_EQ(k.keys[1], SDL_SCANCODE_LSHIFT);
    EXPECT_EQ(CountOf(text, "input: unknown gamepad input \"wheel\" in gmor.ini"), 1u);
    EXPECT_EQ(CountOf(text, "input: unknown key \"Nokey\" in gmor.ini"), 1u);
    EXPECT_EQ(CountOf(text, "unknown"), 2u);  // blanks are skipped silently
}

// ---- scripted controller 1

TEST_F(Input, PressScriptHoldsTheLastEntryDue) {
    setenv("GMOR_PRESS", "0:start 100:a+stick_up junk 200:b", 1);
    Port_InputTestReset();
    Key(SDL_SCANCODE_C, true);  // the keyboard is not read for a scripted controller
    struct Case {
        u32 present;
        u16 buttons;
        int stickY;
    };
    // An entry holds until the next one is due: start from 0 to 99, then A with the stick up from
    // 100. At 250 that entry still holds, because the word without a colon ends the script and
    // "200:b" behind it isn't taken.
    for (const Case& c : {Case{0, 0x1000, 0}, Case{99, 0x1000, 0}, Case{100, 0x8000, 80}, Case{250, 0x8000, 80}}) {
        SCOPED_TRACE(c.present);
        gfx_presents = c.present;
        ReadPads();
        EXPECT_EQ(Buttons(0), c.buttons);
        EXPECT_EQ(StickY(0), c.stickY);
    }
    // Scripted buttons have no analog value, so both pedals read as full.
    EXPECT_EQ(Port_InputGas(0), 1.0f);
    EXPECT_EQ(Port_InputBrake(0), 1.0f);
}

// A long run scripts a press and a release every few frames: every entry
// counts, the hundredth as the first.
TEST_F(Input, PressScriptKeepsEveryEntryOfALongScript) {
    std::string script;
    // Gives "0:a 10:none 20:a" and so on up to "990:none": even tens press A and odd tens release
    // it.
    for (u32 k = 0; k < 100; k++) script += std::to_string(10 * k) + (k % 2 ? ":none " : ":a ");
    setenv("GMOR_PRESS", script.c_str(), 1);
    Port_InputTestReset();
    for (u32 p : {0u, 10u, 310u, 320u, 330u, 980u, 990u, 2000u}) {
        gfx_presents = p;
        ReadPads();
        // At 320 the ten is 32, even, so A is held; at 330 it is 33 and A is up. 2000 would count
        // as even too, but the script's last entry, "990:none", still holds there, which is what p
        // > 990 covers.
        EXPECT_EQ(Buttons(0), p / 10 % 2 || p > 990 ? 0 : 0x8000) << p;
    }
}

TEST_F(Input, TapScriptPressesForFourPresentsEachPeriod) {
    // Button names work in either case: "A" here, "a" in the press scripts.
    setenv("GMOR_TAP", "A:10 z:4", 1);  // a period of 4 or less never presses
    Port_InputTestReset();
    for (u32 p : {0u, 3u, 4u, 9u, 10u, 13u, 14u}) {
        gfx_presents = p;
        ReadPads();
        // With a period of 10 the press covers presents 0 to 3, 10 to 13 and so on, so 13 is down
        // and 14 is up. The exact match with 0x8000 also shows that Z stays out, even at present
        // 0.
        EXPECT_EQ(Buttons(0), p % 10 <= 3 ? 0x8000 : 0) << p;
    }
}

TEST_F(Input, FakeGasAndRightStick) {
    setenv("GMOR_FAKEGAS", "5:0.25", 1);
    setenv("GMOR_FAKERSTICK", "5:1.0", 1);
    Port_InputTestReset();
    // One present before both scripts begin: no button, the pedal at its default of full, and no
    // right stick. x and y hold nothing yet, so they aren't looked at until a call returns true.
    gfx_presents = 4;
    ReadPads();
    EXPECT_EQ(Buttons(0), 0);
    EXPECT_EQ(Port_InputGas(0), 1.0f);
    float x, y;
    EXPECT_FALSE(Port_InputRightStick(0, &x, &y));
    gfx_presents = 5;
    ReadPads();
    // The fake gas presses A as well as setting the pedal to 0.25; a pedal value alone would not
    // make the game accelerate.
    EXPECT_EQ(Buttons(0), 0x8000);
    EXPECT_EQ(Port_InputGas(0), 0.25f);
    EXPECT_TRUE(Port_InputRightStick(0, &x, &y));
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_EQ(y, 0.0f);
    // A channel outside 0 to 3 gives the default of full pedal.
    EXPECT_EQ(Port_InputGas(4), 1.0f);
    EXPECT_EQ(Port_InputBrake(-1), 1.0f);
}

// ---- gamepads

TEST_F(Input, GamepadStickDeadZoneAndRange) {
    // With the keyboard off, what controller 1 reads comes from the gamepad alone. The gamepad
    // tests below do the same.
    gPortConfig.keyboardPlayer = 0;
    VirtualPad pad;
    pad.Plug();
    struct Case {
        s16 raw;
        int value;
    };
    // 3277 / 32767 is 10 %, inside the default dead zone. The two ends give 80 and -80 although
    // the raw range has one more step on the negative side.
    for (const Case& c : {Case{3277, 0}, Case{32767, 80}, Case{-32768, -80}}) {
        pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, c.raw);
        ReadPads();
        EXPECT_EQ(StickX(0), c.value) << c.raw;
    }
    // SDL's vertical axes grow downwards and the N64 stick grows upwards, so the sign is turned
    // over.
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);  // up
    ReadPads();
    EXPECT_EQ(StickY(0), 80);
}

TEST_F(Input, AnalogPedals) {
    gPortConfig.keyboardPlayer = 0;
    VirtualPad pad;
    pad.Plug();
    struct Case {
        float right, left;
        bool buttonA, buttonB;  // the pad's own A and B buttons held too
        u16 buttons;
        float gas, brake;
    };
    // The right trigger presses A and sets the gas, the left one B and the brake. The press begins
    // between 0.05 and 0.07. Below that the pedal value goes back to its default of 1.0, so a
    // button from another source still means full pedal. At 0.96 the trigger already counts as
    // full.
    const Case cases[] = {
        {0.50f, 0, false, false, 0x8000, 0.5f, 1.0f},  {0.96f, 0, false, false, 0x8000, 1.0f, 1.0f},
        {0.05f, 0, false, false, 0, 1.0f, 1.0f},       {0.07f, 0, false, false, 0x8000, 0.07f, 1.0f},
        {0, 0.50f, false, false, 0x4000, 1.0f, 0.5f},  {0, 1.0f, false, false, 0x4000, 1.0f, 1.0f},
        // A pedal already at full by its button stays there: the trigger
        // does not ease it off.
        {0.50f, 0, true, false, 0x8000, 1.0f, 1.0f},   {0, 0.50f, false, true, 0x4000, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.right << " " << c.left << " " << c.buttonA << c.buttonB);
        pad.Trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, c.right);
        pad.Trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, c.left);
        pad.Button(SDL_CONTROLLER_BUTTON_A, c.buttonA);
        pad.Button(SDL_CONTROLLER_BUTTON_B, c.buttonB);
        ReadPads();
        EXPECT_EQ(Buttons(0), c.buttons);  // never Z from the left trigger
        // A tolerance is needed because Trigger rounds to whole raw steps on the way in.
        EXPECT_NEAR(Port_InputGas(0), c.gas, 0.001f);
        EXPECT_NEAR(Port_InputBrake(0), c.brake, 0.001f);
    }
    // Without analog pedals the triggers are plain inputs again.
    pad.Button(SDL_CONTROLLER_BUTTON_A, false);
    pad.Button(SDL_CONTROLLER_BUTTON_B, false);
    gPortConfig.analogPedals = 0;
    // The left trigger now gives Z through its ordinary binding, and B stays up.
    pad.Trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1.0f);
    pad.Trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
    ReadPads();
    EXPECT_EQ(Buttons(0), 0x2000);
}

TEST_F(Input, FreeCameraTakesTheRightStickButNotTheYButton) {
    gPortConfig.keyboardPlayer = 0;
    VirtualPad pad;
    pad.Plug();
    pad.Axis(SDL_CONTROLLER_AXIS_RIGHTY, -32768);
    ReadPads();
    // The right stick is bound to C-up together with Y, but while the free camera has the stick
    // that source is left out. The call below returns the movement instead, with up as positive.
    EXPECT_EQ(Buttons(0), 0);
    float x, y;
    EXPECT_TRUE(Port_InputRightStick(0, &x, &y));
    EXPECT_FLOAT_EQ(y, 1.0f);
    pad.Button(SDL_CONTROLLER_BUTTON_Y, true);
    ReadPads();
    EXPECT_EQ(Buttons(0), 0x0008);
    gPortConfig.freeCamera = 0;
    // Y has to be released first; otherwise the C-up that follows could come from the button and
    // would prove nothing about the stick.
    pad.Button(SDL_CONTROLLER_BUTTON_Y, false);
    ReadPads();
    EXPECT_EQ(Buttons(0), 0x0008);  // the right stick presses C-up again
    EXPECT_FALSE(Port_InputRightStick(0, &x, &y));
}

TEST_F(Input, RightStickRadialDeadZone) {
    gPortConfig.keyboardPlayer = 0;
    VirtualPad pad;
    pad.Plug();
    float x, y;
    pad.Axis(SDL_CONTROLLER_AXIS_RIGHTX, 6000);  // 18 %: inside 20 %
    // True means that there is a stick to read, not that it has moved: inside the dead zone the
    // call still succeeds and gives 0.
    EXPECT_TRUE(Port_InputRightStick(0, &x, &y));
    EXPECT_EQ(x, 0.0f);
    pad.Axis(SDL_CONTROLLER_AXIS_RIGHTX, 19661);  // 60 %: half way out of the dead zone
    // (0.6 - 0.2) / 0.8 = 0.5: the travel outside the dead zone is stretched so that movement
    // starts from 0 at its edge.
    Port_InputRightStick(0, &x, &y);
    EXPECT_NEAR(x, 0.5f, 0.001f);
    gPortConfig.cameraDeadzone = -20;  // read as 0, never NaN
    pad.Axis(SDL_CONTROLLER_AXIS_RIGHTX, 0);
    Port_InputRightStick(0, &x, &y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_FALSE(Port_InputRightStick(4, &x, &y));
}

TEST_F(Input, UnpluggedSlotIsTakenByTheNextGamepad) {
    gPortConfig.keyboardPlayer = 0;
    VirtualPad one, two;
    one.Plug();
    two.Plug();
    EXPECT_EQ(Port_InputConnected(1), 1);
    LogCapture log;
    two.Unplug();
    EXPECT_EQ(CountOf(log.text(), "input: controller 2 disconnected"), 1u);
    EXPECT_EQ(Port_InputConnected(1), 0);
    VirtualPad three;
    // Pressed before Plug, so the first read has to find a button that went down before the input
    // code knew the pad.
    three.Button(SDL_CONTROLLER_BUTTON_A, true);
    three.Plug();
    ReadPads();
    EXPECT_EQ(Buttons(1), 0x8000);
    // The new pad went into the freed slot 2 and not into slot 3.
    EXPECT_EQ(Port_InputConnected(2), 0);
    one.Plug();  // already open: ignored
    EXPECT_EQ(Port_InputConnected(2), 0);
}

TEST_F(Input, RumbleStrengthReachesTheGamepad) {
    gPortConfig.keyboardPlayer = 0;
    VirtualPad pad;
    pad.Plug();
    struct Case {
        int strength;
        u16 motor;
    };
    // The strength is a percentage held to 0 to 100: 50 gives 65535 * 50 / 100 = 32767, rounded
    // down. The motor isn't stopped between cases, so a repeated start must send the new strength.
    for (const Case& c : {Case{100, 65535}, Case{50, 32767}, Case{250, 65535}, Case{-3, 0}}) {
        gPortConfig.rumbleStrength = c.strength;
        Port_InputRumble(0, 1);
        EXPECT_EQ(pad.rumbleLo, c.motor) << c.strength;
        EXPECT_EQ(pad.rumbleHi, c.motor) << c.strength;
    }
    Port_InputRumble(0, 0);
    EXPECT_EQ(pad.rumbleLo, 0);
    int calls = pad.rumbleCalls;
    Port_InputRumble(0, 0);  // not rumbling: nothing sent
    EXPECT_EQ(pad.rumbleCalls, calls);
    // With rumble switched off a start sends nothing, so the call count stays where it was.
    gPortConfig.rumble = 0;
    Port_InputRumble(0, 1);
    EXPECT_EQ(pad.rumbleCalls, calls);
    Port_InputRumble(7, 1);  // outside 0 to 3: nothing

    // The game's motor calls reach the same gamepad.
    gPortConfig.rumble = 1;
    gPortConfig.rumbleStrength = 100;
    // Lies clear of the pad array at 0x80200000, so the motor calls and the pad reads don't
    // overwrite each other.
    OSPfs* pfs = reinterpret_cast<OSPfs*>(uintptr_t(0x80201000));
    EXPECT_EQ(Fix_Motor(pfs, 0, 1), 0);
    EXPECT_EQ(pad.rumbleLo, 65535);
    Fix_Motor(pfs, 0, 0);
    EXPECT_EQ(pad.rumbleLo, 0);
    EXPECT_EQ(Fix_Motor(pfs, 2, 1), 1);  // no controller 3
}

// ---- binding capture

TEST_F(Input, CaptureTakesTheNextKeyButtonOrAxis) {
    gPortConfig.keyboardPlayer = 0;
    VirtualPad pad;
    pad.Plug();
    // Set before the capture begins, since the rest position is taken at that moment. Movement is
    // measured from there and not from zero, so a stick that rests off centre doesn't bind itself.
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 10000);  // rest position off centre

    Port_InputBeginCapture(0, 0);
    EXPECT_TRUE(Port_InputCapturing());
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_Q;
    EXPECT_TRUE(Port_InputCaptureEvent(&e));
    EXPECT_FALSE(Port_InputCapturing());
    EXPECT_STREQ(Port_InputBinding(0, 0), "Q");
    // The new binding is in the settings file as soon as the capture ends, without a separate
    // save.
    EXPECT_NE(ReadFile(dir / "gmor.ini").find("a = Q"), std::string::npos);

    Port_InputBeginCapture(1, 2);
    EXPECT_TRUE(Port_InputCaptureEvent(&e));  // keys are swallowed while capturing a gamepad input
    EXPECT_TRUE(Port_InputCapturing());
    SDL_Event m{};
    m.type = SDL_CONTROLLERAXISMOTION;
    m.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
    m.caxis.value = 30000;  // 20,000 from rest: not yet
    EXPECT_TRUE(Port_InputCaptureEvent(&m));
    EXPECT_TRUE(Port_InputCapturing());
    // 30001 - 10000 = 20001, one step past the limit. The direction of the movement gives the
    // binding its sign.
    m.caxis.value = 30001;
    EXPECT_TRUE(Port_InputCaptureEvent(&m));
    EXPECT_STREQ(Port_InputBinding(1, 2), "+leftx");

    Port_InputBeginCapture(1, 0);
    SDL_Event b{};
    b.type = SDL_CONTROLLERBUTTONDOWN;
    b.cbutton.button = SDL_CONTROLLER_BUTTON_LEFTSTICK;
    EXPECT_TRUE(Port_InputCaptureEvent(&b));
    EXPECT_STREQ(Port_InputBinding(1, 0), "leftstick");

    // Brings back the default for this one input; the text is "a" again and not the captured
    // "leftstick".
    Port_InputResetBinding(1, 0);
    EXPECT_STREQ(Port_InputBinding(1, 0), "a");
    EXPECT_FALSE(Port_InputCaptureEvent(&b));  // not capturing: passed on
}

TEST_F(Input, CaptureEndsOnEscapeOrAfterSixSeconds) {
    Port_InputBeginCapture(0, 3);
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    EXPECT_TRUE(Port_InputCaptureEvent(&e));
    EXPECT_FALSE(Port_InputCapturing());
    // Escape ends the capture without becoming the key, so the old binding stays.
    EXPECT_STREQ(Port_InputBinding(0, 3), "Return");

    Port_InputBeginCapture(0, 3);
    // One nanosecond short of six seconds, so the capture still runs; the next step reaches the
    // limit. Port_InputCapturing looks at the clock itself, with no event or frame needed to end
    // the capture.
    sFakeNow += 5999999999ull;
    EXPECT_TRUE(Port_InputCapturing());
    sFakeNow += 1;
    EXPECT_FALSE(Port_InputCapturing());
    e.key.keysym.scancode = SDL_SCANCODE_P;
    // After the time limit the key is passed on and not swallowed, and the binding is left alone.
    EXPECT_FALSE(Port_InputCaptureEvent(&e));
    EXPECT_STREQ(Port_InputBinding(0, 3), "Return");
}

// ---- the raphnet adapter's controllers

class InputRaphnet : public Input {
protected:
    // Input::SetUp comes first because it reloads the settings and turns the adapter off. The
    // simulator is reset and put in place before Port_RaphnetStart, which may then find it. The
    // tests fetch new controller state themselves with Port_RaphnetPoll.
    void SetUp() override {
        Input::SetUp();
        SimReset();
        setenv("GMOR_RAPHNET_SYNC", "1", 1);
        Port_RaphnetTestReset(&kHidSim);
        gPortConfig.raphnet = 1;
        gPortConfig.raphnetPlayer = 2;  // the adapter's ports are controllers 2 and 3
        Port_RaphnetStart();
    }
    void TearDown() override {
        // The simulator is taken out before the base class clears up. The variable is removed too,
        // or it would stay set for later tests in the process.
        Port_RaphnetTestReset(nullptr);
        unsetenv("GMOR_RAPHNET_SYNC");
        gPortConfig.raphnet = 0;
        Input::TearDown();
    }
};

TEST_F(InputRaphnet, AdapterControllersJoinTheirChannels) {
    gPortConfig.keyboardPlayer = 0;
    Sim().port[0].hi = 0x40;  // B
    Sim().port[0].x = 33;
    Sim().port[0].y = -12;
    // The values set in the simulator reach the input code through a poll; ReadPads alone would
    // show the earlier state.
    Port_RaphnetPoll(0, nullptr, nullptr, nullptr);
    EXPECT_EQ(Port_InputConnected(1), 1);
    EXPECT_EQ(Port_InputConnected(2), 0);  // port 2 of the adapter is empty
    ReadPads();
    EXPECT_EQ(Buttons(1), 0x4000);
    // The raw stick passes through unchanged, with no dead zone or scaling: 33 and -12 come out as
    // they went in.
    EXPECT_EQ(StickX(1), 33);
    EXPECT_EQ(StickY(1), -12);
    // The keyboard's stick wins over the raw one; the buttons add up.
    gPortConfig.keyboardPlayer = 2;
    Key(SDL_SCANCODE_UP, true);
    Key(SDL_SCANCODE_X, true);
    ReadPads();
    // 0x4000 from the adapter and 0x8000 from the keyboard make 0xC000. The sticks aren't mixed:
    // the keyboard replaces both axes, so x is 0 and not the adapter's 33.
    EXPECT_EQ(Buttons(1), 0xC000);
    EXPECT_EQ(StickX(1), 0);
    EXPECT_EQ(StickY(1), 80);
    // Rumble goes to the controller's Rumble Pak.
    Port_InputRumble(1, 1);
    // The simulator records each pak write it receives. None came from the polls and reads above,
    // so both belong to this start.
    EXPECT_EQ(Sim().writes.size(), 2u);
}

TEST_F(InputRaphnet, AdapterSeenAsAGamepadIsSkippedWhileOnline) {
    gPortConfig.keyboardPlayer = 0;
    LogCapture log;
    // 0x289B is the vendor id under which the simulator lists its adapter. Both pads have the same
    // name, so the vendor id is what tells them apart.
    VirtualPad adapter(0x289B), other;
    adapter.Plug();
    other.Plug();
    std::string text = log.text();
    EXPECT_EQ(CountOf(text, "input: Test Pad is read raw (raphnet)"), 1u);
    // Slot 2 is served by the adapter's controller; the gamepad takes slot 1,
    EXPECT_EQ(CountOf(text, "input: controller 1: Test Pad"), 1u);
    // SimReset leaves the adapter's second port empty. Filling it and polling makes controller 3
    // one of the adapter's as well.
    Sim().port[1].present = true;
    Port_RaphnetPoll(1, nullptr, nullptr, nullptr);
    VirtualPad third;
    LogCapture log2;
    third.Plug();
    // and the next one skips slots 2 and 3, both served by the adapter.
    EXPECT_EQ(CountOf(log2.text(), "input: controller 4: Test Pad"), 1u);
}

}  // namespace
