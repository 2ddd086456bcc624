// The sampling profiler: its interval generator, its address table, and
// whole profiles of threads that spin, spin in a system library or sleep.
#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "port/src/profile.h"
#include "tests/port/src/temp_folder.h"

namespace {

TEST(ProfileInterval, TheGeneratorSeeded12345GivesTheFirstDelays) {
    u32 state = 12345;
    const u32 want[] = {300, 626, 642, 922};
    for (u32 w : want) EXPECT_EQ(Port_ProfileNextRandom(&state), w);
}

// addr x 31153 mod 65536 is the home slot; addresses 65536 apart share it.
TEST(ProfileTable, SixtyFourProbesFromTheHomeSlotThenTheSampleIsLost) {
    Port_ProfileTestReset();
    const u64 base = 0x10001234;
    const u32 home = u32(base * 31153u) & 0xFFFF;
    for (u32 k = 0; k < 64; k++) EXPECT_EQ(Port_ProfileCountAddress(base + 65536ull * k), s32((home + k) & 0xFFFF)) << k;
    EXPECT_EQ(Port_ProfileLost(), 0u);
    EXPECT_EQ(Port_ProfileCountAddress(base + 65536ull * 64), -1);
    EXPECT_EQ(Port_ProfileLost(), 1u);
    // A known address is still found at the end of the run.
    EXPECT_EQ(Port_ProfileCountAddress(base + 65536ull * 63), s32((home + 63) & 0xFFFF));
    EXPECT_EQ(Port_ProfileSlotCount((home + 63) & 0xFFFF), 2u);
    Port_ProfileTestReset();
}

TEST(ProfileTable, ProbingWrapsPastTheLastSlot) {
    Port_ProfileTestReset();
    // An address whose home is the last slot: 31153 is odd, so one exists.
    u64 a = 0;
    while ((u32(a * 31153u) & 0xFFFF) != 0xFFFF) a++;
    EXPECT_EQ(Port_ProfileCountAddress(a), 0xFFFF);
    EXPECT_EQ(Port_ProfileCountAddress(a + 65536), 0);
    EXPECT_EQ(Port_ProfileCountAddress(a + 2 * 65536), 1);
    Port_ProfileTestReset();
}

// A look at a thread reads its /proc status: asleep (S, or D for an
// uninterruptible wait) counts as in a system call; a running thread that
// blocks SIGPROF, or has one pending, cannot answer; only a dead one is gone.
TEST(ProfileLook, TheStatusSaysHowAThreadIsCounted) {
    auto status = [](const char* state, const char* pending, const char* blocked) {
        return std::string("Name:\tx\nState:\t") + state + "\nTgid:\t1\nSigQ:\t0/1\nSigPnd:\t" + pending +
               "\nShdPnd:\t0000000000000000\nSigBlk:\t" + blocked + "\nSigIgn:\t0000000000000000\n";
    };
    const char* none = "0000000000000000";
    struct Case {
        const char* state;
        const char* pending;
        const char* blocked;
        int look;
    } cases[] = {
        {"R (running)", none, none, kProfileRunning},
        {"S (sleeping)", none, none, kProfileAsleep},
        {"D (disk sleep)", none, none, kProfileAsleep},
        {"Z (zombie)", none, none, kProfileGone},
        {"X (dead)", none, none, kProfileGone},
        {"R (running)", none, "0000000004000000", kProfileUnreachable},  // SIGPROF, bit 26
        {"R (running)", "0000000004000000", none, kProfileUnreachable},
        {"R (running)", none, "fffffffffffbfeff", kProfileUnreachable},  // all but KILL and STOP
        {"R (running)", none, "0000000002000000", kProfileRunning},      // SIGVTALRM, the bit below
        {"R (running)", "0000000008000000", "fffffffffbffffff", kProfileRunning},  // all but SIGPROF
    };
    for (const Case& c : cases) {
        std::string text = status(c.state, c.pending, c.blocked);
        EXPECT_EQ(Port_ProfileLookAt(text.c_str()), c.look) << text;
    }
    EXPECT_EQ(Port_ProfileLookAt("Name:\tx\n"), kProfileGone) << "no state line";
    EXPECT_EQ(Port_ProfileLookAt(""), kProfileGone);
}

int Tasks() {
    int n = 0;
    DIR* d = opendir("/proc/self/task");
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
    return n;
}

TEST(ProfileStart, WithoutTheVariableNoThreadStarts) {
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        if (value)
            setenv("GMOR_PROFILE", value, 1);
        else
            unsetenv("GMOR_PROFILE");
        int before = Tasks();
        Port_ProfileStart();
        EXPECT_EQ(Tasks(), before);
        // Nothing runs, so a second start in the test is not refused.
        TempFolder dir;
        ASSERT_TRUE(Port_ProfileTestStart((dir / "p.txt").c_str()));
        Port_ProfileTestStop();
    }
    unsetenv("GMOR_PROFILE");
}

