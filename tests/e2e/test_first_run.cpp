// The first run: `setup.sh run` started as a newcomer starts it, from a
// folder of their own, against a built folder laid out as the build's
// (GMOR_PREBUILT: the suite configures and builds nothing). Without a cart
// image the program accepts it says so in two lines and starts the demo
// game, whose window shows the demo's title; with an image the program
// accepts it starts the program itself; GMOR_NO_DEMO=1 leaves the program's
// own message.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/whole_game_kit.h"
#include "tests/kit/program_run.h"
#include "tests/port/src/temp_folder.h"

namespace {

// The frames a demo run lasts and is shot at: with the intros skipped the
// title is up within the first 25 (later on a loaded machine).
constexpr int kDemoFrames = 300;

// The folder's path with its links resolved, as the script and the cart
// check name it.
std::string Resolved(const std::string& path) {
    char real[PATH_MAX];
    return realpath(path.c_str(), real) ? std::string(real) : path;
}

// The lines of text before the first line that starts with `until`.
std::vector<std::string> LinesBefore(const std::string& text, const std::string& until) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (line.rfind(until, 0) == 0) break;
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// What the script starts.
enum Starts { kTheDemo, kTheProgram, kNothing };

struct Case {
    const char* name;
    const char* program;   // placed as build/gmor
    // Placed as build/tools/gmor_findcart (built with the program's digest);
    // null: a check that fails by itself (exit 2, "check broken").
    const char* findcart;
    const char* cart;      // placed as build/Data/gmor.z64, or null
    bool noDemo;           // GMOR_NO_DEMO=1
    Starts starts;
    int rc;
    const char* loaded;    // the image the program that started loaded (a path in build/), or null
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// One run of the script in a fresh folder: `dir` is where it is started
// from, dir/build/ the built folder.
struct FirstRun {
    TempFolder dir;
    std::string build;   // dir/build, links resolved
    std::string output;  // the terminal's text: the script's lines, then the program's log
    std::string log;     // the log of the program that started (the demo's or the program's)
    std::vector<Bmp> shots;
    int rc = -1;
};

// The built folder as the build lays it out: the program, the cart check,
// the demo game in its own folder (with the test display's settings and
// the intros skipped) and the demo cart.
bool PlaceBuilt(const FirstRun& run, const Case& c) {
    const TempFolder& d = run.dir;
    for (const char* sub : {"build", "build/tools", "build/demo", "build/carts", "build/Data", "rt"})
        if (mkdir((d / sub).c_str(), 0755) != 0) return false;
    const std::string check = d / "build/tools/gmor_findcart";
    if (!CopyProgram(c.program, d / "build/gmor") || !CopyProgram(GMOR_DEMO, d / "build/demo/gmor_demo")) return false;
    const bool checkPlaced =
        c.findcart ? CopyProgram(c.findcart, check)
                   : WriteFile(check, "#!/bin/sh\necho check broken >&2\nexit 2\n") && chmod(check.c_str(), 0755) == 0;
    if (!checkPlaced) return false;
    WriteFile(d / "build/demo/gmor.ini", std::string(kPlacedProgramSettings) + "[game]\nskip_intros = 1\n[saves]\npak_screens = 0\n");
    if (symlink(GMOR_DEMO_CART, (d / "build/carts/demo_cart.z64").c_str()) != 0) return false;
    return !c.cart || symlink(c.cart, (d / "build/Data/gmor.z64").c_str()) == 0;
}

void RunScript(FirstRun* run, const Case& c) {
    ASSERT_TRUE(PlaceBuilt(*run, c));
    run->build = Resolved(run->dir / "build");
    std::string shots;
    for (int f = kStep; f < kDemoFrames; f += kStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
    std::vector<std::string> extra = {"GMOR_PREBUILT=" + (run->dir / "build"), "GMOR_SHOT=" + shots,
                                      "GMOR_EXIT_AFTER=" + std::to_string(c.starts == kTheDemo ? kDemoFrames : 30)};
    if (const char* path = getenv("PATH")) extra.push_back(std::string("PATH=") + path);
    if (c.noDemo) extra.push_back("GMOR_NO_DEMO=1");
    AddDisplayAuthority(&extra);
    run->rc = RunCommand({GMOR_SETUP, "run"}, PlacedProgramEnv(run->dir, extra), run->dir.path().c_str(),
                         run->dir / "terminal.txt");
    run->output = ReadFile(run->dir / "terminal.txt");
    run->log = ReadFile(run->dir / (c.starts == kTheDemo ? "build/demo/Data/Logs/gmor.log" : "build/Data/Logs/gmor.log"));
    for (int f = kStep; f < kDemoFrames; f += kStep) {
        Bmp b;
        if (LoadBmp(run->dir / ("shot_" + std::to_string(f) + ".bmp"), &b)) run->shots.push_back(b);
    }
}

class FirstRunOfTheScript : public ::testing::TestWithParam<Case> {};

TEST_P(FirstRunOfTheScript, StartsTheDemoExactlyWhereTheProgramWouldFindNoCart) {
    const Case& c = GetParam();
    FirstRun run;
    RunScript(&run, c);
    EXPECT_EQ(run.rc, c.rc) << run.output;
    const std::string demoLog = ReadFile(run.dir / "build/demo/Data/Logs/gmor.log");
    if (c.starts == kNothing) {
        // The check's own failure, told as it is: neither game started.
        EXPECT_NE(run.output.find("check broken"), std::string::npos) << run.output;
        EXPECT_EQ(run.log, "<missing>");
        EXPECT_EQ(demoLog, "<missing>");
        return;
    }
    if (c.loaded) {
        EXPECT_NE(run.log.find("Loaded " + run.build + "/" + c.loaded + "\n"), std::string::npos) << run.log;
    } else {
        // No message box under GMOR_EXIT_AFTER: the message in the log.
        EXPECT_NE(run.log.find("fatal: Could not find the Grindmoor (USA) ROM."), std::string::npos) << run.log;
    }
    // The script's own lines: everything before the program's first log line.
    const std::vector<std::string> said = LinesBefore(run.output, "start: ");
    if (c.starts == kTheProgram) {
        // The program as before: nothing of the demo said or started.
        EXPECT_TRUE(said.empty()) << run.output;
        EXPECT_EQ(demoLog, "<missing>");
        return;
    }
    EXPECT_EQ(ReadFile(run.dir / "build/Data/Logs/gmor.log"), "<missing>") << "the program itself started";
    // A refused image's line comes first (its digest, for configuring the
    // build); then where the program looked, and what to do for the game.
    ASSERT_GE(said.size(), 2u) << run.output;
    const std::string& looked = said[said.size() - 2];
    const std::string& todo = said.back();
    EXPECT_NE(looked.find("No cart image"), std::string::npos) << looked;
    EXPECT_NE(looked.find(run.build + "/Data/"), std::string::npos) << looked;
    EXPECT_NE(looked.find("in " + run.build + "/:"), std::string::npos) << looked;
    EXPECT_NE(todo.find("demo game"), std::string::npos) << todo;
    EXPECT_NE(todo.find(run.build + "/Data/"), std::string::npos) << todo;
    EXPECT_NE(todo.find("GMOR_CMAKE_ARGS=-DGMOR_ROM_SHA1="), std::string::npos) << todo;
    EXPECT_EQ(said.size(), c.cart ? 3u : 2u) << run.output;
    if (c.cart) {
        EXPECT_NE(said[0].find(run.build + "/Data/gmor.z64: SHA1 "), std::string::npos) << said[0];
    }
    // The demo's window (640 x 480 by its settings) shows the demo's title.
    ASSERT_FALSE(run.shots.empty()) << run.output;
    EXPECT_EQ(run.shots[0].w, 640);
    EXPECT_EQ(run.shots[0].h, 480);
    bool title = false;
    for (const Bmp& b : run.shots) title = title || Title(b);
    EXPECT_TRUE(title) << "no shot shows the demo's title; " << run.log;
}

INSTANTIATE_TEST_SUITE_P(
    Setup, FirstRunOfTheScript,
    ::testing::Values(
        // A fresh clone: the program as configured, no image anywhere.
        Case{"no_cart", GMOR_PROGRAM, GMOR_FINDCART, nullptr, false, kTheDemo, 0, "carts/demo_cart.z64"},
        // An image the build refuses: its line, then the demo.
        Case{"refused_cart", GMOR_CORE_E2E, GMOR_FINDCART_CORE, GMOR_DEMO_CART, false, kTheDemo, 0,
             "carts/demo_cart.z64"},
        // An image the build accepts, in Data/ next to the program.
        Case{"accepted_cart", GMOR_CORE_E2E, GMOR_FINDCART_CORE, GMOR_CORE_E2E_CART, false, kTheProgram, 0,
             "Data/gmor.z64"},
        // The fallback off: the program's own message.
        Case{"no_demo", GMOR_PROGRAM, GMOR_FINDCART, nullptr, true, kTheProgram, 1, nullptr},
        // A check that fails other than by finding no image: no demo either.
        Case{"broken_check", GMOR_PROGRAM, nullptr, nullptr, false, kNothing, 2, nullptr}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The script names the build's files by these places; the copies above are
// laid out the same way.
TEST(FirstRunLayout, TheBuildPutsEachFileWhereTheScriptStartsIt) {
    const std::string build = GMOR_BUILD_DIR;
    EXPECT_EQ(Resolved(GMOR_PROGRAM), Resolved(build + "/gmor"));
    EXPECT_EQ(Resolved(GMOR_FINDCART), Resolved(build + "/tools/gmor_findcart"));
    EXPECT_EQ(Resolved(GMOR_DEMO), Resolved(build + "/demo/gmor_demo"));
    EXPECT_EQ(Resolved(GMOR_DEMO_CART), Resolved(build + "/carts/demo_cart.z64"));
}

}  // namespace
