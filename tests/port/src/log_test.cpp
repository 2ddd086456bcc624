/*
 * Checks the log file, its twin output on standard error and the way the program ends. The log
 * tests point the settings at a temporary folder with Port_ConfigReset, open the log there and
 * compare the file, and mostly the captured standard error too, with exact text. The exit tests
 * run Port_Fatal or exit in a child process, where small handlers write their names straight to
 * descriptor 2, so the order of the child's output shows the order of the calls.
 */
#include "port/src/log.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "port/src/config.h"
#include "tests/port/src/temp_folder.h"

namespace {

// A program folder of its own with a fresh log in Data/Logs.
class Log : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder has to be set before openLog, which would otherwise not put the log where
        // LogText reads it.
        Port_ConfigReset(dir_.path().c_str());
        openLog();
    }
    std::string LogText() const { return ReadFile(dir_ / "Data/Logs/gmor.log"); }

    TempFolder dir_;
};

TEST_F(Log, LinesAreTheFormattedTextAndALineFeedOnBothStreams) {
    testing::internal::CaptureStderr();
    Port_Log("video: %dx%d", 1280, 720);
    Port_Log("rcp: %s", "idle");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(LogText(), "video: 1280x720\nrcp: idle\n");
    EXPECT_EQ(err, "video: 1280x720\nrcp: idle\n");
}

// The limit counts the text without its line feed: 2000 characters leave 1023 and the feed, 1024
// bytes in all, so the next line still starts on its own.
TEST_F(Log, ALongLineIsCutAt1023Characters) {
    std::string text(2000, 'x');
    testing::internal::CaptureStderr();
    Port_Log("%s", text.c_str());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(LogText(), std::string(1023, 'x') + "\n");
    EXPECT_EQ(err, std::string(1023, 'x') + "\n");
}

// The second openLog, in the same process, stands for the next start of the program.
TEST_F(Log, OpeningTheLogEmptiesTheLastRunsLog) {
    Port_Log("first run");
    openLog();
    Port_Log("second run");
    EXPECT_EQ(LogText(), "second run\n");
}

TEST_F(Log, LinesFromManyThreadsArriveWhole) {
    testing::internal::CaptureStderr();  // the same lines, kept out of the test output
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([t] {
            // Each line is 18 characters of prefix and 200 letters, well below the cut at 1023.
            // The letter differs by thread, so a line mixed from two threads cannot match.
            for (int i = 0; i < 300; i++) Port_Log("thread %d line %03d %s", t, i, std::string(200, 'a' + t).c_str());
        });
    for (auto& th : threads) th.join();
    testing::internal::GetCapturedStderr();
    std::string text = LogText();
    size_t lines = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        // A last piece without a line feed must end the test here: npos + 1 is 0, and the loop
        // would start over forever.
        ASSERT_NE(end, std::string::npos);
        std::string line = text.substr(at, end - at);
        int t = -1, i = -1;
        ASSERT_EQ(sscanf(line.c_str(), "thread %d line %d", &t, &i), 2) << line;
        EXPECT_EQ(line, "thread " + std::to_string(t) + " line " + (i < 10 ? "00" : i < 100 ? "0" : "") +
                            std::to_string(i) + " " + std::string(200, char('a' + t)));
        lines++;
        at = end + 1;
    }
    EXPECT_EQ(lines, 4u * 300u);
}

TEST(LogWithoutFile, LinesStillReachStandardErrorWhenTheLogCannotBeCreated) {
    TempFolder dir;
    // With a plain file named Data, no path below it can be created, which gives the "Not a
    // directory" in the message.
    WriteFile(dir / "Data", "a file where the folder would go");
    Port_ConfigReset(dir.path().c_str());
    testing::internal::CaptureStderr();
    openLog();
    std::string opened = testing::internal::GetCapturedStderr();
    // Said once, on the terminal: the reason and what follows from it.
    EXPECT_EQ(opened, "log: cannot write " + (dir / "Data/Logs/gmor.log") +
                          ": Not a directory; the log goes to the terminal only\n");
    // A new capture, so the exact match also shows that the reason is not repeated with each line.
    testing::internal::CaptureStderr();
    Port_Log("input: no log file");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "input: no log file\n");
}

