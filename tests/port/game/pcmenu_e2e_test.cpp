// The options menu's test build, started as a player would: the developer
// start goes straight to the main menu (mode 19), a key bound to R opens the
// menu at frame 60, and the screenshot of frame 120 shows its panel, the
// current page and selected row in yellow and the other labels in green.
// The run is profiled (GMOR_PROFILE) as a whole. A second run takes "reset
// all" on the keys page and counts the settings file's replacements.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <string>

#include "port/src/config.h"
#include "tests/kit/program_run.h"
#include "tests/port/fast3d/kit/gl_kit.h"
#include "tests/port/src/temp_folder.h"

namespace {

// Pixels of a colour in a band of the 320 x 240 screen (two window pixels
// per screen pixel).
int CountIn(const Bmp& shot, int x0, int x1, int y0, int y1, Px want) {
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) n += Near(shot.at(2 * x + 1, 2 * y + 1), want);
    return n;
}

TEST(PcMenuEndToEnd, RFromTheMainMenuOpensTheMenuOverTheGame) {
    TempFolder dir;
    ASSERT_TRUE(PlaceProgram(dir, GMOR_PCMENU_E2E));
    int rc = RunPlacedProgram(dir, {"GMOR_ROM=" GMOR_PCMENU_E2E_CART, "GMOR_BOOT=menu=19", "GMOR_FAKEKEY=60:S",
                                    "GMOR_EXIT_AFTER=120", "GMOR_SHOT=50,120", "GMOR_PROFILE=" + (dir / "profile.txt")});
    std::string log = ReadFile(dir / "Data/Logs/gmor.log");
    ASSERT_NE(rc, -1) << log;
    EXPECT_EQ(rc, 0) << log;
    EXPECT_NE(log.find("devboot: menu mode 19"), std::string::npos) << log;
    EXPECT_EQ(log.find("fatal: "), std::string::npos) << log;

    const Px yellow{0xFF, 0xE6, 0x28, 255}, green{0x2E, 0xB0, 0x43, 255}, hint{0xFF, 0xEE, 0x00, 255},
        black{0, 0, 0, 255};
    Bmp before, shot;
    ASSERT_TRUE(LoadBmp(dir / "shot_50.bmp", &before)) << log;
    ASSERT_TRUE(LoadBmp(dir / "shot_120.bmp", &shot)) << log;
    ASSERT_EQ(shot.w, 640);
    ASSERT_EQ(shot.h, 480);
    // Before R: the hint line at the bottom, no panel.
    EXPECT_GT(CountIn(before, 0, 320, 222, 230, hint), 100);
    EXPECT_TRUE(Near(before.at(2 * 24 + 1, 2 * 95 + 1), black)) << Str(before.at(2 * 24 + 1, 2 * 95 + 1));
    // Open: the panel's dark blue where nothing is written on it.
    Px panel = shot.at(2 * 24 + 1, 2 * 95 + 1);
    EXPECT_LT(panel.r, panel.b) << Str(panel);
    EXPECT_GT(panel.b, 16) << Str(panel);
    EXPECT_LT(panel.b, 48) << Str(panel);
    EXPECT_TRUE(Near(shot.at(2 * 10 + 1, 2 * 60 + 1), black));  // outside the panel
    // The page names: the current one yellow, the others green.
    EXPECT_GT(CountIn(shot, 22, 298, 86, 94, yellow), 64);
    EXPECT_GT(CountIn(shot, 22, 298, 86, 94, green), 4 * 64);
    // The first row is selected (yellow label), the second is a green label.
    EXPECT_GT(CountIn(shot, 34, 160, 106, 114, yellow), 64);
    EXPECT_EQ(CountIn(shot, 34, 160, 106, 114, green), 0);
    EXPECT_GT(CountIn(shot, 34, 160, 119, 127, green), 64);
    EXPECT_EQ(CountIn(shot, 34, 160, 119, 127, yellow), 0);
    // The hint is gone.
    EXPECT_EQ(CountIn(shot, 0, 320, 222, 230, hint), 0);

    // The run was profiled throughout and the profile written at exit: the
    // game's main thread ran, and most samples were taken somewhere.
    std::string profile = ReadFile(dir / "profile.txt");
    EXPECT_EQ(profile.rfind("# ", 0), 0u) << profile.substr(0, 400);
    EXPECT_NE(profile.find("# n64 thread 4"), std::string::npos) << profile.substr(0, 2000);
    EXPECT_NE(profile.find(" exe\n"), std::string::npos) << profile.substr(0, 2000);
}

