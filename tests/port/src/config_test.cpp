#include "port/src/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>

#include "port/src/input_keys.h"
#include "tests/kit/log_capture.h"
#include "tests/port/src/default_ini.h"
#include "tests/port/src/temp_folder.h"

namespace {

// A program folder of its own with an empty store: write a gmor.ini (or
// none), load it, and read back what the program saved.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override { Port_ConfigReset(dir_.path().c_str()); }
    void Load(const std::string& text) {
        WriteFile(IniPath(), text);
        Port_ConfigLoad();
    }
    // Loads, then saves as a settings change would, and returns the new file.
    std::string RoundTrip(const std::string& text) {
        Load(text);
        Port_ConfigSave();
        return ReadFile(IniPath());
    }
    std::string IniPath() const { return dir_ / "gmor.ini"; }

    TempFolder dir_;
};

// One section of a saved file: its header line and the lines after it, up to
// the empty line that opens the next section.
std::string Section(const std::string& text, const std::string& header) {
    size_t at = text.find("\n" + header + "\n");
    if (at == std::string::npos) return "<no " + header + ">";
    at += 1;
    size_t end = text.find("\n\n", at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

std::string Repeat(char c, size_t n) { return std::string(n, c); }

TEST_F(SettingsFile, FirstStartWritesEveryKeyWithItsHelpAndUsesTheDefaults) {
    Port_ConfigLoad();
    EXPECT_EQ(ReadFile(IniPath()), kDefaultIni);
    EXPECT_EQ(gPortConfig.windowWidth, 960);
    EXPECT_EQ(gPortConfig.windowHeight, 720);
    EXPECT_EQ(gPortConfig.vsync, 1);
    EXPECT_EQ(gPortConfig.msaa, 4);
    EXPECT_EQ(gPortConfig.renderer, 0);
    EXPECT_EQ(gPortConfig.audioLatency, 80);
    EXPECT_EQ(gPortConfig.stickRange, 80);
    EXPECT_EQ(gPortConfig.cameraDeadzone, 20);
    EXPECT_EQ(gPortConfig.pakScreens, 0);
}

TEST_F(SettingsFile, AnExistingFileIsReadNotRewrittenAtStart) {
    const std::string text = "[video]\nwindow_width = 1280\n";
    Load(text);
    EXPECT_EQ(gPortConfig.windowWidth, 1280);
    EXPECT_EQ(ReadFile(IniPath()), text);
}

TEST_F(SettingsFile, CapitalisedSectionAndKeyAreTheTablesAndAreWrittenOnceInItsSpelling) {
    std::string out = RoundTrip("[VIDEO]\nWindow_Width = 1280\n");
    EXPECT_EQ(gPortConfig.windowWidth, 1280);
    EXPECT_EQ(CountOf(out, "window_width"), 1u);
    EXPECT_EQ(CountOf(out, "Window_Width"), 0u);
    EXPECT_EQ(CountOf(out, "VIDEO"), 0u);
    EXPECT_NE(Section(out, "[video]").find("; Window size in pixels\nwindow_width = 1280\n"),
              std::string::npos);
}

TEST_F(SettingsFile, UnknownKeysEndTheirSectionAndUserSectionsFollowTheTable) {
    std::string out = RoundTrip(
        "[mine]\nalpha = 1\n"
        "[video]\nfoo = bar\nmsaa = 8\n"
        "[audio]\nExtra = Some Text\n"
        "[mine]\nbeta = two words\n"
        "[other]\ngamma=3\n");
    std::string video = Section(out, "[video]");
    const std::string videoEnd = "renderer = opengl\nfoo = bar\n";
    ASSERT_GE(video.size(), videoEnd.size());
    EXPECT_EQ(video.substr(video.size() - videoEnd.size()), videoEnd);
    EXPECT_NE(Section(out, "[audio]").find("latency = 80\nExtra = Some Text\n"), std::string::npos);
    // After the five table sections: the user's, in the order their first key
    // was seen, each once with all its keys.
    size_t saves = out.find("\n[saves]\n");
    size_t mine = out.find("\n[mine]\nalpha = 1\nbeta = two words\n");
    size_t other = out.find("\n[other]\ngamma = 3\n");
    ASSERT_NE(saves, std::string::npos);
    EXPECT_LT(saves, mine);
    EXPECT_LT(mine, other);
    EXPECT_NE(other, std::string::npos);
    EXPECT_EQ(CountOf(out, "[mine]"), 1u);
    EXPECT_EQ(gPortConfig.msaa, 8);
}

TEST_F(SettingsFile, HandWrittenCommentsAreNotKept) {
    std::string out = RoundTrip("; my own note\n# another\n[video]\n; keep me?\nmsaa = 2\n");
    EXPECT_EQ(CountOf(out, "my own note"), 0u);
    EXPECT_EQ(CountOf(out, "another"), 0u);
    EXPECT_EQ(CountOf(out, "keep me"), 0u);
    EXPECT_EQ(gPortConfig.msaa, 2);
}

TEST_F(SettingsFile, AKeyBeforeAnySectionComesBackUnderEmptyBrackets) {
    std::string out = RoundTrip("early = 5\n[video]\nmsaa = 2\n");
    EXPECT_NE(out.find("pak_screens = 0\n\n[]\nearly = 5\n"), std::string::npos) << out;
    EXPECT_STREQ(Port_IniGet("", "early", "none"), "5");
}

TEST_F(SettingsFile, RendererNamesAndNumbers) {
    struct Case {
        const char* value;
        int field;
        const char* written;
    } cases[] = {
        {"opengl", 0, "renderer = opengl\n"}, {"sdlgpu", 1, "renderer = sdlgpu\n"},
        {"SDLGPU", 1, "renderer = sdlgpu\n"}, {"1", 1, "renderer = sdlgpu\n"},
        {"vulkan", 0, "renderer = opengl\n"}, {"7", 7, "renderer = 7\n"},
        {"-1", -1, "renderer = -1\n"},        {"", 0, "renderer = opengl\n"},
    };
    for (const Case& c : cases) {
        Port_ConfigReset(dir_.path().c_str());
        std::string out = RoundTrip(std::string("[video]\nrenderer = ") + c.value + "\n");
        EXPECT_EQ(gPortConfig.renderer, c.field) << c.value;
        EXPECT_NE(out.find(c.written), std::string::npos) << c.value;
    }
}

TEST_F(SettingsFile, ValuesAreTheirLeadingIntegerUnclamped) {
    struct Case {
        const char* value;
        int field;
    } cases[] = {
        {"50", 50}, {"  -3", -3}, {"+12", 12}, {"144fps", 144}, {"fast", 0},
        {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1},
    };
    for (const Case& c : cases) {
        Port_ConfigReset(dir_.path().c_str());
        Load(std::string("[video]\nmax_fps = ") + c.value + "\n");
        EXPECT_EQ(gPortConfig.maxFps, c.field) << c.value;
    }
}

TEST_F(SettingsFile, LineShapes) {
    // CRLF line ends, blanks and tabs around keys and values, a key given
    // twice (the last wins), a '[' line without ']' (ignored: the section
    // stays), a line without '=' (ignored), and no line feed at the end.
    Load("[video]\r\n\t window_width\t=  1600 \r\n"
         "[broken\r\n"
         "window_height = 900\r\n"
         "just words\r\n"
         "msaa = 2\nmsaa = 8\n"
         "[ audio ]\nvolume = 30");
    EXPECT_EQ(gPortConfig.windowWidth, 1600);
    EXPECT_EQ(gPortConfig.windowHeight, 900);
    EXPECT_EQ(gPortConfig.msaa, 8);
    EXPECT_EQ(gPortConfig.volume, 30);
    EXPECT_STREQ(Port_IniGet("video", "window_width", ""), "1600");
    EXPECT_STREQ(Port_IniGet("video", "just words", "absent"), "absent");
}

TEST_F(SettingsFile, OverLongTextsAreCut) {
    std::string longSection = Repeat('s', 40);
    std::string longKey = Repeat('k', 60);
    std::string longValue = Repeat('v', 200);
    Load("[" + longSection + "]\n" + longKey + " = " + longValue + "\n");
    EXPECT_STREQ(Port_IniGet(Repeat('s', 31).c_str(), Repeat('k', 47).c_str(), "absent"),
                 Repeat('v', 127).c_str());
    // A query is cut as the stored text was, so the full names find it too.
    EXPECT_STREQ(Port_IniGet(longSection.c_str(), longKey.c_str(), "absent"), Repeat('v', 127).c_str());
}

TEST_F(SettingsFile, LinesAreCutAt511AndTheRestOfTheLineIsSkipped) {
    // The '=' lies beyond character 511: the cut line has none and is ignored,
    // and what follows on the same line is not read as a line of its own.
    std::string noEq = Repeat('a', 520) + " = 1 msaa = 2";
    // The cut keeps a line whose text fits.
    std::string fits = "volume = " + Repeat('9', 2) + Repeat(' ', 600) + "junk";
    Load("[video]\n" + noEq + "\n[audio]\n" + fits + "\n");
    EXPECT_EQ(gPortConfig.msaa, 4);
    EXPECT_EQ(gPortConfig.volume, 99);
    EXPECT_STREQ(Port_IniGet("video", Repeat('a', 47).c_str(), "absent"), "absent");
}

std::string UnknownKeys(int n) {
    std::string text = "[mine]\n";
    for (int i = 0; i < n; i++) text += "key" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    return text;
}

// 512 entries, 36 of them kept for the settings and 36 for the bindings: 440
// keys of the player's own.
TEST_F(SettingsFile, TheStoreKeeps440OtherKeysAndLogsHowManyItDrops) {
    struct Case {
        int keys;
        const char* logged;  // null: no line
    } cases[] = {
        {440, nullptr},
        {441, "config: 1 keys of "},
        {600, "config: 160 keys of "},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        Port_ConfigReset(dir.path().c_str());
        WriteFile(dir / "gmor.ini", UnknownKeys(c.keys));
        LogCapture log;
        Port_ConfigLoad();
        std::string text = log.text();
        EXPECT_EQ(CountOf(text, "config: "), c.logged ? 1u : 0u) << c.keys << ": " << text;
        if (c.logged) {
            EXPECT_EQ(CountOf(text, c.logged), 1u) << text;
        }
        EXPECT_EQ(Port_IniGetInt("mine", "key439", -1), 439) << c.keys;
        Port_ConfigSave();
        std::string out = ReadFile(dir / "gmor.ini");
        EXPECT_NE(out.find("key439 = 439\n"), std::string::npos);
        EXPECT_EQ(out.find("key440 = "), std::string::npos);
    }
    // A key set at run time into a full store is dropped, logged once.
    LogCapture log;
    Port_IniSet("mine", "late", "x");
    Port_IniSet("mine", "later", "y");
    EXPECT_STREQ(Port_IniGet("mine", "late", "dropped"), "dropped");
    EXPECT_EQ(CountOf(log.text(), "config: no room for [mine] late"), 1u);
}

// Every binding the input layer writes, keyboard then gamepad, as a file
// holds them.
std::string Bindings(const char* section, const char* value) {
    std::string text = std::string("[") + section + "]\n";
    for (const char* k : kPortInputKeys) text += std::string(k) + " = " + value + "\n";
    return text;
}

// The 36 bindings have room of their own: however many keys of the player's
// own come before or after them, each binding is kept, read and written
// back; the player's keys past 440 are the ones dropped.
TEST_F(SettingsFile, TheBindingsHaveRoomOfTheirOwnOnBothSidesOfTheLimit) {
    struct Case {
        int own;
        bool ownFirst;  // the player's keys before [keyboard], else after [gamepad]
        int dropped;
    } cases[] = {
        {440, true, 0}, {441, true, 1}, {500, true, 60}, {440, false, 0}, {441, false, 1}, {500, false, 60},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        Port_ConfigReset(dir.path().c_str());
        std::string bindings = Bindings("keyboard", "Q") + Bindings("gamepad", "x");
        WriteFile(dir / "gmor.ini", c.ownFirst ? UnknownKeys(c.own) + bindings : bindings + UnknownKeys(c.own));
        LogCapture log;
        Port_ConfigLoad();
        std::string text = log.text();
        if (c.dropped) {
            EXPECT_EQ(CountOf(text, "config: " + std::to_string(c.dropped) + " keys of "), 1u) << text;
        } else {
            EXPECT_EQ(CountOf(text, "config: "), 0u) << text;
        }
        for (const char* section : {"keyboard", "gamepad"}) {
            EXPECT_STREQ(Port_IniGet(section, "a", "lost"), section[0] == 'k' ? "Q" : "x") << c.own;
            EXPECT_STREQ(Port_IniGet(section, "stick_right", "lost"), section[0] == 'k' ? "Q" : "x") << c.own;
        }
        Port_ConfigSave();
        std::string out = ReadFile(dir / "gmor.ini");
        EXPECT_EQ(CountOf(Section(out, "[keyboard]"), " = Q\n"), 18u) << c.own << (c.ownFirst ? " first" : " after");
        EXPECT_EQ(CountOf(Section(out, "[gamepad]"), " = x\n"), 18u) << c.own << (c.ownFirst ? " first" : " after");
        EXPECT_EQ(CountOf(Section(out, "[mine]"), " = "), u32(c.own - c.dropped)) << c.own;
    }
}

// The store full of the player's keys before the bindings are first written
// (a first start after hand edits): the input layer's defaults still go in.
TEST_F(SettingsFile, BindingsSetIntoAFullStoreAreKept) {
    Load(UnknownKeys(500));
    LogCapture log;
    Port_IniSet("keyboard", "a", "X");
    Port_IniSet("gamepad", "c_up", "-righty,y");
    Port_IniSet("gamepad", "not_an_input", "y");
    EXPECT_STREQ(Port_IniGet("keyboard", "a", "lost"), "X");
    EXPECT_STREQ(Port_IniGet("gamepad", "c_up", "lost"), "-righty,y");
    EXPECT_STREQ(Port_IniGet("gamepad", "not_an_input", "dropped"), "dropped");
    EXPECT_EQ(CountOf(log.text(), "config: no room for [gamepad] not_an_input"), 1u) << log.text();
    Port_ConfigSave();
    std::string out = ReadFile(IniPath());
    EXPECT_NE(Section(out, "[keyboard]").find("a = X\n"), std::string::npos) << out;
    EXPECT_NE(Section(out, "[gamepad]").find("c_up = -righty,y\n"), std::string::npos) << out;
}

// A UTF-8 byte-order mark before the first line: the first section is read
// as written, and a save writes the file without the mark, so it reads the
// same from then on.
TEST_F(SettingsFile, AByteOrderMarkBeforeTheFirstLineIsNotPartOfIt) {
    struct Case {
        std::string text;
    } cases[] = {
        {"\xEF\xBB\xBF[video]\nwindow_width = 1280\n[mine]\nk = v\n"},
        {"\xEF\xBB\xBFk = v\n[video]\nwindow_width = 1280\n"},  // a key before any section
    };
    for (const Case& c : cases) {
        TempFolder dir;
        Port_ConfigReset(dir.path().c_str());
        WriteFile(dir / "gmor.ini", c.text);
        Port_ConfigLoad();
        EXPECT_EQ(gPortConfig.windowWidth, 1280) << c.text;
        Port_ConfigSave();
        std::string out = ReadFile(dir / "gmor.ini");
        EXPECT_EQ(out.find("\xEF\xBB\xBF"), std::string::npos) << out;
        EXPECT_EQ(out.rfind("; Grindmoor settings.", 0), 0u) << out;
        EXPECT_EQ(CountOf(out, "window_width = "), 1u) << out;
        EXPECT_EQ(CountOf(out, "\nk = v\n"), 1u) << out;
        // And again from what was saved.
        Port_ConfigReset(dir.path().c_str());
        Port_ConfigLoad();
        EXPECT_EQ(gPortConfig.windowWidth, 1280);
        Port_ConfigSave();
        EXPECT_EQ(ReadFile(dir / "gmor.ini"), out);
    }
}

TEST_F(SettingsFile, UnknownKeysBeforeTheSettingsNeverCostASetting) {
    std::string text = UnknownKeys(600) +
                       "[video]\nwindow_width = 1280\nmsaa = 8\n[audio]\nvolume = 30\n"
                       "[mine]\nkey599 = late\n";
    Load(text);
    EXPECT_EQ(gPortConfig.windowWidth, 1280);
    EXPECT_EQ(gPortConfig.msaa, 8);
    EXPECT_EQ(gPortConfig.volume, 30);
    // Two saves, each after a fresh start on the file the previous one wrote.
    Port_ConfigSave();
    std::string first = ReadFile(IniPath());
    for (int run = 0; run < 2; run++) {
        Port_ConfigReset(dir_.path().c_str());
        Port_ConfigLoad();
        EXPECT_EQ(gPortConfig.windowWidth, 1280) << run;
        EXPECT_EQ(gPortConfig.msaa, 8) << run;
        EXPECT_EQ(gPortConfig.volume, 30) << run;
        Port_ConfigSave();
        EXPECT_EQ(ReadFile(IniPath()), first) << "save " << run + 2 << " differs";
    }
    EXPECT_NE(first.find("window_width = 1280\n"), std::string::npos);
}

// Loading what a save wrote and saving it again writes the same bytes, on a
// file with every shape that the writer re-spells.
TEST_F(SettingsFile, ASavedFileIsAFixedPoint) {
    std::string text = "loose = 1\n[Mine]\nA = 1\n[MINE]\nb=2\n[VIDEO]\nMSAA=2\nfoo =  bar  \n"
                       "[audio]\nvolume = 12abc\n[]\nempty =\n= nokey\n[video]\nrenderer = SDLGPU\n"
                       "[" + Repeat('s', 29) + "  tail]\n" + Repeat('k', 45) + "   x = " +
                       Repeat('v', 125) + "    w\n";
    std::string first = RoundTrip(text);
    Port_ConfigReset(dir_.path().c_str());
    Port_ConfigLoad();
    Port_ConfigSave();
    EXPECT_EQ(ReadFile(IniPath()), first);
}

// A section or key cut inside its trailing blanks is the text a save writes
// and the next load reads.
TEST_F(SettingsFile, ACutThatEndsInBlanksReadsTheSameAfterASave) {
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"key", "[video]\nmsaa" + Repeat(' ', 43) + "x = 8\n"},
        {"section", "[video" + Repeat(' ', 26) + "zz]\nmsaa = 8\n"},
    };
    for (const Case& c : cases) {
        Port_ConfigReset(dir_.path().c_str());
        Load(c.text);
        EXPECT_EQ(gPortConfig.msaa, 8) << c.what << " before a save";
        Port_ConfigSave();
        Port_ConfigReset(dir_.path().c_str());
        Port_ConfigLoad();
        EXPECT_EQ(gPortConfig.msaa, 8) << c.what << " after a save";
    }
}

