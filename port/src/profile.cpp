// The sampling profiler (GMOR_PROFILE): a sampler thread looks at every other
// thread of the process at random intervals of about a millisecond and counts
// where each one was executing; at exit the counts become a text profile.
//
// Linux has no way to suspend a thread of one's own process from inside it
// (ptrace cannot attach to its own threads, and perf events are often
// disabled), so a running thread is asked for its registers by a directed
// signal: SIGPROF by tgkill, whose handler leaves the interrupted RIP, RSP
// and the top of the stack in a mailbox and posts a semaphore. A thread that
// is asleep is never signalled: a signal makes clock_nanosleep and poll
// return EINTR even with SA_RESTART, which would change what it does. Nor is
// a thread that blocks SIGPROF (the software GL's workers block every
// signal) or still has one pending: it could not answer, so it is counted
// as not sampled instead of being waited for.
// Thread CPU time (ns of the per-thread CPU clock) stands for cycles.
#include "port/src/profile.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "port/src/log.h"

namespace {

constexpr u32 kSlots = 65536, kProbes = 64, kMaxThreads = 64, kStackWords = 512;
constexpr u64 kScanNs = 200000000, kReplyNs = 2000000, kFloorNs = 250000;

struct ThreadRec {
    pid_t tid;
    clockid_t clock;
    u64 last;   // CPU ns at the last look
    u64 used;   // CPU ns consumed while known
    u32 run;    // samples in running code
    u32 wait;   // samples in a system call
    u32 unsampled;  // looks while it ran that could not sample it
    u32 timeouts;   // of those, asks it did not answer in time
    bool gone;
    char name[64];
};

// The tables: fixed arrays, written only by the sampler while it runs and
// read by the writer after it stopped.
struct Tables {
    u64 addr[kSlots];
    u32 count[kSlots];
    u64 caller[kSlots];
    u32 callerCount[kSlots];
    u32 samples, lost;
    ThreadRec threads[kMaxThreads];
    u32 nthreads;
};
Tables sT;

char sPath[4096];
pthread_t sSampler;
bool sRunning;
std::atomic<bool> sStop, sDone;
pid_t sSamplerTid, sPid;
uintptr_t sTextLo, sTextHi;

// The handler's mailbox. The sampler names the thread and a request number;
// the handler of that thread claims the box, fills it and publishes the
// number as done. A late handler (after the sampler gave up waiting) finds
// the request withdrawn or the box busy and leaves it alone.
struct Mailbox {
    std::atomic<u32> request;
    std::atomic<u32> done;
    std::atomic<u32> busy;
    std::atomic<pid_t> target;
    u64 rip, rsp;
    u32 nwords;
    u64 words[kStackWords];
};
Mailbox sBox;
sem_t sSem;

u64 monoNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return u64(ts.tv_sec) * 1000000000ull + u64(ts.tv_nsec);
}

// Reads n bytes at a in this process, short (or 0) where the mapping ends.
// Split at the page boundary so a short read stops exactly there.
size_t readOwn(void* dst, uintptr_t a, size_t n) {
    const uintptr_t page = 4096;
    uintptr_t split = (a | (page - 1)) + 1;
    iovec local = {dst, n};
    iovec remote[2] = {{reinterpret_cast<void*>(a), std::min<size_t>(n, split - a)},
                       {reinterpret_cast<void*>(split), n > split - a ? n - (split - a) : 0}};
    ssize_t got = process_vm_readv(sPid, &local, 1, remote, remote[1].iov_len ? 2 : 1, 0);
    return got > 0 ? size_t(got) : 0;
}

void onSample(int, siginfo_t*, void* context) {
    int savedErrno = errno;
    u32 req = sBox.request.load(std::memory_order_acquire);
    u32 idle = 0;
    if (req != 0 && sBox.target.load(std::memory_order_relaxed) == pid_t(syscall(SYS_gettid)) &&
        sBox.busy.compare_exchange_strong(idle, 1)) {
        const ucontext_t* uc = static_cast<const ucontext_t*>(context);
        sBox.rip = u64(uc->uc_mcontext.gregs[REG_RIP]);
        sBox.rsp = u64(uc->uc_mcontext.gregs[REG_RSP]);
        sBox.nwords = u32(readOwn(sBox.words, uintptr_t(sBox.rsp), sizeof sBox.words) / 8);
        sBox.done.store(req, std::memory_order_release);
        sBox.busy.store(0, std::memory_order_release);
        sem_post(&sSem);
    }
    errno = savedErrno;
}

