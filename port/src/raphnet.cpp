// The raphnet adapter in raw mode: feature-report exchanges, the N64
// controller protocol, the Rumble Pak, the poller thread and the cache the
// game reads.
//
// One device mutex (sDevLock) is held around every exchange and every change
// of the device state: in synchronous mode several game threads and the stop
// on the main thread may reach the device. The game and the poller meet
// through the atomics of sPort and sOnline only.
#include "port/src/raphnet.h"

#include <hidapi/hidapi.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "port/src/crash.h"
#include "port/src/log.h"
#include "port/src/os.h"

namespace {

constexpr u16 kVendor = 0x289B;
// Payload sizes without the leading report id byte, so the bytes handed to the backend are one
// more: 64 or 41. exchangeOnce's 64-byte buffer leaves no room for a larger payload.
constexpr int kFullReport = 63;
constexpr int kOldReport = 40;
constexpr int kEchoReads = 64;
constexpr int kLostAfter = 20;
constexpr u32 kReopenMs = 1000;
constexpr u32 kNoPakRetryMs = 3000;
constexpr u32 kAskedMs = 2000;
// This and kRumbleGapMs are compared with >, so the real spacings are at least 250 ms and 100 ms.
constexpr u32 kIdlePollMs = 249;
constexpr u32 kRumbleGapMs = 99;
constexpr u16 kPakInit = 0x8000;
constexpr u16 kPakMotor = 0xC000;

enum : u8 { kCmdRaw = 0x80, kCmdPolling = 0x03, kN64Read = 0x01, kN64PakWrite = 0x03 };
// Bits 6 and 7 of the cache word. They are free for flags because pollHw masks the second button
// byte with 0x3F.
enum : u32 { kCacheAnswered = 0x40, kCacheFailed = 0x80 };

// armed: the pak accepted the init write. unsure: a motor write failed, so the motor may be in
// either state and an off request must really be sent. Unarmed and not unsure together mean that
// no motor write has been tried yet.
struct Rumble {
    s8 last;  // motor state last written, -1 none yet
    u8 armed, unsure, fails;
    u32 noPakUntil;
    u8 noPakLogged;
};

// Touched under sDevLock only.
struct Device {
    const PortHidApi* api = &gPortHidapi;
    void* dev;
    int reportSize = kFullReport;
    bool started, tried, suspended, lost;
    u32 nextTry;
    int openRetries;
    int fails;
    bool threadRunning;
    pthread_t thread;
    u8 hwPresent[2];
    Rumble rumble[2] = {{-1, 0, 0, 0, 0, 0}, {-1, 0, 0, 0, 0, 0}};
    bool dbg;
    // Counters for the debug rate line; pollLoop zeroes them after each line it logs.
    u64 exchUs, exchN, exchMaxUs, confirmN, rumbleWrites;
} sDev;
std::mutex sDevLock;

struct Port {
    // One word from pack(), so flags, buttons and stick are always read from the same poll. 0
    // reads as an empty port.
    std::atomic<u32> cache;
    std::atomic<u32> askMs;
    std::atomic<int> rumbleWant;
};
Port sPort[2];
// sSync stays 1 until the poller thread is running; while it is 1, game calls reach the device
// themselves under sDevLock.
std::atomic<int> sOnline, sSync{1}, sStop, sStartedFlag, sStopped;

u32 nowMs() { return sDev.api->nowMs(); }
// Tick comparisons by difference, so that the wrap of the 32-bit tick is harmless.
bool before(u32 now, u32 when) { return s32(now - when) < 0; }

// An adapter that is lost still counts as online while it is being reconnected. Call this after a
// change to started, dev or lost, since readers see only sOnline.
void noteOnline() { sOnline.store(sDev.started && (sDev.dev || sDev.lost) ? 1 : 0); }

// ---- one exchange

int exchangeOnce(const u8* cmd, int len, u8* reply, int room) {
    if (!sDev.dev) return -1;
    u64 t0 = Port_NowNs();
    u8 buf[64] = {};
    // buf[0] stays 0 as the report id; the command starts at buf[1], and the reply is read from
    // there too.
    memcpy(buf + 1, cmd, size_t(len < 63 ? len : 63));
    size_t size = size_t(sDev.reportSize) + 1;
    int result = -1;
    if (sDev.api->sendFeature(sDev.dev, buf, size) >= 0) {
        for (int i = 0; i < kEchoReads; i++) {
            memset(buf, 0, sizeof buf);
            if (sDev.api->getFeature(sDev.dev, buf, size) < 0) break;
            // The report read back may not be the answer yet, so one whose first byte is not the
            // command is dropped and read again.
            if (buf[1] == cmd[0]) {
                int n = sDev.reportSize < room ? sDev.reportSize : room;
                memcpy(reply, buf + 1, size_t(n));
                result = n;
                break;
            }
            sDev.api->sleepMs(1);
        }
    }
    u64 us = (Port_NowNs() - t0) / 1000;
    sDev.exchUs += us;
    sDev.exchN++;
    if (us > sDev.exchMaxUs) sDev.exchMaxUs = us;
    return result;
}

struct Found {
    std::vector<std::string> paths;
};
void collect(const char* path, void* ctx) {
    auto* f = static_cast<Found*>(ctx);
    // The path is copied because hidEnumerate frees the device list before raphnetOpen uses the
    // paths.
    if (f->paths.size() < 32) f->paths.emplace_back(path);
}

// Tries a controller read on the first port at the given report size. An echoed reply is enough,
// so an adapter with nothing plugged in passes too. On success reportSize keeps the value that
// worked.
bool probe(int reportSize) {
    sDev.reportSize = reportSize;
    const u8 cmd[4] = {kCmdRaw, 0, 1, kN64Read};
    u8 reply[16];
    return exchangeOnce(cmd, 4, reply, sizeof reply) > 2;
}

bool raphnetOpen() {
    sDev.tried = true;
    Found found;
    sDev.api->enumerate(kVendor, collect, &found);
    for (const std::string& path : found.paths) {
        void* dev = sDev.api->open(path.c_str());
        if (!dev) {
            // openRetries is 0 at the first attempt and 1 at the first retry; from the second
            // retry on, these messages are left out so that a missing adapter does not fill the
            // log.
            if (sDev.openRetries < 2) Port_Log("raphnet: cannot open %s", path.c_str());
            continue;
        }
        sDev.dev = dev;
        if (probe(kFullReport)) {
            Port_Log("raphnet: adapter online, raw N64 polling (%s)", path.c_str());
            break;
        }
        if (probe(kOldReport)) {
            Port_Log("raphnet: adapter online, raw N64 polling, pre-3.4 firmware (%s)", path.c_str());
            break;
        }
        if (sDev.openRetries < 2) Port_Log("raphnet: no answer from %s", path.c_str());
        sDev.api->close(dev);
        sDev.dev = nullptr;
        // The failed probe left the old size behind; the next device must start from the full one.
        sDev.reportSize = kFullReport;
    }
    noteOnline();
    return sDev.dev != nullptr;
}

// Returns true when a device is open. The very first attempt is made at once, later ones at most
// once per kReopenMs.
bool openRetry() {
    if (sDev.dev) return true;
    if (!sDev.tried) {
        if (raphnetOpen()) return true;
        sDev.nextTry = nowMs() + kReopenMs;
        return false;
    }
    if (before(nowMs(), sDev.nextTry)) return false;
    sDev.openRetries++;
    sDev.nextTry = nowMs() + kReopenMs;
    sDev.suspended = false;
    if (!raphnetOpen()) return false;
    sDev.openRetries = 0;
    return true;
}

void closeDevice() {
    if (sDev.dev) sDev.api->close(sDev.dev);
    sDev.dev = nullptr;
    // Suspension belongs to the open handle: clearing it makes suspendOnce send the command again
    // to the next device.
    sDev.suspended = false;
}

// exchangeOnce with recovery. Failures 1 to 19 in a row just return -1; the 20th marks the adapter
// lost, reopens it and repeats the command once on the new handle. While it stays lost, further
// reopens are at least kReopenMs apart. The caller must hold sDevLock, and sDev.dev may be null or
// a different handle afterwards.
int exchange(const u8* cmd, int len, u8* reply, int room) {
    int n = exchangeOnce(cmd, len, reply, room);
    if (n >= 0) {
        if (sDev.lost) {
            Port_Log("raphnet: adapter recovered after %d failed exchanges", sDev.fails);
            sDev.lost = false;
            noteOnline();
        }
        sDev.fails = 0;
        return n;
    }
    sDev.fails++;
    if (sDev.dbg) Port_Log("raphnet: exchange failed (cmd %02x, %d in a row)", cmd[0], sDev.fails);
    if (sDev.fails < kLostAfter) return -1;
    if (!sDev.lost) {
        Port_Log("raphnet: adapter stopped responding; reconnecting");
        sDev.lost = true;
        noteOnline();
    }
    // nextTry 0 means no attempt was ever scheduled, so it must not be compared as a tick.
    if (sDev.nextTry && before(nowMs(), sDev.nextTry)) return -1;
    sDev.nextTry = nowMs() + kReopenMs;
    closeDevice();
    if (!raphnetOpen()) {
        noteOnline();
        return -1;
    }
    sDev.fails = 0;
    n = exchangeOnce(cmd, len, reply, room);
    if (n >= 0) {
        Port_Log("raphnet: adapter recovered");
        sDev.lost = false;
    }
    noteOnline();
    return n;
}

void suspendOnce() {
    if (!sDev.dev || sDev.suspended) return;
    const u8 cmd[2] = {kCmdPolling, 1};
    u8 reply[8];
    // After a failure the flag stays clear, so the next poll tries again.
    if (exchange(cmd, 2, reply, sizeof reply) > 0) {
        sDev.suspended = true;
        Port_Log("raphnet: adapter polling suspended (raw session)");
    }
}

void resume() {
    if (!sDev.dev || !sDev.suspended) return;
    const u8 cmd[2] = {kCmdPolling, 0};
    u8 reply[8];
    // exchangeOnce rather than exchange: a failure while stopping must not start a reconnect.
    exchangeOnce(cmd, 2, reply, sizeof reply);
    sDev.suspended = false;
}

// ---- the controller protocol

int readPort(int port, u8* reply) {
    // Command layout: raw, port, number of bytes to send to the controller, then those bytes.
    const u8 cmd[4] = {kCmdRaw, u8(port), 1, kN64Read};
    return exchange(cmd, 4, reply, 16);
}

// Returns 1 with the outputs set, 0 for an empty port, -1 when the adapter did not answer; the
// outputs are written only for 1. Reply byte 2 is the count of bytes the controller returned, 4
// for a full read.
int pollHw(int port, u16* buttons, s8* x, s8* y) {
    if (!openRetry()) return -1;
    suspendOnce();
    u8 r[16];
    if (readPort(port, r) < 3) return -1;
    if (r[2] != 4) {
        // A port that had a controller must read empty twice in a row before it is reported empty,
        // so that one missed answer does not look like an unplugging.
        if (!sDev.hwPresent[port]) return 0;
        sDev.confirmN++;
        if (readPort(port, r) < 3) return -1;
        if (r[2] != 4) {
            sDev.hwPresent[port] = 0;
            return 0;
        }
    }
    sDev.hwPresent[port] = 1;
    *buttons = u16(r[3] << 8 | (r[4] & 0x3F));
    *x = s8(r[5]);
    *y = s8(r[6]);
    return 1;
}

// Low byte: six buttons and the flags; then the high button byte, x and y. Buttons 0x8010 with x
// -2 and y 5 give 0x05FE8050, from which unpack takes 0x8010, -2 and 5 back.
u32 pack(int result, u16 buttons, s8 x, s8 y) {
    if (result < 0) return kCacheFailed;
    if (result == 0) return 0;
    return (u32(buttons) & 0x3F) | kCacheAnswered | (u32(buttons >> 8) << 8) | (u32(u8(x)) << 16) |
           (u32(u8(y)) << 24);
}
// Null outputs are skipped, and the outputs are left alone unless the result is 1.
int unpack(u32 c, u16* buttons, s8* x, s8* y) {
    if (c & kCacheFailed) return -1;
    if (!(c & kCacheAnswered)) return 0;
    if (buttons) *buttons = u16((c & 0x3F) | (c & 0xFF00));
    if (x) *x = s8(c >> 16);
    if (y) *y = s8(c >> 24);
    return 1;
}

// A failed or empty poll replaces the earlier pad state, so readers do not keep seeing old
// buttons. Needs sDevLock.
int pollAndCache(int port) {
    u16 b = 0;
    s8 x = 0, y = 0;
    int r = pollHw(port, &b, &x, &y);
    sPort[port].cache.store(pack(r, b, x, y));
    return r;
}

int pakWrite(int port, u16 address, u8 fill) {
    u8 cmd[38];
    cmd[0] = kCmdRaw;
    cmd[1] = u8(port);
    // 35 bytes go to the controller: the command, two address bytes and 32 data bytes.
    cmd[2] = 35;
    cmd[3] = kN64PakWrite;
    // Pak addresses are multiples of 32, and the free low five bits carry the address checksum:
    // 0x8000 is sent as 0x8001 and 0xC000 as 0xC01B.
    u16 a = u16((address & 0xFFE0) | Port_RaphnetAddrCrc(address));
    cmd[4] = u8(a >> 8);
    cmd[5] = u8(a);
    memset(cmd + 6, fill, 32);
    sDev.rumbleWrites++;
    u8 reply[8];
    if (exchange(cmd, 38, reply, sizeof reply) < 4) return -1;
    if (reply[2] != 1) return -1;
    // A controller without a pak answers with the complement of the data checksum. The cast is
    // needed because ~ works on an int.
    if (reply[3] == u8(~Port_RaphnetDataCrc(cmd + 6))) return -1;
    return 0;
}

// Returns 0 when the request is dealt with, which includes dropping it because no pak answers, and
// -1 when the caller should try again. Needs sDevLock.
int rumbleHw(int port, int on) {
    if (!sDev.dev) return -1;
    Rumble& r = sDev.rumble[port];
    s8 want = on ? 1 : 0;
    if (want == r.last) return 0;
    if (!r.armed) {
        // During the wait after a failure an on request is dropped. An off request goes on if the
        // motor state is unsure; otherwise there is nothing to stop and no write is made.
        if (want && before(nowMs(), r.noPakUntil)) return 0;
        if (!want && !r.unsure) {
            r.last = 0;
            return 0;
        }
    }
    suspendOnce();
    if (!r.armed) {
        if (pakWrite(port, kPakInit, 0x80) != 0) {
            if (!r.noPakLogged) {
                r.noPakLogged = 1;
                Port_Log("raphnet: no Rumble Pak answered on port %d; retried every %d s", port + 1,
                         int(kNoPakRetryMs / 1000));
            }
            r.noPakUntil = nowMs() + kNoPakRetryMs;
            return 0;
        }
        r.armed = 1;
    }
    if (pakWrite(port, kPakMotor, u8(want)) == 0) {
        r.unsure = 0;
        r.fails = 0;
        r.last = want;
        return 0;
    }
    // Disarming forces a new init write, and last -1 matches neither state, so the next request is
    // not skipped as already done.
    r.armed = 0;
    r.last = -1;
    r.unsure = 1;
    r.noPakUntil = nowMs() + kNoPakRetryMs;
    // The third motor failure without a success between returns 0, so that the poller stops
    // repeating this request.
    if (++r.fails < 3) return -1;
    r.fails = 0;
    return 0;
}

// ---- the poller

const char* cacheWord(u32 c) { return unpack(c, nullptr, nullptr, nullptr) == 1 ? "pad" : c & kCacheFailed ? "error" : "empty"; }

// Each pass serves both ports under one hold of sDevLock and sleeps outside it. A port the game
// asked for in the last two seconds is polled every pass, any other about four times a second.
void* pollLoop(void*) {
    Port_CrashThreadInit();
    u32 lastPoll[2] = {0, 0}, lastRumble[2], polls[2] = {0, 0};
    int held[2] = {-1, -1};
    u32 statsAt = nowMs();
    // 100 ms back is already past the gap, so the first rumble request need not wait.
    for (int p = 0; p < 2; p++) lastRumble[p] = nowMs() - 100;
    while (!sStop.load()) {
        bool did = false;
        {
            std::lock_guard<std::mutex> g(sDevLock);
            for (int p = 0; p < 2; p++) {
                u32 now = nowMs();
                if (now - sPort[p].askMs.load() < kAskedMs || now - lastPoll[p] > kIdlePollMs) {
                    pollAndCache(p);
                    lastPoll[p] = nowMs();
                    polls[p]++;
                    did = true;
                }
                int want = sPort[p].rumbleWant.load();
                if (want != held[p] && nowMs() - lastRumble[p] > kRumbleGapMs) {
                    lastRumble[p] = nowMs();
                    // held changes only when the request was dealt with; otherwise it is repeated
                    // after the gap.
                    if (rumbleHw(p, want) == 0) held[p] = want;
                    did = true;
                }
            }
            u32 span = nowMs() - statsAt;
            if (sDev.dbg && span >= 10000) {
                u64 avg = sDev.exchN ? sDev.exchUs / sDev.exchN : 0;
                Port_Log("raphnet: rate | ch0 %uHz %s | ch1 %uHz %s | exchange avg %u.%ums max %u.%ums, "
                         "%u/s, %u confirms, %u rumble writes",
                         unsigned((polls[0] * 1000 + span / 2) / span), cacheWord(sPort[0].cache.load()),
                         unsigned((polls[1] * 1000 + span / 2) / span), cacheWord(sPort[1].cache.load()),
                         unsigned(avg / 1000), unsigned(avg % 1000 / 100), unsigned(sDev.exchMaxUs / 1000),
                         unsigned(sDev.exchMaxUs % 1000 / 100), unsigned(sDev.exchN * 1000 / span),
                         unsigned(sDev.confirmN), unsigned(sDev.rumbleWrites));
                polls[0] = polls[1] = 0;
                sDev.exchUs = sDev.exchN = sDev.exchMaxUs = sDev.confirmN = sDev.rumbleWrites = 0;
                statsAt = nowMs();
            }
        }
        sDev.api->sleepMs(did ? 1 : 20);
    }
    std::lock_guard<std::mutex> g(sDevLock);
    resume();
    return nullptr;
}

void stopOnce() {
    // The exchange lets only the first caller through, as both the exit handler and
    // Port_RaphnetStop may come here.
    if (!sStartedFlag.load() || sStopped.exchange(1)) return;
    bool thread;
    {
        std::lock_guard<std::mutex> g(sDevLock);
        thread = sDev.threadRunning;
    }
    if (thread) {
        sStop.store(1);
        // Joined without sDevLock: the poller needs that lock to finish its pass and to resume the
        // adapter's own polling, so holding it here would deadlock.
        pthread_join(sDev.thread, nullptr);
        std::lock_guard<std::mutex> g(sDevLock);
        sDev.threadRunning = false;
    } else {
        std::lock_guard<std::mutex> g(sDevLock);
        resume();
    }
}

// ---- the hidapi backend

bool sHidInit;
void hidEnumerate(u16 vendor, void (*found)(const char*, void*), void* ctx) {
    // Initialised on first use; a failed hid_init is tried again at the next enumeration.
    if (!sHidInit) sHidInit = hid_init() == 0;
    if (!sHidInit) return;
    // Product id 0 matches every product of the vendor.
    hid_device_info* list = hid_enumerate(vendor, 0);
    for (hid_device_info* d = list; d; d = d->next)
        if (d->path) found(d->path, ctx);
    hid_free_enumeration(list);
}
void* hidOpen(const char* path) { return hid_open_path(path); }
int hidSend(void* dev, const u8* data, size_t len) {
    return hid_send_feature_report(static_cast<hid_device*>(dev), data, len);
}
int hidGet(void* dev, u8* data, size_t len) {
    return hid_get_feature_report(static_cast<hid_device*>(dev), data, len);
}
void hidClose(void* dev) { hid_close(static_cast<hid_device*>(dev)); }
void hidSleep(u32 ms) { usleep(ms * 1000); }
// The 32-bit millisecond tick wraps after about 49.7 days, so compare ticks by difference only.
u32 hidNow() { return u32(Port_NowNs() / 1000000); }

}  // namespace

