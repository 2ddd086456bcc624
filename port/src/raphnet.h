// The raphnet adapter over HID: raw N64 controllers through USB. The adapter's
// own polling is suspended and the N64 controller protocol is spoken through
// 64-byte feature reports, so the game gets real button bits, raw stick bytes
// and the controller's Rumble Pak. A poller thread keeps each port's latest
// state; the game reads that cache and never waits for the device.
#pragma once
#include <stddef.h>

#include "types.h"

// Starts the adapter (once): opens it, or logs that it is picked up when
// plugged in later, and starts the poller (inline with GMOR_RAPHNET_SYNC).
void Port_RaphnetStart(void);
// Stops the adapter poller; acts only once, whoever calls it first. The
// adapter gets its own polling back.
void Port_RaphnetStop(void);
// Started, and the device is open or being reconnected.
int Port_RaphnetOnline(void);
// Port 0 or 1: 1 with the buttons (N64 bits) and raw stick when a controller
// answered, 0 when none did, -1 on an error, not started or another port.
// Stamps the port as asked for.
int Port_RaphnetPoll(int port, u16* buttons, s8* x, s8* y);
// As Port_RaphnetPoll from the cache alone, without stamping.
int Port_RaphnetPeek(int port);
// The motor of the controller's Rumble Pak on or off.
void Port_RaphnetRumble(int port, int on);

// The HID interface the adapter is reached through: one table, the hidapi
// backend by default, a simulated device in tests. Every slot is called with
// the adapter's device lock held, from one thread at a time.
struct PortHidApi {
    // Calls found(path, ctx) for every present device of the vendor.
    void (*enumerate)(u16 vendor, void (*found)(const char* path, void* ctx), void* ctx);
    // An open device, or null.
    void* (*open)(const char* path);
    // Writes a feature report (data[0] is the report id); bytes written or -1.
    int (*sendFeature)(void* dev, const u8* data, size_t len);
    // Reads a feature report of report id data[0] into data; bytes read or -1.
    int (*getFeature)(void* dev, u8* data, size_t len);
    void (*close)(void* dev);
    // Sleeps for ms milliseconds (a simulator advances its own clock).
    void (*sleepMs)(u32 ms);
    // The millisecond tick.
    u32 (*nowMs)(void);
};
// The hidapi backend.
extern const PortHidApi gPortHidapi;

// Tests: the HID table to use (null: hidapi) and everything back to "not
// started", without touching a device. Also the 5-bit address CRC and the
// 8-bit data CRC of the pak protocol.
void Port_RaphnetTestReset(const PortHidApi* api);
u8 Port_RaphnetAddrCrc(u16 address);
u8 Port_RaphnetDataCrc(const u8* data32);