// A gmor.ini that exists but cannot be read keeps the player's settings: no
// save of the run replaces it, and one line says so.
TEST_F(SettingsFile, AFileThatCouldNotBeReadIsNeverWrittenOver) {
    struct Case {
        const char* what;
        bool folder;
        mode_t mode;
    } cases[] = {
        {"a folder", true, 0755},
        {"mode 0000", false, 0000},
        {"mode 0200", false, 0200},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        Port_ConfigReset(dir.path().c_str());
        std::string ini = dir / "gmor.ini";
        const std::string text = "[video]\nmsaa = 2\n";
        if (c.folder) {
            ASSERT_EQ(mkdir(ini.c_str(), c.mode), 0);
        } else {
            WriteFile(ini, text);
            ASSERT_EQ(chmod(ini.c_str(), c.mode), 0);
        }
        LogCapture log;
        Port_ConfigLoad();
        gPortConfig.fullscreen = 1;  // an F11 toggle, twice
        Port_ConfigSave();
        Port_ConfigSave();
        std::string lines = log.text();
        EXPECT_EQ(CountOf(lines, "config: could not read " + ini), 1u) << c.what << ": " << lines;
        EXPECT_EQ(CountOf(lines, "config: settings not saved: " + ini + " could not be read"), 1u)
            << c.what << ": " << lines;
        struct stat st;
        ASSERT_EQ(stat(ini.c_str(), &st), 0);
        if (c.folder) {
            EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.what;
        } else {
            EXPECT_EQ(st.st_mode & 07777, c.mode) << c.what;
            chmod(ini.c_str(), 0600);
            EXPECT_EQ(ReadFile(ini), text) << c.what;
        }
    }
}