int findText(dl_phdr_info* info, size_t, void*) {
    // The first object is the program itself.
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr)& p = info->dlpi_phdr[i];
        if (p.p_type == PT_LOAD && (p.p_flags & PF_X)) {
            sTextLo = info->dlpi_addr + p.p_vaddr;
            sTextHi = sTextLo + p.p_memsz;
            break;
        }
    }
    return 1;
}

bool inText(u64 a) { return a >= sTextLo && a < sTextHi; }

// Open addressing on the low 16 bits of addr x 31153, 64 probes.
s32 countIn(u64* addr, u32* count, u64 a) {
    u32 home = u32(a * 31153u) & (kSlots - 1);
    for (u32 i = 0; i < kProbes; i++) {
        u32 s = (home + i) & (kSlots - 1);
        if (count[s] == 0) {
            addr[s] = a;
            count[s] = 1;
            return s32(s);
        }
        if (addr[s] == a) {
            count[s]++;
            return s32(s);
        }
    }
    return -1;
}

// Reads a small /proc file of this process into buf (zero-ended); its length
// or -1.
int readProc(const char* path, char* buf, int size) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    int n = int(read(fd, buf, size_t(size - 1)));
    close(fd);
    if (n < 0) return -1;
    buf[n] = 0;
    return n;
}

// The hexadecimal mask of a "Name:\t..." line of a status text (0 when absent).
u64 statusMask(const char* status, const char* name) {
    const char* at = strstr(status, name);
    return at ? strtoull(at + strlen(name), nullptr, 16) : 0;
}

// What a look at a thread finds, from its /proc status.
int lookAt(pid_t tid) {
    char path[64], buf[4096];
    snprintf(path, sizeof path, "/proc/self/task/%d/status", int(tid));
    if (readProc(path, buf, sizeof buf) <= 0) return kProfileGone;
    return Port_ProfileLookAt(buf);
}

bool cpuNs(const ThreadRec& t, u64* ns) {
    timespec ts;
    if (clock_gettime(t.clock, &ts) != 0) return false;
    *ns = u64(ts.tv_sec) * 1000000000ull + u64(ts.tv_nsec);
    return true;
}

// The thread's name (comm), else "thread <id>".
void readName(ThreadRec& t) {
    char path[64], name[64];
    snprintf(path, sizeof path, "/proc/self/task/%d/comm", int(t.tid));
    int n = readProc(path, name, sizeof name);
    while (n > 0 && (name[n - 1] == '\n' || name[n - 1] == ' ')) name[--n] = 0;
    if (n > 0)
        snprintf(t.name, sizeof t.name, "%s", name);
    else if (n == 0)
        snprintf(t.name, sizeof t.name, "thread %lu", static_cast<unsigned long>(t.tid));
}

void scanThreads() {
    DIR* d = opendir("/proc/self/task");
    if (!d) return;
    while (dirent* e = readdir(d)) {
        if (sT.nthreads >= kMaxThreads) break;
        pid_t tid = pid_t(atoi(e->d_name));
        if (tid <= 0 || tid == sSamplerTid) continue;
        ThreadRec* known = nullptr;
        for (u32 i = 0; i < sT.nthreads; i++)
            if (sT.threads[i].tid == tid) known = &sT.threads[i];
        // A thread names itself once it runs, often after it was found:
        // its name is read again at every look.
        if (known) {
            if (!known->gone) readName(*known);
            continue;
        }
        ThreadRec& t = sT.threads[sT.nthreads];
        t = ThreadRec{};
        t.tid = tid;
        // The per-thread CPU clock, formed as pthread_getcpuclockid forms it.
        t.clock = clockid_t((~u32(tid) << 3) | 6);
        if (!cpuNs(t, &t.last)) continue;
        readName(t);
        sT.nthreads++;
    }
    closedir(d);
}