// The whole settings file as a start writes it, the bindings included (so
// the run itself adds nothing), with every keyboard binding changed to Q.
void PlaceFullSettings(const TempFolder& dir) {
    Port_ConfigReset(dir.path().c_str());
    Port_ConfigLoad();
    static const char* const kInputs[][2] = {
        {"a", "a"}, {"b", "x,b"}, {"z", "lefttrigger"}, {"start", "start"}, {"l", "leftshoulder"},
        {"r", "rightshoulder,righttrigger"}, {"dpad_up", "dpup"}, {"dpad_down", "dpdown"},
        {"dpad_left", "dpleft"}, {"dpad_right", "dpright"}, {"c_up", "-righty,y"}, {"c_down", "+righty"},
        {"c_left", "-rightx"}, {"c_right", "+rightx"}, {"stick_up", "-lefty"}, {"stick_down", "+lefty"},
        {"stick_left", "-leftx"}, {"stick_right", "+leftx"}};
    std::string text = ReadFile(dir / "gmor.ini") + "\n[keyboard]\n";
    for (const auto& in : kInputs) text += std::string(in[0]) + " = Q\n";
    text += "\n[gamepad]\n";
    for (const auto& in : kInputs) text += std::string(in[0]) + " = " + in[1] + "\n";
    WriteFile(dir / "gmor.ini", text);
}

// R opens the menu, L twice turns to the keys page, up selects "reset all"
// (the last row) and A takes it: every keyboard binding is its default again,
// and the settings file was replaced once in the whole run.
TEST(PcMenuEndToEnd, ResetAllOnTheKeysPageWritesTheSettingsOnce) {
    TempFolder dir;
    ASSERT_TRUE(PlaceProgram(dir, GMOR_PCMENU_E2E));
    PlaceFullSettings(dir);
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    int rc = RunPlacedProgram(dir, {"GMOR_ROM=" GMOR_PCMENU_E2E_CART, "GMOR_BOOT=menu=19",
                                    "GMOR_PRESS=60:r 64: 68:l 72: 76:l 80: 84:dpad_up 88: 92:a 96:",
                                    "GMOR_EXIT_AFTER=110"});
    std::string log = ReadFile(dir / "Data/Logs/gmor.log");
    ASSERT_NE(rc, -1) << log;
    EXPECT_EQ(rc, 0) << log;
    EXPECT_EQ(log.find("fatal: "), std::string::npos) << log;
    int replaced = 0;
    alignas(inotify_event) char buf[4096];
    for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;) {
        for (char* p = buf; p < buf + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            if ((e->mask & IN_MOVED_TO) && e->len && std::string(e->name) == "gmor.ini") replaced++;
            p += sizeof(inotify_event) + e->len;
        }
    }
    close(watch);
    EXPECT_EQ(replaced, 1) << log;
    std::string ini = ReadFile(dir / "gmor.ini");
    size_t keys = ini.find("[keyboard]");
    ASSERT_NE(keys, std::string::npos) << ini;
    std::string section = ini.substr(keys, ini.find("\n[", keys + 1) - keys);
    EXPECT_EQ(section.find("= Q"), std::string::npos) << section;
    EXPECT_NE(section.find("a = X\n"), std::string::npos) << section;
    EXPECT_NE(section.find("start = Return\n"), std::string::npos) << section;
    EXPECT_NE(section.find("stick_right = Right\n"), std::string::npos) << section;
}

}  // namespace
