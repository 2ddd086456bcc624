// The program itself, started as a player would start it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/port/src/default_ini.h"
#include "tests/port/src/temp_folder.h"

namespace {

// A folder holding only a copy of the program (its base folder is its own).
class ProgramFolder : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(dir_ / "gmor", ReadFile(GMOR_PROGRAM));
        ASSERT_EQ(chmod((dir_ / "gmor").c_str(), 0755), 0);
    }
    // Runs it unattended (no message box) without a display or a sound
    // device; returns the exit code, or -1 when it did not exit.
    int Run(const char* videoDriver = "SDL_VIDEODRIVER=dummy") {
        std::string program = dir_ / "gmor";
        const char* argv[] = {program.c_str(), nullptr};
        const char* envp[] = {"GMOR_EXIT_AFTER=1", videoDriver, "SDL_AUDIODRIVER=dummy",
                              "HOME=/nonexistent", nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addchdir_np(&fa, "/");  // the base folder, not the working one, counts
        pid_t pid;
        int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, const_cast<char**>(argv),
                             const_cast<char**>(envp));
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Log() const { return ReadFile(dir_ / "Data/Logs/gmor.log"); }

    TempFolder dir_;
};

const std::string kNoCart =
    "fatal: Could not find the Grindmoor (USA) ROM.\n\n"
    "Put your cart image (.z64, .n64 or .v64) in the Data folder next to the game.\n";

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(ProgramFolder, InAnEmptyFolderItStopsForTheMissingCartAndLeavesTheSettings) {
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(EndsWith(Log(), kNoCart)) << Log();
    EXPECT_EQ(ReadFile(dir_ / "gmor.ini"), kDefaultIni);
}

TEST_F(ProgramFolder, APlayersSettingsFileIsReadAndLeftAsItWas) {
    const std::string mine = "[video]\nwindow_width = 1280\n; mine\n";
    WriteFile(dir_ / "gmor.ini", mine);
    ASSERT_EQ(mkdir((dir_ / "Data").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir_ / "Data/Logs").c_str(), 0755), 0);
    WriteFile(dir_ / "Data/Logs/gmor.log", "a line of the last run\n");
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(ReadFile(dir_ / "gmor.ini"), mine);
    EXPECT_EQ(Log().find("last run"), std::string::npos);
    EXPECT_TRUE(EndsWith(Log(), kNoCart));
}

TEST_F(ProgramFolder, WhenSDLCannotStartItSaysSoAfterTheSettingsAreRead) {
    EXPECT_EQ(Run("SDL_VIDEODRIVER=no_such_driver"), 1);
    std::string log = Log();
    size_t last = log.rfind('\n', log.size() - 2);
    std::string lastLine = log.substr(last == std::string::npos ? 0 : last + 1);
    EXPECT_EQ(lastLine.rfind("fatal: SDL_Init: ", 0), 0u) << log;
    EXPECT_EQ(ReadFile(dir_ / "gmor.ini"), kDefaultIni);
}

}  // namespace
