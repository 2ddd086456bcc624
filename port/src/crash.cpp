// The crash filter on POSIX signals. Everything reached from the handler is
// async-signal-safe: the report is formatted by hand into a buffer on the
// alternate signal stack and leaves through write(2); stdio or malloc there
// could deadlock on a lock the faulting thread already held.
#include "port/src/crash.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "port/src/log.h"

// Host code links with memcpy and memset routed through the shadow wrappers;
// keep the compiler from turning the byte loops below into such calls.
#pragma GCC optimize("no-tree-loop-distribute-patterns")

enum { kMaxFrames = 24, kReportMax = 4096 };

static const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGTRAP, SIGFPE};

// Fallback probe for reading possibly unmapped memory when process_vm_readv is
// refused (some sandboxes filter it): the kernel copies from the address into
// a pipe and fails with EFAULT instead of faulting.
static int sProbe[2] = {-1, -1};
static std::atomic<int> sReporting{0};

// ---- Formatting without stdio -------------------------------------------

struct Out {
    char* p;
    size_t n, cap;
    bool full;
};

static void put(Out* o, const char* s) {
    for (; *s; s++) {
        if (o->n >= o->cap) {
            o->full = true;
            return;
        }
        o->p[o->n++] = *s;
    }
}

static void putHex(Out* o, uint64_t v, int minDigits, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char tmp[17];
    int i = 16;
    tmp[16] = 0;
    do {
        tmp[--i] = digits[v & 15];
        v >>= 4;
        minDigits--;
    } while (v || minDigits > 0);
    put(o, tmp + i);
}

static void putDec(Out* o, unsigned v) {
    char tmp[12];
    int i = 11;
    tmp[11] = 0;
    do {
        tmp[--i] = char('0' + v % 10);
        v /= 10;
    } while (v);
    put(o, tmp + i);
}

// As printf's "%p" prints on this platform: "(nil)" or 0x and lower-case hex.
static void putPtr(Out* o, uint64_t v) {
    if (!v) {
        put(o, "(nil)");
        return;
    }
    put(o, "0x");
    putHex(o, v, 1, false);
}

// Ends a line; a line that did not fit is taken back whole.
static void endLine(Out* o, size_t lineStart) {
    put(o, "\n");
    if (o->full) o->n = lineStart;
}

// ---- Reads that cannot fault ---------------------------------------------

static bool safeRead(uintptr_t addr, void* dst, size_t len) {
    iovec local = {dst, len};
    iovec remote = {reinterpret_cast<void*>(addr), len};
    ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (got == ssize_t(len)) return true;
    if (got >= 0 || errno == EFAULT || errno == ESRCH) return false;
    if (sProbe[1] < 0) return false;
    if (write(sProbe[1], reinterpret_cast<const void*>(addr), len) != ssize_t(len)) return false;
    return read(sProbe[0], dst, len) == ssize_t(len);
}

// ---- The report ----------------------------------------------------------

