// The raphnet adapter over a simulated device behind the HID interface, and
// once over the real hidapi backend.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "port/src/raphnet.h"
#include "tests/kit/log_capture.h"
#include "tests/port/src/hid_sim.h"

namespace {

class Raphnet : public ::testing::Test {
protected:
    void SetUp() override {
        SimReset();
        hidsim::realSleep = false;
        setenv("GMOR_RAPHNET_SYNC", "1", 1);
        Port_RaphnetTestReset(&kHidSim);
    }
    void TearDown() override {
        Port_RaphnetTestReset(nullptr);
        hidsim::realSleep = false;
        unsetenv("GMOR_RAPHNET_SYNC");
    }
    int Poll(int port) {
        b = 0;
        x = y = 0;
        return Port_RaphnetPoll(port, &b, &x, &y);
    }
    u16 b;
    s8 x, y;
};

TEST(RaphnetCrc, PakProtocolChecksums) {
    EXPECT_EQ(Port_RaphnetAddrCrc(0x8000), 0x01);
    EXPECT_EQ(Port_RaphnetAddrCrc(0xC000), 0x1B);
    EXPECT_EQ(Port_RaphnetAddrCrc(0xC01F), 0x1B);  // the low five bits are the CRC's place
    u8 ones[32], highs[32];
    memset(ones, 0x01, 32);
    memset(highs, 0x80, 32);
    EXPECT_EQ(Port_RaphnetDataCrc(ones), 0xEB);
    EXPECT_EQ(Port_RaphnetDataCrc(highs), 0xB8);
}

TEST_F(Raphnet, StartFindsTheAdapterAndReadsRawControllers) {
    Sim().port[0].hi = 0x90;  // A, Start
    Sim().port[0].lo = 0xF1;  // reset and reserved bits, L, R, C-right
    Sim().port[0].x = -100;
    Sim().port[0].y = 57;
    LogCapture log;
    Port_RaphnetStart();
    std::string text = log.text();
    EXPECT_EQ(CountOf(text, "raphnet: adapter online, raw N64 polling (/dev/hidraw-sim)"), 1u);
    EXPECT_EQ(CountOf(text, "raphnet: port 1: controller"), 1u);
    EXPECT_EQ(CountOf(text, "raphnet: port 2: empty"), 1u);
    EXPECT_EQ(CountOf(text, "raphnet: adapter polling suspended (raw session)"), 1u);
    EXPECT_TRUE(Port_RaphnetOnline());
    EXPECT_EQ(Poll(0), 1);
    EXPECT_EQ(b, 0x9031);
    EXPECT_EQ(x, -100);
    EXPECT_EQ(y, 57);
    EXPECT_EQ(Port_RaphnetPeek(0), 1);
    EXPECT_EQ(Poll(1), 0);
    EXPECT_EQ(Poll(2), -1);
    EXPECT_EQ(Port_RaphnetPeek(-1), -1);
    EXPECT_EQ(Sim().suspends, 1);
}

TEST_F(Raphnet, OldFirmwareIsUsedWithFortyByteReports) {
    Sim().reportSize = 40;
    LogCapture log;
    Port_RaphnetStart();
    EXPECT_EQ(CountOf(log.text(), "raphnet: adapter online, raw N64 polling, pre-3.4 firmware"), 1u);
    EXPECT_EQ(Poll(0), 1);
}

TEST_F(Raphnet, ReplyIsAwaitedForSixtyFourReads) {
    Port_RaphnetStart();
    struct Case {
        int late;
        int result;
    };
    for (const Case& c : {Case{0, 1}, Case{63, 1}, Case{64, -1}}) {
        Sim().lateEchoes = c.late;
        EXPECT_EQ(Poll(0), c.result) << c.late;
    }
}

TEST_F(Raphnet, VanishedControllerTakesTwoPolls) {
    Port_RaphnetStart();
    ASSERT_EQ(Poll(0), 1);
    // One empty answer is a glitch: the confirming poll finds the controller.
    Sim().vanishReads = 1;
    int before = Sim().readCommands;
    EXPECT_EQ(Poll(0), 1);
    EXPECT_EQ(Sim().readCommands - before, 2);
    Sim().port[0].present = false;
    before = Sim().readCommands;
    EXPECT_EQ(Poll(0), 0);
    EXPECT_EQ(Sim().readCommands - before, 2);
    // Already empty: one poll says so.
    before = Sim().readCommands;
    EXPECT_EQ(Poll(0), 0);
    EXPECT_EQ(Sim().readCommands - before, 1);
}

TEST_F(Raphnet, TwentyFailuresLoseTheAdapterOnceThenItRecovers) {
    Port_RaphnetStart();
    int opens = Sim().opens;
    LogCapture log;
    Sim().failNext = 19;
    for (int i = 0; i < 19; i++) EXPECT_EQ(Poll(0), -1);
    EXPECT_EQ(CountOf(log.text(), "stopped responding"), 0u);
    LogCapture log2;
    Sim().failNext = 1;  // the twentieth
    EXPECT_EQ(Poll(0), 1);  // reopened, and the exchange repeated
    std::string text = log2.text();
    EXPECT_EQ(CountOf(text, "raphnet: adapter stopped responding; reconnecting"), 1u);
    EXPECT_EQ(CountOf(text, "raphnet: adapter recovered"), 1u);
    EXPECT_EQ(Sim().opens, opens + 1);
    EXPECT_TRUE(Port_RaphnetOnline());
}

TEST_F(Raphnet, LostAdapterIsReopenedAtMostOnceASecond) {
    Port_RaphnetStart();
    LogCapture log;
    Sim().plugged = false;
    for (int i = 0; i < 20; i++) Poll(0);
    int opensAfterLoss = Sim().opens;
    EXPECT_TRUE(Port_RaphnetOnline());  // lost, being reconnected
    for (int i = 0; i < 5; i++) EXPECT_EQ(Poll(0), -1);
    EXPECT_EQ(Sim().opens, opensAfterLoss);
    Sim().plugged = true;
    SimAdvance(999);
    EXPECT_EQ(Poll(0), -1);
    SimAdvance(1);
    EXPECT_EQ(Poll(0), 1);
    EXPECT_EQ(CountOf(log.text(), "stopped responding"), 1u);
}

TEST_F(Raphnet, LateAdapterIsFound) {
    Sim().plugged = false;
    LogCapture log;
    Port_RaphnetStart();
    EXPECT_EQ(CountOf(log.text(), "raphnet: no adapter found; it is picked up if plugged in later"), 1u);
    EXPECT_FALSE(Port_RaphnetOnline());
    EXPECT_EQ(Poll(0), -1);
    Sim().plugged = true;
    SimAdvance(999);
    EXPECT_EQ(Poll(0), -1);
    EXPECT_EQ(Sim().opens, 0);
    SimAdvance(1);
    EXPECT_EQ(Poll(0), 1);
    EXPECT_TRUE(Port_RaphnetOnline());
}

TEST_F(Raphnet, RumblePakIsArmedThenDriven) {
    Port_RaphnetStart();
    Port_RaphnetRumble(0, 1);
    ASSERT_EQ(Sim().writes.size(), 2u);
    EXPECT_EQ(Sim().writes[0].address, 0x8001);
    EXPECT_EQ(Sim().writes[0].fill, 0x80);
    EXPECT_EQ(Sim().writes[1].address, 0xC01B);
    EXPECT_EQ(Sim().writes[1].fill, 0x01);
    Port_RaphnetRumble(0, 1);  // already on
    EXPECT_EQ(Sim().writes.size(), 2u);
    Port_RaphnetRumble(0, 0);
    ASSERT_EQ(Sim().writes.size(), 3u);
    EXPECT_EQ(Sim().writes[2].fill, 0x00);
}

TEST_F(Raphnet, MissingRumblePakIsReportedOnceAndRetriedEveryThreeSeconds) {
    Sim().port[0].rumblePak = false;
    Port_RaphnetStart();
    LogCapture log;
    Port_RaphnetRumble(0, 1);
    EXPECT_EQ(Sim().writes.size(), 1u);
    SimAdvance(2999);
    Port_RaphnetRumble(0, 1);
    EXPECT_EQ(Sim().writes.size(), 1u);
    SimAdvance(1);
    Port_RaphnetRumble(0, 1);
    EXPECT_EQ(Sim().writes.size(), 2u);
    Port_RaphnetRumble(0, 0);  // stopping writes nothing
    EXPECT_EQ(Sim().writes.size(), 2u);
    EXPECT_EQ(CountOf(log.text(), "raphnet: no Rumble Pak answered on port 1; retried every 3 s"), 1u);
}

// A motor write that fails is tried again by the poller (one attempt per
// 100 ms, the pak armed again first) until the third failure in a row: then
// it gives up until the game wants another state.
TEST_F(Raphnet, PollerGivesUpOnTheMotorAtTheThirdFailureInARow) {
    unsetenv("GMOR_RAPHNET_SYNC");
    auto writes = [] {
        std::lock_guard<std::mutex> g(Sim().lock);
        return Sim().writes.size();
    };
    Port_RaphnetStart();
    Port_RaphnetRumble(0, 1);
    for (int i = 0; i < 5000 && writes() < 2; i++) usleep(1000);
    ASSERT_EQ(writes(), 2u) << "the pak armed and the motor on";
    u32 from;
    {
        std::lock_guard<std::mutex> g(Sim().lock);
        Sim().port[0].motorFails = true;
        from = Sim().now;
    }
    Port_RaphnetRumble(0, 0);
    // The poller's sleeps move the simulator's clock: two seconds of it are
    // twenty times the attempts' spacing.
    for (int i = 0; i < 5000 && hidsim::nowMs() - from < 2000; i++) usleep(1000);
    ASSERT_GE(hidsim::nowMs() - from, 2000u);
    Port_RaphnetStop();
    std::lock_guard<std::mutex> g(Sim().lock);
    std::vector<u16> after;
    for (size_t k = 2; k < Sim().writes.size(); k++) after.push_back(Sim().writes[k].address);
    // The motor off fails; twice more the pak is armed and the motor fails.
    EXPECT_EQ(after, (std::vector<u16>{0xC01B, 0x8001, 0xC01B, 0x8001, 0xC01B}));
}

TEST_F(Raphnet, StopGivesTheAdapterItsPollingBack) {
    Port_RaphnetStart();
    Poll(0);
    ASSERT_TRUE(Sim().suspended);
    Port_RaphnetStop();
    EXPECT_FALSE(Sim().suspended);
    EXPECT_EQ(Sim().resumes, 1);
    Port_RaphnetStop();  // once only
    EXPECT_EQ(Sim().resumes, 1);
}

TEST_F(Raphnet, PollerThreadKeepsTheCacheAndResumesAtStop) {
    unsetenv("GMOR_RAPHNET_SYNC");
    hidsim::realSleep = true;
    Sim().port[1].present = true;
    Sim().port[1].hi = 0x80;
    Port_RaphnetStart();
    Port_RaphnetRumble(1, 1);
    // The game reads the cache; the poller fills it and drives the motor.
    auto writes = [] {
        std::lock_guard<std::mutex> g(Sim().lock);
        return Sim().writes.size();
    };
    for (int i = 0; i < 2000 && (writes() < 2 || Poll(1) != 1); i++) usleep(1000);
    EXPECT_EQ(Poll(1), 1);
    EXPECT_EQ(b, 0x8000);
    {
        std::lock_guard<std::mutex> g(Sim().lock);
        ASSERT_GE(Sim().writes.size(), 2u);
        EXPECT_EQ(Sim().writes[1].fill, 0x01);
    }
    Port_RaphnetStop();  // the poller has ended: the simulator is ours again
    EXPECT_FALSE(Sim().suspended);
    EXPECT_EQ(Sim().resumes, 1);
}

TEST_F(Raphnet, DebugSwitchLogsTheRateEveryTenSeconds) {
    unsetenv("GMOR_RAPHNET_SYNC");
    setenv("GMOR_RAPHDBG", "1", 1);
    LogCapture log;
    Port_RaphnetStart();  // the simulator's clock runs as fast as the poller sleeps
    for (int i = 0; i < 500; i++) {
        usleep(1000);
        std::lock_guard<std::mutex> g(Sim().lock);
        if (Sim().now > 5000 + 25000) break;
    }
    Port_RaphnetStop();
    unsetenv("GMOR_RAPHDBG");
    std::string text = log.text();
    // An idle port is polled four times a second.
    EXPECT_NE(text.find("raphnet: rate | ch0 4Hz pad | ch1 4Hz empty | exchange avg "), std::string::npos) << text;
    EXPECT_NE(text.find(" confirms, 0 rumble writes"), std::string::npos) << text;
}

TEST(RaphnetHidapi, RealBackendWithoutAnAdapter) {
    Port_RaphnetTestReset(nullptr);
    setenv("GMOR_RAPHNET_SYNC", "1", 1);
    LogCapture log;
    Port_RaphnetStart();
    std::string text = log.text();
    unsetenv("GMOR_RAPHNET_SYNC");
    // This machine has no adapter plugged in; one that has would log it online.
    if (CountOf(text, "adapter online") == 0) {
        EXPECT_EQ(CountOf(text, "raphnet: no adapter found; it is picked up if plugged in later"), 1u);
        EXPECT_FALSE(Port_RaphnetOnline());
    }
    Port_RaphnetStop();
    Port_RaphnetTestReset(nullptr);
}

}  // namespace