// Asks the thread for its registers; false when it did not answer in time.
bool askThread(pid_t tid, u32 req) {
    sBox.target.store(tid, std::memory_order_relaxed);
    sBox.request.store(req, std::memory_order_release);
    if (syscall(SYS_tgkill, sPid, tid, SIGPROF) != 0) {
        sBox.request.store(0);
        return false;
    }
    timespec until;
    u64 limit = monoNs() + kReplyNs;
    until.tv_sec = time_t(limit / 1000000000ull);
    until.tv_nsec = long(limit % 1000000000ull);
    while (sBox.done.load(std::memory_order_acquire) != req) {
        if (sem_clockwait(&sSem, CLOCK_MONOTONIC, &until) != 0 && errno == ETIMEDOUT) break;
    }
    sBox.request.store(0, std::memory_order_release);
    // A reply after the withdrawal finishes before the box is read again.
    // Slept, not yielded: at real-time priority a yield would not let the
    // replying thread have this processor.
    while (sBox.busy.load(std::memory_order_acquire)) {
        timespec pause = {0, 20000};
        nanosleep(&pause, nullptr);
    }
    while (sem_trywait(&sSem) == 0) {}
    return sBox.done.load(std::memory_order_acquire) == req;
}

void sampleThread(ThreadRec& t, u32* req) {
    u64 ns;
    if (t.gone) return;
    if (!cpuNs(t, &ns)) {
        t.gone = true;
        return;
    }
    if (ns == t.last) return;  // it did not run since the last look
    t.used += ns - t.last;
    t.last = ns;
    switch (lookAt(t.tid)) {
    case kProfileGone: t.gone = true; return;
    case kProfileAsleep:
        t.wait++;
        sT.samples++;
        return;
    case kProfileUnreachable: t.unsampled++; return;
    default: break;
    }
    ++*req;
    if (*req == 0) ++*req;
    if (!askThread(t.tid, *req)) {
        // It blocked the signal after the look: the signal stays pending, so
        // the next looks pass it by until it is taken.
        t.timeouts++;
        t.unsampled++;
        return;
    }
    u64 rip = sBox.rip;
    u8 op[2] = {0, 0};
    if (rip >= 2 && readOwn(op, uintptr_t(rip - 2), 2) == 2 && op[0] == 0x0F && op[1] == 0x05) {
        t.wait++;  // stopped on the instruction after a system call
        sT.samples++;
        return;
    }
    if (countIn(sT.addr, sT.count, rip) < 0) sT.lost++;
    t.run++;
    if (!inText(rip)) {
        u64 caller = 0;
        for (u32 i = 0; i < sBox.nwords; i++)
            if (inText(sBox.words[i])) {
                caller = sBox.words[i];
                break;
            }
        countIn(sT.caller, sT.callerCount, caller);
    }
    sT.samples++;
}

void* sampleLoop(void*) {
    sSamplerTid = pid_t(syscall(SYS_gettid));
    sched_param sp = {};
    sp.sched_priority = 1;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);  // when allowed
    u32 rnd = 12345, req = 0;
    u64 lastScan = 0;
    bool first = true;
    while (!sStop.load(std::memory_order_acquire)) {
        u64 now = monoNs();
        if (first || now - lastScan >= kScanNs) {
            scanThreads();
            lastScan = now;
            first = false;
        }
        for (u32 i = 0; i < sT.nthreads; i++) sampleThread(sT.threads[i], &req);
        u64 deadline = monoNs() + kFloorNs + u64(Port_ProfileNextRandom(&rnd)) * 1000;
        timespec ts = {time_t(deadline / 1000000000ull), long(deadline % 1000000000ull)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {}
    }
    sDone.store(true, std::memory_order_release);
    return nullptr;
}

bool start(const char* path) {
    if (sRunning) return false;
    snprintf(sPath, sizeof sPath, "%s", path);
    Port_ProfileTestReset();
    sPid = getpid();
    dl_iterate_phdr(findText, nullptr);
    static bool semReady;
    if (!semReady) {
        sem_init(&sSem, 0, 0);
        semReady = true;
    }
    struct sigaction sa = {};
    sa.sa_sigaction = onSample;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGPROF, &sa, nullptr);
    sStop.store(false);
    sDone.store(false);
    if (pthread_create(&sSampler, nullptr, sampleLoop, nullptr) != 0) {
        Port_Log("profile: the sampler thread did not start");
        return false;
    }
    pthread_setname_np(sSampler, "profiler");
    sRunning = true;
    return true;
}