// Read-only is the file's mode, whoever runs the program: a 0400 file is read
// but never replaced; 0600 is both.
TEST_F(SettingsFile, AReadOnlyFileIsReadButNotReplaced) {
    struct Case {
        mode_t mode;
        bool replaced;
    } cases[] = {{0400, false}, {0444, false}, {0600, true}, {0200 | 0400, true}};
    for (const Case& c : cases) {
        TempFolder dir;
        Port_ConfigReset(dir.path().c_str());
        std::string ini = dir / "gmor.ini";
        WriteFile(ini, "[video]\nmsaa = 2\n");
        ASSERT_EQ(chmod(ini.c_str(), c.mode), 0);
        Port_ConfigLoad();
        EXPECT_EQ(gPortConfig.msaa, 2);
        gPortConfig.msaa = 8;
        LogCapture log;
        Port_ConfigSave();
        std::string lines = log.text();
        EXPECT_EQ(ReadFile(ini).find("msaa = 8\n") != std::string::npos, c.replaced) << std::oct << c.mode;
        EXPECT_EQ(CountOf(lines, "config: settings not saved: could not write " + ini + " (read-only)"),
                  c.replaced ? 0u : 1u)
            << std::oct << c.mode << ": " << lines;
    }
}

// A binding set on a game thread while the host saves: the store's lock
// keeps every save whole and the last value reaches the file.
TEST_F(SettingsFile, KeysSetOnAnotherThreadWhileSavingArriveWhole) {
    Port_ConfigLoad();
    std::thread setter([] {
        for (int i = 0; i < 200; i++) {
            Port_IniSetInt("keyboard", "a_button", i);
            Port_IniSet("keyboard", ("k" + std::to_string(i % 20)).c_str(), "x");
        }
    });
    for (int i = 0; i < 20; i++) Port_ConfigSave();
    setter.join();
    Port_ConfigSave();
    std::string out = ReadFile(IniPath());
    EXPECT_NE(out.find("a_button = 199\n"), std::string::npos);
    EXPECT_EQ(CountOf(out, "[keyboard]"), 1u);
    EXPECT_EQ(CountOf(out, "\nk19 = x\n"), 1u);
}

