/*
 * Checks the host services: command-line lookups that find nothing, log lines on stderr and the
 * fatal exit.
 */
#include "port/src/sys.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

namespace {

TEST(HostServices, TheProgramReadsNoCommandLineSwitch) {
    EXPECT_EQ(sysArgCheck("--debug-gl"), 0);
    EXPECT_EQ(sysArgGetString("--debug-gl"), nullptr);
}

TEST(HostServices, LogPrintfFormatsOnceAndCutsAt1023) {
    testing::internal::CaptureStderr();
    // The argument's own percent sign must come out as it is, which fails if the finished text is
    // formatted again.
    sysLogPrintf(3, "GL: (%05x) %s", 0x20071, "100% sure");
    // The newline comes after the cut, so it survives.
    sysLogPrintf(0, "%s", std::string(1500, 'g').c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "GL: (20071) 100% sure\n" + std::string(1023, 'g') + "\n");
}

TEST(HostServicesDeathTest, FatalErrorStopsThroughTheFatalPath) {
    setenv("GMOR_EXIT_AFTER", "1", 1);  // no message box
    EXPECT_EXIT(sysFatalError("gfx: no %s (%d%%)", "pipeline", 50), ::testing::ExitedWithCode(1),
                "fatal: gfx: no pipeline \\(50%\\)\n");
}

}  // namespace