const PortHidApi gPortHidapi = {hidEnumerate, hidOpen, hidSend, hidGet, hidClose, hidSleep, hidNow};

// Five-bit CRC, polynomial 0x35, over the top 11 address bits. The last five rounds shift in zeros
// to push the remainder out; the low five address bits are ignored.
u8 Port_RaphnetAddrCrc(u16 address) {
    u32 reg = 0;
    for (int i = 0; i < 16; i++) {
        u32 bit = i < 11 ? (address >> (15 - i)) & 1 : 0;
        reg = reg << 1 | bit;
        if (reg & 0x20) reg ^= 0x35;
    }
    return u8(reg & 0x1F);
}

// Eight-bit CRC, polynomial 0x185, over 32 bytes; the 33rd byte is eight zero bits that flush the
// register. A block of zeros, as in motor off, gives 0.
u8 Port_RaphnetDataCrc(const u8* data32) {
    u32 reg = 0;
    for (int i = 0; i < 33 * 8; i++) {
        u32 bit = i < 32 * 8 ? (data32[i / 8] >> (7 - i % 8)) & 1 : 0;
        reg = reg << 1 | bit;
        if (reg & 0x100) reg ^= 0x185;
    }
    return u8(reg);
}

void Port_RaphnetStart(void) {
    if (sStartedFlag.exchange(1)) return;
    // Held to the end of the function, so the new thread's first pass waits until threadRunning
    // and sSync are set.
    std::unique_lock<std::mutex> g(sDevLock);
    if (!sDev.api) sDev.api = &gPortHidapi;
    sDev.dbg = getenv("GMOR_RAPHDBG") != nullptr;
    sDev.started = true;
    if (raphnetOpen()) {
        for (int p = 0; p < 2; p++) {
            int r = pollAndCache(p);
            Port_Log("raphnet: port %d: %s", p + 1, r == 1 ? "controller" : r < 0 ? "error" : "empty");
        }
    } else {
        sDev.nextTry = nowMs() + kReopenMs;
        Port_Log("raphnet: no adapter found; it is picked up if plugged in later");
    }
    noteOnline();
    // Registered before the synchronous return and the thread start, so polling is resumed at exit
    // in either mode.
    Port_AtExit(stopOnce);
    if (getenv("GMOR_RAPHNET_SYNC")) return;
    int err = pthread_create(&sDev.thread, nullptr, pollLoop, nullptr);
    if (err) {
        Port_Log("raphnet: poller thread failed to start (%s); polling inline", strerror(err));
        return;
    }
    pthread_setname_np(sDev.thread, "raphnet");
    sDev.threadRunning = true;
    sSync.store(0);
}