size_t Port_CrashFormat(int sig, const siginfo_t* si, const ucontext_t* uc, char* out, size_t cap) {
    Out o = {out, 0, cap, false};
    const greg_t* r = uc->uc_mcontext.gregs;
    // Only memory faults name a data address; for the others si_addr is the
    // instruction again.
    // A signal another process sent (kill, tgkill, sigqueue) carries the
    // sender in the place of the address: it names the sender instead.
    bool sent = si && (si->si_code == SI_USER || si->si_code == SI_TKILL || si->si_code == SI_QUEUE);
    uint64_t data = 0;
    if (si && !sent && (sig == SIGSEGV || sig == SIGBUS)) data = uint64_t(uintptr_t(si->si_addr));

    size_t line = o.n;
    put(&o, "crash: exception ");
    putHex(&o, uint64_t(sig), 8, true);
    put(&o, " at ");
    putPtr(&o, uint64_t(r[REG_RIP]));
    if (sent) {
        put(&o, ", sent by process ");
        putDec(&o, unsigned(si->si_pid));
        put(&o, " (user ");
        putDec(&o, unsigned(si->si_uid));
        put(&o, ")");
    } else {
        put(&o, ", accessing ");
        putPtr(&o, data);
    }
    endLine(&o, line);

    static const struct {
        const char* name;
        int reg;
    } kRegs[] = {{"rax", REG_RAX}, {"rbx", REG_RBX}, {"rcx", REG_RCX}, {"rdx", REG_RDX},
                 {"rsi", REG_RSI}, {"rdi", REG_RDI}, {"rbp", REG_RBP}, {"rsp", REG_RSP},
                 {"rip", REG_RIP}};
    line = o.n;
    put(&o, "crash:");
    for (const auto& k : kRegs) {
        put(&o, " ");
        put(&o, k.name);
        put(&o, " ");
        putHex(&o, uint64_t(r[k.reg]), 16, true);
    }
    endLine(&o, line);

    // The frame-pointer chain: each frame holds the caller's frame pointer,
    // then the return address. A chain that does not climb is corrupt or at
    // its end.
    uintptr_t fp = uintptr_t(r[REG_RBP]);
    for (unsigned i = 0; fp && i < kMaxFrames; i++) {
        uint64_t words[2];
        if (!safeRead(fp, words, sizeof words)) break;
        line = o.n;
        put(&o, "crash: frame ");
        putDec(&o, i);
        put(&o, " return ");
        putHex(&o, words[1], 16, true);
        endLine(&o, line);
        if (words[0] <= fp) break;
        fp = uintptr_t(words[0]);
    }
    return o.n;
}

static void crashHandler(int sig, siginfo_t* si, void* ctx) {
    int savedErrno = errno;
    // One report: a second thread that faults meanwhile waits for the first
    // to end the process.
    if (sReporting.exchange(1)) {
        for (;;) {
            timespec ts = {1, 0};
            nanosleep(&ts, nullptr);
        }
    }
    char buf[kReportMax];
    size_t n = Port_CrashFormat(sig, si, static_cast<const ucontext_t*>(ctx), buf, sizeof buf);
    size_t start = 0;
    for (size_t i = 0; i < n; i++) {
        if (buf[i] != '\n') continue;
        Port_LogWrite(buf + start, i - start);
        start = i + 1;
    }
    // The default action ends the process with this signal: raised now, it is
    // delivered as the handler returns (the signal is blocked until then), also
    // for a trap whose instruction would not fault again.
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
    errno = savedErrno;
}

// ---- Installation ---------------------------------------------------------

namespace {
struct AltStack {
    void* base = nullptr;
    size_t size = 0;
    ~AltStack() {
        if (!base) return;
        stack_t off = {};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(base, size);
    }
};
thread_local AltStack tAltStack;
}  // namespace

void Port_CrashThreadInit(void) {
    stack_t cur;
    if (sigaltstack(nullptr, &cur) == 0 && !(cur.ss_flags & SS_DISABLE)) return;
    long page = sysconf(_SC_PAGESIZE);
    long want = sysconf(_SC_SIGSTKSZ);
    if (want < 65536) want = 65536;
    size_t size = size_t((want + page - 1) / page * page + page);
    void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        Port_Log("crash: no alternate signal stack for this thread (%d)", errno);
        return;
    }
    // A guard page below it: a handler that overflowed this stack would
    // otherwise write over whatever lies beneath.
    mprotect(base, size_t(page), PROT_NONE);
    stack_t ss = {};
    ss.ss_sp = static_cast<char*>(base) + page;
    ss.ss_size = size - size_t(page);
    if (sigaltstack(&ss, nullptr) != 0) {
        Port_Log("crash: no alternate signal stack for this thread (%d)", errno);
        munmap(base, size);
        return;
    }
    tAltStack.base = base;
    tAltStack.size = size;
}

void Port_CrashInstall(void) {
    if (sProbe[0] < 0 && pipe2(sProbe, O_CLOEXEC | O_NONBLOCK) != 0) sProbe[0] = sProbe[1] = -1;
    Port_CrashThreadInit();
    struct sigaction sa = {};
    sa.sa_sigaction = crashHandler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // All five blocked while the report is written: a fault inside the
    // handler then ends the process at once instead of reporting twice.
    sigemptyset(&sa.sa_mask);
    for (int s : kCrashSignals) sigaddset(&sa.sa_mask, s);
    for (int s : kCrashSignals) sigaction(s, &sa, nullptr);
}