// A profile that could not be written says so once: at the start when its
// folder is missing or it names a folder (and no sampler starts), at exit when
// the folder went away during the run.
TEST(ProfileStart, AnUnwritablePathIsSaidOnce) {
    TempFolder dir;
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir / "missing/p.txt", "No such file or directory; no profile is taken"},
        {dir.path(), "Is a directory; no profile is taken"},
    };
    for (const Case& c : cases) {
        setenv("GMOR_PROFILE", c.path.c_str(), 1);
        int before = Tasks();
        testing::internal::CaptureStderr();
        Port_ProfileStart();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "profile: cannot write " + c.path + ": " + c.reason + "\n");
        EXPECT_EQ(Tasks(), before);
    }
    unsetenv("GMOR_PROFILE");
    // The folder removed while the profile runs.
    ASSERT_EQ(mkdir((dir / "gone").c_str(), 0755), 0);
    ASSERT_TRUE(Port_ProfileTestStart((dir / "gone/p.txt").c_str()));
    rmdir((dir / "gone").c_str());
    testing::internal::CaptureStderr();
    Port_ProfileTestStop();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "profile: cannot write " + (dir / "gone/p.txt") + ": No such file or directory; the profile is lost\n");
}

struct Profile {
    std::vector<std::string> threads, addrs, callers;
    std::string samples;
};

Profile Read(const std::string& path) {
    Profile p;
    std::istringstream in(ReadFile(path));
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (first) p.samples = line;
        first = false;
        if (line.rfind("# ", 0) == 0 && line.find("samples") == std::string::npos)
            p.threads.push_back(line);
        else if (line.rfind("caller ", 0) == 0)
            p.callers.push_back(line);
        else if (line[0] != '#')
            p.addrs.push_back(line);
    }
    return p;
}

__attribute__((noinline)) void SpinFor(std::chrono::milliseconds d) {
    auto until = std::chrono::steady_clock::now() + d;
    volatile u64 x = 1;
    while (std::chrono::steady_clock::now() < until)
        for (int i = 0; i < 10000; i++) x = x * 3 + 1;
}

double (*volatile gSin)(double) = sin;
__attribute__((noinline)) void SpinInLibm(std::chrono::milliseconds d) {
    auto until = std::chrono::steady_clock::now() + d;
    volatile double acc = 0;
    while (std::chrono::steady_clock::now() < until)
        for (int i = 0; i < 20000; i++) acc = acc + gSin(double(i) * 0.37);
}

