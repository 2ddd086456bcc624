// A simulated raphnet adapter behind the HID interface: one or two N64
// controllers, a Rumble Pak or none (or one whose motor fails), old firmware with 40-byte reports, a
// late echo, failing exchanges, unplugging; with its own millisecond clock.
#pragma once
#include <string.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "port/src/raphnet.h"

struct SimController {
    bool present = true;
    bool rumblePak = true;
    bool motorFails = false;  // the pak answers at its init address, not at the motor's
    u8 hi = 0, lo = 0;  // the button bytes as the controller sends them
    s8 x = 0, y = 0;
};

struct PakWrite {
    int port;
    u16 address;  // with its CRC bits
    u8 fill;
};

struct HidSim {
    std::mutex lock;
    bool plugged = true;
    int reportSize = 63;  // 40: firmware before 3.4
    SimController port[2];
    int lateEchoes = 0;   // reads answered without the echo before each reply
    int failNext = 0;     // exchanges that fail from now on
    int vanishReads = 0;  // read-controller commands answered empty, then the controller is back
    u32 now = 5000;
    bool suspended = false;
    int opens = 0, sends = 0, suspends = 0, resumes = 0, readCommands = 0;
    std::vector<PakWrite> writes;
    u8 reply[64] = {};
    bool open = false;
};

inline HidSim& Sim() {
    static HidSim s;
    return s;
}

inline void SimReset() {
    HidSim& s = Sim();
    std::lock_guard<std::mutex> g(s.lock);
    s.plugged = true;
    s.reportSize = 63;
    s.port[0] = SimController{};
    s.port[1] = SimController{};
    s.port[1].present = false;
    s.lateEchoes = s.failNext = s.vanishReads = 0;
    s.now = 5000;
    s.suspended = false;
    s.opens = s.sends = s.suspends = s.resumes = s.readCommands = 0;
    s.writes.clear();
    s.open = false;
}

namespace hidsim {

inline int pending;  // late reads left for the current reply

inline void enumerate(u16 vendor, void (*found)(const char*, void*), void* ctx) {
    bool plugged;
    {
        std::lock_guard<std::mutex> g(Sim().lock);
        plugged = Sim().plugged && vendor == 0x289B;
    }
    if (plugged) found("/dev/hidraw-sim", ctx);
}
inline void* open(const char*) {
    std::lock_guard<std::mutex> g(Sim().lock);
    if (!Sim().plugged) return nullptr;
    Sim().opens++;
    Sim().open = true;
    return &Sim();
}
inline int send(void*, const u8* data, size_t len) {
    HidSim& s = Sim();
    std::lock_guard<std::mutex> g(s.lock);
    s.sends++;
    if (!s.plugged || len != size_t(s.reportSize) + 1) return -1;
    if (s.failNext > 0) {
        s.failNext--;
        return -1;
    }
    const u8* p = data + 1;
    memset(s.reply, 0, sizeof s.reply);
    s.reply[1] = p[0];
    if (p[0] == 0x03) {
        s.reply[2] = p[1];
        if (p[1]) {
            s.suspended = true;
            s.suspends++;
        } else {
            s.suspended = false;
            s.resumes++;
        }
    } else if (p[0] == 0x80) {
        int port = p[1] & 1;
        const SimController& c = s.port[port];
        s.reply[2] = u8(port);
        if (p[3] == 0x01) {
            s.readCommands++;
            bool answers = c.present && s.vanishReads == 0;
            if (s.vanishReads > 0) s.vanishReads--;
            if (answers) {
                s.reply[3] = 4;
                s.reply[4] = c.hi;
                s.reply[5] = c.lo;
                s.reply[6] = u8(c.x);
                s.reply[7] = u8(c.y);
            }
        } else if (p[3] == 0x03) {
            s.writes.push_back({port, u16(p[4] << 8 | p[5]), p[6]});
            if (c.present) {
                u8 crc = Port_RaphnetDataCrc(p + 6);
                bool motor = (p[4] << 8 | p[5]) >> 5 == 0xC000 >> 5;
                s.reply[3] = 1;
                s.reply[4] = c.rumblePak && !(motor && c.motorFails) ? crc : u8(~crc);
            }
        }
    }
    pending = s.lateEchoes;
    return int(len);
}
inline int get(void*, u8* data, size_t len) {
    HidSim& s = Sim();
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.plugged || len != size_t(s.reportSize) + 1) return -1;
    if (pending > 0) {
        pending--;
        memset(data, 0, len);
        data[1] = 0x7F;  // a report that is not the reply yet
        return int(len);
    }
    memcpy(data, s.reply, len);
    return int(len);
}
inline void close(void*) {
    std::lock_guard<std::mutex> g(Sim().lock);
    Sim().open = false;
}
inline bool realSleep;  // the poller thread runs: its sleeps take real time too
inline void sleepMs(u32 ms) {
    if (realSleep) usleep(ms * 1000);
    std::lock_guard<std::mutex> g(Sim().lock);
    Sim().now += ms;
}
inline u32 nowMs() {
    std::lock_guard<std::mutex> g(Sim().lock);
    return Sim().now;
}

}  // namespace hidsim

inline const PortHidApi kHidSim = {hidsim::enumerate, hidsim::open,    hidsim::send,  hidsim::get,
                                   hidsim::close,     hidsim::sleepMs, hidsim::nowMs};

inline void SimAdvance(u32 ms) { hidsim::sleepMs(ms); }