// The exported functions of one module file, by address from its base, read
// from its dynamic symbol table when the profile is written.
struct ModuleExports {
    std::string path;
    std::vector<std::pair<u64, std::string>> fns;  // sorted by address
};

ModuleExports readExports(const char* path, const void* base) {
    ModuleExports m;
    m.path = path;
    std::vector<u8> bytes;
    if (FILE* f = fopen(path, "rb")) {
        u8 buf[65536];
        for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
        fclose(f);
    } else if (base && uintptr_t(base) == getauxval(AT_SYSINFO_EHDR)) {
        // The kernel's vDSO has no file: its image in memory ends with its
        // section headers.
        ElfW(Ehdr) eh;
        memcpy(&eh, base, sizeof eh);
        size_t size = size_t(eh.e_shoff) + size_t(eh.e_shnum) * sizeof(ElfW(Shdr));
        if (eh.e_shoff && size < (1u << 20))
            bytes.assign(static_cast<const u8*>(base), static_cast<const u8*>(base) + size);
    }
    auto fits = [&](u64 off, u64 len) { return off <= bytes.size() && len <= bytes.size() - off; };
    if (!fits(0, sizeof(ElfW(Ehdr)))) return m;
    ElfW(Ehdr) eh;
    memcpy(&eh, bytes.data(), sizeof eh);
    if (memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_shentsize != sizeof(ElfW(Shdr)) || !fits(eh.e_shoff, u64(eh.e_shnum) * sizeof(ElfW(Shdr))))
        return m;
    std::vector<ElfW(Shdr)> sh(eh.e_shnum);
    memcpy(sh.data(), bytes.data() + eh.e_shoff, sh.size() * sizeof(ElfW(Shdr)));
    for (const ElfW(Shdr)& s : sh) {
        if (s.sh_type != SHT_DYNSYM || s.sh_link >= sh.size() || s.sh_entsize != sizeof(ElfW(Sym))) continue;
        const ElfW(Shdr)& str = sh[s.sh_link];
        if (!fits(s.sh_offset, s.sh_size) || !fits(str.sh_offset, str.sh_size)) continue;
        for (u64 off = 0; off + sizeof(ElfW(Sym)) <= s.sh_size; off += sizeof(ElfW(Sym))) {
            ElfW(Sym) sym;
            memcpy(&sym, bytes.data() + s.sh_offset + off, sizeof sym);
            if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC && ELF64_ST_TYPE(sym.st_info) != STT_GNU_IFUNC) continue;
            if (sym.st_shndx == SHN_UNDEF || sym.st_name >= str.sh_size) continue;
            const char* name = reinterpret_cast<const char*>(bytes.data() + str.sh_offset + sym.st_name);
            size_t len = strnlen(name, str.sh_size - sym.st_name);
            m.fns.emplace_back(sym.st_value, std::string(name, len));
        }
    }
    std::sort(m.fns.begin(), m.fns.end());
    return m;
}

// The exported function of the module with the greatest address not above
// a (an offset from the module's base); "?" when none precedes it.
std::string nearestExport(std::vector<ModuleExports>& cache, const Dl_info& info, u64 a) {
    ModuleExports* m = nullptr;
    for (ModuleExports& c : cache)
        if (c.path == info.dli_fname) m = &c;
    if (!m) {
        cache.push_back(readExports(info.dli_fname, info.dli_fbase));
        m = &cache.back();
    }
    u64 off = a - u64(reinterpret_cast<uintptr_t>(info.dli_fbase));
    auto it = std::upper_bound(m->fns.begin(), m->fns.end(), off,
                               [](u64 v, const std::pair<u64, std::string>& e) { return v < e.first; });
    if (it != m->fns.begin()) return std::prev(it)->second;
    return "?";
}