TEST_F(SettingsFile, StoreMatchesCaseInsensitivelyAndKeepsTheFirstSpelling) {
    Port_IniSet("Keyboard", "A_Button", "x");
    Port_IniSet("KEYBOARD", "a_button", "space");
    Port_IniSetInt("keyboard", "deadzone", -7);
    EXPECT_STREQ(Port_IniGet("keyboard", "A_BUTTON", ""), "space");
    EXPECT_EQ(Port_IniGetInt("keyboard", "deadzone", 0), -7);
    EXPECT_EQ(Port_IniGetInt("keyboard", "missing", 42), 42);
    Port_ConfigSave();
    EXPECT_NE(ReadFile(IniPath()).find("\n[Keyboard]\nA_Button = space\ndeadzone = -7\n"),
              std::string::npos);
}

TEST_F(SettingsFile, AFailedSaveLogsAndLeavesThePreviousFile) {
    Load("[video]\nmsaa = 2\n");
    // The temporary's name taken by a folder: the save cannot even begin.
    ASSERT_EQ(mkdir((dir_ / "gmor.ini.tmp").c_str(), 0755), 0);
    gPortConfig.msaa = 8;
    testing::internal::CaptureStderr();
    Port_ConfigSave();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("config: settings not saved: could not write " + IniPath() + " (", 0), 0u) << err;
    EXPECT_NE(err.find("gmor.ini.tmp: Is a directory)\n"), std::string::npos) << err;
    EXPECT_EQ(ReadFile(IniPath()), "[video]\nmsaa = 2\n");
}

TEST_F(SettingsFile, ASaveReplacesTheFileWholeAndLeavesNoTemporary) {
    Load("[video]\nmsaa = 2\n");
    gPortConfig.msaa = 8;
    Port_ConfigSave();
    EXPECT_NE(ReadFile(IniPath()).find("msaa = 8\n"), std::string::npos);
    struct stat st;
    EXPECT_NE(stat((dir_ / "gmor.ini.tmp").c_str(), &st), 0);
}

TEST_F(SettingsFile, ASavedLinkStaysALinkToTheNewText) {
    WriteFile(dir_ / "real.ini", "[video]\nmsaa = 2\n");
    ASSERT_EQ(symlink((dir_ / "real.ini").c_str(), IniPath().c_str()), 0);
    Port_ConfigLoad();
    gPortConfig.msaa = 8;
    Port_ConfigSave();
    struct stat st;
    ASSERT_EQ(lstat(IniPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(ReadFile(dir_ / "real.ini").find("msaa = 8\n"), std::string::npos);
}

}  // namespace