void Port_RaphnetStop(void) { stopOnce(); }

int Port_RaphnetOnline(void) { return sOnline.load(); }

// Returns 1, 0 or -1 as unpack does. In synchronous mode the call waits for the exchange; with the
// poller it returns the newest cached state at once, and the time stamp keeps the port at the fast
// rate.
int Port_RaphnetPoll(int port, u16* buttons, s8* x, s8* y) {
    if (port < 0 || port > 1 || !sStartedFlag.load()) return -1;
    if (sSync.load()) {
        std::lock_guard<std::mutex> g(sDevLock);
        if (!sDev.started) return -1;
        sPort[port].askMs.store(nowMs());
        pollAndCache(port);
    } else {
        sPort[port].askMs.store(nowMs());
    }
    return unpack(sPort[port].cache.load(), buttons, x, y);
}

// Reads the cache without stamping askMs, so peeking neither touches the device nor raises the
// polling rate.
int Port_RaphnetPeek(int port) {
    if (port < 0 || port > 1 || !sStartedFlag.load()) return -1;
    return unpack(sPort[port].cache.load(), nullptr, nullptr, nullptr);
}

void Port_RaphnetRumble(int port, int on) {
    if (port < 0 || port > 1 || !sStartedFlag.load()) return;
    if (sSync.load()) {
        std::lock_guard<std::mutex> g(sDevLock);
        rumbleHw(port, on ? 1 : 0);
    } else {
        // Only the latest wish is kept: an on and off between two poller passes may never reach
        // the motor.
        sPort[port].rumbleWant.store(on ? 1 : 0);
    }
}

void Port_RaphnetTestReset(const PortHidApi* api) {
    // The poller must be joined before sDev is replaced, because it uses the handle and the api
    // table in it.
    stopOnce();
    std::lock_guard<std::mutex> g(sDevLock);
    if (sDev.dev) sDev.api->close(sDev.dev);
    sDev = Device{};
    sDev.api = api ? api : &gPortHidapi;
    for (auto& p : sPort) {
        p.cache.store(0);
        p.askMs.store(0);
        p.rumbleWant.store(0);
    }
    sOnline.store(0);
    sSync.store(1);
    sStop.store(0);
    sStartedFlag.store(0);
    sStopped.store(0);
}