const char* baseName(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void writeProfile() {
    if (!sRunning) return;
    sStop.store(true, std::memory_order_release);
    for (int i = 0; i < 1000 && !sDone.load(std::memory_order_acquire); i++) usleep(1000);
    if (sDone.load())
        pthread_join(sSampler, nullptr);
    else
        pthread_detach(sSampler);
    sRunning = false;
    std::vector<u32> order;
    for (u32 s = 0; s < kSlots; s++)
        if (sT.count[s]) order.push_back(s);
    std::stable_sort(order.begin(), order.end(), [](u32 a, u32 b) { return sT.count[a] > sT.count[b]; });
    FILE* f = fopen(sPath, "w");
    if (!f) {
        Port_Log("profile: cannot write %s: %s; the profile is lost", sPath, strerror(errno));
        return;
    }
    fprintf(f, "# %u samples\n", sT.samples);
    for (u32 i = 0; i < sT.nthreads; i++) {
        const ThreadRec& t = sT.threads[i];
        if (t.used == 0) continue;
        fprintf(f, "# %-24s %8.1f ms CPU; seen running %u times, in a system call %u", t.name,
                double(t.used) / 1e6, t.run, t.wait);
        if (t.unsampled) fprintf(f, "; not sampled %u times (SIGPROF blocked or not answered)", t.unsampled);
        fputc('\n', f);
    }
    std::vector<ModuleExports> exports;
    for (u32 s : order) {
        u64 a = sT.addr[s];
        Dl_info info;
        if (inText(a)) {
            fprintf(f, "%lx %u exe\n", static_cast<unsigned long>(a), sT.count[s]);
        } else if (dladdr(reinterpret_cast<void*>(a), &info) && info.dli_fname) {
            std::string sym = nearestExport(exports, info, a);
            fprintf(f, "%lx %u %s!%s\n", static_cast<unsigned long>(a), sT.count[s], baseName(info.dli_fname),
                    sym.c_str());
        } else {
            fprintf(f, "%lx %u ?\n", static_cast<unsigned long>(a), sT.count[s]);
        }
    }
    if (sT.lost) fprintf(f, "0 %u lost\n", sT.lost);
    for (u32 s = 0; s < kSlots; s++)
        if (sT.callerCount[s])
            fprintf(f, "caller %lx %u\n", static_cast<unsigned long>(sT.caller[s]), sT.callerCount[s]);
    bool ok = !ferror(f);
    if (fclose(f) != 0 || !ok) Port_Log("profile: writing %s failed: %s", sPath, strerror(errno ? errno : EIO));
}

// Whether the profile could be written at `path` at exit: the file itself
// when it exists, else its folder. errno holds the reason when not.
bool writable(const char* path) {
    struct stat st;
    if (stat(path, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        return access(path, W_OK) == 0;
    }
    if (errno != ENOENT) return false;
    std::string dir(path);
    size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
    return access(dir.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

void Port_ProfileStart(void) {
    const char* path = getenv("GMOR_PROFILE");
    if (!path || !*path) return;
    // Said at once rather than after the whole run: a profile that could not
    // be written is not taken.
    if (!writable(path)) {
        Port_Log("profile: cannot write %s: %s; no profile is taken", path, strerror(errno));
        return;
    }
    if (start(path)) Port_AtExit(writeProfile);
}

bool Port_ProfileTestStart(const char* path) { return start(path); }
void Port_ProfileTestStop(void) { writeProfile(); }

u32 Port_ProfileNextRandom(u32* state) {
    *state = *state * 1664525u + 1013904223u;
    return (*state / 256) % 1000;
}

s32 Port_ProfileCountAddress(u64 addr) {
    s32 s = countIn(sT.addr, sT.count, addr);
    if (s < 0) sT.lost++;
    return s;
}
u32 Port_ProfileSlotCount(u32 slot) { return sT.count[slot & (kSlots - 1)]; }
u32 Port_ProfileLost(void) { return sT.lost; }
u32 Port_ProfileTimeoutsOf(int tid) {
    for (u32 i = 0; i < sT.nthreads; i++)
        if (sT.threads[i].tid == tid) return sT.threads[i].timeouts;
    return 0;
}

int Port_ProfileLookAt(const char* status) {
    const char* state = strstr(status, "State:");
    if (!state) return kProfileGone;
    state += 6;
    while (*state == ' ' || *state == '\t') state++;
    switch (*state) {
    case 'Z':
    case 'X':
    case 0: return kProfileGone;
    case 'S':
    case 'D': return kProfileAsleep;  // D: an uninterruptible wait, in the kernel too
    default: break;
    }
    const u64 prof = 1ull << (SIGPROF - 1);
    if ((statusMask(status, "SigBlk:") | statusMask(status, "SigPnd:")) & prof) return kProfileUnreachable;
    return kProfileRunning;
}
void Port_ProfileTestReset(void) {
    memset(&sT, 0, sizeof sT);
}
