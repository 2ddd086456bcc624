#include "port/src/crash.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/port/src/temp_folder.h"

extern char** environ;

namespace {

// Only text ended by a newline counts as a line: "a\nb" gives just "a". A report whose last line
// lost its newline therefore comes out one line short in the size checks.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        out.push_back(text.substr(at, end - at));
    return out;
}

// ---- The report's text, from a made-up fault ---------------------------------

// A fault context with known registers; frames are built in `stack`, whose
// words are 8 bytes as on the machine.
class CrashReport : public ::testing::Test {
protected:
    // Each register gets its own value, so two that were swapped in the report would show. RBP is
    // only a placeholder, since Report overwrites it with the start of the walk.
    void SetUp() override {
        memset(&uc_, 0, sizeof uc_);
        memset(&si_, 0, sizeof si_);
        si_.si_code = SEGV_MAPERR;  // raised by the kernel (0 would be a signal sent by a process)
        greg_t* r = uc_.uc_mcontext.gregs;
        r[REG_RAX] = 0x1;
        r[REG_RBX] = 0x22;
        r[REG_RCX] = 0x333;
        r[REG_RDX] = 0x4444;
        r[REG_RSI] = 0x55555;
        r[REG_RDI] = 0x666666;
        r[REG_RSP] = 0x7FFE0000;
        r[REG_RIP] = 0x10001234;
        r[REG_RBP] = 0;
    }
    // Frame i at stack[4 * i]: its first word the next frame, its second the
    // return address 0x10000000 + i.
    uint64_t* Frame(int i) { return &stack_[4 * i]; }
    // These are the two words a frame pointer points at on x86-64: the caller's saved frame
    // pointer, then the return address. A frame may be linked again later in a test to change the
    // chain.
    void Link(int i, const void* next) {
        Frame(i)[0] = uint64_t(uintptr_t(next));
        Frame(i)[1] = 0x10000000u + unsigned(i);
    }
    // The walk starts from `fp`, passed in through RBP; null means there is no chain. The text is
    // taken by the returned length, and the buffer has ample room: 24 frame lines of about 40
    // bytes each stay under 1,000.
    std::vector<std::string> Report(int sig, void* fp) {
        uc_.uc_mcontext.gregs[REG_RBP] = greg_t(uintptr_t(fp));
        char buf[4096];
        size_t n = Port_CrashFormat(sig, &si_, &uc_, buf, sizeof buf);
        return Lines(std::string(buf, n));
    }
    // The report line for walk step n reaching the frame built as `frame`.
    std::string FrameLine(int n, int frame) {
        char line[64];
        snprintf(line, sizeof line, "crash: frame %d return %016X", n, 0x10000000u + unsigned(frame));
        return line;
    }
    // For chains whose walk starts at frame 0 and climbs by one, where step and frame number
    // agree.
    std::string FrameLine(int i) { return FrameLine(i, i); }

    ucontext_t uc_;
    siginfo_t si_;
    // Room for frames 0 to 39, four words apart, though only the first two words of each are used.
    // Addresses rise with the index, so a link to a higher frame climbs, as on a real stack.
    uint64_t stack_[4 * 40] = {};
};

TEST_F(CrashReport, WithoutAFramePointerOnlyTheFaultAndTheRegisters) {
    si_.si_addr = reinterpret_cast<void*>(0x10);
    std::vector<std::string> lines = Report(SIGSEGV, nullptr);
    ASSERT_EQ(lines.size(), 2u);
    // The exception number is the signal number in hex: SIGSEGV is 11, hence 0000000B.
    EXPECT_EQ(lines[0], "crash: exception 0000000B at 0x10001234, accessing 0x10");
    EXPECT_EQ(lines[1],
              "crash: rax 0000000000000001 rbx 0000000000000022 rcx 0000000000000333 "
              "rdx 0000000000004444 rsi 0000000000055555 rdi 0000000000666666 "
              "rbp 0000000000000000 rsp 000000007FFE0000 rip 0000000010001234");
}

TEST_F(CrashReport, OnlyMemoryFaultsNameADataAddress) {
    struct Case {
        int sig;
        const char* line;
    } cases[] = {
        {SIGSEGV, "crash: exception 0000000B at 0x10001234, accessing 0x80811000"},
        {SIGBUS, "crash: exception 00000007 at 0x10001234, accessing 0x80811000"},
        {SIGILL, "crash: exception 00000004 at 0x10001234, accessing (nil)"},
        {SIGFPE, "crash: exception 00000008 at 0x10001234, accessing (nil)"},
        {SIGTRAP, "crash: exception 00000005 at 0x10001234, accessing (nil)"},
    };
    // The address stays set for all five signals, so "(nil)" in the last three shows that it was
    // left out on purpose. For those signals the kernel puts the instruction's address there, not
    // a data address.
    si_.si_addr = reinterpret_cast<void*>(0x80811000);
    for (const Case& c : cases) EXPECT_EQ(Report(c.sig, nullptr)[0], c.line);
}

