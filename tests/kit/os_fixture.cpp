/*
 * Runs the port's OS layer under a test. SetUp starts it on fresh memory, the helpers make threads
 * and queues in a fixed stretch of RAM, and TearDown waits for the threads to end before it resets
 * the hardware state.
 */
#include "tests/kit/os_fixture.h"

#include <time.h>

#include "port/src/shadow.h"

namespace {
constexpr u32 kArena = 0x80400000u;  // test records, well inside RAM

void Entry(void* arg) { (*static_cast<std::function<void()>*>(arg))(); }
}  // namespace

void OsModel::SetUp() {
    GameMemory::SetUp();
    Port_OsInit();
    Port_RcpInit();
    next_ = 0;
    numBodies_ = 0;
    finished_ = false;
}

void OsModel::TearDown() {
    // A test may call Finish itself to check results after its threads have ended; it is then not
    // run twice.
    if (!finished_) Finish();
    Port_RcpTestReset();
    Port_HwTestReset();
}

OSThread* OsModel::Thread(s32 id, s32 pri, std::function<void()> body) {
    OSThread* t = Alloc<OSThread>();
    // The thread is given this slot's address, so the body must be in place first and stay there
    // while the thread runs.
    bodies_[numBodies_] = std::move(body);
    osCreateThread(t, id, Entry, &bodies_[numBodies_], nullptr, pri);
    numBodies_++;
    return t;
}

void* OsModel::AllocBytes(u32 size, u32 align) {
    // Rounds up to align, a power of two: next_ 5 with align 8 gives 12 & ~7 = 8.
    next_ = (next_ + align - 1) & ~(align - 1);
    void* p = reinterpret_cast<void*>(uintptr_t(kArena + next_));
    next_ += size;
    return p;
}

OSMesgQueue* OsModel::Queue(s32 count) {
    OSMesgQueue* q = Alloc<OSMesgQueue>();
    osCreateMesgQueue(q, Alloc<OSMesg>(u32(count)), count);
    return q;
}

void OsModel::Finish() {
    finished_ = true;
    ASSERT_EQ(Port_OsTestReset(20000), 1) << "an N64 thread did not end";
}

std::string OsModel::Drain(OSMesgQueue* mq) {
    std::string s;
    OSMesg m;
    while (osRecvMesg(mq, &m, OS_MESG_NOBLOCK) == 0) s += char(m);
    return s;
}

std::string OsModel::Take(OSMesgQueue* mq, u32 n, u32 ms) {
    std::string s;
    // Text is gathered over several polls, so a timeout still returns what came, and a full queue
    // can give more than n characters.
    WaitFor([&] {
        s += Drain(mq);
        return s.size() >= n;
    }, ms);
    return s;
}

bool WaitFor(const std::function<bool()>& cond, u32 ms) {
    u64 end = Port_NowNs() + u64(ms) * 1000000;
    // The condition is tested before the deadline, so it runs at least once even when ms is 0.
    while (!cond()) {
        if (Port_NowNs() > end) return false;
        timespec ts{0, 200000};
        nanosleep(&ts, nullptr);
    }
    return true;
}