// A link planted at the log's name is replaced by the log itself: the file it
// names is neither emptied nor written.
TEST(LogWithoutFile, ALinkPlantedAtTheLogsNameIsNotFollowed) {
    TempFolder dir;
    ASSERT_EQ(mkdir((dir / "Data").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "Data/Logs").c_str(), 0755), 0);
    WriteFile(dir / "precious.txt", "the player's own file\n");
    ASSERT_EQ(symlink((dir / "precious.txt").c_str(), (dir / "Data/Logs/gmor.log").c_str()), 0);
    Port_ConfigReset(dir.path().c_str());
    openLog();
    testing::internal::CaptureStderr();
    Port_Log("start: log");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadFile(dir / "precious.txt"), "the player's own file\n");
    struct stat st;
    // lstat looks at the name itself; stat would follow a link still in place and report the
    // regular file behind it.
    ASSERT_EQ(lstat((dir / "Data/Logs/gmor.log").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadFile(dir / "Data/Logs/gmor.log"), "start: log\n");
}

// ---- Exit handlers and fatal errors (each in a child process) -------------

void SayA() { (void)!write(2, "handler A\n", 10); }
void SayB() { (void)!write(2, "handler B\n", 10); }
void SayC() { (void)!write(2, "handler C\n", 10); }
// Run as an exit handler, this adds another one while the list is being worked off.
void RegistersC() { Port_AtExit(SayC); }
// Enters Port_Fatal a second time, from inside the exit already under way.
void FailsAgain() { Port_Fatal("second failure"); }

// No message box waits for a click, however the test binary is started.
class FatalDeathTest : public ::testing::Test {
protected:
    // The child process inherits the environment, so the variable has to be set before EXPECT_EXIT
    // starts it.
    void SetUp() override { setenv("GMOR_EXIT_AFTER", "1", 1); }
};

TEST_F(FatalDeathTest, LogsTheTextRunsTheHandlersNewestFirstAndExitsWith1) {
    // The handlers are registered inside the statement, so they exist in the child only and do not
    // pile up in the test process.
    EXPECT_EXIT(
        {
            Port_AtExit(SayA);
            Port_AtExit(SayB);
            Port_Fatal("Could not do %s: %d", "this", 7);
        },
        ::testing::ExitedWithCode(1), "fatal: Could not do this: 7\nhandler B\nhandler A\n");
}

TEST_F(FatalDeathTest, ANormalExitRunsTheHandlersToo) {
    EXPECT_EXIT(
        {
            Port_AtExit(SayA);
            Port_AtExit(SayB);
            exit(0);
        },
        ::testing::ExitedWithCode(0), "handler B\nhandler A\n");
}

// RegistersC is the newest and runs first; the SayC it adds is then the newest one left and runs
// ahead of SayA.
TEST_F(FatalDeathTest, AHandlerRegisteredDuringTheExitRunsAsWell) {
    EXPECT_EXIT(
        {
            Port_AtExit(SayA);
            Port_AtExit(RegistersC);
            Port_Fatal("stop");
        },
        ::testing::ExitedWithCode(1), "fatal: stop\nhandler C\nhandler A\n");
}

// The exit starts with status 0, and the failure in the handler turns it into 1. FailsAgain is not
// entered again: SayA follows its message directly.
TEST_F(FatalDeathTest, AFatalErrorInsideAHandlerRunsTheRestAndEndsWith1) {
    EXPECT_EXIT(
        {
            Port_AtExit(SayA);
            Port_AtExit(FailsAgain);
            exit(0);
        },
        ::testing::ExitedWithCode(1), "fatal: second failure\nhandler A\n");
}

TEST_F(FatalDeathTest, TheFreezeComesBeforeTheHandlers) {
    EXPECT_EXIT(
        {
            Port_SetExitFreeze([] { (void)!write(2, "frozen\n", 7); });
            Port_AtExit(SayA);
            Port_Fatal("stop");
        },
        ::testing::ExitedWithCode(1), "fatal: stop\nfrozen\nhandler A\n");
}

}  // namespace