TEST(ProfileRun, ASpinningThreadHasItsLineAndASleeperThatNeverRanHasNone) {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::thread sleeper([&] {
        pthread_setname_np(pthread_self(), "sleeper");
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return release; });
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // asleep before the start
    std::atomic<bool> go{false};
    std::thread spinner([&] {
        pthread_setname_np(pthread_self(), "spinner");
        while (!go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        SpinFor(std::chrono::milliseconds(300));
    });
    TempFolder dir;
    ASSERT_TRUE(Port_ProfileTestStart((dir / "p.txt").c_str()));
    go.store(true);
    spinner.join();
    Port_ProfileTestStop();
    {
        std::lock_guard<std::mutex> l(m);
        release = true;
    }
    cv.notify_all();
    sleeper.join();
    Profile p = Read(dir / "p.txt");
    ASSERT_FALSE(p.addrs.empty()) << ReadFile(dir / "p.txt");
    EXPECT_EQ(p.samples.rfind("# ", 0), 0u);
    bool spinnerLine = false;
    for (const std::string& t : p.threads) {
        EXPECT_EQ(t.find("sleeper"), std::string::npos) << t;
        if (t.rfind("# spinner ", 0) == 0) {
            spinnerLine = true;
            EXPECT_NE(t.find(" ms CPU; seen running "), std::string::npos) << t;
        }
    }
    EXPECT_TRUE(spinnerLine) << ReadFile(dir / "p.txt");
    const std::string& top = p.addrs[0];
    EXPECT_EQ(top.substr(top.size() - 4), " exe") << top;
}

TEST(ProfileRun, SpinningInASystemLibraryNamesItsExportsAndCallersInTheProgram) {
    TempFolder dir;
    ASSERT_TRUE(Port_ProfileTestStart((dir / "p.txt").c_str()));
    std::thread spinner([] {
        pthread_setname_np(pthread_self(), "libm spinner");
        SpinInLibm(std::chrono::milliseconds(300));
    });
    spinner.join();
    Port_ProfileTestStop();
    Profile p = Read(dir / "p.txt");
    std::string text = ReadFile(dir / "p.txt");
    size_t libm = 0;
    for (const std::string& a : p.addrs) {
        if (a.find(" libm.so.6!") == std::string::npos) continue;
        libm++;
        // Named by the nearest export before it, even inside an internal
        // variant of the function that the library does not export.
        EXPECT_NE(a.substr(a.size() - 2), "!?") << a;
    }
    EXPECT_GT(libm, 0u) << text;
    // The callers are return addresses inside the spinning function.
    u64 fn = u64(reinterpret_cast<uintptr_t>(&SpinInLibm));
    u32 inSpinner = 0;
    for (const std::string& c : p.callers) {
        u64 a = strtoull(c.c_str() + 7, nullptr, 16);
        inSpinner += a > fn && a < fn + 512;
    }
    EXPECT_GT(inSpinner, 0u) << text;
}

// A thread that blocks SIGPROF for its whole life is never signalled nor
// waited for: its line says how often it could not be sampled, and not one
// ask of the sampler timed out on it.
TEST(ProfileRun, AThreadThatBlocksTheSignalIsCountedAsNotSampledWithoutAWait) {
    std::atomic<bool> ready{false}, go{false};
    std::atomic<int> tid{0};
    std::thread blocker([&] {
        sigset_t prof;
        sigemptyset(&prof);
        sigaddset(&prof, SIGPROF);
        pthread_sigmask(SIG_BLOCK, &prof, nullptr);
        pthread_setname_np(pthread_self(), "blocker");
        tid = int(syscall(SYS_gettid));
        ready = true;
        while (!go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        SpinFor(std::chrono::milliseconds(300));
    });
    while (!ready.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    TempFolder dir;
    ASSERT_TRUE(Port_ProfileTestStart((dir / "p.txt").c_str()));
    go = true;
    blocker.join();
    Port_ProfileTestStop();
    std::string text = ReadFile(dir / "p.txt");
    Profile p = Read(dir / "p.txt");
    bool found = false;
    for (const std::string& t : p.threads) {
        if (t.rfind("# blocker ", 0) != 0) continue;
        found = true;
        EXPECT_NE(t.find("; seen running 0 times, in a system call "), std::string::npos) << t;
        size_t at = t.find("; not sampled ");
        ASSERT_NE(at, std::string::npos) << t;
        EXPECT_GT(strtoul(t.c_str() + at + 14, nullptr, 10), 0ul) << t;
        EXPECT_NE(t.find(" times (SIGPROF blocked or not answered)"), std::string::npos) << t;
    }
    EXPECT_TRUE(found) << text;
    EXPECT_EQ(Port_ProfileTimeoutsOf(tid.load()), 0u);
}

}  // namespace