// A signal sent by another process names its sender, never its process id
// as an address; the kernel's own (a real fault) keeps the address.
TEST_F(CrashReport, ASentSignalNamesItsSender) {
    struct Case {
        int code;
        const char* line;
    } cases[] = {
        {SI_USER, "crash: exception 0000000B at 0x10001234, sent by process 4321 (user 1000)"},
        {SI_TKILL, "crash: exception 0000000B at 0x10001234, sent by process 4321 (user 1000)"},
        {SI_QUEUE, "crash: exception 0000000B at 0x10001234, sent by process 4321 (user 1000)"},
        {SEGV_MAPERR, nullptr},
    };
    for (const Case& c : cases) {
        // The sender's ids and the fault address share storage in siginfo_t, so each round starts
        // from zero. Read as an address, process 4321 and user 1000 would appear as 0x3E8000010E1.
        // The codes tell the cases apart: those for sent signals are zero or negative, SEGV_MAPERR
        // is positive.
        memset(&si_, 0, sizeof si_);
        si_.si_code = c.code;
        if (c.line) {
            si_.si_pid = 4321;
            si_.si_uid = 1000;
            EXPECT_EQ(Report(SIGSEGV, nullptr)[0], c.line) << c.code;
        } else {
            si_.si_addr = reinterpret_cast<void*>(0x80811000);
            EXPECT_EQ(Report(SIGSEGV, nullptr)[0], "crash: exception 0000000B at 0x10001234, accessing 0x80811000");
        }
    }
}

TEST_F(CrashReport, TheWalkFollowsAClimbingChainToItsEnd) {
    Link(0, Frame(1));
    Link(1, Frame(2));
    Link(2, nullptr);  // the outermost frame
    std::vector<std::string> lines = Report(SIGSEGV, Frame(0));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], FrameLine(0));
    EXPECT_EQ(lines[3], FrameLine(1));
    EXPECT_EQ(lines[4], FrameLine(2));
}

// A next frame must lie above the current one, or a damaged chain could be walked in circles. The
// frame holding the bad link is still reported, so both chains give two frame lines.
TEST_F(CrashReport, AChainThatLoopsOrPointsDownEndsAtThatFrame) {
    Link(5, Frame(6));
    Link(6, Frame(6));  // loops onto itself
    EXPECT_EQ(Report(SIGSEGV, Frame(5)).size(), 2u + 2u);
    Link(5, Frame(6));
    Link(6, Frame(3));  // points back down
    // Frame 3 gets a valid link of its own, so only the downward step from frame 6 can be what
    // stops the walk.
    Link(3, Frame(4));
    std::vector<std::string> lines = Report(SIGSEGV, Frame(5));
    ASSERT_EQ(lines.size(), 2u + 2u);
    EXPECT_EQ(lines.back(), FrameLine(1, 6));
}

TEST_F(CrashReport, ALongChainIsCutAfterFrame23) {
    // Links frames 0 to 38, with the zeroed frame 39 as the end. The chain is thus longer than the
    // 24 lines allowed, numbered 0 to 23.
    for (int i = 0; i < 39; i++) Link(i, Frame(i + 1));
    std::vector<std::string> lines = Report(SIGSEGV, Frame(0));
    ASSERT_EQ(lines.size(), 2u + 24u);
    EXPECT_EQ(lines.back(), FrameLine(23));
}

TEST_F(CrashReport, AFrameInUnmappedMemoryEndsTheWalkWithoutAFault) {
    long page = sysconf(_SC_PAGESIZE);
    // A PROT_NONE page has an address but faults on any read, so a walk that simply followed the
    // pointer would kill the test program.
    void* hole = mmap(nullptr, size_t(page), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(hole, MAP_FAILED);
    Link(0, Frame(1));
    Link(1, hole);  // whether it lies above frame 1 or not, the walk ends there
    std::vector<std::string> lines = Report(SIGSEGV, Frame(0));
    munmap(hole, size_t(page));
    EXPECT_EQ(lines.size(), 2u + 2u);
    // The page has been unmapped by now and only its address is used, so this covers memory with
    // no mapping as well as the protected page above.
    EXPECT_EQ(Report(SIGSEGV, hole).size(), 2u);  // not even frame 0 is readable
}

// The fault line takes 57 bytes with its newline, leaving 23 of the 80. The register line needs
// 196, so it is dropped whole instead of being cut short.
TEST_F(CrashReport, ATooSmallBufferDropsWholeLinesOnly) {
    char buf[80];
    size_t n = Port_CrashFormat(SIGSEGV, &si_, &uc_, buf, sizeof buf);
    std::string text(buf, n);
    EXPECT_EQ(text, "crash: exception 0000000B at 0x10001234, accessing (nil)\n");
}

// ---- A real crash in a child process -------------------------------------------

struct Death {
    int signal = 0;  // the signal that ended the child, 0 when it exited
    std::vector<std::string> log;
};

// Runs the helper in a fresh folder. If it cannot be spawned, the result has signal 0 and an empty
// log, which the callers' checks reject.
Death Crash(const char* how) {
    TempFolder dir;
    const char* argv[] = {GMOR_CRASH_CHILD, dir.path().c_str(), how, nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);  // the lines also go to stderr
    pid_t pid;
    Death d;
    if (posix_spawn(&pid, GMOR_CRASH_CHILD, &fa, nullptr, const_cast<char**>(argv), environ) != 0) return d;
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    // Waiting first means the log is finished when it is read. A helper that survives its fault
    // exits normally, with 3 in most cases, and leaves `signal` at 0.
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) d.signal = WTERMSIG(status);
    d.log = Lines(ReadFile(dir / "Data/Logs/gmor.log"));
    return d;
}

// A string shorter than the prefix compares unequal, so short lines give false without a length
// check.
bool StartsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

TEST(CrashFilter, ANullWriteIsReportedAndTheChildDiesOfSIGSEGV) {
    Death d = Crash("null");
    EXPECT_EQ(d.signal, SIGSEGV);
    ASSERT_GE(d.log.size(), 3u);
    EXPECT_TRUE(StartsWith(d.log[0], "crash: exception 0000000B at 0x")) << d.log[0];
    EXPECT_TRUE(d.log[0].find(", accessing (nil)") != std::string::npos) << d.log[0];
    EXPECT_TRUE(StartsWith(d.log[1], "crash: rax ")) << d.log[1];
    EXPECT_NE(d.log[1].find(" rip "), std::string::npos);
    // The chain runs through the helper's own calls: its code lies at
    // 0x10000000, below 4 GB.
    for (size_t i = 2; i < d.log.size(); i++) {
        char want[48];
        snprintf(want, sizeof want, "crash: frame %zu return ", i - 2);
        ASSERT_TRUE(StartsWith(d.log[i], want)) << d.log[i];
    }
    // If no digits follow the prefix, strtoull gives 0 and the lower bound fails.
    unsigned long long ret = strtoull(d.log[2].c_str() + strlen("crash: frame 0 return "), nullptr, 16);
    EXPECT_GE(ret, 0x10000000ull);
    EXPECT_LT(ret, 0x100000000ull);
    // The helper calls writeThroughNull(3), which runs at depths 3, 2, 1 and 0 before it faults.
    EXPECT_GE(d.log.size(), 2u + 4u);  // the four nested calls at least
}

// The helper clears ebp just before the bad write. On x86-64 that clears the upper half of rbp
// too, so the walk has nowhere to start.
TEST(CrashFilter, AFaultWithNoFramePointerLeavesTwoLines) {
    Death d = Crash("nofp");
    EXPECT_EQ(d.signal, SIGSEGV);
    ASSERT_EQ(d.log.size(), 2u);
    EXPECT_NE(d.log[1].find(" rbp 0000000000000000 "), std::string::npos) << d.log[1];
}

TEST(CrashFilter, EverySignalEndsTheProcessByItsDefaultAction) {
    struct Case {
        const char* how;
        int sig;
        const char* first;
    } cases[] = {
        {"divide", SIGFPE, "crash: exception 00000008 at 0x"},
        {"trap", SIGTRAP, "crash: exception 00000005 at 0x"},
    };
    for (const Case& c : cases) {
        Death d = Crash(c.how);
        EXPECT_EQ(d.signal, c.sig) << c.how;
        ASSERT_FALSE(d.log.empty()) << c.how;
        EXPECT_TRUE(StartsWith(d.log[0], c.first)) << d.log[0];
        EXPECT_NE(d.log[0].find("accessing (nil)"), std::string::npos) << d.log[0];
        for (const std::string& line : d.log) EXPECT_TRUE(StartsWith(line, "crash: ")) << line;
        // The helper logs "went on" if the handler returns from the trap. That line also starts
        // with "crash: ", so the prefix check above would let it through.
        EXPECT_EQ(d.log.back().find("went on"), std::string::npos);
    }
}

// The helper's thread has a 256 KB stack and each level of its recursion takes at least 256 bytes,
// so the chain is far longer than the 24 frames reported. The thread calls Port_CrashThreadInit
// before recursing, because a handler cannot run on a stack that is already full.
TEST(CrashFilter, AThreadThatOverflowsItsStackIsStillReported) {
    Death d = Crash("overflow");
    EXPECT_EQ(d.signal, SIGSEGV);
    ASSERT_EQ(d.log.size(), 2u + 24u);
    EXPECT_TRUE(StartsWith(d.log[0], "crash: exception 0000000B at 0x")) << d.log[0];
    EXPECT_TRUE(StartsWith(d.log.back(), "crash: frame 23 return ")) << d.log.back();
}

}  // namespace
